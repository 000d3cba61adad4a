#include "lod_levels.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

#include "draw_order.h"

namespace lod {

namespace {

// The viewer's window; its projection's y scale is width / height, so a
// length l at distance d covers l x (height / 2) x (width / height) / d
// pixels.
constexpr float kViewerWidth = 800;
constexpr float kViewerHeight = 600;

// A level must keep at most this share of the triangles of the one before.
constexpr double kMostKept = 0.9;

// Nearer than this to the level before, a switch distance is moved out:
// ymdlib counts distances within 0.001 of each other as one.
constexpr float kDistanceStep = 0.01f;

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// One mesh of level 0 ready for the simplifier: vertex references that are
// the same in everything (stream entries and texture coordinates) welded
// into one, so that only real seams (two references at one position that
// differ in normal, tangent frame or texture coordinates) count as seams.
// Positions are the rest-pose positions of the welded references.
struct WeldedMesh {
  std::vector<ymdbuild::VertexRef> vertices;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<unsigned> indices;
  float scale = 0;  // meshoptimizer's relative error to model units
};

WeldedMesh Weld(const ymdbuild::Mesh& mesh, const std::vector<ymdbuild::Vec3>& restPositions) {
  using Key = std::tuple<int, int, int, int, uint32_t, uint32_t>;
  std::map<Key, unsigned> known;
  std::vector<unsigned> welded(mesh.vertices.size());
  WeldedMesh out;
  for (size_t v = 0; v < mesh.vertices.size(); ++v) {
    const ymdbuild::VertexRef& ref = mesh.vertices[v];
    const Key key{ref.position, ref.normal, ref.tangent, ref.binormal, Bits(ref.s), Bits(ref.t)};
    const auto found = known.emplace(key, unsigned(out.vertices.size()));
    if (found.second) {
      out.vertices.push_back(ref);
      const ymdbuild::Vec3 p = ref.position >= 0 && size_t(ref.position) < restPositions.size()
                                   ? restPositions[size_t(ref.position)]
                                   : ymdbuild::Vec3{};
      out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
    }
    welded[v] = found.first->second;
  }
  for (uint16_t index : mesh.indices)
    out.indices.push_back(index < welded.size() ? welded[index] : 0);
  if (!out.vertices.empty())
    out.scale = meshopt_simplifyScale(out.positions.data(), out.vertices.size(), sizeof(float) * 3);
  return out;
}

// The welded mesh simplified toward `targetTriangles`; its error in model
// units through `error`.
ymdbuild::Mesh Simplify(const WeldedMesh& mesh, int skinRef, size_t targetTriangles,
                        float& error) {
  ymdbuild::Mesh out;
  out.skinRef = skinRef;
  error = 0;
  if (mesh.indices.empty()) return out;
  std::vector<unsigned> indices(mesh.indices.size());
  float relative = 0;
  // Open borders stay where they are: between two meshes they are a material
  // border, which the mesh on the other side keeps as well.
  const size_t count = meshopt_simplify(
      indices.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.data(),
      mesh.vertices.size(), sizeof(float) * 3, targetTriangles * 3, 1.0f,
      meshopt_SimplifyLockBorder, &relative);
  indices.resize(count);
  error = relative * mesh.scale;
  // Only the references the kept triangles use, in the order of first use.
  std::vector<int> renumber(mesh.vertices.size(), -1);
  for (unsigned index : indices) {
    if (renumber[index] < 0) {
      renumber[index] = int(out.vertices.size());
      out.vertices.push_back(mesh.vertices[index]);
    }
    out.indices.push_back(uint16_t(renumber[index]));
  }
  return out;
}

}  // namespace

float SwitchDistance(float error, float pixels) {
  const float pixelsAtUnitDistance = (kViewerHeight / 2) * (kViewerWidth / kViewerHeight);
  return error * pixelsAtUnitDistance / pixels;
}

int TriangleCount(const ymdbuild::Submodel& submodel) {
  size_t indices = 0;
  for (const ymdbuild::Mesh& mesh : submodel.meshes) indices += mesh.indices.size();
  return int(indices / 3);
}

MadeLevels MakeLevels(const ymdbuild::Submodel& full,
                      const std::vector<ymdbuild::Vec3>& restPositions,
                      const LevelOptions& options) {
  MadeLevels made;
  std::vector<WeldedMesh> welded;
  for (const ymdbuild::Mesh& mesh : full.meshes) welded.push_back(Weld(mesh, restPositions));

  int previousTriangles = TriangleCount(full);
  float previousDistance = 0;
  double share = 1;
  for (int level = 1; level <= options.levels; ++level) {
    share *= options.ratio;
    ymdbuild::Submodel submodel;
    submodel.positions = full.positions;
    submodel.normals = full.normals;
    submodel.tangents = full.tangents;
    submodel.binormals = full.binormals;
    float error = 0;
    for (size_t m = 0; m < welded.size(); ++m) {
      const size_t triangles = full.meshes[m].indices.size() / 3;
      const size_t target = size_t(std::lround(double(triangles) * share));
      float meshError = 0;
      submodel.meshes.push_back(Simplify(welded[m], full.meshes[m].skinRef, target, meshError));
      error = std::max(error, meshError);
    }
    const int triangles = TriangleCount(submodel);
    if (triangles > kMostKept * previousTriangles) {
      made.notes.push_back("level " + std::to_string(level) + " would keep " +
                           std::to_string(triangles) + " of level " + std::to_string(level - 1) +
                           "'s " + std::to_string(previousTriangles) +
                           " triangles (less than 10 % fewer); it and any further level are "
                           "not written");
      break;
    }
    if (options.reorder)
      OptimizeDrawOrder(submodel);
    else
      CompactStreams(submodel);
    ymdbuild::LodLevel next;
    next.distance =
        std::max(SwitchDistance(error, options.pixels), previousDistance + kDistanceStep);
    next.submodel = std::move(submodel);
    previousDistance = next.distance;
    previousTriangles = triangles;
    made.levels.push_back(std::move(next));
    made.errors.push_back(error);
  }
  return made;
}

}  // namespace lod
