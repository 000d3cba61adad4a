// The geometry of a converted model: one submodel whose meshes group the
// source's triangles by material, and the four weighted vector streams
// (positions, normals, tangents, binormals) with each influence's vector in
// its bone's space.
#pragma once

#include <vector>

#include "conversion_notes.h"
#include "skeleton.h"
#include "source_scene.h"
#include "ymd_builder.h"

namespace ymdconv {

struct ConvertedMeshes {
  ymdbuild::Submodel submodel;
  // Per mesh (and skin column): the source material it was made from.
  std::vector<unsigned> materials;
};

// Keeps the 4 heaviest influences of a vertex with more, scales the kept
// weights back to the vertex's total and notes how many vertices lost some.
// Throws ToolError when a stream or a mesh outgrows what a .ymd holds.
ConvertedMeshes ConvertMeshes(const SourceScene& source, const Skeleton& skeleton,
                              ConversionNotes& notes);

}  // namespace ymdconv
