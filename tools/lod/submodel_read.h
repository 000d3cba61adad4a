// A processed model image's submodels and bones read back into the model
// builder's description, for levels made from a converted model.
#pragma once

#include <cstdint>
#include <vector>

#include "rest_pose.h"
#include "ymd_builder.h"

namespace lod {

// The submodel whose record is at `offset` of a processed image (checked by
// YMD_Process, so every offset and count is inside it).
ymdbuild::Submodel ReadSubmodel(const uint8_t* image, int32_t offset);

// The image's bones with their base values.
std::vector<RestBone> ReadRestBones(const uint8_t* image);

}  // namespace lod
