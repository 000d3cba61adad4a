// Where a submodel's positions are with every bone at rest (its base
// values): the shape levels of detail are simplified in.
#pragma once

#include <array>
#include <vector>

#include "ymd_builder.h"

namespace lod {

struct RestBone {
  int parent = -1;                 // precedes the bone; -1 for a root
  std::array<float, 6> value{};   // position x, y, z, rotation x, y, z (radians)
};

// Every position entry skinned with the rest pose's bone matrices by the
// format's rule (weights as stored). Bones an influence names that are not
// in `bones` leave the influence out.
std::vector<ymdbuild::Vec3> RestPositions(const std::vector<RestBone>& bones,
                                          const std::vector<ymdbuild::StreamEntry>& positions);

}  // namespace lod
