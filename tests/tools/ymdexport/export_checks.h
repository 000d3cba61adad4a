// What the ymdexport tests share: running the tool and the validator, and
// the viewer's own pose of a model grouped the way the export groups it.
#pragma once

#include <assimp/scene.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/ymdconv/conversion_checks.h"

namespace ymdexport_test {

using ymdconv_test::ToolRun;

const std::string kWalker = YORVANE_SOURCE_DIR "/samples/models/walker.ymd";

// Runs the built ymdexport with `args` and waits for it.
ToolRun RunYmdexport(const std::vector<std::string>& args);

// The Khronos validator over `files`: its output, exit 0 when no file has
// an error or a warning.
ToolRun RunValidator(const std::vector<std::string>& files);

// three.js's GLTFLoader in headless Chromium on `glb`, each animation
// played half way by name (see three_play.mjs for what it reports).
nlohmann::json PlayInThree(const std::string& glb);

// The JSON of a .gltf file, or of a .glb's first chunk.
nlohmann::json ReadGltfJson(const std::string& path);

// Model-space vertices per texture name, in body-part and mesh order.
using PosedModel = std::map<std::string, std::vector<aiVector3D>>;

// What the viewer shows of body 0, LOD 0, skin family 0: `sequence` at
// `frame` with the viewer's default blend and controller settings; with
// `rest`, every bone at its base values instead (no animation, no
// controllers).
PosedModel ViewerPose(const ymdconv_test::ProcessedModel& model, int sequence, float frame,
                      bool rest = false);

// YMD_LoadMeshes of body 0, skin family 0 at the first frame of `sequence`.
PosedModel LoadedPose(const ymdconv_test::ProcessedModel& model, int sequence);

// The same grouping of an Assimp scene imported from an export, skinned at
// `seconds` of the animation named `animation` (the rest pose when empty),
// turned from glTF's y-up back to the model's z-up.
PosedModel ImportedPose(const aiScene& scene, const std::string& animation, double seconds);

// Length of the model's bounding-box diagonal.
double ModelSize(const ymdconv_test::ProcessedModel& model);

}  // namespace ymdexport_test
