// yassets on models with levels of detail: made levels pass, a level that
// drops half the model pops (a warning, an error with --strict), levels out
// of order are errors.
#include <gtest/gtest.h>

#include <map>

#include "model_levels.h"
#include "nlohmann/json.hpp"
#include "support/temp_dir.h"
#include "yassets_run.h"
#include "yassets_tree.h"

namespace {

using nlohmann::json;

// Per model file name, its lod.* findings as "level code: message".
std::map<std::string, std::vector<std::string>> Findings(const std::string& report) {
  // A report that is missing or cut short makes parse throw, which fails the test instead of
  // reading as no findings.
  const json document = json::parse(ytest::ReadText(report));
  std::map<std::string, std::vector<std::string>> found;
  for (const json& asset : document["assets"]) {
    const std::string path = asset["path"];
    // Taking the list by reference creates an entry even for an asset without findings. The key is
    // the text after the last slash, so models of the same name in two folders would share one
    // list.
    std::vector<std::string>& list = found[path.substr(path.rfind('/') + 1)];
    // Searching back from position 0 can match only at the front, so findings of other families
    // are left out.
    for (const json& finding : asset["findings"])
      if (finding["code"].get<std::string>().rfind("lod.", 0) == 0)
        list.push_back(finding["level"].get<std::string>() + " " +
                     finding["code"].get<std::string>() + ": " +
                     finding["message"].get<std::string>());
  }
  return found;
}

TEST(YassetsLevels, PopsAndDisorderAreFoundAndNamed) {
  ytest::TempDir work;
  const std::string tree = work.File("tree");
  ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);

  ymdbuild::Model made = ymdbuild::SphereModel(24, 32);
  lod::LevelOptions options;
  options.levels = 2;
  lod::AddLevels(made, options);
  ytest::WriteModel(tree + "/made.ymd", made);

  ymdbuild::Model pops = ymdbuild::SphereModel(12, 16);
  // A model's own submodel is level 0, and lods[0] is level 1. Dropping the last mesh from level 1
  // leaves 176 of level 0's 352 triangles.
  ymdbuild::PartModel& choice = pops.bodyParts[0].models[0];
  choice.lods.push_back({40, choice.submodel});
  choice.lods.back().submodel.meshes.pop_back();  // the lower half gone
  ytest::WriteModel(tree + "/pops.ymd", pops);

  // Breaks both order rules: level 1 repeats level 0's 352 triangles, and level 2 borrows the
  // finer sphere's second made level, 368 triangles, at the same distance 5. The borrowing needs
  // AddLevels to have run on made first.
  ymdbuild::Model disorder = ymdbuild::SphereModel(12, 16);
  ymdbuild::PartModel& same = disorder.bodyParts[0].models[0];
  same.lods.push_back({5, same.submodel});
  same.lods.push_back({5, made.bodyParts[0].models[0].lods[1].submodel});
  ytest::WriteModel(tree + "/disorder.ymd", disorder);

  const std::string report = work.File("report.json");
  const ytest::YassetsResult run =
      ytest::RunYassets({"check", tree, "--json", report, "--no-cache"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  auto found = Findings(report);
  EXPECT_EQ(found["made.ymd"], std::vector<std::string>{}) << run.out;
  ASSERT_EQ(found["pops.ymd"].size(), 1u);
  // Matched only up to the colon, so the measured difference that follows may vary.
  EXPECT_NE(found["pops.ymd"][0].find("warning lod.pops: level 1 (176 triangles, from distance 40) "
                                      "differs from level 0 there:"),
            std::string::npos)
      << found["pops.ymd"][0];
  // The whole list is compared, so order counts and an extra lod finding fails too. Equality is
  // already an error: 352 against 352, and 5 against 5.
  EXPECT_EQ(found["disorder.ymd"],
            (std::vector<std::string>{
                "error lod.order: body part 0 choice 0: level 1 has 352 triangles, not fewer "
                "than level 0's 352",
                "error lod.order: body part 0 choice 0: level 2 has 368 triangles, not fewer "
                "than level 1's 352",
                "error lod.order: body part 0 choice 0: level 2 starts at distance 5, not past "
                "level 1's 5"}));

  // Checks pops.ymd alone, since disorder.ymd would give exit 1 by itself and hide whether
  // --strict raised the warning.
  const ytest::YassetsResult strict = ytest::RunYassets(
      {"check", tree + "/pops.ymd", "--json", report, "--no-cache", "--strict"});
  EXPECT_EQ(strict.exitCode, 1);
  found = Findings(report);
  ASSERT_EQ(found["pops.ymd"].size(), 1u);
  EXPECT_EQ(found["pops.ymd"][0].rfind("error lod.pops: level 1", 0), 0u) << found["pops.ymd"][0];
}

}  // namespace
