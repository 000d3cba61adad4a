// Real models from Debian's Minetest packages, converted by ymdconv into an
// asset tree: yassets finds nothing wrong and draws every thumbnail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "png_io.h"
#include "support/child_process.h"
#include "support/sanitized_build.h"
#include "support/temp_dir.h"

namespace {

const std::string kModels = YASSETS_MODELS_DIR;
// Built from kModels during static initialization, which runs in order of definition, so kModels
// has to stay above both folders.
const std::string kPlayerDir = kModels + "/games/minetest_game/mods/player_api/models/";
const std::string kMaidroidDir = kModels + "/mods/maidroid/maidroid/models/";

// Gives the exit status, or -1 when the program did not exit by itself, which no real status
// equals. Each call replaces *err.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* err) {
  std::vector<std::string> argv = {YORVANE_BINARY_DIR "/bin/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  ytest::Environment env;
  if (ytest::kAddressSanitized) env.push_back({"LD_PRELOAD", YASSETS_KEEP_MODULES_LIBRARY});
  ytest::ChildProcess child(argv, env);
  const ytest::ProcessResult ended = child.Wait(std::chrono::minutes(4));
  *err = child.Stderr();
  return ended.exited ? ended.status : -1;
}

// Share of pixels that differ from the first one.
double Drawn(const PngImage& image) {
  const size_t pixel = size_t(image.channels);
  size_t differing = 0, count = image.pixels.size() / pixel;
  // Starts at 1 because pixel 0 is the reference; it still counts in the total. Any channel that
  // differs at all is enough, and the break keeps a pixel from counting once per channel. With 100
  // pixels of which 3 differ the share is 0.03, above the 0.02 asked for below, while a single
  // flat colour gives 0.
  for (size_t i = 1; i < count; ++i)
    for (size_t c = 0; c < pixel; ++c)
      if (image.pixels[i * pixel + c] != image.pixels[c]) {
        ++differing;
        break;
      }
  // An image without pixels counts as undrawn instead of dividing by zero.
  return count ? double(differing) / double(count) : 0;
}

TEST(YassetsRealModels, ConvertedMinetestModelsCheckCleanWithDrawnThumbnails) {
  ytest::TempDir dir;
  const std::string tree = dir.File("tree");
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/player").c_str(), 0755);
  mkdir((tree + "/maidroid").c_str(), 0755);
  std::string err;
  ASSERT_EQ(RunProgram("ymdconv",
                       {kPlayerDir + "character.b3d", tree + "/player/character.ymd", "--up", "z",
                        "--texture", kPlayerDir + "character.png"},
                       &err),
            0)
      << err;
  ASSERT_EQ(
      RunProgram("ymdconv",
                 {kMaidroidDir + "maidroid.b3d", tree + "/maidroid/maidroid.ymd", "--skin",
                  kMaidroidDir + "maidroid_mk1.png", "--skin", kMaidroidDir + "maidroid_mk5.png"},
                 &err),
      0)
      << err;

  // Kept beside the tree, not in it, as yassets refuses a report inside a root it checks.
  const std::string report = dir.File("report");
  // Does not stop the test on failure, so the loop below can still name the asset and print its
  // findings.
  EXPECT_EQ(RunProgram("yassets", {"check", tree, "--report", report, "--no-cache"}, &err), 0)
      << err;
  std::ifstream in(report + "/report.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json document = nlohmann::json::parse(text.str());
  int models = 0;
  for (const nlohmann::json& asset : document["assets"]) {
    SCOPED_TRACE(asset["path"].get<std::string>());
    // Warnings are let through here, as they are by exit status 0 without --strict.
    EXPECT_NE(asset["status"], "error") << asset["findings"].dump();
    models += asset["kind"] == "ymd";
    // Has to stop the test, since reading a null thumbnail as a string would throw. The name is
    // relative to the report folder.
    ASSERT_TRUE(asset["thumbnail"].is_string());
    // A model is drawn over the background; a skin has more than one colour.
    EXPECT_GT(Drawn(ReadPng(report + "/" + asset["thumbnail"].get<std::string>())), 0.02);
  }
  EXPECT_EQ(models, 2);
  // Two models and the three images handed to ymdconv make five; more textures are allowed.
  EXPECT_GE(document["assets"].size(), 5u);
}

}  // namespace
