// YMD_LoadMeshes posing and skinning: first-frame poses of a hand-posed
// bone chain, sequence fallback, neutral controller settings, blend blocks
// and skinning with 0 to 4 influences. Expected positions come from the
// small rotation helpers below, written from the Euler convention (X, then
// Y, then Z, right-handed), never from the library's math.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "loadmesh_fixture.h"

namespace loadmesh_test {
namespace {

using namespace ymdbuild;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = kPi / 180.0;

struct V {
  double x, y, z;
};

V Add(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V Scale(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }

V RotateX(V v, double a) {
  return {v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z};
}
V RotateY(V v, double a) {
  return {std::cos(a) * v.x + std::sin(a) * v.z, v.y, -std::sin(a) * v.x + std::cos(a) * v.z};
}
V RotateZ(V v, double a) {
  return {std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z};
}
// Euler angles in radians: about X first, then Y, then Z.
V RotateEuler(V v, V angles) { return RotateZ(RotateY(RotateX(v, angles.x), angles.y), angles.z); }

// A posed bone, its angles and position relative to its parent.
struct HandBone {
  int parent;
  V angles;
  V position;
};

// `v` in the space of `bone` moved into model space (directions only turn).
V ToModel(const std::vector<HandBone>& bones, int bone, V v, bool translate) {
  for (int b = bone; b != -1; b = bones[b].parent) {
    v = RotateEuler(v, bones[b].angles);
    if (translate) v = Add(v, bones[b].position);
  }
  return v;
}

void ExpectNear(const float got[3], V want, const std::string& what) {
  const double tolerance = 1e-4 * (1 + std::fabs(want.x) + std::fabs(want.y) + std::fabs(want.z));
  EXPECT_NEAR(got[0], want.x, tolerance) << what;
  EXPECT_NEAR(got[1], want.y, tolerance) << what;
  EXPECT_NEAR(got[2], want.z, tolerance) << what;
}

// The only mesh of a load that must produce exactly one.
const YMD_LoadedMesh& OnlyMesh(const Loaded& loaded) {
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.count, 1);
  return loaded.meshes[0];
}

// --- a hand-posed two-bone chain

// Sequence 0 ("walk", two frames) animates the root's position y and its
// rotations x and z, and gives the child's position x a run storing 2 of 5
// frames (raw 100, 200 at scale 1/8). Sequence 1 ("drift") moves the root
// and removes its x and z movement by its motion flags.
// Vertex 0 is bound to the child, vertex 1 to the root.
Model TwoBoneModel() {
  Model model;
  Bone root;
  root.name = "root";
  root.position = {1, 2, 3};
  Bone child;
  child.name = "child";
  child.parent = 0;
  child.position = {10, 0, 0};
  child.rotation = {0, 0.75f, 0};
  child.scale[kPosX] = 0.125f;
  model.bones = {root, child};

  Sequence walk;
  walk.label = "walk";
  walk.frameCount = 2;
  AnimBlock block;
  block.Set(0, kPosY, {4, 8}).Set(0, kRotX, {0.5f, 1.0f}).Set(0, kRotZ, {0.25f, -0.5f});
  block.SetSlots(1, kPosX, {2 | 5 << 8, 100, 200});
  walk.blocks = {block};

  Sequence drift;
  drift.label = "drift";
  drift.motionFlags = YMD_MOTION_ZERO_X | YMD_MOTION_ZERO_Z;
  AnimBlock driftBlock;
  driftBlock.Set(0, kPosX, {7}).Set(0, kPosY, {-6}).Set(0, kPosZ, {9});
  drift.blocks = {driftBlock};
  model.sequences = {walk, drift};

  Submodel chain;
  chain.positions = {{{1, 1, {2, 1, -1}}}, {{0, 1, {0, 0, 1}}}};
  chain.normals = {{{1, 1, {0, 0, 1}}}};
  chain.tangents = {{{0, 1, {1, 0, 0}}}};
  chain.binormals = {{{1, 1, {0, 1, 0}}}};
  Mesh mesh;
  mesh.vertices = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
  mesh.indices = {0, 1, 1};
  chain.meshes = {mesh};
  model.bodyParts.push_back({"body", 1, {PartModel{true, chain, {}}}});
  model.textures = {"skin"};
  return model;
}

TEST_F(LoadMeshTest, FirstFramePosesBoneChainAndSequenceFallsBackToZero) {
  const std::vector<uint8_t> image = ProcessedImage(TwoBoneModel());
  const HandBone walkChild{0, {0, 0.75, 0}, {10 + 100 * 0.125, 0, 0}};
  const std::vector<HandBone> walk = {{-1, {0.5, 0, 0.25}, {1, 4, 3}}, walkChild};
  // The child's position x is animated by "walk" only.
  const std::vector<HandBone> drift = {{-1, {0, 0, 0}, {0, -6, 0}}, {0, {0, 0.75, 0}, {10, 0, 0}}};
  const struct {
    int sequence;
    const std::vector<HandBone>& bones;
  } cases[] = {{0, walk}, {1, drift}, {2, walk}, {-1, walk}, {1000, walk}};

  for (const auto& c : cases) {
    const std::string what = "sequence " + std::to_string(c.sequence);
    Loaded loaded;
    LoadInto(loaded, image.data(), {0, 0, 0, c.sequence});
    const YMD_LoadedMesh& mesh = OnlyMesh(loaded);
    ASSERT_EQ(mesh.vertexCount, 2) << what;
    const YMD_LoadedVertex& onChild = mesh.vertices[0];
    ExpectNear(onChild.position, ToModel(c.bones, 1, {2, 1, -1}, true), what + " child vertex");
    ExpectNear(mesh.vertices[1].position, ToModel(c.bones, 0, {0, 0, 1}, true),
               what + " root vertex");
    ExpectNear(onChild.normal, ToModel(c.bones, 1, {0, 0, 1}, false), what + " normal");
    ExpectNear(onChild.tangent, ToModel(c.bones, 0, {1, 0, 0}, false), what + " tangent");
    ExpectNear(onChild.binormal, ToModel(c.bones, 1, {0, 1, 0}, false), what + " binormal");
  }
}

// A one-frame sequence whose channel is one run (stored 1, span 1) ending
// the image: the look-up of the next run's first value has nothing to read
// and the run's own value is posed. Run under ASan on an exact-size image.
TEST_F(LoadMeshTest, RunEndingTheImageIsPosedWithoutReadingPastIt) {
  Model model = StillModel({"skin"});
  AnimBlock block;
  block.Set(0, kRotZ, {0.5f});
  model.sequences[0].blocks = {block};
  model.bodyParts.push_back({"body", 1, {PartModel{true, Triangle(0, {1, 0, 0}), {}}}});
  BuiltModel built = BuildPlain(model);

  // Move the channel's data to the end of the image.
  std::vector<uint8_t>& bytes = built.image;
  const int32_t record = built.layout.sequence[0].anim;  // bone 0, block 0
  const int32_t data = built.layout.sequence[0].channels[0][0][kRotZ];
  const int32_t moved = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(Peek<uint16_t>(bytes, data), 1 | 1 << 8);
  const int16_t raw = Peek<int16_t>(bytes, data + 2);
  bytes.resize(bytes.size() + 4);
  Poke<uint16_t>(bytes, moved, 1 | 1 << 8);
  Poke<int16_t>(bytes, moved + 2, raw);
  Poke<uint16_t>(bytes, record + 2 * kRotZ, static_cast<uint16_t>(moved - record));
  Scramble(bytes);
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  ASSERT_TRUE(YMD_Process(image.data(), static_cast<int>(image.size())));

  Loaded loaded;
  LoadInto(loaded, image.data());
  ExpectNear(OnlyMesh(loaded).vertices[0].position, {std::cos(0.5), std::sin(0.5), 0}, "run end");
}

// --- controllers at the setting of the value 0

struct ControllerCase {
  const char* what;
  std::vector<Controller> controllers;
  int target;       // the record the root's channel names
  bool rotation;    // channel rotation z (degrees) or position x (units)
  double expected;  // the adjustment
};

// One root bone whose position x or rotation z names controller `target`;
// its vertex at (1, 0, 0) shows the adjustment.
TEST_F(LoadMeshTest, ControllersHoldTheSettingOfTheValueZero) {
  const double s127 = 127.0 / 255.0;
  const ControllerCase cases[] = {
      {"translation", {{kMoveX, -10, 10, 0}}, 0, false, -10 + 20 * s127},
      {"zero below range", {{kMoveX, 5, 15, 0}}, 0, false, 5},
      {"rotation", {{kTurnZ, -180, 180, 0}}, 0, true, -180 + 360 * s127},
      {"rotation turned up", {{kTurnZ, 300, 420, 1}}, 0, true, 300 + 120 * s127},
      {"rotation turned down", {{kTurnZ, -420, -300, 1}}, 0, true, -420 + 120 * s127},
      {"wrapping", {{kTurnZ | kWraps, -90, 90, 2}}, 0, true, 127 * 1.40625 - 90},
      // A slot's setting comes from its first record: 0 in 0..100.
      {"shared slot", {{kMoveX, 0, 100, 3}, {kMoveX, -50, 50, 3}}, 1, false, -50},
      {"other slot", {{kMoveX, 0, 100, 3}, {kMoveX, -50, 50, 4}}, 1, false, -50 + 100 * s127},
      // Slot 7: 64 steps from the first slot-7 record, 16 of 64 in -10..30.
      {"slot 7", {{kMoveX, -10, 30, 7}, {kMoveX, 0, 100, 7}}, 1, false, 25},
      {"slot 7 below", {{kMoveX, 10, 20, 7}, {kMoveX, 3, 9, 7}}, 1, false, 3},
      {"slot 7 above", {{kMoveX, -30, -20, 7}, {kMoveX, 3, 9, 7}}, 1, false, 9},
      {"slot 7 rotation", {{kTurnY, 300, 420, 7}, {kMoveX, 0, 8, 7}}, 1, false, 4},
      {"no motion type", {{0x0040, 5, 15, 0}}, 0, false, 0},
  };
  for (const ControllerCase& c : cases) {
    Model model = StillModel({"skin"});
    model.controllers = c.controllers;
    model.bones[0].controllers[c.rotation ? kRotZ : kPosX] = c.target;
    Submodel point = Triangle(0, {1, 0, 0});
    model.bodyParts.push_back({"body", 1, {PartModel{true, point, {}}}});
    const std::vector<uint8_t> image = ProcessedImage(model);

    Loaded loaded;
    LoadInto(loaded, image.data());
    const YMD_LoadedMesh& mesh = OnlyMesh(loaded);
    const V want = c.rotation
                       ? V{std::cos(c.expected * kDegrees), std::sin(c.expected * kDegrees), 0}
                       : V{1 + c.expected, 0, 0};
    ExpectNear(mesh.vertices[0].position, want, c.what);
  }
}

// --- blend blocks

struct BlendCase {
  const char* what;
  int blocks;
  std::array<int, 2> blendType;  // of sequence 0
  double w0, w1;                 // the weights those ranges give the value 0
  std::vector<int> used;         // blocks that count, with their weights below
  std::vector<double> weights;
};

// Sequence 0 carries the blend ranges: blend 0 turns -90..90 (setting 127),
// blend 1 moves -30..10 (setting 191). Sequence 1 holds the blocks; its own
// ranges (which would give 0) are not used. Block b puts the root at x =
// kX[b] turned by kTurn[b] about z; the vertex sits at (1, 0, 0).
TEST_F(LoadMeshTest, BlendsBlocksWithTheFirstSequencesNeutralWeights) {
  static const double kX[9] = {2, 6, -4, 10, 100, 100, 100, 100, 100};
  static const double kTurn[9] = {0, 0.5, -0.25, 1.0, 2, 2, 2, 2, 2};
  const double w0 = 127.0 / 255.0, w1 = 191.0 / 255.0;
  const BlendCase cases[] = {
      {"one block", 1, {{kTurnZ, kMoveX}}, w0, w1, {0}, {1}},
      {"two blocks", 2, {{kTurnZ, kMoveX}}, w0, w1, {0, 1}, {1 - w0, w0}},
      {"four blocks",
       4,
       {{kTurnZ, kMoveX}},
       w0,
       w1,
       {0, 1, 2, 3},
       {(1 - w1) * (1 - w0), (1 - w1) * w0, w1 * (1 - w0), w1 * w0}},
      {"nine blocks use two", 9, {{kTurnZ, kMoveX}}, w0, w1, {0, 1}, {1 - w0, w0}},
      {"blend 0 without type", 2, {{0, kMoveX}}, 0, w1, {0}, {1}},
      {"four blocks, blend 0 without type", 4, {{0, kMoveX}}, 0, w1, {0, 2}, {1 - w1, w1}},
  };
  for (const BlendCase& c : cases) {
    Model model = StillModel({"skin"});
    Sequence& first = model.sequences[0];
    first.blendType = c.blendType;
    first.blendStart = {{-90, -30}};
    first.blendEnd = {{90, 10}};
    Sequence blended;
    blended.label = "blended";
    blended.blendType = {{kMoveX, kMoveX}};
    blended.blendStart = {{0, 0}};
    blended.blendEnd = {{10, 10}};
    for (int b = 0; b < c.blocks; ++b) {
      AnimBlock block;
      block.Set(0, kPosX, {float(kX[b])}).Set(0, kRotZ, {float(kTurn[b])});
      blended.blocks.push_back(block);
    }
    model.sequences.push_back(blended);
    model.bodyParts.push_back({"body", 1, {PartModel{true, Triangle(0, {1, 0, 0}), {}}}});
    const std::vector<uint8_t> image = ProcessedImage(model);

    // Turns about one axis blend like their angles.
    double x = 0, turn = 0;
    for (size_t i = 0; i < c.used.size(); ++i) {
      x += c.weights[i] * kX[c.used[i]];
      turn += c.weights[i] * kTurn[c.used[i]];
    }
    Loaded loaded;
    LoadInto(loaded, image.data(), {0, 0, 0, 1});
    ExpectNear(OnlyMesh(loaded).vertices[0].position, {x + std::cos(turn), std::sin(turn), 0},
               c.what);
  }
}

// --- skinning

// Bone 1 is turned 90 degrees about z at (10, 0, 0); bone 2 hangs from it
// at (0, 5, 0); bone 3 is turned 90 degrees about x at (0, 0, -20).
const std::vector<HandBone> kSkinBones = {{-1, {0, 0, 0}, {0, 0, 0}},
                                          {-1, {0, 0, kPi / 2}, {10, 0, 0}},
                                          {1, {0, 0, 0}, {0, 5, 0}},
                                          {-1, {kPi / 2, 0, 0}, {0, 0, -20}}};

V Skinned(const StreamEntry& entry, bool translate) {
  V sum{0, 0, 0};
  for (const Influence& n : entry)
    sum =
        Add(sum, Scale(ToModel(kSkinBones, n.bone, {n.vector.x, n.vector.y, n.vector.z}, translate),
                       n.weight));
  return sum;
}

TEST_F(LoadMeshTest, SkinsEveryStreamWithZeroToFourInfluences) {
  Model model = StillModel({"skin"});
  model.bones.clear();
  for (const HandBone& b : kSkinBones) {
    Bone bone;
    bone.parent = b.parent;
    bone.position = {float(b.position.x), float(b.position.y), float(b.position.z)};
    bone.rotation = {float(b.angles.x), float(b.angles.y), float(b.angles.z)};
    model.bones.push_back(bone);
  }
  // Weights are used as stored: they need not add up to 1.
  const std::vector<StreamEntry> entries = {
      {},
      {{1, 1, {1, 0, 0}}},
      {{0, 0.5f, {2, 2, 2}}, {1, 0.25f, {0, 4, 0}}},
      {{1, 0.5f, {1, 2, 3}}, {2, 0.75f, {-1, 0, 2}}, {3, 0.125f, {0, 1, 0}}},
      {{0, 0.5f, {1, 0, 0}}, {1, 0.5f, {0, 1, 0}}, {2, 0.5f, {0, 0, 1}}, {3, 0.5f, {1, 1, 1}}},
  };
  // Each stream holds the entries in its own order, so an entry's vectors
  // are found only by walking that stream.
  Submodel submodel;
  submodel.positions = entries;
  submodel.normals = {entries[4], entries[3], entries[2], entries[1], entries[0]};
  submodel.tangents = {entries[2], entries[0], entries[4], entries[1], entries[3]};
  submodel.binormals = {entries[3], entries[4], entries[0], entries[2], entries[1]};
  const int normalOf[5] = {4, 3, 2, 1, 0}, tangentOf[5] = {1, 3, 0, 4, 2},
            binormalOf[5] = {2, 4, 3, 0, 1};
  Mesh mesh;
  for (int e = 0; e < 5; ++e)
    mesh.vertices.push_back({e, normalOf[e], tangentOf[e], binormalOf[e], float(e), -float(e)});
  mesh.indices = {0, 1, 2, 2, 3, 4};
  submodel.meshes = {mesh};
  model.bodyParts.push_back({"body", 1, {PartModel{true, submodel, {}}}});
  const std::vector<uint8_t> image = ProcessedImage(model);

  Loaded loaded;
  LoadInto(loaded, image.data());
  const YMD_LoadedMesh& out = OnlyMesh(loaded);
  ASSERT_EQ(out.vertexCount, 5);
  for (int e = 0; e < 5; ++e) {
    const std::string what = std::to_string(entries[e].size()) + " influences";
    const YMD_LoadedVertex& v = out.vertices[e];
    ExpectNear(v.position, Skinned(entries[e], true), what + ", position");
    ExpectNear(v.normal, Skinned(entries[e], false), what + ", normal");
    ExpectNear(v.tangent, Skinned(entries[e], false), what + ", tangent");
    ExpectNear(v.binormal, Skinned(entries[e], false), what + ", binormal");
    EXPECT_EQ(v.s, float(e));
    EXPECT_EQ(v.t, -float(e));
  }
}

}  // namespace
}  // namespace loadmesh_test
