// The .ymd model format: every record as it lies in a processed file image.
//
// A .ymd file is read whole into one buffer, processed once by YMD_Process
// (which checks it and unscrambles it in place) and from then on every record
// is read directly in that buffer. All cross references are int32 byte
// offsets from the first byte of the file; arrays are contiguous records of
// the sizes asserted below. All values are little-endian; nothing is padded.
// Fields named unused* are part of a record's size but are never read.
//
// Shared by ymdlib, the model viewer and the tools.
#pragma once

#include <cstddef>
#include <cstdint>

// --- file-level constants
constexpr uint32_t YMD_MAGIC = 0x444D5359u;  // "YSMD" read as a little-endian word
constexpr int32_t YMD_VERSION = 4;
constexpr int32_t YMD_HEADER_SIZE = 316;     // plain; everything after it is scrambled
constexpr int32_t YMD_CHECK_OFFSET = 316;    // the check constant (ycheck.h) lives here
constexpr int32_t YMD_MIN_IMAGE_SIZE = 320;  // header + check word

// --- limits of the readers' fixed buffers
constexpr int32_t YMD_MAX_BONES = 128;
constexpr int32_t YMD_MAX_CONTROLLERS = 128;      // bone-controller records
constexpr int32_t YMD_CONTROLLER_SLOTS = 8;       // slots 0..7; slot 7 is special
constexpr int32_t YMD_MAX_STREAM_ENTRIES = 8192;  // entries per vertex stream
constexpr int32_t YMD_MAX_INFLUENCES = 4;         // per YMD_Weights record
constexpr int32_t YMD_MAX_MESH_INDICES = 65400;   // ymdlib's index buffer
constexpr int32_t YMD_MAX_LOADED_MESHES = 256;    // distinct texture names per YMD_LoadMeshes
constexpr int32_t YMD_LOD_CACHE_SIZE = 8192;      // distances per YMD_GetLodInfo, leading 0 included
constexpr int32_t YMD_BLEND_GRID = 9;             // the largest blendCount (3 x 3 grid)

// Motion bits of YMD_BoneController::type and YMD_Sequence::blendType. The
// low 15 bits hold exactly one of the six motion bits.
enum YMD_MotionType : int32_t {
  YMD_TRANSLATE_X = 0x0001,
  YMD_TRANSLATE_Y = 0x0002,
  YMD_TRANSLATE_Z = 0x0004,
  YMD_ROTATE_X = 0x0008,
  YMD_ROTATE_Y = 0x0010,
  YMD_ROTATE_Z = 0x0020,
  YMD_TRANSLATE_ANY = 0x0007,
  YMD_ROTATE_ANY = 0x0038,
  YMD_MOTION_MASK = 0x7FFF,
  YMD_MOTION_WRAPS = 0x8000,  // the range wraps around (continuous rotation)
};

// YMD_Header::flags
enum YMD_HeaderFlags : int32_t {
  YMD_FLAG_WEIGHTED = 0x1,  // the model carries multi-bone vertex weighting
};

// YMD_Sequence::motionFlags: zero bone 0's x, y or z position after posing.
enum YMD_MotionFlags : int32_t {
  YMD_MOTION_ZERO_X = 0x1,
  YMD_MOTION_ZERO_Y = 0x2,
  YMD_MOTION_ZERO_Z = 0x4,
};

// Channel order of YMD_Bone::controllers/value/scale and YMD_AnimChannels.
enum YMD_Channel : int32_t {
  YMD_CHANNEL_POS_X = 0,
  YMD_CHANNEL_POS_Y,
  YMD_CHANNEL_POS_Z,
  YMD_CHANNEL_ROT_X,
  YMD_CHANNEL_ROT_Y,
  YMD_CHANNEL_ROT_Z,
  YMD_CHANNEL_COUNT
};

#pragma pack(push, 1)

struct YMD_Header {
  uint32_t magic;  // YMD_MAGIC
  int32_t version;  // YMD_VERSION
  uint8_t key[32];  // per-file scrambling key, stored in plain
  uint8_t unused0[64];
  int32_t flags;  // YMD_HeaderFlags
  uint8_t unused1[36];
  float boundsMin[3];
  float boundsMax[3];
  int32_t boneCount;  // at most YMD_MAX_BONES
  int32_t boneOffset;
  int32_t controllerCount;
  int32_t controllerOffset;
  int32_t attachmentCount;
  int32_t attachmentOffset;
  int32_t hitboxCount;
  int32_t hitboxOffset;
  int32_t sequenceCount;  // at least 1
  int32_t sequenceOffset;
  uint8_t unused2[8];
  int32_t bodyPartCount;
  int32_t bodyPartOffset;
  int32_t textureCount;
  int32_t textureOffset;
  int32_t skinRefCount;     // entries per skin-table row
  int32_t skinFamilyCount;  // rows, at least 1
  int32_t skinOffset;       // skinFamilyCount x skinRefCount int16 texture indices
  int32_t ragdollCount;
  int32_t ragdollOffset;
  int32_t collisionOffset;
  int32_t collisionSize;  // 0 or negative: no collision data
  uint8_t unused3[56];
};

struct YMD_Bone {
  uint8_t unused0[32];
  int32_t parent;                         // -1 for a root; a parent precedes its children
  int32_t controllers[YMD_CHANNEL_COUNT]; // YMD_BoneController index per channel, or -1
  float value[YMD_CHANNEL_COUNT];         // base value (model units, radians)
  float scale[YMD_CHANNEL_COUNT];         // multiplies every stored animation value
  uint8_t unused1[4];
};

struct YMD_BoneController {
  uint8_t unused0[4];
  int32_t type;  // YMD_MotionType
  float start;   // value at setting 0 (degrees or model units)
  float end;     // value at setting 255
  uint8_t unused1[4];
  int32_t index;  // slot 0..7 whose setting drives this record
};

struct YMD_Attachment {
  uint8_t unused0[36];
  int32_t bone;
  float origin[3];
  float axes[3][3];  // end points of the three axes, in the bone's space
};

struct YMD_Hitbox {
  int32_t bone;
  uint8_t unused0[4];
  float boundsMin[3];
  float boundsMax[3];
};

struct YMD_Sequence {
  char label[64];
  float frameRate;
  uint8_t unused0[12];
  int32_t frameCount;  // at least 1
  uint8_t unused1[8];
  int32_t motionFlags;  // YMD_MotionFlags
  uint8_t unused2[20];
  float boundsMin[3];
  float boundsMax[3];
  int32_t blendCount;  // 1, 2, 4 or 9 animation blocks
  int32_t animOffset;  // block b starts at animOffset + b x boneCount x sizeof(YMD_AnimChannels)
  int32_t blendType[2];  // motion bits of blend 0 and 1; 0 = no such blend
  float blendStart[2];
  float blendEnd[2];
  uint8_t unused3[16];
  int32_t activity;  // 0 or less: none
  uint8_t unused4[4];
};

// One per bone in each animation block. Each offset is measured from the
// first byte of this record; 0 means the channel is not animated.
struct YMD_AnimChannels {
  uint16_t offset[YMD_CHANNEL_COUNT];
};

// One 16-bit slot of channel data. A run is one header slot (low byte
// `stored`, high byte `span`) followed by `stored` int16 values; the next
// run's header follows the last value.
union YMD_AnimValue {
  struct {
    uint8_t stored;  // values in this run
    uint8_t span;    // frames this run covers
  } run;
  int16_t value;
};

struct YMD_BodyPart {
  uint8_t unused0[64];
  int32_t modelCount;   // alternative models, at least 1
  int32_t base;         // divisor of the body number, at least 1
  int32_t modelOffset;  // modelCount int32 YMD_LodSet offsets; negative = nothing drawn
};

struct YMD_LodSet {
  int32_t submodel;   // YMD_Submodel of LOD 0
  int32_t lodCount;   // further levels
  int32_t lodOffset;  // lodCount YMD_LodEntry
};

struct YMD_LodEntry {
  float distance;    // viewing distance from which this level applies
  int32_t submodel;  // YMD_Submodel of this level
};

// Four vertex streams (positions, normals, tangents, binormals) of the same
// layout: `count` entries, one uint16 YMD_Weights index per entry at
// *WeightsOffset, and at the vector offset, entry after entry, one vector per
// influence of the entry's weights.
struct YMD_Submodel {
  int32_t meshCount;
  int32_t meshOffset;
  uint8_t unused0[4];
  int32_t weightsOffset;  // YMD_Weights array shared by the four streams
  int32_t positionCount;  // 0: the submodel is skipped by ymdlib
  int32_t positionWeightsOffset;
  int32_t positionOffset;
  int32_t normalCount;
  int32_t normalWeightsOffset;
  int32_t normalOffset;
  int32_t tangentCount;
  int32_t tangentWeightsOffset;
  int32_t tangentOffset;
  int32_t binormalCount;
  int32_t binormalWeightsOffset;
  int32_t binormalOffset;
};

struct YMD_Weights {
  int32_t count;    // influences, 0..4
  uint8_t bone[4];  // bone index of each influence
  float weight[4];  // used as stored, never normalised
};

struct YMD_Mesh {
  int32_t skinRef;  // column of the skin table
  int32_t vertexCount;
  int32_t vertexOffset;  // vertexCount YMD_VertexRef
  int32_t triangleCount;
  int32_t indexOffset;  // 3 x triangleCount uint16 YMD_VertexRef indices
  uint8_t unused0[4];
};

struct YMD_VertexRef {
  int32_t position;  // entry index in each stream
  int32_t normal;
  int32_t tangent;
  int32_t binormal;
  float s;
  float t;
};

struct YMD_Texture {
  char name[64];
  // Reserved for the reader: the viewer records here which loaded texture
  // object belongs to this record. Nothing stored in the file is read.
  int32_t reserved;
  uint8_t unused0[4];
};

struct YMD_RagdollBone {
  int32_t bone;  // at most one record per bone
  uint8_t unused0[4];
  float boundsMin[3];
  float boundsMax[3];
  uint8_t unused1[4];
  float axis[3];     // joint axis in the parent's space (the bone's own for a root)
  float swingLimit;  // radians
  float twistLimit;  // radians
};

// Elements of the plain arrays that records point at. Packed like the
// records, so they can be read in place at any byte offset.
struct YMD_Int32 {  // YMD_BodyPart model arrays (YMD_LodSet offsets)
  int32_t value;
};
struct YMD_UInt16 {  // stream weight indices, triangle indices
  uint16_t value;
};
struct YMD_Int16 {  // skin table entries (YMD_Texture indices)
  int16_t value;
};
struct YMD_Vector {  // stream vectors
  float x, y, z;
};

#pragma pack(pop)

// One vertex stream of a submodel, gathered from its three fields.
struct YMD_Stream {
  int32_t count;
  int32_t weightsOffset;
  int32_t vectorOffset;
};

enum YMD_StreamKind : int32_t {
  YMD_STREAM_POSITION = 0,
  YMD_STREAM_NORMAL,
  YMD_STREAM_TANGENT,
  YMD_STREAM_BINORMAL,
  YMD_STREAM_COUNT
};

inline YMD_Stream YMD_GetStream(const YMD_Submodel& s, int kind) {
  switch (kind) {
    case YMD_STREAM_POSITION: return {s.positionCount, s.positionWeightsOffset, s.positionOffset};
    case YMD_STREAM_NORMAL: return {s.normalCount, s.normalWeightsOffset, s.normalOffset};
    case YMD_STREAM_TANGENT: return {s.tangentCount, s.tangentWeightsOffset, s.tangentOffset};
    default: return {s.binormalCount, s.binormalWeightsOffset, s.binormalOffset};
  }
}

// Sizes and the offsets readers depend on.
static_assert(sizeof(YMD_Header) == 316, "YMD_Header is 316 bytes");
static_assert(offsetof(YMD_Header, key) == 8, "YMD_Header::key");
static_assert(offsetof(YMD_Header, flags) == 104, "YMD_Header::flags");
static_assert(offsetof(YMD_Header, boundsMin) == 144, "YMD_Header::boundsMin");
static_assert(offsetof(YMD_Header, boneCount) == 168, "YMD_Header::boneCount");
static_assert(offsetof(YMD_Header, sequenceCount) == 200, "YMD_Header::sequenceCount");
static_assert(offsetof(YMD_Header, bodyPartCount) == 216, "YMD_Header::bodyPartCount");
static_assert(offsetof(YMD_Header, skinRefCount) == 232, "YMD_Header::skinRefCount");
static_assert(offsetof(YMD_Header, ragdollCount) == 244, "YMD_Header::ragdollCount");
static_assert(offsetof(YMD_Header, collisionSize) == 256, "YMD_Header::collisionSize");

static_assert(sizeof(YMD_Bone) == 112, "YMD_Bone is 112 bytes");
static_assert(offsetof(YMD_Bone, parent) == 32, "YMD_Bone::parent");
static_assert(offsetof(YMD_Bone, controllers) == 36, "YMD_Bone::controllers");
static_assert(offsetof(YMD_Bone, value) == 60, "YMD_Bone::value");
static_assert(offsetof(YMD_Bone, scale) == 84, "YMD_Bone::scale");

static_assert(sizeof(YMD_BoneController) == 24, "YMD_BoneController is 24 bytes");
static_assert(offsetof(YMD_BoneController, type) == 4, "YMD_BoneController::type");
static_assert(offsetof(YMD_BoneController, index) == 20, "YMD_BoneController::index");

static_assert(sizeof(YMD_Attachment) == 88, "YMD_Attachment is 88 bytes");
static_assert(offsetof(YMD_Attachment, bone) == 36, "YMD_Attachment::bone");
static_assert(offsetof(YMD_Attachment, axes) == 52, "YMD_Attachment::axes");

static_assert(sizeof(YMD_Hitbox) == 32, "YMD_Hitbox is 32 bytes");
static_assert(offsetof(YMD_Hitbox, boundsMin) == 8, "YMD_Hitbox::boundsMin");

static_assert(sizeof(YMD_Sequence) == 196, "YMD_Sequence is 196 bytes");
static_assert(offsetof(YMD_Sequence, frameRate) == 64, "YMD_Sequence::frameRate");
static_assert(offsetof(YMD_Sequence, frameCount) == 80, "YMD_Sequence::frameCount");
static_assert(offsetof(YMD_Sequence, motionFlags) == 92, "YMD_Sequence::motionFlags");
static_assert(offsetof(YMD_Sequence, boundsMin) == 116, "YMD_Sequence::boundsMin");
static_assert(offsetof(YMD_Sequence, blendCount) == 140, "YMD_Sequence::blendCount");
static_assert(offsetof(YMD_Sequence, animOffset) == 144, "YMD_Sequence::animOffset");
static_assert(offsetof(YMD_Sequence, blendType) == 148, "YMD_Sequence::blendType");
static_assert(offsetof(YMD_Sequence, blendStart) == 156, "YMD_Sequence::blendStart");
static_assert(offsetof(YMD_Sequence, blendEnd) == 164, "YMD_Sequence::blendEnd");
static_assert(offsetof(YMD_Sequence, activity) == 188, "YMD_Sequence::activity");

static_assert(sizeof(YMD_AnimChannels) == 12, "YMD_AnimChannels is 12 bytes");
static_assert(sizeof(YMD_AnimValue) == 2, "YMD_AnimValue is one 16-bit slot");

static_assert(sizeof(YMD_BodyPart) == 76, "YMD_BodyPart is 76 bytes");
static_assert(offsetof(YMD_BodyPart, modelCount) == 64, "YMD_BodyPart::modelCount");
static_assert(offsetof(YMD_BodyPart, modelOffset) == 72, "YMD_BodyPart::modelOffset");

static_assert(sizeof(YMD_LodSet) == 12, "YMD_LodSet is 12 bytes");
static_assert(sizeof(YMD_LodEntry) == 8, "YMD_LodEntry is 8 bytes");

static_assert(sizeof(YMD_Submodel) == 64, "YMD_Submodel is 64 bytes");
static_assert(offsetof(YMD_Submodel, weightsOffset) == 12, "YMD_Submodel::weightsOffset");
static_assert(offsetof(YMD_Submodel, positionCount) == 16, "YMD_Submodel::positionCount");
static_assert(offsetof(YMD_Submodel, normalCount) == 28, "YMD_Submodel::normalCount");
static_assert(offsetof(YMD_Submodel, tangentCount) == 40, "YMD_Submodel::tangentCount");
static_assert(offsetof(YMD_Submodel, binormalCount) == 52, "YMD_Submodel::binormalCount");
static_assert(offsetof(YMD_Submodel, binormalOffset) == 60, "YMD_Submodel::binormalOffset");

static_assert(sizeof(YMD_Weights) == 24, "YMD_Weights is 24 bytes");
static_assert(offsetof(YMD_Weights, bone) == 4, "YMD_Weights::bone");
static_assert(offsetof(YMD_Weights, weight) == 8, "YMD_Weights::weight");

static_assert(sizeof(YMD_Mesh) == 24, "YMD_Mesh is 24 bytes");
static_assert(offsetof(YMD_Mesh, indexOffset) == 16, "YMD_Mesh::indexOffset");

static_assert(sizeof(YMD_VertexRef) == 24, "YMD_VertexRef is 24 bytes");
static_assert(offsetof(YMD_VertexRef, s) == 16, "YMD_VertexRef::s");

static_assert(sizeof(YMD_Texture) == 72, "YMD_Texture is 72 bytes");
static_assert(offsetof(YMD_Texture, reserved) == 64, "YMD_Texture::reserved");

static_assert(sizeof(YMD_Int32) == 4 && alignof(YMD_Int32) == 1, "YMD_Int32 is packed");
static_assert(sizeof(YMD_UInt16) == 2 && alignof(YMD_UInt16) == 1, "YMD_UInt16 is packed");
static_assert(sizeof(YMD_Int16) == 2 && alignof(YMD_Int16) == 1, "YMD_Int16 is packed");
static_assert(sizeof(YMD_Vector) == 12 && alignof(YMD_Vector) == 1, "YMD_Vector is packed");
static_assert(alignof(YMD_AnimValue) == 1, "YMD_AnimValue is packed");

static_assert(sizeof(YMD_RagdollBone) == 56, "YMD_RagdollBone is 56 bytes");
static_assert(offsetof(YMD_RagdollBone, boundsMin) == 8, "YMD_RagdollBone::boundsMin");
static_assert(offsetof(YMD_RagdollBone, axis) == 36, "YMD_RagdollBone::axis");
static_assert(offsetof(YMD_RagdollBone, swingLimit) == 48, "YMD_RagdollBone::swingLimit");
static_assert(offsetof(YMD_RagdollBone, twistLimit) == 52, "YMD_RagdollBone::twistLimit");
