// Model files for ymdview runs, made with the model builder.
#pragma once

#include <string>

#include "ymd_builder.h"

namespace e2e {

// Builds `model` and writes it to `path`.
void WriteModelFile(const std::string& path, const ymdbuild::Model& model);

// A flat panel facing +x (both windings), 10 wide and 20 high from z = 0,
// its bottom corners on bone 0 ("root"), its top ones on bone 1 ("tip", at
// the panel's centre), textured with "panel". The sequences' box is deeper
// than the panel, so the viewer's camera shows all of it, its centre at the
// window's centre. Three one-frame
// sequences "alpha" (activity 10), "beta" (none) and "gamma" (activity 21).
ymdbuild::Model PanelModel();

// The bundled walker in the source tree, next to its textures.
std::string WalkerPath();

}  // namespace e2e
