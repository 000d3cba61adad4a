// ymdexport on models from Debian's Minetest packages (fetched by the
// ymdconv_fetch_models fixture), each converted by ymdconv first: the
// player cut into six motions with its skin, the armour player (three
// materials, no images), the maidroid with three skins and the static boat;
// and from Debian's cube2-data, Frankie (IQM) with twelve animation files.
#include <gtest/gtest.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "export_checks.h"
#include "support/temp_dir.h"

namespace ymdexport_test {
namespace {

const std::string kModels = YMDCONV_MODELS_DIR;
const std::string kPlayerDir = kModels + "/games/minetest_game/mods/player_api/models/";
const std::string kMaidroidDir = kModels + "/mods/maidroid/maidroid/models/";

const std::string kFrankieDir = YMDCONV_CUBE2_DIR "/frankie/";

// Cube 2's Frankie (IQM) with its twelve animation files.
std::vector<std::string> FrankieConversion() {
  std::vector<std::string> args{"--texture", "Body=" + kFrankieDir + "flyingsquirrel_skin_col.jpg",
                                "--texture", "Tail=" + kFrankieDir + "frankie_tail2.png"};
  for (const char* animation : {"Blink", "Death1", "Drowning", "Falling", "Glide", "Idle1", "Kick",
                                "Pick", "Run", "Turn.L", "Turn.R", "WalkBack"})
    args.insert(args.end(), {"--animation", kFrankieDir + "Frankie_" + animation + ".iqm"});
  return args;
}

struct Source {
  const char* name;
  std::vector<std::string> conversion;  // ymdconv's arguments besides IN and OUT
  std::string input;
};

const Source kSources[] = {
    {"player",
     {"--up", "z", "--texture", kPlayerDir + "character.png", "--sequence", "stand:0-79@30",
      "--sequence", "sit:81-160@30", "--sequence", "walk:168-187@30"},
     kPlayerDir + "character.b3d"},
    {"armour",
     {"--up", "z", "--no-textures"},
     kModels + "/mods/3d_armor/3d_armor/models/3d_armor_character.b3d"},
    {"maidroid",
     {"--skin", kMaidroidDir + "maidroid_mk1.png", "--skin", kMaidroidDir + "maidroid_mk5.png"},
     kMaidroidDir + "maidroid.b3d"},
    {"boat",
     {"--up", "z", "--no-textures"},
     kModels + "/games/minetest_game/mods/boats/models/boats_boat.obj"},
    {"frankie", FrankieConversion(), kFrankieDir + "Frankie.iqm"},
};

TEST(YmdexportDebianModels, ConvertedThenExportedPassTheValidatorAndPoseAsTheViewer) {
  ytest::TempDir directory;
  std::vector<std::string> exports;
  for (const Source& source : kSources) {
    const std::string ymd = directory.File(std::string(source.name) + ".ymd");
    std::vector<std::string> args{source.input, ymd};
    args.insert(args.end(), source.conversion.begin(), source.conversion.end());
    const ToolRun converted = ymdconv_test::RunYmdconv(args);
    ASSERT_EQ(converted.exitCode, 0) << source.name << ": " << converted.err;
    exports.push_back(directory.File(std::string(source.name) + ".glb"));
    const ToolRun exported = RunYmdexport({ymd, exports.back()});
    ASSERT_EQ(exported.exitCode, 0) << source.name << ": " << exported.err;
  }
  const ToolRun report = RunValidator(exports);
  EXPECT_EQ(report.exitCode, 0) << report.out << report.err;

  // The player's skin cuts out its transparent texels (no box over the face).
  EXPECT_EQ(ReadGltfJson(exports[0])["materials"][0]["alphaMode"], "MASK");

  const ymdconv_test::ProcessedModel player(directory.File("player.ymd"));
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(exports[0], 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();

  // At rest the export is the pose the source is skinned in (the body at
  // 6.3 above the feet, the arms down), not a middle of its motions; the
  // conversion keeps the source's axes (z up, facing +x).
  Assimp::Importer sourceImporter;
  const aiScene* source = ymdconv_test::ImportLikeYmdconv(sourceImporter, kSources[0].input);
  ASSERT_NE(source, nullptr);
  const std::vector<aiVector3D> bind =
      ymdconv_test::PoseReference(*source, *source->mMeshes[0], nullptr, 0);
  const PosedModel rest = ImportedPose(*scene, "", 0);
  ASSERT_EQ(rest.size(), 1u);
  auto farthest = [](const std::vector<aiVector3D>& from, const std::vector<aiVector3D>& to) {
    double largest = 0;
    for (const aiVector3D& a : from) {
      double nearest = INFINITY;
      for (const aiVector3D& b : to) nearest = std::min(nearest, double((a - b).Length()));
      largest = std::max(largest, nearest);
    }
    return largest;
  };
  const std::vector<aiVector3D>& exported = rest.begin()->second;
  EXPECT_LT(farthest(exported, bind), 1e-3 * ModelSize(player));
  EXPECT_LT(farthest(bind, exported), 1e-3 * ModelSize(player));
  // Re-imported by Assimp, animations pose as the viewer shows them.
  auto expectViewerPose = [&](const ymdconv_test::ProcessedModel& model, const aiScene& imported,
                              int sequence, const char* animation, double rate,
                              std::initializer_list<int> frames) {
    for (int frame : frames) {
      const PosedModel expected = ViewerPose(model, sequence, float(frame));
      const PosedModel actual = ImportedPose(imported, animation, frame / rate);
      ASSERT_EQ(expected.size(), actual.size());
      for (const auto& [name, points] : expected)
        EXPECT_LT(ymdconv_test::LargestDistance(points, actual.at(name)), 1e-3 * ModelSize(model))
            << animation << " " << name << " frame " << frame;
    }
  };
  expectViewerPose(player, *scene, 2, "walk", 30, {10, 19});

  // Frankie's run (IQM, from a file of its own), at its middle and last frames.
  const ymdconv_test::ProcessedModel frankie(directory.File("frankie.ymd"));
  Assimp::Importer frankieImporter;
  const aiScene* frankieScene = frankieImporter.ReadFile(exports[4], 0);
  ASSERT_NE(frankieScene, nullptr) << frankieImporter.GetErrorString();
  expectViewerPose(frankie, *frankieScene, 8, "Frankie_Run", 24, {9, 18});
}

}  // namespace
}  // namespace ymdexport_test
