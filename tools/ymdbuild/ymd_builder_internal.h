// Pieces of the builder shared between its source files; not installed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ymd_builder.h"

namespace ymdbuild {

// Run-length encodes one channel's raw per-frame values into 16-bit slots:
// each run is a header (stored | span << 8) and `stored` values; the run's
// last `span` - `stored` frames repeat its last stored value.
std::vector<uint16_t> EncodeChannelRuns(const std::vector<int16_t>& raw);

// The smallest power of two that stores `maxDeviation` within an int16.
float ChooseChannelScale(double maxDeviation);

// Box around every vertex of every submodel in every frame of every block of
// `sequence`, posed from the description's keyframes.
Box PoseBounds(const Model& model, const Sequence& sequence);

inline bool IsSet(const Box& box) {
  return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

// Widens a set `box` to hold `point`.
inline void Grow(Box& box, const Vec3& point) {
  box.min = Vec3{std::min(box.min.x, point.x), std::min(box.min.y, point.y),
                 std::min(box.min.z, point.z)};
  box.max = Vec3{std::max(box.max.x, point.x), std::max(box.max.y, point.y),
                 std::max(box.max.z, point.z)};
}

// A bone's rest value of `channel`: position x, y, z, then rotation x, y, z.
inline float BaseValue(const Bone& bone, int channel) {
  return channel < 3 ? (&bone.position.x)[channel] : (&bone.rotation.x)[channel - 3];
}

}  // namespace ymdbuild
