// The geometry of a converted model: submodels whose meshes group the
// source's triangles by material, and the four weighted vector streams
// (positions, normals, tangents, binormals) with each influence's vector in
// its bone's space. Geometry beyond what one submodel holds is cut into
// further submodels that share nothing but the materials.
#pragma once

#include <vector>

#include "conversion_notes.h"
#include "skeleton.h"
#include "source_scene.h"
#include "ymd_builder.h"

namespace ymdconv {

struct ConvertedMeshes {
  // One or more, each within the stream and mesh limits of a .ymd; every
  // source triangle is in exactly one.
  std::vector<ymdbuild::Submodel> submodels;
  // Per skin column (a mesh's skinRef): the source material it was made from.
  std::vector<unsigned> materials;
};

// Keeps the 4 heaviest influences of a vertex with more, scales the kept
// weights back to the vertex's total and notes how many vertices lost some.
// A source mesh that fits the submodel being filled goes in whole, its
// vertices in their order; one that does not starts a new submodel, and one
// that fits none is cut between triangles.
ConvertedMeshes ConvertMeshes(const SourceScene& source, const Skeleton& skeleton,
                              ConversionNotes& notes);

}  // namespace ymdconv
