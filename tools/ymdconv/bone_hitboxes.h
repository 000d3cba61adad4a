// Hitboxes for a model whose source has none (no modelling format carries
// them): the engine's hit tests need a box per bone that moves geometry.
#pragma once

#include <vector>

#include "ymd_builder.h"

namespace ymdconv {

// One box per bone that is the heaviest influence of some position entry,
// bounding those entries' vectors in that bone's space (at rest), in bone
// order. A tie between influences goes to the first.
std::vector<ymdbuild::Hitbox> BoneHitboxes(const std::vector<ymdbuild::Submodel>& submodels);

}  // namespace ymdconv
