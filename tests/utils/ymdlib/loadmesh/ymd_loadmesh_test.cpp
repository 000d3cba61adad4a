// YMD_LoadMeshes / YMD_FreeMeshes: failures, which model, level and skin row
// each body part uses, merging by texture name, empty results, and the
// allocation functions' accounting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "loadmesh_fixture.h"

namespace loadmesh_test {
namespace {

using namespace ymdbuild;
using ::testing::ElementsAre;

// --- failures

struct FailureCase {
  const char* what;
  bool processed;  // run YMD_Process on the image
  bool bodyParts;  // give the model its body part
  const char* message;
  int line;
};

class LoadMeshFailure : public LoadMeshTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadMeshFailure, ReportsThroughTheSwitchAndReleasesEverything) {
  const FailureCase& c = GetParam();
  Model model = StillModel({"skin"});
  if (c.bodyParts) model.bodyParts.push_back({"body", 1, {PartModel{true, Triangle(0), {}}}});
  std::vector<uint8_t> image = c.processed ? ProcessedImage(model) : Build(model);

  const YException e = ExpectCleanFailure(image.data());
  EXPECT_STREQ(e.message, c.message);
  EXPECT_STREQ(e.file, "code/utils/ymdlib/ymd_loadmesh");
  EXPECT_STREQ(e.function, "YMD_LoadMeshes");
  EXPECT_EQ(e.line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadMeshFailure,
    ::testing::Values(FailureCase{"unprocessed", false, true, "YMD buffer was not processed", 601},
                      FailureCase{"noBodyPart", true, false, "YMD model is empty", 609}),
    [](const auto& info) { return std::string(info.param.what); });

// --- choosing model, level and skin row

// One body part with base 2 and three models, each textured by its index.
TEST_F(LoadMeshTest, BodyNumberChoosesModelByBaseAndModelCount) {
  Model model = StillModel({"model0", "model1", "model2"});
  BodyPart part{"body", 2, {}};
  for (int m = 0; m < 3; ++m) part.models.push_back(PartModel{true, Triangle(m), {}});
  model.bodyParts.push_back(part);
  const std::vector<uint8_t> image = ProcessedImage(model);

  const char* expected[] = {"model0", "model0", "model1", "model1", "model2", "model2", "model0"};
  for (int body = 0; body < 7; ++body) {
    Loaded loaded;
    LoadInto(loaded, image.data(), {0, body});
    ASSERT_TRUE(loaded.ok) << body;
    EXPECT_THAT(loaded.Names(), ElementsAre(expected[body])) << "body " << body;
  }
}

struct LodCase {
  std::vector<float> distances;  // of levels 1, 2, ... in file order
  float lodDistance;
  const char* texture;  // "level0" .. "level2"
};

TEST_F(LoadMeshTest, DistanceChoosesLevelByLeadingEntries) {
  const LodCase cases[] = {
      {{100, 400}, 99.9f, "level0"},
      {{100, 400}, 100, "level1"},
      {{100, 400}, 399.9f, "level1"},
      {{100, 400}, 1000, "level2"},
      {{}, 1000, "level0"},
      // The scan stops at the first entry beyond the distance.
      {{100, 50}, 75, "level0"},
      {{100, 50}, 150, "level2"},
  };
  for (const LodCase& c : cases) {
    Model model = StillModel({"level0", "level1", "level2"});
    PartModel choice{true, Triangle(0), {}};
    for (size_t i = 0; i < c.distances.size(); ++i)
      choice.lods.push_back(LodLevel{c.distances[i], Triangle(static_cast<int>(i) + 1)});
    model.bodyParts.push_back({"body", 1, {choice}});
    const std::vector<uint8_t> image = ProcessedImage(model);

    Loaded loaded;
    LoadInto(loaded, image.data(), {c.lodDistance});
    ASSERT_TRUE(loaded.ok);
    EXPECT_THAT(loaded.Names(), ElementsAre(c.texture)) << "distance " << c.lodDistance;
  }
}

TEST_F(LoadMeshTest, SkinChoosesRowInsideTheTableElseRowZero) {
  // Texture 0 is in no row: a row read past the table would most likely
  // find index 0 there.
  Model model = StillModel({"unused", "family0", "family1", "family2"});
  model.skinFamilies = {{1}, {2}, {3}};
  model.bodyParts.push_back({"body", 1, {PartModel{true, Triangle(0), {}}}});
  const std::vector<uint8_t> image = ProcessedImage(model);

  const struct {
    int skin;
    const char* texture;
  } cases[] = {{-1, "family0"}, {0, "family0"}, {1, "family1"},
               {2, "family2"},  {3, "family0"}, {1000, "family0"}};
  for (const auto& c : cases) {
    Loaded loaded;
    LoadInto(loaded, image.data(), {0, 0, c.skin});
    ASSERT_TRUE(loaded.ok);
    EXPECT_THAT(loaded.Names(), ElementsAre(c.texture)) << "skin " << c.skin;
  }
}

// --- merging

// Part 0: "Skin" triangle at the origin. Part 1: a "skin" quad (two
// triangles) at z = 5 and an "Other" triangle.
TEST_F(LoadMeshTest, MeshesWithNamesEqualIgnoringCaseMergeWithShiftedIndices) {
  Model model = StillModel({"Skin", "skin", "Other"});
  Submodel quad;
  for (Vec3 p : {Vec3{0, 0, 5}, Vec3{1, 0, 5}, Vec3{1, 1, 5}, Vec3{0, 1, 5}})
    quad.positions.push_back({{0, 1, p}});
  quad.normals = quad.tangents = quad.binormals = {{{0, 1, {0, 0, 1}}}};
  Mesh quadMesh;
  quadMesh.skinRef = 1;
  for (int v = 0; v < 4; ++v) quadMesh.vertices.push_back({v, 0, 0, 0, float(v), 0});
  quadMesh.indices = {0, 1, 2, 0, 2, 3};
  quad.meshes = {quadMesh, Triangle(2).meshes[0]};
  model.bodyParts.push_back({"first", 1, {PartModel{true, Triangle(0), {}}}});
  model.bodyParts.push_back({"second", 1, {PartModel{true, quad, {}}}});
  const std::vector<uint8_t> image = ProcessedImage(model);

  Loaded loaded;
  LoadInto(loaded, image.data());
  ASSERT_TRUE(loaded.ok);
  ASSERT_THAT(loaded.Names(), ElementsAre("Skin", "Other"));

  const YMD_LoadedMesh& merged = loaded.meshes[0];
  ASSERT_EQ(merged.vertexCount, 7);
  ASSERT_EQ(merged.indexCount, 9);
  EXPECT_THAT(std::vector<uint32_t>(merged.indices, merged.indices + 9),
              ElementsAre(0, 1, 2, 3, 4, 5, 3, 5, 6));
  EXPECT_EQ(merged.vertices[2].position[1], 1.0f);  // the first part's last corner
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(merged.vertices[3 + v].position[2], 5.0f) << v;
    EXPECT_EQ(merged.vertices[3 + v].s, float(v)) << v;
  }
  // The Other triangle shares part 1's streams: its vertices are quad corners.
  EXPECT_EQ(loaded.meshes[1].vertexCount, 3);
  EXPECT_EQ(loaded.meshes[1].vertices[0].position[2], 5.0f);
}

TEST_F(LoadMeshTest, SuccessCopiesTheModelBounds) {
  Model model = StillModel({"skin"});
  model.bounds = {{-1, -2, -3}, {4, 5, 6}};
  model.bodyParts.push_back({"body", 1, {PartModel{true, Triangle(0), {}}}});
  const std::vector<uint8_t> image = ProcessedImage(model);

  Loaded loaded;
  LoadInto(loaded, image.data());
  ASSERT_TRUE(loaded.ok);
  EXPECT_THAT(loaded.boundsMin, ElementsAre(-1, -2, -3));
  EXPECT_THAT(loaded.boundsMax, ElementsAre(4, 5, 6));
}

// --- empty results

TEST_F(LoadMeshTest, NoMeshAtAllReturnsFalseWithoutAnError) {
  Submodel noPositions = Triangle(0);
  noPositions.positions.clear();
  noPositions.meshes[0].vertices.clear();
  noPositions.meshes[0].indices.clear();
  Submodel noMeshes = Triangle(0);
  noMeshes.meshes.clear();

  const struct {
    const char* what;
    PartModel choice;
  } cases[] = {{"negative entry", PartModel{false, Triangle(0), {}}},
               {"no positions", PartModel{true, noPositions, {}}},
               {"no meshes", PartModel{true, noMeshes, {}}}};
  for (const auto& c : cases) {
    Model model = StillModel({"skin"});
    model.bodyParts.push_back({"first", 1, {c.choice}});
    model.bodyParts.push_back({"second", 1, {c.choice}});
    const std::vector<uint8_t> image = ProcessedImage(model);

    Loaded loaded;
    EXPECT_NO_THROW(LoadInto(loaded, image.data())) << c.what;
    EXPECT_FALSE(loaded.ok) << c.what;
    EXPECT_EQ(loaded.meshes, nullptr) << c.what;
    EXPECT_EQ(loaded.count, 0) << c.what;
  }
}

// --- buffer limits

// 9000 vertex references exceed the 8192-vertex working buffer and 21801
// triangles the 65400-index one; both are replaced, nothing is cut.
TEST_F(LoadMeshTest, LargeMeshesReplaceTheWorkingBuffers) {
  Model model = StillModel({"skin"});
  Submodel big = Triangle(0);
  Mesh& mesh = big.meshes[0];
  mesh.vertices.clear();
  for (int v = 0; v < 9000; ++v) mesh.vertices.push_back({v % 3, 0, 0, 0, float(v), 0});
  mesh.indices.clear();
  for (int t = 0; t < 21801; ++t)
    for (int k = 0; k < 3; ++k) mesh.indices.push_back(static_cast<uint16_t>((t * 3 + k) % 9000));
  model.bodyParts.push_back({"body", 1, {PartModel{true, big, {}}}});
  const std::vector<uint8_t> image = ProcessedImage(model);

  Loaded loaded;
  LoadInto(loaded, image.data());
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.meshes[0].vertexCount, 9000);
  ASSERT_EQ(loaded.meshes[0].indexCount, 65403);
  EXPECT_EQ(loaded.meshes[0].vertices[8999].s, 8999.0f);
  EXPECT_EQ(loaded.meshes[0].vertices[8999].position[1], 1.0f);  // entry 2: corner (0, 1)
  EXPECT_EQ(loaded.meshes[0].indices[65402], 65402u % 9000);
}

// The output list holds 256 distinct names; a 257th is refused, not written
// past the list, and everything taken so far is released.
TEST_F(LoadMeshTest, MoreThan256TextureNamesFailCleanly) {
  const auto modelWithTextures = [](int count) {
    Model model = StillModel({});
    Submodel submodel = Triangle(0);
    const Mesh triangle = submodel.meshes[0];
    submodel.meshes.clear();
    for (int t = 0; t < count; ++t) {
      model.textures.push_back("texture" + std::to_string(t));
      submodel.meshes.push_back(triangle);
      submodel.meshes.back().skinRef = t;
    }
    model.bodyParts.push_back({"body", 1, {PartModel{true, submodel, {}}}});
    return ProcessedImage(model);
  };
  {
    const std::vector<uint8_t> image = modelWithTextures(256);
    Loaded loaded;
    LoadInto(loaded, image.data());
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.count, 256);
  }
  const std::vector<uint8_t> image = modelWithTextures(257);
  EXPECT_STREQ(ExpectCleanFailure(image.data()).message,
               "YMD model uses more than 256 texture names");
}

// --- allocation functions

// Two parts that merge, so output arrays are replaced along the way.
Model MergingModel() {
  Model model = StillModel({"skin"});
  model.bodyParts.push_back({"first", 1, {PartModel{true, Triangle(0), {}}}});
  model.bodyParts.push_back({"second", 1, {PartModel{true, Triangle(0, {5, 0, 0}), {}}}});
  return model;
}

// Every block comes from the installed functions and goes back through
// them; refusing each allocation of a successful call in turn makes the
// call fail cleanly, with the switch on and off, and keep nothing.
TEST_F(LoadMeshTest, AllocationsComeBackAndEachRefusalFailsCleanly) {
  const std::vector<uint8_t> image = ProcessedImage(MergingModel());
  CountingAllocator::Install();
  CountingAllocator::Reset();
  {
    Loaded loaded;
    LoadInto(loaded, image.data());
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.count, 1);
    // The result array and the merged mesh's two arrays.
    EXPECT_EQ(CountingAllocator::outstanding, 3);
  }
  EXPECT_EQ(CountingAllocator::outstanding, 0);
  YMD_FreeMeshes(nullptr, 5);  // nothing to release
  const int total = CountingAllocator::allocations;
  EXPECT_GT(total, 3);

  for (int failAt = 0; failAt < total; ++failAt) {
    const YException e = ExpectCleanFailure(image.data(), failAt);
    EXPECT_STRNE(strstr(e.message, "Memory allocation failure on "), nullptr)
        << "allocation " << failAt << ": " << e.message;
    EXPECT_STREQ(e.function, "YMD_LoadMeshes");
  }
}

}  // namespace
}  // namespace loadmesh_test
