// ymdbuilder: assembles .ymd model images from a plain description.
//
// Tests, fuzz seeds, benchmarks and the bundled sample model are all made
// here, so nothing in the tree carries hand-written model bytes. A
// description is a set of aggregates with usable defaults; Build() lays out
// every record, run-length encodes the animation channels, fills the check
// value and scrambles the image with a key chosen by BuildOptions.
//
// The builder stores indices (bones, parents, texture and vertex indices) as
// given and does not judge them: a test can describe a broken model on
// purpose and let YMD_Process refuse it. It only refuses descriptions it
// cannot encode at all (see Build).
//
// Every section starts at a multiple of 4 bytes so that readers may take
// float and 16-bit arrays in place.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace ymdbuild {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Box {
  Vec3 min, max;
};

// Channel numbers of a bone: position x, y, z, then rotation x, y, z.
enum Channel { kPosX, kPosY, kPosZ, kRotX, kRotY, kRotZ, kChannelCount };

// Controller and blend motion bits.
enum Motion {
  kMoveX = 0x0001,
  kMoveY = 0x0002,
  kMoveZ = 0x0004,
  kTurnX = 0x0008,
  kTurnY = 0x0010,
  kTurnZ = 0x0020,
  kWraps = 0x8000,
};

struct Bone {
  std::string name;
  int parent = -1;
  Vec3 position;  // default position in the parent's space
  Vec3 rotation;  // default rotation, Euler radians as Y_AngleQuaternion reads them
  std::array<int, 6> controllers{{-1, -1, -1, -1, -1, -1}};  // per channel
  // Per channel: raw stored values are multiplied by this. 0 lets the builder
  // pick the smallest power of two that holds every keyframe of the channel,
  // so keyframes that are multiples of that power come back exactly.
  std::array<float, 6> scale{};
};

struct Controller {
  int type = kTurnZ;  // one motion bit, optionally with kWraps
  float start = 0;    // degrees or model units at setting 0
  float end = 0;      // at setting 255
  int slot = 0;       // 0..7
};

struct Attachment {
  std::string name;
  int bone = 0;
  Vec3 origin;
  std::array<Vec3, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

struct Hitbox {
  int bone = 0;
  int group = 0;
  Box bounds;
};

// One channel of one bone in one animation block. Leave both empty for a
// channel that is not animated (offset 0: the bone's default every frame).
struct ChannelKeys {
  // One value (held for every frame) or one value per frame, in model units
  // or radians. Encoded as raw int16 relative to the bone's default.
  std::vector<float> frames;
  // Emitted verbatim instead of encoding `frames`: header slots are
  // stored | span << 8, followed by the raw int16 values. For tests of
  // unusual run layouts.
  std::vector<uint16_t> slots;
};

// One animation block: per bone, six channels. Bones beyond the end of
// `bones` are not animated.
struct AnimBlock {
  std::vector<std::array<ChannelKeys, 6>> bones;

  AnimBlock& Set(int bone, int channel, std::vector<float> frames);
  AnimBlock& SetSlots(int bone, int channel, std::vector<uint16_t> slots);
};

struct Sequence {
  std::string label = "idle";
  float frameRate = 30;
  int frameCount = 1;
  int motionFlags = 0;
  int activity = 0;
  // Unset (min > max, the default) means: the box around every vertex of
  // every submodel (all LOD levels) in every frame of every block.
  Box bounds{{1, 1, 1}, {-1, -1, -1}};
  std::array<int, 2> blendType{{0, 0}};
  std::array<float, 2> blendStart{{0, 0}};
  std::array<float, 2> blendEnd{{0, 0}};
  // 1, 2, 4 or 9 blocks; empty means one block that animates nothing.
  std::vector<AnimBlock> blocks;
};

// One bone's pull on a stream entry, with the entry's vector in that bone's
// space.
struct Influence {
  int bone = 0;
  float weight = 1;
  Vec3 vector;
};
using StreamEntry = std::vector<Influence>;  // 0 to 4 influences

struct VertexRef {
  int position = 0, normal = 0, tangent = 0, binormal = 0;  // stream entries
  float s = 0, t = 0;
};

struct Mesh {
  int skinRef = 0;
  std::vector<VertexRef> vertices;
  std::vector<uint16_t> indices;  // three per triangle
};

struct Submodel {
  std::vector<StreamEntry> positions, normals, tangents, binormals;
  std::vector<Mesh> meshes;
};

struct LodLevel {
  float distance = 0;  // viewing distance from which this level applies
  Submodel submodel;
};

// One alternative model of a body part: a level-0 submodel and further LOD
// levels. `drawn` false stores a negative entry (nothing drawn).
struct PartModel {
  bool drawn = true;
  Submodel submodel;
  std::vector<LodLevel> lods;
};

struct BodyPart {
  std::string name;
  int base = 1;
  std::vector<PartModel> models;
};

struct RagdollBone {
  int bone = 0;
  Box bounds;
  Vec3 axis{0, 0, 1};
  float swingLimit = 0;  // radians
  float twistLimit = 0;
};

// One polygon of a collision shape, 3 to 64 corners in model space.
using CollisionPolygon = std::vector<Vec3>;

struct Model {
  std::string name = "model";
  int flags = -1;  // -1: bit 0 set exactly when some stream entry has 2+ influences
  Box bounds{{1, 1, 1}, {-1, -1, -1}};  // unset: the box around all sequences
  std::vector<Bone> bones;
  std::vector<Controller> controllers;
  std::vector<Attachment> attachments;
  std::vector<Hitbox> hitboxes;
  std::vector<Sequence> sequences;
  std::vector<BodyPart> bodyParts;
  std::vector<std::string> textures;
  // Rows of texture indices, all of one length. Empty: one row 0, 1, 2, ...
  // over all textures.
  std::vector<std::vector<int16_t>> skinFamilies;
  std::vector<RagdollBone> ragdolls;
  std::vector<uint8_t> collision;  // opaque; see SerializeCollision
};

// Serialises a polygon soup given in model space into the physics library's
// block format (physics units, second and third axes exchanged).
// Throws std::invalid_argument when the physics library refuses the polygons.
std::vector<uint8_t> SerializeCollision(const std::vector<CollisionPolygon>& polygons);

// Where every record and array of a built image starts (byte offsets from the
// first byte of the file). 0 marks something that is not in the image.
struct MeshLayout {
  int32_t record = 0, vertices = 0, indices = 0;
};
enum Stream { kPositions, kNormals, kTangents, kBinormals, kStreamCount };
struct SubmodelLayout {
  int32_t record = 0, weights = 0, meshes = 0;
  std::array<int32_t, 4> weightIndices{};  // per Stream
  std::array<int32_t, 4> vectors{};        // per Stream
  std::vector<MeshLayout> mesh;
};
struct PartModelLayout {
  int32_t lodSet = 0, lodEntries = 0;
  std::vector<SubmodelLayout> levels;  // level 0 first
};
struct BodyPartLayout {
  int32_t record = 0, models = 0;
  std::vector<PartModelLayout> model;
};
struct SequenceLayout {
  int32_t record = 0, anim = 0;
  // [block][bone][channel]: first run header of the channel, 0 when the
  // channel is not animated.
  std::vector<std::vector<std::array<int32_t, 6>>> channels;
};
struct Layout {
  int32_t bones = 0, controllers = 0, attachments = 0, hitboxes = 0, sequences = 0, bodyParts = 0,
          textures = 0, skin = 0, ragdolls = 0, collision = 0;
  std::vector<SequenceLayout> sequence;
  std::vector<BodyPartLayout> bodyPart;
};

struct BuildOptions {
  // With `useKey` the image is scrambled with `key`; otherwise the key is
  // drawn from a generator seeded with `seed`, so the same seed always gives
  // the same file. Random keys are not wanted anywhere in the tree.
  bool useKey = false;
  std::array<uint8_t, 32> key{};
  uint32_t seed = 1;
};

struct BuiltModel {
  std::vector<uint8_t> image;  // plain: check value filled in, not scrambled
  Layout layout;
};

// Lays out `model` without scrambling. Throws std::invalid_argument for what
// cannot be encoded: a block count other than 1, 2, 4 or 9, keyframe counts
// that are neither 1 nor frameCount, a keyframe outside the int16 range of
// its channel's scale, more than 4 influences, a bone index that does not
// fit a byte in a weight record, skin rows of different lengths, a texture
// name or sequence label of more than 63 characters, or channel data too far
// from its record for a 16-bit offset.
BuiltModel BuildPlain(const Model& model, const BuildOptions& options = {});

// Scrambles a plain image in place with the key in its own header (after a
// test has patched fields of a BuildPlain result).
void Scramble(std::vector<uint8_t>& image);

// Lays `submodel` out at the end of a plain image (a BuildPlain result, or a
// processed file image) and returns the offset of its YMD_Submodel record;
// nothing else in the image refers to it yet. Throws std::invalid_argument
// as BuildPlain does.
int32_t AppendSubmodel(std::vector<uint8_t>& image, const Submodel& submodel);

// BuildPlain then Scramble: a file image as the tools write it.
std::vector<uint8_t> Build(const Model& model, const BuildOptions& options = {});

// Copies a value into / out of an image at a byte offset (no alignment
// needed). Throws std::out_of_range past the end.
template <typename T>
void Poke(std::vector<uint8_t>& image, size_t offset, const T& value) {
  if (offset > image.size() || sizeof(T) > image.size() - offset)
    throw std::out_of_range("Poke past the end of the image");
  std::memcpy(image.data() + offset, &value, sizeof(T));
}
template <typename T>
T Peek(const std::vector<uint8_t>& image, size_t offset) {
  if (offset > image.size() || sizeof(T) > image.size() - offset)
    throw std::out_of_range("Peek past the end of the image");
  T value;
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

// Small ready-made models for tests.
//
// One root bone, one sequence of one frame, one texture "skin", one skin
// family, one body part with one model whose submodel holds one triangle
// rigidly bound to bone 0.
Model MinimalModel();

// A smooth sphere of radius 10 standing on z = 0, `rings` bands from pole to
// pole (an even number) of `segments` quads, for levels of detail: an upper
// and a lower half with a texture each (the equator is a material border),
// a texture seam where the last column meets the first, and a second bone
// "top" at the centre that pulls the upper half more the higher a vertex
// is (two influences). Its sequence "bend" turns "top" about x by 0.6 and
// 1.0 radians in its two frames.
Model SphereModel(int rings, int segments);

// The bundled sample: a 14-bone walker made of boxes, with the sequences
// "idle", "walk" (root motion taken out) and "aim" (a 3 x 3 blend), two skin
// families, two LOD levels of the body, a headgear part with an empty and a
// helmet choice, attachments, hitboxes, ragdoll limits and a collision hull.
// Vertices carry 1 to 4 influences.
Model WalkerModel();

// What the sample command builds the walker with: a fixed seed, so that
// regenerating the sample gives the same model file.
BuildOptions WalkerBuildOptions();

}  // namespace ymdbuild
