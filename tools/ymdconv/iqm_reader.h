// Reads an Inter-Quake Model file (versions 1 and 2) whole: meshes,
// vertex arrays of every component format, joints, poses and their frames,
// animations and per-frame bounds. Every offset, count and cross-index is
// checked against the file before anything is read; what comes out only
// needs the caller's own checks of values (finite numbers and the like).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ymdconv {

// A joint's transform relative to its parent.
struct IqmTransform {
  std::array<float, 3> translate{{0, 0, 0}};
  std::array<float, 4> rotate{{0, 0, 0, 1}};  // x, y, z, w
  std::array<float, 3> scale{{1, 1, 1}};
};

struct IqmJoint {
  std::string name;
  int parent = -1;  // an earlier joint, or -1
  IqmTransform rest;
};

struct IqmMesh {
  std::string name;
  std::string material;
  uint32_t firstVertex = 0, vertexCount = 0;
  uint32_t firstTriangle = 0, triangleCount = 0;
};

// Per vertex, each array empty where the file has none. Integer components
// of directions, texture coordinates, weights and colours are normalised to
// [0, 1] (unsigned) or [-1, 1] (signed); positions and blend indexes keep
// their values.
struct IqmVertices {
  size_t count = 0;
  std::vector<float> positions;        // 3 per vertex
  std::vector<float> texCoords;        // 2 per vertex, as the file has them
  std::vector<float> normals;          // 3 per vertex
  std::vector<float> tangents;         // 4 per vertex: w is the bitangent's handedness
  std::vector<uint32_t> blendIndexes;  // 4 per vertex, each a joint where its weight is > 0
  std::vector<float> blendWeights;     // 4 per vertex
  std::vector<float> colors;           // 4 per vertex, RGBA
};

struct IqmAnimation {
  std::string name;
  uint32_t firstFrame = 0, frameCount = 0;  // within the file's frames
  float frameRate = 0;                      // 0: the file does not say
  bool loop = false;
};

struct IqmModel {
  int version = 2;
  std::vector<IqmMesh> meshes;
  IqmVertices vertices;
  std::vector<std::array<uint32_t, 3>> triangles;  // within their mesh's vertices
  std::vector<IqmJoint> joints;
  std::vector<int> poseParents;  // one pose per joint where the file has both
  uint32_t frameCount = 0;
  std::vector<IqmTransform> frames;  // frameCount x poseParents.size(), frame by frame
  std::vector<IqmAnimation> animations;
  struct Bounds {
    std::array<float, 3> min, max;
  };
  std::vector<Bounds> bounds;  // per frame; empty where the file has none
};

// The file starts with IQM's magic.
bool IsIqm(const uint8_t* data, size_t size);

// Throws ToolError "label: cause" with the first fault found: a record,
// array or name outside the file, a count the file cannot hold, a triangle
// naming a vertex outside its mesh, a blend index naming no joint, a joint
// or pose whose parent is not an earlier one, channel masks that do not add
// up to the frames' channels, an animation running past the last frame.
IqmModel ReadIqm(const uint8_t* data, size_t size, const std::string& label);

}  // namespace ymdconv
