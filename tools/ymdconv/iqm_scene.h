// An IQM model as the scene the rest of the converter reads: the form
// Assimp's import with its post-processing produces (triangles with
// normals, tangents and bitangents, texture rows top first, one node per
// joint, skinned meshes with a bone per joint, one animation per IQM
// animation, keyed frame by frame).
#pragma once

#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

#include "iqm_reader.h"

namespace ymdconv {

// Throws ToolError "label: cause" for a joint whose rest rotation is not a
// rotation.
std::unique_ptr<aiScene> BuildIqmScene(const IqmModel& model, const std::string& label);

// The model's animations, their channels named by the joints. Throws
// ToolError when the file has poses but no joints to name them.
std::vector<std::unique_ptr<aiAnimation>> BuildIqmAnimations(const IqmModel& model,
                                                             const std::string& label);

}  // namespace ymdconv
