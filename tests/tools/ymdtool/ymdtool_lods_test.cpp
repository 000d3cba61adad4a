// ymdtool lods: levels made by the level maker stay within the allowed
// share of pixels at their own distances; a level that drops half the model
// pops and is named with its figures.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model_levels.h"
#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

TEST(YmdtoolLodsTest, MadeLevelsMatchLevelZeroAtTheirDistances) {
  ymdbuild::Model sphere = ymdbuild::SphereModel(24, 32);
  lod::LevelOptions options;
  options.levels = 3;
  lod::AddLevels(sphere, options);
  ytest::TempDir work;
  const std::string model = work.File("sphere.ymd");
  ytest::WriteFileBytes(model, ymdbuild::Build(sphere));

  const Result run = RunTool({"lods", model, "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["triangles"], 1472);
  ASSERT_EQ(document["levels"].size(), 3u);
  int triangles = document["triangles"];
  double distance = 0;
  for (const nlohmann::json& level : document["levels"]) {
    EXPECT_LT(level["triangles"].get<int>(), triangles);
    EXPECT_GT(level["distance"].get<double>(), distance);
    EXPECT_LE(level["differing"].get<int>(), 480);  // 0.001 of 800 x 600
    EXPECT_TRUE(level["pass"].get<bool>());
    triangles = level["triangles"];
    distance = level["distance"];
  }
  EXPECT_TRUE(document["pass"].get<bool>());
}

// A hand-made level without the lower half (an arm gone, as it were) pops:
// exit 1, and the text names the level with its figures.
TEST(YmdtoolLodsTest, ALevelThatDropsAPartPops) {
  ymdbuild::Model sphere = ymdbuild::SphereModel(12, 16);
  ymdbuild::PartModel& choice = sphere.bodyParts[0].models[0];
  ymdbuild::LodLevel half{40, choice.submodel};
  half.submodel.meshes.pop_back();
  choice.lods.push_back(half);
  ytest::TempDir work;
  const std::string model = work.File("half.ymd");
  ytest::WriteFileBytes(model, ymdbuild::Build(sphere));

  const Result run = RunTool({"lods", model});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.out.find("level 0: 352 triangles"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("level 1: 176 triangles from 40: differ:"), std::string::npos)
      << run.out;

  const Result bad = RunTool({"lods", work.File("missing.ymd")});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(RunTool({"lods", model, "--frobnicate"}).exitCode, 2);
}

}  // namespace
}  // namespace ymdtool_test
