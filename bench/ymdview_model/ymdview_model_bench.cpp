// Per-frame CPU work of the model viewer. Skinning: one submodel of 8192
// entries in each of its four streams, every entry pulled by 4 bones,
// vertex weighting on, as the viewer skins it (Studio_SkinSubmodel) and as
// a plain scalar loop applying the same rule entry by entry, influence by
// influence, in the same run; items are stream entries. Posing: 128 bones
// from a 9-block sequence (four blocks sampled, three blends, the hierarchy).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "studio.h"
#include "ymd_builder.h"
#include "ymdlib.h"
#include "ystdlib.h"

namespace {

using namespace ymdbuild;

// A synthetic model is built and processed once, on first use, and posed once into buffers that
// all three benchmarks share. The two skinning benchmarks read the same bones and write the same
// output streams, so they differ only in the code that does the work. The posing benchmark writes
// new bones into those buffers on every pass. Setup happens before the timed loops, so building
// the model is not measured.
constexpr int kBones = 128;
constexpr int kEntries = YMD_MAX_STREAM_ENTRIES;
constexpr int kFrames = 6;

// All four influences carry the same vector, and the weights add up to 1. The bones lie 37 apart,
// wrapped at 128, so they are always four different ones: entry 10 gets bones 50, 87, 124 and 33.
StreamEntry FourInfluences(int entry, Vec3 vector) {
  StreamEntry influences;
  const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
  for (int k = 0; k < 4; ++k)
    influences.push_back({(entry * 5 + 37 * k) % kBones, weights[k], vector});
  return influences;
}

Model BenchModel() {
  Model model;
  for (int b = 0; b < kBones; ++b) {
    Bone bone;
    bone.name = "bone" + std::to_string(b);
    // The bones form a binary tree in which a parent comes before its children: bones 5 and 6 both
    // hang from bone 2, and bone 127 is seven steps below the root.
    bone.parent = b == 0 ? -1 : (b - 1) / 2;
    bone.position = {2, 0, 0};
    bone.rotation = {0, 0, 0.1f};
    model.bones.push_back(bone);
  }
  Sequence aim;
  aim.label = "aim";
  aim.frameCount = kFrames;
  // Two blend axes over nine blocks make a 3 x 3 grid, so a pose between grid points needs four
  // blocks.
  aim.blendType = {{kTurnY, kTurnX}};
  aim.blendStart = {{-45, -45}};
  aim.blendEnd = {{45, 45}};
  for (int block = 0; block < 9; ++block) {
    AnimBlock anim;
    for (int b = 0; b < kBones; ++b) {
      std::vector<float> turn, lift;
      for (int f = 0; f < kFrames; ++f) {
        // The rotation depends on the block as well as on bone and frame, so blended blocks really
        // differ; the lift below is the same in all blocks. Bone 3 at frame 2 of block 4 turns by
        // 0.05 x (9 % 7) = 0.1.
        turn.push_back(0.05f * float((b + f + block) % 7));
        lift.push_back(0.25f * float((b * 3 + f) % 5));
      }
      anim.Set(b, kRotX, turn).Set(b, kRotZ, turn).Set(b, kPosY, lift);
    }
    aim.blocks.push_back(anim);
  }
  model.sequences = {aim};

  Submodel submodel;
  for (int v = 0; v < kEntries; ++v) {
    // Lays the entries out as a grid 64 wide: entry 130 is at x = 2, y = 2.
    const float x = float(v % 64), y = float(v / 64);
    submodel.positions.push_back(FourInfluences(v, {x, y, 1}));
    // The shifted entry number gives each stream other bones than the positions have at the same
    // index: one step moves all four bones on by 5.
    submodel.normals.push_back(FourInfluences(v + 1, {0, 0, 1}));
    submodel.tangents.push_back(FourInfluences(v + 2, {1, 0, 0}));
    submodel.binormals.push_back(FourInfluences(v + 3, {0, 1, 0}));
  }
  model.bodyParts.push_back({"body", 1, {PartModel{true, submodel, {}}}});
  model.textures = {"skin"};
  model.bounds = {{-100, -100, -100}, {100, 100, 100}};
  model.sequences[0].bounds = model.bounds;
  return model;
}

// The processed model, built once.
const YMD_Header* Header() {
  // The static is initialised on the first call and never resized, so the returned pointer stays
  // valid for the whole run. A refused model aborts, as there would be nothing to measure.
  static std::vector<uint8_t> image = [] {
    std::vector<uint8_t> built = Build(BenchModel());
    YMD_Initialize(nullptr, nullptr);
    YMD_EnableExceptions(false);
    if (!YMD_Process(built.data(), static_cast<int>(built.size()))) {
      fprintf(stderr, "model refused\n");
      abort();
    }
    return built;
  }();
  return reinterpret_cast<const YMD_Header*>(image.data());
}

// The offset counts bytes from the start of the header, while the index counts whole elements of
// T: offset 100 and index 3 with a 4-byte T reach byte 112.
template <typename T>
const T& At(const YMD_Header* header, int32_t offset, int32_t index = 0) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(header) + offset)[index];
}

// Takes the first model of the first body part. There is one more step than the names suggest:
// modelOffset leads to an integer, and that integer is the offset of the LOD set.
const YMD_Submodel& Submodel0(const YMD_Header* header) {
  const YMD_BodyPart& part = At<YMD_BodyPart>(header, header->bodyPartOffset);
  const YMD_LodSet& set = At<YMD_LodSet>(header, At<YMD_Int32>(header, part.modelOffset).value);
  return At<YMD_Submodel>(header, set.submodel);
}

// The four streams of 8192 entries alone take 393216 bytes, which is why the one instance lives on
// the heap.
struct Buffers {
  float bones[YMD_MAX_BONES][3][4];
  float streams[YMD_STREAM_COUNT][YMD_MAX_STREAM_ENTRIES][3];
};

// Posed on the first call and kept until the program exits, so skinning times contain no posing.
// Frame 2.5 lies halfway between two key frames.
Buffers& PosedBuffers() {
  static Buffers* buffers = [] {
    Buffers* b = new Buffers();
    const uint8_t blend[2] = {100, 200}, controllers[8] = {};
    int32_t sequence = 0;
    Studio_PoseModel(Header(), &sequence, 2.5f, blend, controllers, b->bones);
    return b;
  }();
  return *buffers;
}

// Each iteration counts 4 x 8192 = 32768 items, the same for both skinning benchmarks, so their
// item rates compare directly.
void ReportEntries(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * YMD_STREAM_COUNT * kEntries);
}

void BM_Skin_Viewer(benchmark::State& state) {
  const YMD_Header* header = Header();
  const YMD_Submodel& submodel = Submodel0(header);
  Buffers& b = PosedBuffers();
  float(*const streams[YMD_STREAM_COUNT])[3] = {b.streams[0], b.streams[1], b.streams[2],
                                                b.streams[3]};
  for (auto _ : state) {
    Studio_SkinSubmodel(header, submodel, b.bones, true, streams);
    // Makes the compiler treat the written streams as read, so it cannot drop the work.
    benchmark::ClobberMemory();
  }
  ReportEntries(state);
}
BENCHMARK(BM_Skin_Viewer);

// The rule written plainly: per entry, per influence, the 3 x 4 transform
// in scalar arithmetic, weighted and summed.
void PlainSkinStream(const YMD_Header* header, int32_t weightsOffset, const YMD_Stream& stream,
                     const float (*bones)[3][4], bool point, float (*out)[3]) {
  // Runs on through the whole stream and is not reset per entry, because every influence has its
  // own vector: with four influences each, entry 2 starts at vector 8.
  int32_t cursor = 0;
  for (int32_t i = 0; i < stream.count; ++i) {
    // Entries refer to their weights by index, so several may share one set of bones and weights.
    const uint16_t w = At<YMD_UInt16>(header, stream.weightsOffset, i).value;
    const YMD_Weights& weights = At<YMD_Weights>(header, weightsOffset, w);
    float sum[3] = {0, 0, 0};
    for (int32_t n = 0; n < weights.count; ++n) {
      const YMD_Vector& v = At<YMD_Vector>(header, stream.vectorOffset, cursor++);
      const float(*m)[4] = bones[weights.bone[n]];
      for (int r = 0; r < 3; ++r) {
        float moved = m[r][0] * v.x + m[r][1] * v.y + m[r][2] * v.z;
        // Only positions take the bone's translation; normals, tangents and binormals are
        // directions and are just rotated.
        if (point) moved += m[r][3];
        sum[r] += weights.weight[n] * moved;
      }
    }
    for (int r = 0; r < 3; ++r) out[i][r] = sum[r];
  }
}

void BM_Skin_PlainLoop(benchmark::State& state) {
  const YMD_Header* header = Header();
  const YMD_Submodel& submodel = Submodel0(header);
  Buffers& b = PosedBuffers();
  for (auto _ : state) {
    for (int kind = 0; kind < YMD_STREAM_COUNT; ++kind)
      PlainSkinStream(header, submodel.weightsOffset, YMD_GetStream(submodel, kind), b.bones,
                      kind == YMD_STREAM_POSITION, b.streams[kind]);
    benchmark::ClobberMemory();
  }
  ReportEntries(state);
}
BENCHMARK(BM_Skin_PlainLoop);

void BM_Pose_128Bones_9Blocks(benchmark::State& state) {
  const YMD_Header* header = Header();
  Buffers& b = PosedBuffers();
  const uint8_t blend[2] = {100, 200}, controllers[8] = {};
  float frame = 0;
  for (auto _ : state) {
    // Passed by address, so it is set again on every pass and each one starts from sequence 0.
    int32_t sequence = 0;
    Studio_PoseModel(header, &sequence, frame, blend, controllers, b.bones);
    // The uneven step makes successive passes fall at different points between key frames. Past
    // the last frame, 5, it wraps: 4.81 + 0.37 = 5.18 becomes 0.18.
    frame += 0.37f;
    if (frame > kFrames - 1) frame -= kFrames - 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pose_128Bones_9Blocks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
