// The level maker on the builder's sphere: levels fall in triangles and rise
// in distance, keep seams, material borders and weights, pose with the
// skeleton, and come in draw order.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "draw_order.h"
#include "lod_levels.h"
#include "model_levels.h"
#include "ymd_builder.h"
#include "ymdlib.h"

namespace {

using ymdbuild::Submodel;

// Everything a vertex reference stands for, compared by value: its four
// stream entries (influences and vectors) and texture coordinates.
using RefValue = std::tuple<std::vector<std::tuple<int, float, float, float, float>>,
                            std::vector<std::tuple<int, float, float, float, float>>, float, float>;

std::vector<std::tuple<int, float, float, float, float>> EntryValue(
    const ymdbuild::StreamEntry& entry) {
  std::vector<std::tuple<int, float, float, float, float>> value;
  for (const ymdbuild::Influence& i : entry)
    value.emplace_back(i.bone, i.weight, i.vector.x, i.vector.y, i.vector.z);
  return value;
}

RefValue ValueOf(const Submodel& s, const ymdbuild::VertexRef& ref) {
  return {EntryValue(s.positions.at(size_t(ref.position))),
          EntryValue(s.normals.at(size_t(ref.normal))), ref.s, ref.t};
}

std::set<RefValue> RefValues(const Submodel& s, int mesh) {
  std::set<RefValue> values;
  for (const ymdbuild::VertexRef& ref : s.meshes[size_t(mesh)].vertices) values.insert(ValueOf(s, ref));
  return values;
}

// The positions (as stored for the first influence) that a mesh's triangles use.
std::set<std::tuple<float, float, float>> UsedPoints(const Submodel& s, int mesh) {
  std::set<std::tuple<float, float, float>> points;
  const ymdbuild::Mesh& m = s.meshes[size_t(mesh)];
  for (uint16_t index : m.indices) {
    const ymdbuild::Vec3 v = s.positions.at(size_t(m.vertices[index].position))[0].vector;
    points.emplace(v.x, v.y, v.z);
  }
  return points;
}

class SphereLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = ymdbuild::SphereModel(24, 32);
    lod::LevelOptions options;
    options.levels = 3;
    summary_ = lod::AddLevels(model_, options);
  }
  const ymdbuild::PartModel& Choice() const { return model_.bodyParts[0].models[0]; }

  ymdbuild::Model model_;
  std::vector<lod::ChoiceLevels> summary_;
};

TEST_F(SphereLevelsTest, LevelsHalveTheTrianglesAndMoveOutward) {
  ASSERT_EQ(Choice().lods.size(), 3u);
  ASSERT_EQ(summary_.size(), 1u);
  EXPECT_TRUE(summary_[0].notes.empty());
  int previous = lod::TriangleCount(Choice().submodel);
  float distance = 0;
  for (const ymdbuild::LodLevel& level : Choice().lods) {
    const int triangles = lod::TriangleCount(level.submodel);
    EXPECT_LE(triangles, 0.9 * previous);
    EXPECT_GE(triangles, 0.3 * previous);  // about half, not everything
    EXPECT_GT(level.distance, distance);
    previous = triangles;
    distance = level.distance;
  }
}

TEST_F(SphereLevelsTest, EveryKeptVertexIsALevelZeroVertexWithItsWeights) {
  const Submodel& full = Choice().submodel;
  for (const ymdbuild::LodLevel& level : Choice().lods)
    for (int m = 0; m < 2; ++m) {
      const std::set<RefValue> kept = RefValues(level.submodel, m);
      const std::set<RefValue> all = RefValues(full, m);
      EXPECT_TRUE(std::includes(all.begin(), all.end(), kept.begin(), kept.end()))
          << "mesh " << m << " at distance " << level.distance;
    }
}

TEST_F(SphereLevelsTest, MaterialBorderAndTextureSeamStay) {
  const Submodel& full = Choice().submodel;
  std::set<std::tuple<float, float, float>> border;
  const auto upper = UsedPoints(full, 0), lower = UsedPoints(full, 1);
  std::set_intersection(upper.begin(), upper.end(), lower.begin(), lower.end(),
                        std::inserter(border, border.begin()));
  ASSERT_EQ(border.size(), 32u);  // the equator
  for (const ymdbuild::LodLevel& level : Choice().lods) {
    const auto keptUpper = UsedPoints(level.submodel, 0), keptLower = UsedPoints(level.submodel, 1);
    for (const auto& point : border) {
      EXPECT_TRUE(keptUpper.count(point) && keptLower.count(point)) << level.distance;
    }
    // Where the seam's s = 0 side keeps a point, its s = 1 side keeps it too.
    for (int m = 0; m < 2; ++m) {
      std::map<std::tuple<float, float, float>, std::set<float>> sides;
      const ymdbuild::Mesh& mesh = level.submodel.meshes[size_t(m)];
      for (uint16_t index : mesh.indices) {
        const ymdbuild::VertexRef& ref = mesh.vertices[index];
        const ymdbuild::Vec3 v = level.submodel.positions[size_t(ref.position)][0].vector;
        if (ref.s == 0 || ref.s == 1) sides[{v.x, v.y, v.z}].insert(ref.s);
      }
      for (const auto& side : sides) {
        if (std::fabs(std::get<2>(side.first) - 10) < 9.99f) {  // poles aside
          EXPECT_EQ(side.second.size(), 2u) << "mesh " << m << " level at " << level.distance;
        }
      }
    }
  }
}

// A level's vertices at a frame of the sequence are level 0's vertices at
// that frame: ymdlib poses frame 0 of "bend" at each level's distance.
TEST_F(SphereLevelsTest, LevelsPoseWithTheSkeleton) {
  std::vector<uint8_t> image = ymdbuild::Build(model_);
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  ASSERT_TRUE(YMD_Process(image.data(), int(image.size())));
  auto posed = [&](float distance) {
    float boundsMin[3], boundsMax[3];
    YMD_LoadedMesh* meshes = nullptr;
    int count = 0;
    EXPECT_TRUE(YMD_LoadMeshes(image.data(), distance, 0, 0, 0, boundsMin, boundsMax, &meshes,
                               &count));
    std::set<std::tuple<float, float, float, float, float>> points;
    for (int m = 0; m < count; ++m)
      for (int v = 0; v < meshes[m].vertexCount; ++v) {
        const YMD_LoadedVertex& x = meshes[m].vertices[v];
        points.emplace(x.position[0], x.position[1], x.position[2], x.s, x.t);
      }
    YMD_FreeMeshes(meshes, count);
    return points;
  };
  const auto full = posed(0);
  float highest = 0;
  for (const auto& p : full) highest = std::max(highest, std::get<2>(p));
  EXPECT_LT(highest, 19.9f);  // frame 0 bends the top away from rest
  for (const ymdbuild::LodLevel& level : Choice().lods) {
    const auto kept = posed(level.distance);
    EXPECT_LT(kept.size(), full.size());
    EXPECT_TRUE(std::includes(full.begin(), full.end(), kept.begin(), kept.end()))
        << level.distance;
  }
}

// An error of e units at its switch distance covers the asked pixels under
// the viewer's projection: y scale 800 / 600 over a 600-pixel-high view.
TEST(SwitchDistanceTest, ProjectsTheErrorToTheAskedPixels) {
  for (const auto& [error, pixels] : {std::pair{0.5f, 1.0f}, {2.0f, 1.0f}, {0.5f, 4.0f}}) {
    const float distance = lod::SwitchDistance(error, pixels);
    const float shown = error / distance * (800.0f / 600.0f) * 300.0f;
    EXPECT_NEAR(shown, pixels, 1e-4f * pixels);
  }
}

TEST(LevelNotesTest, ABoxThatCannotLoseTrianglesGetsANoteAndNoLevel) {
  ymdbuild::Model walker = ymdbuild::WalkerModel();
  lod::LevelOptions options;
  options.levels = 2;
  const auto summary = lod::AddLevels(walker, options);
  ASSERT_FALSE(summary.empty());
  // The helmet is one box: every corner is a seam of three faces.
  const lod::ChoiceLevels& helmet = summary.back();
  EXPECT_EQ(helmet.triangles.size(), 1u);
  ASSERT_EQ(helmet.notes.size(), 1u);
  EXPECT_NE(helmet.notes[0].find("level 1 would keep 12 of level 0's 12 triangles"),
            std::string::npos)
      << helmet.notes[0];
}

// Draw order: the same triangles, fewer vertex cache misses, and references
// and stream entries in the order the triangles first use them.
TEST(DrawOrderTest, KeepsTheTrianglesAndOrdersTheirFetches) {
  Submodel sphere = ymdbuild::SphereModel(24, 32).bodyParts[0].models[0].submodel;
  // Triangles shuffled (deterministically) so there is an order to restore.
  ymdbuild::Mesh& mesh = sphere.meshes[0];
  const size_t triangles = mesh.indices.size() / 3;
  std::vector<uint16_t> shuffled;
  for (size_t t = 0; t < triangles; ++t) {
    const size_t from = (t * 7919) % triangles;
    shuffled.insert(shuffled.end(), mesh.indices.begin() + long(3 * from),
                    mesh.indices.begin() + long(3 * from + 3));
  }
  mesh.indices = shuffled;
  auto triangleSet = [](const Submodel& s) {
    std::multiset<std::vector<RefValue>> set;
    for (const ymdbuild::Mesh& m : s.meshes)
      for (size_t i = 0; i < m.indices.size(); i += 3) {
        std::vector<RefValue> corners;
        for (int k = 0; k < 3; ++k) corners.push_back(ValueOf(s, m.vertices[m.indices[i + k]]));
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()),
                    corners.end());  // same winding, any first corner
        set.insert(corners);
      }
    return set;
  };
  auto misses = [](const ymdbuild::Mesh& m) {
    std::vector<unsigned> indices(m.indices.begin(), m.indices.end());
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), m.vertices.size(), 16, 0, 0)
        .acmr;
  };
  const auto before = triangleSet(sphere);
  const float missesBefore = misses(sphere.meshes[0]);
  lod::OptimizeDrawOrder(sphere);
  EXPECT_EQ(triangleSet(sphere), before);
  EXPECT_LT(misses(sphere.meshes[0]), 0.8f * missesBefore);
  int nextRef = 0, nextEntry = 0;
  for (uint16_t index : sphere.meshes[0].indices) {
    EXPECT_LE(index, nextRef);
    if (index == nextRef) {
      ++nextRef;
      const int entry = sphere.meshes[0].vertices[index].position;
      EXPECT_LE(entry, nextEntry);
      if (entry == nextEntry) ++nextEntry;
    }
  }
}

}  // namespace
