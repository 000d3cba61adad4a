// YMD_LoadMeshes on a model of 8000 vertices, every stream entry pulled by 4
// bones, in 2 body parts whose 4 textures merge across the parts. Every case
// reports vertices per second (items); the stage cases show how the whole
// call's time splits between posing, skinning and gathering/merging.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "ymd_builder.h"
#include "ymd_loadmesh.h"

namespace {

using namespace ymdbuild;

constexpr int kBones = 32;
constexpr int kParts = 2;
constexpr int kMeshesPerPart = 4;
constexpr int kVerticesPerMesh = 1000;
constexpr int kVerticesPerPart = kMeshesPerPart * kVerticesPerMesh;
constexpr int kVertices = kParts * kVerticesPerPart;

// Spreads one vector over four different bones with weights that add up to 1. The bones lie 7
// apart and wrap at 32: entry 30 is pulled by bones 30, 5, 12 and 19.
StreamEntry FourInfluences(int entry, Vec3 vector) {
  StreamEntry influences;
  const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
  for (int k = 0; k < 4; ++k) influences.push_back({(entry + 7 * k) % kBones, weights[k], vector});
  return influences;
}

// Gives every vertex its own entry in each of the four streams, so no skinning work is shared
// between vertices. Positions lie on a grid 64 wide (v = 130 is at x = 2, y = 2) with the part
// number as z. The + 1 to + 3 shift the bones, so a vertex's four vectors have different sets of
// influences.
Submodel PartSubmodel(int part) {
  Submodel submodel;
  for (int v = 0; v < kVerticesPerPart; ++v) {
    const float x = float(v % 64), y = float(v / 64), z = float(part);
    submodel.positions.push_back(FourInfluences(v, {x, y, z}));
    submodel.normals.push_back(FourInfluences(v + 1, {0, 0, 1}));
    submodel.tangents.push_back(FourInfluences(v + 2, {1, 0, 0}));
    submodel.binormals.push_back(FourInfluences(v + 3, {0, 1, 0}));
  }
  for (int m = 0; m < kMeshesPerPart; ++m) {
    Mesh mesh;
    // Both parts use the same references 0 to 3, which is what gives the merge something to join.
    mesh.skinRef = m;
    for (int v = 0; v < kVerticesPerMesh; ++v) {
      // Mesh m owns entries m * 1000 to m * 1000 + 999, while its indices below count from 0
      // within the mesh and so fit 16 bits.
      const int entry = m * kVerticesPerMesh + v;
      mesh.vertices.push_back({entry, entry, entry, entry, float(v) / kVerticesPerMesh, 0});
    }
    // Each triangle starts one vertex after the last (0 1 2, then 1 2 3), giving 998 triangles and
    // 2994 indices per mesh.
    for (int t = 0; t + 2 < kVerticesPerMesh; ++t)
      for (int k = 0; k < 3; ++k) mesh.indices.push_back(static_cast<uint16_t>(t + k));
    submodel.meshes.push_back(mesh);
  }
  return submodel;
}

Model BenchModel() {
  Model model;
  for (int b = 0; b < kBones; ++b) {
    Bone bone;
    bone.name = "bone" + std::to_string(b);
    // A binary tree in which a parent comes before its children: bone 5 hangs from 2, and the
    // longest chain runs 31, 15, 7, 3, 1, 0.
    bone.parent = b == 0 ? -1 : (b - 1) / 2;
    bone.position = {2, 0, 0};
    bone.rotation = {0, 0, 0.1f};
    bone.controllers[kRotY] = b % 4;
    model.bones.push_back(bone);
  }
  for (int c = 0; c < 4; ++c) model.controllers.push_back({kTurnY, -30, 30, c});

  Sequence walk;
  walk.label = "walk";
  walk.frameCount = 4;
  walk.blendType = {{kMoveX, 0}};
  walk.blendStart = {{-1, 0}};
  walk.blendEnd = {{1, 0}};
  // The second block's first turn is 0.05 larger for every bone, so the two ends of the blend hold
  // different poses. Each track has four values, one per frame.
  for (int block = 0; block < 2; ++block) {
    AnimBlock anim;
    for (int b = 0; b < kBones; ++b) {
      const float turn = 0.05f * float(b % 5 + block);
      anim.Set(b, kRotX, {turn, turn * 2, turn * 3, turn * 4}).Set(b, kPosZ, {0, 0.5f, 1, 0.5f});
    }
    walk.blocks.push_back(anim);
  }
  model.sequences = {walk};
  for (int p = 0; p < kParts; ++p)
    model.bodyParts.push_back(
        {"part" + std::to_string(p), 1, {PartModel{true, PartSubmodel(p), {}}}});
  model.textures = {"body", "head", "arms", "legs"};
  return model;
}

// The processed model, built once.
const std::vector<uint8_t>& Image() {
  // YMD_Process works on the bytes before they become const. The cases below first call this
  // outside their timed loops, so building is not measured.
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> built = Build(BenchModel());
    if (!YMD_Process(built.data(), static_cast<int>(built.size()))) {
      fprintf(stderr, "model refused\n");
      abort();
    }
    return built;
  }();
  return image;
}

// Follows the offsets from header to body part, chosen model, level set and submodel. The
// reference points into the image, so it lasts only as long as those bytes.
const YMD_Submodel& PartSubmodelRecord(const void* image, int part) {
  const YMD_Header& header = *ymd_Record<YMD_Header>(image, 0);
  const YMD_BodyPart& bodyPart = *ymd_Record<YMD_BodyPart>(image, header.bodyPartOffset, part);
  const YMD_LodSet& lodSet = *ymd_Record<YMD_LodSet>(image, ymd_ChooseModel(image, bodyPart, 0));
  return *ymd_Record<YMD_Submodel>(image, lodSet.submodel);
}

// Working storage set up as one YMD_LoadMeshes call has it after posing.
struct PosedWork {
  ymd_MeshWork work{};
  PosedWork() {
    YMD_Initialize(nullptr, nullptr);
    if (!ymd_AllocMeshWork(work)) abort();
    ymd_PoseFirstFrame(Image().data(), 0, work.adjustments, work.bones);
  }
  ~PosedWork() { ymd_ReleaseMeshWork(work); }
};

// Every case counts all 8000 vertices per iteration, even posing, which handles bones alone, so
// the stages' rates can be set against the whole call's.
void ReportVertices(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_LoadMeshes(benchmark::State& state) {
  YMD_Initialize(nullptr, nullptr);
  const void* image = Image().data();
  for (auto _ : state) {
    float boundsMin[3], boundsMax[3];
    YMD_LoadedMesh* meshes;
    int count;
    if (!YMD_LoadMeshes(image, 0, 0, 0, 0, boundsMin, boundsMax, &meshes, &count)) abort();
    benchmark::DoNotOptimize(meshes);
    // Freed inside the timed loop, so the figure includes the release. Without it each iteration
    // would leave its meshes allocated.
    YMD_FreeMeshes(meshes, count);
  }
  ReportVertices(state);
}
BENCHMARK(BM_LoadMeshes);

void BM_Stage1_Pose(benchmark::State& state) {
  PosedWork posed;
  for (auto _ : state) {
    ymd_PoseFirstFrame(Image().data(), 0, posed.work.adjustments, posed.work.bones);
    // Makes the compiler treat the written pose as used, so the work is not optimised away.
    benchmark::ClobberMemory();
  }
  ReportVertices(state);
}
BENCHMARK(BM_Stage1_Pose);

void BM_Stage2_Skin(benchmark::State& state) {
  PosedWork posed;
  const void* image = Image().data();
  for (auto _ : state) {
    for (int p = 0; p < kParts; ++p)
      ymd_SkinSubmodel(image, PartSubmodelRecord(image, p), posed.work.bones, posed.work.streams);
    benchmark::ClobberMemory();
  }
  ReportVertices(state);
}
BENCHMARK(BM_Stage2_Skin);

// Gathering each mesh's vertices and indices and merging them by texture
// name, the output meshes released after each pass (as the caller would).
void BM_Stage3_GatherAndMerge(benchmark::State& state) {
  PosedWork posed;
  ymd_MeshWork& work = posed.work;
  const void* image = Image().data();
  // Skinned once, outside the timing. Part 0's streams serve for both parts below, as the parts
  // have equally many entries and the same mesh layout.
  ymd_SkinSubmodel(image, PartSubmodelRecord(image, 0), work.bones, work.streams);
  for (auto _ : state) {
    for (int p = 0; p < kParts; ++p)
      if (!ymd_ExtractMeshes(work, image, 0, PartSubmodelRecord(image, p))) abort();
    for (int m = 0; m < work.meshCount; ++m) {
      ymd_Free(work.meshes[m].vertices);
      ymd_Free(work.meshes[m].indices);
    }
    // The next pass must start from an empty list, or it would merge into arrays just released.
    work.meshCount = 0;
  }
  ReportVertices(state);
}
BENCHMARK(BM_Stage3_GatherAndMerge);

}  // namespace

BENCHMARK_MAIN();
