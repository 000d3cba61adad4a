// The builder's images, read back by ymdlib and by hand through the header's
// offsets (never through the builder's own layout code).
#include "ymd_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physlib.h"
#include "ycheck.h"
#include "ymd_builder_internal.h"
#include "ymd_format.h"
#include "ymdlib.h"

namespace ymdbuild {
namespace {

// Raw value of `frame` in a channel, read as the format describes runs:
// each covers `span` frames, the first `stored` with values of their own,
// the rest repeating the last stored one.
int16_t RawAt(const std::vector<uint8_t>& image, size_t channel, int frame) {
  // Skips whole runs until the one holding the frame. In the slots 0x0402, 1, 2, 0x0202, 3, 4,
  // frame 3 lies in the first run (span 4, stored 2) and is clamped to its second value, 2. Frame
  // 4 becomes frame 0 of the next run, 6 bytes on, and reads 3. There is no end marker to stop at,
  // so the frame must lie within the channel.
  size_t slot = channel;
  for (;;) {
    const uint16_t header = Peek<uint16_t>(image, slot);
    const int stored = header & 0xFF, span = header >> 8;
    if (frame < span) return Peek<int16_t>(image, slot + 2 * (1 + std::min(frame, stored - 1)));
    frame -= span;
    slot += 2 * (1 + stored);
  }
}

// Every run of a channel, for checks of the encoding itself.
struct ChannelRun {
  int stored, span;
};
std::vector<ChannelRun> RunsOf(const std::vector<uint16_t>& slots) {
  std::vector<ChannelRun> runs;
  // The low byte of a header counts the value slots after it, so stepping over them and the header
  // itself lands on the next header.
  for (size_t i = 0; i < slots.size(); i += 1 + (slots[i] & 0xFF))
    runs.push_back({slots[i] & 0xFF, slots[i] >> 8});
  return runs;
}

// Gives the image as a reader sees it after YMD_Process has restored it in place. A refusal is
// recorded as a failure, yet the image is still returned.
std::vector<uint8_t> Processed(const Model& model) {
  std::vector<uint8_t> image = Build(model);
  YMD_EnableExceptions(true);
  EXPECT_TRUE(YMD_Process(image.data(), static_cast<int>(image.size())));
  return image;
}

YMD_Header HeaderOf(const std::vector<uint8_t>& image) { return Peek<YMD_Header>(image, 0); }

// Absolute offset of channel `channel` of `bone` in block `block` of sequence
// `sequence`, or 0 when it is not animated, found through the header.
size_t ChannelOffset(const std::vector<uint8_t>& image, int sequence, int block, int bone,
                     int channel) {
  const YMD_Header header = HeaderOf(image);
  const auto seq =
      Peek<YMD_Sequence>(image, header.sequenceOffset + sequence * sizeof(YMD_Sequence));
  // Records are grouped by block, with one for each bone inside a block. With 2 bones, block 3 and
  // bone 1 give record 3 * 2 + 1 = 7.
  const size_t record =
      seq.animOffset + (block * header.boneCount + bone) * sizeof(YMD_AnimChannels);
  const uint16_t offset = Peek<YMD_AnimChannels>(image, record).offset[channel];
  // Stored offsets count from the bone's own record, not from the start of the image. Zero would
  // point at the record itself, so it is free to mean that the channel has no data.
  return offset == 0 ? 0 : record + offset;
}

// A channel's raw values are steps of the bone's scale, added to the bone's resting value. Without
// channel data the resting value holds for every frame.
float ValueAt(const std::vector<uint8_t>& image, int sequence, int block, int bone, int channel,
              int frame) {
  const YMD_Header header = HeaderOf(image);
  const auto record = Peek<YMD_Bone>(image, header.boneOffset + bone * sizeof(YMD_Bone));
  const size_t data = ChannelOffset(image, sequence, block, bone, channel);
  return data == 0 ? record.value[channel]
                   : record.value[channel] + RawAt(image, data, frame) * record.scale[channel];
}

TEST(ChannelRuns, EncodeAsTheReaderExpects) {
  struct Case {
    const char* name;
    std::vector<int16_t> raw;
    std::vector<uint16_t> slots;
  };
  // Headers here are written as span then stored count. Thirty equal frames give 0x1E01, span 30
  // with one value, and -4 is 0xFFFC as an unsigned slot. In the third case the repeated 2 closes
  // the first run at four frames, and 3 starts a new one.
  const Case cases[] = {
      {"one frame", {7}, {0x0101, 7}},
      {"constant channel is one run", std::vector<int16_t>(30, -4), {0x1E01, 0xFFFC}},
      {"repeat ends the stored part", {1, 2, 2, 2, 3, 4}, {0x0402, 1, 2, 0x0202, 3, 4}},
      {"no repeats", {1, 2, 3}, {0x0303, 1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeChannelRuns(c.raw), c.slots) << c.name;
}

TEST(ChannelRuns, LongChannelsSplitAtTheByteLimitAndRoundTrip) {
  std::mt19937 generator(5);
  std::vector<int16_t> raw;
  // The first 300 frames are noise and the other 300 constant. Both parts are longer than the 255
  // frames a span byte can hold, so stored values and repeats alike have to be split over several
  // runs. The fixed generator seed repeats the same data on each run of the test.
  for (int i = 0; i < 600; ++i)
    raw.push_back(i < 300 ? static_cast<int16_t>(generator()) : int16_t{9});
  const std::vector<uint16_t> slots = EncodeChannelRuns(raw);
  for (const ChannelRun& run : RunsOf(slots)) {
    // A run with no stored value would make RawAt read the header as a value, and a stored count
    // above the span would hold values that no frame reaches.
    EXPECT_GE(run.stored, 1);
    EXPECT_LE(run.stored, run.span);
  }
  // RawAt works on image bytes, so the 16-bit slots are copied into a byte buffer whose only
  // channel starts at offset 0.
  std::vector<uint8_t> bytes(slots.size() * 2);
  std::memcpy(bytes.data(), slots.data(), bytes.size());
  for (int f = 0; f < 600; ++f) ASSERT_EQ(RawAt(bytes, 0, f), raw[f]) << "frame " << f;
}

TEST(Builder, MinimalModelIsAcceptedAndRestoredExactly) {
  BuildOptions options;
  options.useKey = true;
  for (int i = 0; i < 32; ++i) options.key[i] = static_cast<uint8_t>(i * 37);
  // Both images are built with the same options, because the final comparison covers all bytes,
  // the header's included. The plain one shows what processing has to give back.
  const BuiltModel plain = BuildPlain(MinimalModel(), options);
  std::vector<uint8_t> image = Build(MinimalModel(), options);
  EXPECT_EQ(Peek<uint32_t>(image, 0), YMD_MAGIC);
  // Before YMD_Process runs, the check word must not already read as the plain constant.
  EXPECT_NE(Peek<uint32_t>(image, YMD_CHECK_OFFSET), Y_CHECK_CONSTANT);
  YMD_EnableExceptions(true);
  ASSERT_TRUE(YMD_Process(image.data(), static_cast<int>(image.size())));
  EXPECT_EQ(image, plain.image);
}

TEST(Builder, SeedChoosesTheKeyDeterministically) {
  // Cuts the key out of the unprocessed image, from its own field up to the field after it, so a
  // difference elsewhere in the file cannot satisfy the test.
  auto keyOf = [](const std::vector<uint8_t>& image) {
    return std::vector<uint8_t>(image.begin() + offsetof(YMD_Header, key),
                                image.begin() + offsetof(YMD_Header, unused0));
  };
  BuildOptions one, other;
  other.seed = 2;
  EXPECT_EQ(Build(MinimalModel(), one), Build(MinimalModel(), one));
  EXPECT_NE(keyOf(Build(MinimalModel(), one)), keyOf(Build(MinimalModel(), other)));
}

TEST(Builder, KeyframesReadBackThroughTheHeader) {
  Model model = MinimalModel();
  Bone child;
  child.parent = 0;
  child.position = {4, 0, 0};
  child.rotation = {0, 0, 0.5f};
  model.bones.push_back(child);
  Sequence walk;
  walk.label = "walk";
  walk.frameCount = 5;
  walk.blocks.resize(1);
  // The minimal model already has one bone and one sequence, so the added child is bone 1 and this
  // sequence is index 1 in the reads below.
  walk.blocks[0].Set(1, kRotZ, {0.5f, 0.75f, 1.25f, 1.25f, -2});
  // A single key stands for the whole sequence, so it must read back as 3 even at the last frame.
  walk.blocks[0].Set(1, kPosY, {3});
  model.sequences.push_back(walk);
  const std::vector<uint8_t> image = Processed(model);

  const float expected[] = {0.5f, 0.75f, 1.25f, 1.25f, -2};
  for (int f = 0; f < 5; ++f) EXPECT_FLOAT_EQ(ValueAt(image, 1, 0, 1, kRotZ, f), expected[f]) << f;
  EXPECT_FLOAT_EQ(ValueAt(image, 1, 0, 1, kPosY, 4), 3);
  EXPECT_EQ(ChannelOffset(image, 1, 0, 1, kPosX), 0u) << "channel without keys";
  // With no keys for this channel, the value falls back to the child's own x position, 4.
  EXPECT_FLOAT_EQ(ValueAt(image, 1, 0, 1, kPosX, 2), 4);
  const size_t held = ChannelOffset(image, 1, 0, 1, kPosY);
  EXPECT_EQ(Peek<uint16_t>(image, held), 0x0501) << "a constant channel is one run of 5 frames";
}

TEST(Builder, BlendBlocksFollowEachOtherPerBone) {
  for (int blocks : {1, 2, 4, 9}) {
    Model model = MinimalModel();
    model.bones.push_back(Bone{"tip", 0, {}, {}, {{-1, -1, -1, -1, -1, -1}}, {}});
    Sequence& aim = model.sequences[0];
    aim.frameCount = 2;
    aim.blocks.resize(blocks);
    // Each block gets values of its own, b and then 10 * b, so reading the wrong block shows up.
    // Block 2 of nine holds 2 and 20. Only the second bone is animated, which also puts the bone
    // step within a block to the test.
    for (int b = 0; b < blocks; ++b) aim.blocks[b].Set(1, kPosZ, {float(b), float(10 * b)});
    const std::vector<uint8_t> image = Processed(model);
    EXPECT_EQ(Peek<YMD_Sequence>(image, HeaderOf(image).sequenceOffset).blendCount, blocks);
    for (int b = 0; b < blocks; ++b) {
      EXPECT_FLOAT_EQ(ValueAt(image, 0, b, 1, kPosZ, 0), b) << blocks << " blocks, block " << b;
      EXPECT_FLOAT_EQ(ValueAt(image, 0, b, 1, kPosZ, 1), 10 * b)
          << blocks << " blocks, block " << b;
    }
  }
}

TEST(Builder, SequenceBoundsFollowThePosedVertices) {
  // The triangle (0,0,0) (10,0,0) (0,10,0) on the root, turned a quarter about
  // z in frame 1: (10,0,0) goes to (0,10,0) and (0,10,0) to (-10,0,0).
  Model model = MinimalModel();
  model.sequences[0].frameCount = 2;
  model.sequences[0].blocks.resize(1);
  // Frame 1 also lifts the triangle by 2 along z, which is where the upper z bound comes from.
  model.sequences[0].blocks[0].Set(0, kRotZ, {0, 1.5707964f}).Set(0, kPosZ, {0, 2});
  const std::vector<uint8_t> image = Processed(model);
  const auto seq = Peek<YMD_Sequence>(image, HeaderOf(image).sequenceOffset);
  // The box joins both frames: x reaches 10 in frame 0 and -10 in frame 1. Bounds taken from the
  // resting pose alone would miss -10 and the height of 2.
  const float min[3] = {-10, 0, 0}, max[3] = {10, 10, 2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(seq.boundsMin[k], min[k], 1e-4) << k;
    EXPECT_NEAR(seq.boundsMax[k], max[k], 1e-4) << k;
    // The header's upper bound must take in the animated pose as well, not just the bounds of the
    // sequence.
    EXPECT_NEAR(HeaderOf(image).boundsMax[k], max[k], 1e-4) << k;
  }
}

TEST(Builder, WeightedFlagFollowsTheInfluences) {
  Model weighted = MinimalModel();
  weighted.bones.push_back(Bone{"tip", 0, {}, {}, {{-1, -1, -1, -1, -1, -1}}, {}});
  // One vertex is shared half and half between two bones, which is enough to set the flag for the
  // whole model.
  weighted.bodyParts[0].models[0].submodel.positions[1] = {{0, 0.5f, {10, 0, 0}},
                                                           {1, 0.5f, {10, 0, 0}}};
  Model forced = MinimalModel();
  forced.flags = 6;
  EXPECT_EQ(HeaderOf(Processed(MinimalModel())).flags, 0);
  EXPECT_EQ(HeaderOf(Processed(weighted)).flags, YMD_FLAG_WEIGHTED);
  EXPECT_EQ(HeaderOf(Processed(forced)).flags, 6);
}

TEST(Builder, PatchedFieldsReachTheReaderAfterRescrambling) {
  BuiltModel built = BuildPlain(MinimalModel());
  const int32_t positions = built.layout.bodyPart[0].model[0].levels[0].vectors[kPositions];
  // Three floats in is the x of the second position. The change has to come between BuildPlain and
  // Scramble, while the image is still plain and the layout's offsets lead to readable values.
  Poke<float>(built.image, positions + sizeof(float) * 3, 99);
  Scramble(built.image);
  YMD_EnableExceptions(true);
  ASSERT_TRUE(YMD_Process(built.image.data(), static_cast<int>(built.image.size())));
  // Reaches the submodel through its LOD set as a reader would, so the patched value is found
  // without relying on the layout that placed it.
  const auto sub = Peek<YMD_Submodel>(
      built.image,
      Peek<YMD_LodSet>(built.image, built.layout.bodyPart[0].model[0].lodSet).submodel);
  EXPECT_FLOAT_EQ(Peek<float>(built.image, sub.positionOffset + 12), 99);
}

TEST(Builder, LayoutNamesTheNestedRecords) {
  Model model = MinimalModel();
  // Adds the same geometry as a further level. In the layout, levels[0] is the base submodel and
  // levels[1] this one, while lodCount in the file counts only the added level.
  model.bodyParts[0].models[0].lods.push_back(LodLevel{100, model.bodyParts[0].models[0].submodel});
  model.bodyParts[0].models.push_back(PartModel{false, {}, {}});
  const BuiltModel built = BuildPlain(model);
  const std::vector<uint8_t>& image = built.image;
  const BodyPartLayout& part = built.layout.bodyPart[0];
  const auto record = Peek<YMD_BodyPart>(image, HeaderOf(image).bodyPartOffset);
  EXPECT_EQ(record.modelOffset, part.models);
  EXPECT_EQ(Peek<int32_t>(image, part.models), part.model[0].lodSet);
  // The body part's models form a table of 32-bit offsets, so the second entry is 4 bytes in. A
  // negative entry marks a model without geometry, and readers must test for it before following
  // the offset.
  EXPECT_LT(Peek<int32_t>(image, part.models + 4), 0) << "a model that is not drawn";
  const auto set = Peek<YMD_LodSet>(image, part.model[0].lodSet);
  EXPECT_EQ(set.submodel, part.model[0].levels[0].record);
  EXPECT_EQ(set.lodCount, 1);
  EXPECT_EQ(Peek<YMD_LodEntry>(image, set.lodOffset).submodel, part.model[0].levels[1].record);
  EXPECT_FLOAT_EQ(Peek<YMD_LodEntry>(image, set.lodOffset).distance, 100);
  const auto sub = Peek<YMD_Submodel>(image, part.model[0].levels[1].record);
  EXPECT_EQ(sub.meshOffset, part.model[0].levels[1].meshes);
  EXPECT_EQ(sub.normalOffset, part.model[0].levels[1].vectors[kNormals]);
  EXPECT_EQ(Peek<YMD_Mesh>(image, sub.meshOffset).indexOffset,
            part.model[0].levels[1].mesh[0].indices);
}

TEST(Builder, RefusesWhatItCannotEncode) {
  // Each case breaks one thing in a fresh minimal model. The lambdas capture nothing, which lets
  // them convert to the plain function pointer.
  struct Case {
    const char* name;
    void (*spoil)(Model&);
  };
  const Case cases[] = {
      {"three blocks", [](Model& m) { m.sequences[0].blocks.resize(3); }},
      {"keyframe count",
       [](Model& m) {
         m.sequences[0].frameCount = 4;
         m.sequences[0].blocks.resize(1);
         // Two keys fit neither form the other tests use, one key for the whole sequence or one
         // for each of the four frames.
         m.sequences[0].blocks[0].Set(0, kPosX, {1, 2});
       }},
      {"five influences",
       [](Model& m) {
         m.bodyParts[0].models[0].submodel.positions[0] = StreamEntry(5, Influence{});
       }},
      {"influence bone beyond a byte",
       [](Model& m) { m.bodyParts[0].models[0].submodel.positions[0][0].bone = 256; }},
      {"ragged skin rows",
       [](Model& m) {
         m.skinFamilies = {{0}, {0, 0}};
       }},
      {"long texture name", [](Model& m) { m.textures[0] = std::string(64, 'a'); }},
      {"keyframe beyond the scale",
       [](Model& m) {
         // Fixing the scale at 1 makes the raw value 40000, above the 32767 a signed 16-bit slot
         // can hold.
         m.bones[0].scale[kPosX] = 1;
         m.sequences[0].blocks.resize(1);
         m.sequences[0].blocks[0].Set(0, kPosX, {40000});
       }},
      {"channel data beyond 16-bit offsets",
       [](Model& m) {
         m.bones.push_back(Bone{});
         m.bones[1].parent = 0;
         Sequence& s = m.sequences[0];
         s.frameCount = 40000;
         std::vector<float> ramp(40000);
         for (int i = 0; i < 40000; ++i) ramp[i] = static_cast<float>(i);
         s.blocks.resize(1);
         // Channel offsets are 16 bits wide and count from the bone's record. The 40000-frame ramp
         // on bone 0 takes up so much room that bone 1's data falls out of reach, although it is a
         // single key.
         s.blocks[0].Set(0, kPosX, ramp).Set(1, kPosX, {1});
         // Bounds given here take the place of those otherwise worked out from the posed vertices.
         s.bounds = Box{{0, 0, 0}, {1, 1, 1}};
       }},
  };
  for (const Case& c : cases) {
    Model model = MinimalModel();
    c.spoil(model);
    // Any other exception type fails the case too, so a refusal must stay a std::invalid_argument.
    EXPECT_THROW(BuildPlain(model), std::invalid_argument) << c.name;
  }
}

// Collision polygons are given in model space and arrive at the physics
// library in its own units with the second and third axes exchanged.
TEST(Builder, CollisionBlockRebuildsInPhysicsUnits) {
  Model model = MinimalModel();
  // Each corner lies on one axis, so both the scale and the swap show: 39.37 along x becomes 1,
  // 78.74 along y becomes 2 along the third axis, and 118.11 along z becomes 3 along the second.
  model.collision = SerializeCollision({{{39.37f, 0, 0}, {0, 78.74f, 0}, {0, 0, 118.11f}}});
  const std::vector<uint8_t> image = Processed(model);
  const YMD_Header header = HeaderOf(image);
  ASSERT_EQ(header.collisionSize, static_cast<int32_t>(model.collision.size()));

  // The first word carries the table's size in bytes into InitializeEx and the others start at
  // zero. The functions called below are taken from this table afterwards.
  uintptr_t table[PHYS_TABLE_WORDS] = {sizeof table};
  ASSERT_TRUE(InitializeEx(table));
  struct Reader {
    const uint8_t* data;
    int left;
  } reader{image.data() + header.collisionOffset, header.collisionSize};
  // The callback can hold no state, so the position and the bytes left travel through the user
  // pointer. ASSERT_LE returns from the lambda alone, and it does so before copying, so a request
  // beyond the block reads nothing past its end.
  auto read = [](void* user, void* destination, int count) {
    auto* r = static_cast<Reader*>(user);
    ASSERT_LE(count, r->left);
    std::memcpy(destination, r->data, count);
    r->data += count;
    r->left -= count;
  };
  void* handle =
      reinterpret_cast<PhysCreateCollisionFunc>(table[PHYS_WORD_CREATE_COLLISION])(read, &reader);
  ASSERT_NE(handle, nullptr);
  std::vector<float> corners;
  auto visit = [](void* user, int count, const float* xyz) {
    // Copies the corners during the visit, three floats each. assign replaces what was there,
    // which suits the single polygon of this model; with several, only the last would remain.
    static_cast<std::vector<float>*>(user)->assign(xyz, xyz + 3 * count);
  };
  reinterpret_cast<PhysVisitPolygonsFunc>(table[PHYS_WORD_VISIT_POLYGONS])(handle, nullptr, visit,
                                                                           &corners);
  EXPECT_THAT(corners, testing::Pointwise(testing::FloatNear(1e-5f),
                                          std::vector<float>{1, 0, 0, 0, 0, 2, 0, 3, 0}));
  // The collision handle is released while the library is still running, before it is shut down.
  reinterpret_cast<PhysReleaseCollisionFunc>(table[PHYS_WORD_RELEASE_COLLISION])(handle);
  reinterpret_cast<PhysShutdownFunc>(table[PHYS_WORD_SHUTDOWN])();
}

}  // namespace
}  // namespace ymdbuild
