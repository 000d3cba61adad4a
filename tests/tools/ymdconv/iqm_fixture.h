// Writes small IQM files for the tests, from a plain description: joints,
// one mesh, and animations given as one transform per joint per frame.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ymdconv_test {

struct IqmFixtureJoint {
  std::string name;
  int parent = -1;
  std::array<float, 3> translate{{0, 0, 0}};
  std::array<float, 4> rotate{{0, 0, 0, 1}};  // x, y, z, w
};

struct IqmFixtureAnimation {
  std::string name;
  float frameRate = 24;
  bool loop = false;
  // Per frame, per joint: translate x, y, z, rotate x, y, z, w, scale x, y, z.
  std::vector<std::vector<std::array<float, 10>>> frames;
};

struct IqmFixture {
  int version = 2;
  std::vector<IqmFixtureJoint> joints;
  bool jointNames = true;  // false: poses only, as animation files often are
  // One mesh; no positions: no mesh at all.
  std::string meshName = "body", material = "skin.png";
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 2>> texCoords;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 4>> tangents;
  std::vector<std::array<uint8_t, 4>> blendIndexes;
  std::vector<std::array<uint8_t, 4>> blendWeights;  // of 255
  std::vector<std::array<uint32_t, 3>> triangles;    // clockwise, as IQM's front faces
  std::vector<IqmFixtureAnimation> animations;
  bool bounds = true;
};

// Two joints (root "hip" at the origin, "knee" one unit up +z), a triangle
// at x = 0 facing -x, weighed to hip, knee, and both, and an animation "bend" of
// three frames at 10 per second that turns the knee about x.
IqmFixture SmallIqm();

std::vector<uint8_t> WriteIqm(const IqmFixture& fixture);

inline uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}
inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

}  // namespace ymdconv_test
