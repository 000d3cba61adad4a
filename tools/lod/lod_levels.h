// Levels of detail made from a submodel's level 0: each level keeps about
// `ratio` of the triangles of the one before it, simplified per mesh (so
// material borders stay where they are) by meshoptimizer, and applies from
// the viewing distance where its geometric error shows as `pixels` pixels
// in the viewer's projection.
#pragma once

#include <string>
#include <vector>

#include "ymd_builder.h"

namespace lod {

struct LevelOptions {
  int levels = 0;        // further levels wanted (1..N)
  float ratio = 0.5f;    // triangle target of a level against the one before, 0 < ratio < 1
  float pixels = 1;      // screen error at a level's switch distance
  bool reorder = true;   // vertex cache and fetch order for every level made
};

struct MadeLevels {
  std::vector<ymdbuild::LodLevel> levels;  // in increasing distance
  std::vector<float> errors;               // per level: geometric error, model units
  std::vector<std::string> notes;          // levels that were not made, and why
};

// `restPositions`: the model-space position of every position entry of
// `full` (RestPositions). Every vertex a level keeps is one of level 0's
// vertex references, with its stream entries (and so its weights) as they
// are; a level holds only the entries its meshes use. A level that cannot
// drop at least a tenth of the triangles of the one before ends the series,
// with a note.
MadeLevels MakeLevels(const ymdbuild::Submodel& full, const std::vector<ymdbuild::Vec3>& restPositions,
                      const LevelOptions& options);

// The viewing distance at which an error of `error` model units covers
// `pixels` pixels in the viewer's 800 x 600 projection (its y scale is
// width / height, so one unit at distance d covers 400 / d pixels).
float SwitchDistance(float error, float pixels);

// Triangles of all meshes of a submodel.
int TriangleCount(const ymdbuild::Submodel& submodel);

}  // namespace lod
