// The order a submodel's data is drawn in: triangles in meshoptimizer's
// vertex cache order, vertex references and stream entries in the order the
// triangles first use them, so each is fetched close to the one before.
#pragma once

#include "ymd_builder.h"

namespace lod {

// Keeps only the stream entries the meshes' vertex references use, numbered
// in the order of first use (mesh by mesh, reference by reference).
void CompactStreams(ymdbuild::Submodel& submodel);

// Per mesh: triangles reordered for the vertex cache, then the vertex
// references in the order the reordered triangles first use them (unused
// references dropped); then CompactStreams. The triangles drawn, and every
// reference's stream entries and texture coordinates, stay the same.
void OptimizeDrawOrder(ymdbuild::Submodel& submodel);

}  // namespace lod
