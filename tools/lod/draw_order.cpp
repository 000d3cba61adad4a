/*
 * Rearranges a submodel's triangles, vertex references and stream entries without changing what is
 * drawn. Each mesh is reordered by itself, then CompactStreams renumbers the streams the meshes
 * share. That step has to come last, because its numbering follows the final order of the vertex
 * references.
 */
#include "draw_order.h"

#include <meshoptimizer.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lod {

namespace {

// The value meshoptimizer's fetch remap gives a vertex that no index uses.
constexpr unsigned kUnused = ~0u;

void OptimizeMesh(ymdbuild::Mesh& mesh) {
  if (mesh.indices.empty()) {
    mesh.vertices.clear();
    return;
  }
  // Widened for meshoptimizer and narrowed again at the end. Every index must be below the vertex
  // count.
  std::vector<unsigned> indices(mesh.indices.begin(), mesh.indices.end());
  const size_t vertexCount = mesh.vertices.size();
  meshopt_optimizeVertexCache(indices.data(), indices.data(), indices.size(), vertexCount);
  std::vector<unsigned> remap(vertexCount);
  const size_t kept =
      meshopt_optimizeVertexFetchRemap(remap.data(), indices.data(), indices.size(), vertexCount);
  std::vector<ymdbuild::VertexRef> vertices(kept);
  // If the reordered indices begin 5, 2, 7, then remap[5] is 0, remap[2] is 1 and remap[7] is 2.
  for (size_t v = 0; v < vertexCount; ++v)
    if (remap[v] != kUnused) vertices[remap[v]] = mesh.vertices[v];
  mesh.vertices = std::move(vertices);
  for (size_t i = 0; i < indices.size(); ++i) mesh.indices[i] = uint16_t(remap[indices[i]]);
}

}  // namespace

void CompactStreams(ymdbuild::Submodel& submodel) {
  std::array<std::vector<ymdbuild::StreamEntry>*, ymdbuild::kStreamCount> streams{
      {&submodel.positions, &submodel.normals, &submodel.tangents, &submodel.binormals}};
  // Holds the new number of each old entry, or -1 until its first use. Position references 4, 9, 4
  // become 0, 1, 0, and only entries 4 and 9 are kept.
  std::array<std::vector<int>, ymdbuild::kStreamCount> renumber;
  std::array<std::vector<ymdbuild::StreamEntry>, ymdbuild::kStreamCount> kept;
  for (int s = 0; s < ymdbuild::kStreamCount; ++s) renumber[s].assign(streams[s]->size(), -1);
  for (ymdbuild::Mesh& mesh : submodel.meshes)
    for (ymdbuild::VertexRef& ref : mesh.vertices) {
      int* fields[ymdbuild::kStreamCount] = {&ref.position, &ref.normal, &ref.tangent,
                                             &ref.binormal};
      for (int s = 0; s < ymdbuild::kStreamCount; ++s) {
        int& entry = *fields[s];
        // A reference past its stream is kept as it is: the builder stores
        // indices unjudged, and the model's check refuses them.
        if (entry < 0 || size_t(entry) >= renumber[s].size()) continue;
        int& number = renumber[s][size_t(entry)];
        if (number < 0) {
          number = int(kept[s].size());
          kept[s].push_back((*streams[s])[size_t(entry)]);
        }
        entry = number;
      }
    }
  // Replaced only now, since the loops above copy entries out of the old streams.
  for (int s = 0; s < ymdbuild::kStreamCount; ++s) *streams[s] = std::move(kept[s]);
}

void OptimizeDrawOrder(ymdbuild::Submodel& submodel) {
  for (ymdbuild::Mesh& mesh : submodel.meshes) OptimizeMesh(mesh);
  CompactStreams(submodel);
}

}  // namespace lod
