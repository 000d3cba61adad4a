// The records of an Inter-Quake Model file (versions 1 and 2), as they lie
// in the file: little-endian, packed, every offset counted from the file's
// first byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ymdconv {
namespace iqm {

constexpr char kMagic[16] = "INTERQUAKEMODEL";  // with its terminating zero

#pragma pack(push, 1)

struct Header {
  char magic[16];
  uint32_t version;  // 1 or 2
  uint32_t fileSize;
  uint32_t flags;
  uint32_t textSize, textOffset;
  uint32_t meshCount, meshOffset;
  uint32_t vertexArrayCount, vertexCount, vertexArrayOffset;
  uint32_t triangleCount, triangleOffset, adjacencyOffset;
  uint32_t jointCount, jointOffset;
  uint32_t poseCount, poseOffset;
  uint32_t animationCount, animationOffset;
  uint32_t frameCount, frameChannelCount, frameOffset, boundsOffset;
  uint32_t commentSize, commentOffset;
  uint32_t extensionCount, extensionOffset;
};
static_assert(sizeof(Header) == 124, "iqm::Header");
static_assert(offsetof(Header, frameCount) == 92, "iqm::Header::frameCount");

struct Mesh {
  uint32_t name;      // text offset
  uint32_t material;  // text offset
  uint32_t firstVertex, vertexCount;
  uint32_t firstTriangle, triangleCount;
};
static_assert(sizeof(Mesh) == 24, "iqm::Mesh");

enum VertexArrayType : uint32_t {
  kPosition = 0,
  kTexCoord = 1,
  kNormal = 2,
  kTangent = 3,  // x, y, z and the handedness of the bitangent
  kBlendIndexes = 4,
  kBlendWeights = 5,
  kColor = 6,
  kCustom = 0x10,  // and above: ignored
};

enum ComponentFormat : uint32_t {
  kByte = 0,
  kUByte,
  kShort,
  kUShort,
  kInt,
  kUInt,
  kHalf,
  kFloat,
  kDouble,
  kFormatCount,
};

struct VertexArray {
  uint32_t type;  // VertexArrayType
  uint32_t flags;
  uint32_t format;  // ComponentFormat
  uint32_t size;    // components per vertex
  uint32_t offset;  // vertexCount x size components, tightly packed
};
static_assert(sizeof(VertexArray) == 20, "iqm::VertexArray");

struct Triangle {
  uint32_t vertex[3];  // indexes into the whole file's vertices
};
static_assert(sizeof(Triangle) == 12, "iqm::Triangle");

// Version 2: a full quaternion. Version 1 stores x, y and z only.
struct Joint {
  uint32_t name;
  int32_t parent;  // an earlier joint, or negative for a root
  float translate[3];
  float rotate[4];  // x, y, z, w
  float scale[3];
};
static_assert(sizeof(Joint) == 48, "iqm::Joint");

struct JointV1 {
  uint32_t name;
  int32_t parent;
  float translate[3];
  float rotate[3];
  float scale[3];
};
static_assert(sizeof(JointV1) == 44, "iqm::JointV1");

// A joint's channels in a frame: channel c is offset[c], plus the next
// 16-bit value of the frame times scale[c] where bit c of `mask` is set.
// Version 2 has 10 channels (translate 3, rotate 4, scale 3), version 1 has 9
// (the rotation's w is implied).
struct Pose {
  int32_t parent;
  uint32_t mask;
  float offset[10];
  float scale[10];
};
static_assert(sizeof(Pose) == 88, "iqm::Pose");

struct PoseV1 {
  int32_t parent;
  uint32_t mask;
  float offset[9];
  float scale[9];
};
static_assert(sizeof(PoseV1) == 80, "iqm::PoseV1");

constexpr uint32_t kLoop = 1;  // Animation::flags

struct Animation {
  uint32_t name;
  uint32_t firstFrame, frameCount;
  float frameRate;
  uint32_t flags;
};
static_assert(sizeof(Animation) == 20, "iqm::Animation");

struct Bounds {
  float min[3], max[3];
  float xyRadius, radius;
};
static_assert(sizeof(Bounds) == 32, "iqm::Bounds");

#pragma pack(pop)

}  // namespace iqm
}  // namespace ymdconv
