// ymdconv on real models from Debian's Minetest packages, fetched by the
// ymdconv_fetch_models fixture: the player (one skinned mesh, one timeline
// of six motions), the armour player (three materials) and the maidroid
// (fifteen alternative skins), and a static OBJ boat.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conversion_checks.h"
#include "support/temp_dir.h"
#include "tools/ymdtool/ymdtool_runner.h"

namespace ymdconv_test {
namespace {

const std::string kModels = YMDCONV_MODELS_DIR;
const std::string kPlayerDir = kModels + "/games/minetest_game/mods/player_api/models/";
const std::string kCharacter = kPlayerDir + "character.b3d";
const std::string kMaidroidDir = kModels + "/mods/maidroid/maidroid/models/";

// Distances in model units; the player is about 20 units tall.
constexpr double kPoseTolerance = 2e-3;

struct Motion {
  const char* label;
  int first, last;
};
// The game plays the player's timeline at 30 frames per second.
const Motion kMotions[] = {{"stand", 0, 79},   {"sit", 81, 160},   {"lay", 162, 166},
                           {"walk", 168, 187}, {"mine", 189, 198}, {"walk_mine", 200, 219}};
// YMD_LoadMeshes poses a sequence's first frame, so each probed frame gets a
// one-frame sequence of its own after the six motions.
const int kProbes[] = {40, 100, 164, 175, 193, 207, 219};

std::string Cut(const std::string& label, int first, int last) {
  return label + ":" + std::to_string(first) + "-" + std::to_string(last) + "@30";
}

double FirstKeyTick(const aiScene& scene) {
  double first = std::numeric_limits<double>::infinity();
  const aiAnimation& animation = *scene.mAnimations[0];
  for (unsigned c = 0; c < animation.mNumChannels; ++c)
    first = std::min(first, animation.mChannels[c]->mRotationKeys[0].mTime);
  return first;
}

class CharacterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new ytest::TempDir;
    std::vector<std::string> args{kCharacter, Output(),    "--up",
                                  "z",        "--texture", kPlayerDir + "character.png"};
    for (const Motion& motion : kMotions)
      args.insert(args.end(), {"--sequence", Cut(motion.label, motion.first, motion.last)});
    for (int frame : kProbes)
      args.insert(args.end(), {"--sequence", Cut("p" + std::to_string(frame), frame, frame)});
    run_ = new ToolRun(RunYmdconv(args));
    importer_ = new Assimp::Importer;
    scene_ = ImportLikeYmdconv(*importer_, kCharacter);
  }
  static void TearDownTestSuite() {
    delete importer_;
    delete run_;
    delete directory_;
  }
  static std::string Output() { return directory_->File("character.ymd"); }

  void SetUp() override {
    ASSERT_EQ(run_->exitCode, 0) << run_->err;
    ASSERT_NE(scene_, nullptr);
  }

  static ytest::TempDir* directory_;
  static ToolRun* run_;
  static Assimp::Importer* importer_;
  static const aiScene* scene_;
};
ytest::TempDir* CharacterTest::directory_ = nullptr;
ToolRun* CharacterTest::run_ = nullptr;
Assimp::Importer* CharacterTest::importer_ = nullptr;
const aiScene* CharacterTest::scene_ = nullptr;

TEST_F(CharacterTest, KeepsItsSixBonesAndCutsTheSixMotions) {
  // The closing line counts positions as ymdtool info and the HUD do (56),
  // beside the meshes' vertex records (one per triangle corner here).
  EXPECT_NE(run_->out.find("56 positions (168 vertex references)"), std::string::npos) << run_->out;
  const ProcessedModel model(Output());
  const YMD_Header& header = model.Header();
  ASSERT_EQ(header.boneCount, 6);
  EXPECT_EQ(model.BoneName(0), "Body");
  EXPECT_EQ(model.At<YMD_Bone>(header.boneOffset, 0).parent, -1);
  std::vector<std::string> children;
  for (int b = 1; b < 6; ++b) {
    EXPECT_EQ(model.At<YMD_Bone>(header.boneOffset, b).parent, 0) << model.BoneName(b);
    children.push_back(model.BoneName(b));
  }
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children,
            (std::vector<std::string>{"Arm_Left", "Arm_Right", "Head", "Leg_Left", "Leg_Right"}));

  ASSERT_EQ(header.sequenceCount, int(std::size(kMotions) + std::size(kProbes)));
  for (size_t s = 0; s < std::size(kMotions); ++s) {
    const YMD_Sequence& sequence = model.Sequence(int(s));
    EXPECT_STREQ(sequence.label, kMotions[s].label);
    EXPECT_EQ(sequence.frameCount, kMotions[s].last - kMotions[s].first + 1) << sequence.label;
    EXPECT_EQ(sequence.frameRate, 30.0f) << sequence.label;
  }
}

TEST_F(CharacterTest, SkinDecodesToThePngsPixels) {
  const ProcessedModel model(Output());
  ASSERT_EQ(model.Header().textureCount, 1);
  EXPECT_EQ(model.TextureName(0), "character");
  const Image png = ReadPngImage(kPlayerDir + "character.png");
  const Image ytx = ReadYtxImage(directory_->File("character.ytx"));
  EXPECT_EQ(ytx.width, png.width);
  EXPECT_EQ(ytx.height, png.height);
  EXPECT_EQ(ytx.channels, png.channels);
  EXPECT_TRUE(ytx.pixels == png.pixels);
}

// ymdlib's posing of the converted model against the scene posed straight
// from Assimp's keys, offset matrices and weights.
TEST_F(CharacterTest, PosesLikeTheSourceSceneInEveryProbedFrame) {
  const ProcessedModel model(Output());
  const double firstTick = FirstKeyTick(*scene_);
  const aiMesh& mesh = *scene_->mMeshes[0];
  double largest = 0;
  auto check = [&](int sequence, int frame) {
    const std::vector<std::vector<YMD_LoadedVertex>> posed = model.Pose(sequence);
    ASSERT_EQ(posed.size(), 1u);
    const double error =
        LargestDistance(Positions(posed[0]),
                        PoseReference(*scene_, mesh, scene_->mAnimations[0], firstTick + frame));
    EXPECT_LT(error, kPoseTolerance) << "frame " << frame;
    largest = std::max(largest, error);
  };
  for (size_t s = 0; s < std::size(kMotions); ++s) check(int(s), kMotions[s].first);
  for (size_t p = 0; p < std::size(kProbes); ++p) check(int(std::size(kMotions) + p), kProbes[p]);
  printf("largest pose error of the converted player: %.3g units\n", largest);
}

TEST_F(CharacterTest, BoxesHoldEveryPosedVertexOfEveryFrame) {
  const ProcessedModel model(Output());
  const double firstTick = FirstKeyTick(*scene_);
  const YMD_Header& header = model.Header();
  for (size_t s = 0; s < std::size(kMotions); ++s) {
    const YMD_Sequence& sequence = model.Sequence(int(s));
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(header.boundsMin[k], sequence.boundsMin[k]);
      EXPECT_GE(header.boundsMax[k], sequence.boundsMax[k]);
    }
    for (int frame = kMotions[s].first; frame <= kMotions[s].last; ++frame) {
      for (const aiVector3D& p :
           PoseReference(*scene_, *scene_->mMeshes[0], scene_->mAnimations[0], firstTick + frame)) {
        for (int k = 0; k < 3; ++k) {
          ASSERT_GE(p[k], sequence.boundsMin[k] - kPoseTolerance) << sequence.label << frame;
          ASSERT_LE(p[k], sequence.boundsMax[k] + kPoseTolerance) << sequence.label << frame;
        }
      }
    }
  }
}

// The player's file has no hitboxes: each of its six bones gets one around
// the vertices it moves most, in its own space (where the offset matrix puts
// them at rest); --no-hitboxes leaves them out.
TEST_F(CharacterTest, EachWeightedBoneGetsABoxAroundTheVerticesItMovesMost) {
  const aiMesh& mesh = *scene_->mMeshes[0];
  std::vector<float> heaviest(mesh.mNumVertices, 0);
  std::vector<const aiBone*> owner(mesh.mNumVertices, nullptr);
  for (unsigned b = 0; b < mesh.mNumBones; ++b)
    for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w) {
      const aiVertexWeight& weight = mesh.mBones[b]->mWeights[w];
      if (weight.mWeight > heaviest[weight.mVertexId])
        heaviest[weight.mVertexId] = weight.mWeight, owner[weight.mVertexId] = mesh.mBones[b];
    }
  std::map<std::string, std::pair<aiVector3D, aiVector3D>> expected;  // bone: min, max
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    ASSERT_NE(owner[v], nullptr) << v;
    const aiVector3D p = owner[v]->mOffsetMatrix * mesh.mVertices[v];
    auto [box, isNew] = expected.try_emplace(owner[v]->mName.C_Str(), p, p);
    for (int k = 0; k < 3; ++k) {
      box->second.first[k] = std::min(box->second.first[k], p[k]);
      box->second.second[k] = std::max(box->second.second[k], p[k]);
    }
  }
  ASSERT_EQ(expected.size(), 6u);

  const ProcessedModel model(Output());
  ASSERT_EQ(model.Header().hitboxCount, 6);
  for (int h = 0; h < 6; ++h) {
    const YMD_Hitbox& hitbox = model.At<YMD_Hitbox>(model.Header().hitboxOffset, h);
    const std::string bone = model.BoneName(hitbox.bone);
    ASSERT_TRUE(expected.count(bone)) << bone;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(hitbox.boundsMin[k], expected[bone].first[k], 1e-4) << bone << " axis " << k;
      EXPECT_NEAR(hitbox.boundsMax[k], expected[bone].second[k], 1e-4) << bone << " axis " << k;
    }
  }

  const std::string bare = directory_->File("bare.ymd");
  const ToolRun run = RunYmdconv({kCharacter, bare, "--no-textures", "--no-hitboxes"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ProcessedModel(bare).Header().hitboxCount, 0);
}

// A y-up Blitz3D source is turned so that y becomes z and its characters'
// facing direction, -z, becomes x; --scale multiplies lengths.
TEST_F(CharacterTest, UpAxisAndScaleTurnAndGrowThePose) {
  const std::string turned = directory_->File("turned.ymd");
  const ToolRun run = RunYmdconv(
      {kCharacter, turned, "--no-textures", "--scale", "2", "--sequence", Cut("walk", 168, 187)});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<aiVector3D> upright = Positions(ProcessedModel(Output()).Pose(3)[0]);
  const std::vector<aiVector3D> posed = Positions(ProcessedModel(turned).Pose(0)[0]);
  std::vector<aiVector3D> expected;
  for (const aiVector3D& p : upright) expected.emplace_back(-2 * p.z, -2 * p.x, 2 * p.y);
  EXPECT_LT(LargestDistance(posed, expected), 2 * kPoseTolerance);
}

// Chromaticity (red and green shares) of a colour: the same under any
// brightness of the light.
std::pair<double, double> Chroma(const uint8_t* rgb) {
  const double sum = 1.0 + rgb[0] + rgb[1] + rgb[2];
  return {rgb[0] / sum, rgb[1] / sum};
}

// The player's head is a cube whose sides come from 8 x 8 squares of its
// skin (front, back, left and right). Converted with the defaults and drawn
// as the viewer first shows it, the head's square on screen must look like
// the front square, not another side (turned sideways or away, it matches
// that side's square instead).
TEST(OrientationTest, ThePlayerFacesTheViewersCamera) {
  ytest::TempDir directory;
  const std::string model = directory.File("character.ymd"), shot = directory.File("shot.png");
  const ToolRun run = RunYmdconv({kCharacter, model, "--texture", kPlayerDir + "character.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ymdtool_test::Result render =
      ymdtool_test::RunTool({"render", model, shot, "--size", "400x600"});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const Image image = ReadPngImage(shot);
  auto pixel = [&](int x, int y) {
    return &image.pixels[(size_t(y) * image.width + x) * image.channels];
  };
  const uint8_t* background = pixel(0, 0);
  auto isModel = [&](int x, int y) { return std::memcmp(pixel(x, y), background, 3) != 0; };
  // The head, a cube: as tall on screen as the top of the figure is wide.
  int top = -1, left = 0, right = 0;
  for (int y = 0; y < image.height && (top < 0 || y - top <= 3); ++y)
    for (int x = 0; x < image.width; ++x)
      if (isModel(x, y)) {
        if (top < 0) top = y, left = right = x;
        left = std::min(left, x), right = std::max(right, x);
      }
  const int bottom = top + (right - left);
  ASSERT_GE(top, 0) << "nothing drawn";
  ASSERT_GT(right - left, 16) << "head too small to sample";

  const Image skin = ReadPngImage(kPlayerDir + "character.png");
  struct Side {
    const char* name;
    int x;  // of its square in the skin, rows 8 to 15
  };
  const Side kSides[] = {{"front", 8}, {"right", 0}, {"left", 16}, {"back", 24}};
  std::map<std::string, double> error;
  for (int cy = 0; cy < 8; ++cy)
    for (int cx = 0; cx < 8; ++cx) {
      // The mean colour of the cell's inner half on screen.
      const int x0 = left + (right - left + 1) * cx / 8,
                x1 = left + (right - left + 1) * (cx + 1) / 8;
      const int y0 = top + (bottom - top + 1) * cy / 8,
                y1 = top + (bottom - top + 1) * (cy + 1) / 8;
      double sum[3] = {0, 0, 0};
      int count = 0;
      for (int y = y0 + (y1 - y0) / 4; y < y1 - (y1 - y0) / 4; ++y)
        for (int x = x0 + (x1 - x0) / 4; x < x1 - (x1 - x0) / 4; ++x, ++count)
          for (int k = 0; k < 3; ++k) sum[k] += pixel(x, y)[k];
      ASSERT_GT(count, 0);
      const uint8_t mean[3] = {uint8_t(sum[0] / count), uint8_t(sum[1] / count),
                               uint8_t(sum[2] / count)};
      const auto shown = Chroma(mean);
      for (const Side& side : kSides) {
        const auto texel =
            Chroma(&skin.pixels[(size_t(8 + cy) * skin.width + side.x + cx) * skin.channels]);
        error[side.name] +=
            std::pow(shown.first - texel.first, 2) + std::pow(shown.second - texel.second, 2);
      }
    }
  for (const Side& side : kSides)
    printf("head against the skin's %s: %.4f\n", side.name, error[side.name]);
  for (const Side& side : kSides) {
    if (std::string(side.name) != "front") {
      EXPECT_LT(error["front"], error[side.name]) << side.name;
    }
  }
}

TEST(ArmourTest, MakesOneMeshPerMaterialPosedLikeTheSource) {
  const std::string source = kModels + "/mods/3d_armor/3d_armor/models/3d_armor_character.b3d";
  ytest::TempDir directory;
  const ToolRun run =
      RunYmdconv({source, directory.File("armour.ymd"), "--up", "z", "--no-textures"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"armour.ymd"});
  const ProcessedModel model(directory.File("armour.ymd"));
  EXPECT_EQ(model.Header().boneCount, 7);
  ASSERT_EQ(model.Header().textureCount, 3);
  EXPECT_EQ(model.TextureName(0), "Character");
  EXPECT_EQ(model.TextureName(1), "Armor");
  EXPECT_EQ(model.TextureName(2), "Wielditem");

  Assimp::Importer importer;
  const aiScene* scene = ImportLikeYmdconv(importer, source);
  ASSERT_NE(scene, nullptr);
  const std::vector<std::vector<YMD_LoadedVertex>> posed = model.Pose(0);
  ASSERT_EQ(posed.size(), 3u);
  for (unsigned m = 0; m < 3; ++m)
    EXPECT_LT(LargestDistance(Positions(posed[m]),
                              PoseReference(*scene, *scene->mMeshes[m], scene->mAnimations[0],
                                            FirstKeyTick(*scene))),
              kPoseTolerance)
        << "mesh " << m;
}

TEST(MaidroidTest, EachSkinBecomesAFamilyWhoseTextureIsItsPng) {
  const char* kSkins[] = {"maidroid_mk1", "maidroid_mk5", "maidroid_mk12"};
  ytest::TempDir directory;
  std::vector<std::string> args{kMaidroidDir + "maidroid.b3d", directory.File("maidroid.ymd")};
  for (const char* skin : kSkins) args.insert(args.end(), {"--skin", kMaidroidDir + skin + ".png"});
  const ToolRun run = RunYmdconv(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const ProcessedModel model(directory.File("maidroid.ymd"));
  ASSERT_EQ(model.Header().skinFamilyCount, 3);
  ASSERT_EQ(model.Header().skinRefCount, 1);
  for (int family = 0; family < 3; ++family) {
    const int texture = model.SkinEntry(family, 0);
    EXPECT_EQ(model.TextureName(texture), kSkins[family]);
    const Image png = ReadPngImage(kMaidroidDir + kSkins[family] + ".png");
    const Image ytx = ReadYtxImage(directory.File(std::string(kSkins[family]) + ".ytx"));
    EXPECT_EQ(ytx.width, png.width);
    EXPECT_EQ(ytx.channels, png.channels);
    EXPECT_TRUE(ytx.pixels == png.pixels) << kSkins[family];
  }
}

// Sizes and axes a file carries without saying: the door's root node scales
// it by 1/16 (a 1 x 2 door), a Blender file is z-up.
TEST(TrueSizeTest, RootScaleAndBlenderAxesArriveWithTheModel) {
  const struct {
    const char* file;
    double depth, width, height;  // extents along x, y and z
  } kCases[] = {
      {"/games/minetest_game/mods/doors/models/door_a.b3d", 0.125, 1, 2},
      {"/games/minetest_game/mods/player_api/models/character.blend", 4.6, 8.4, 17},
  };
  ytest::TempDir directory;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string output = directory.File("out.ymd");
    const ToolRun run = RunYmdconv({kModels + c.file, output, "--no-textures"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("scale"), std::string::npos) << run.err;
    const ProcessedModel model(output);
    const YMD_Header& header = model.Header();
    const double expected[3] = {c.depth, c.width, c.height};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(header.boundsMax[k] - header.boundsMin[k], expected[k], 0.01) << "axis " << k;
  }
}

// Homedecor's bathtub needs 10,666 position entries, more than a submodel
// holds: it is cut into body parts, whole, and ymdlib poses it.
TEST(SplitTest, TheClawfootBathtubConvertsCutIntoBodyParts) {
  const std::string source =
      kModels + "/mods/homedecor/homedecor_bathroom/models/homedecor_bathtub_clawfoot.obj";
  ytest::TempDir directory;
  const ToolRun run = RunYmdconv({source, directory.File("tub.ymd"), "--no-textures"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(" in 2 body parts"), std::string::npos) << run.out;
  const ProcessedModel model(directory.File("tub.ymd"));
  Assimp::Importer importer;
  const aiScene* scene = ImportLikeYmdconv(importer, source);
  ASSERT_NE(scene, nullptr);
  int triangles = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += int(scene->mMeshes[m]->mNumFaces);
  EXPECT_EQ(model.TriangleCount(), triangles);
  EXPECT_EQ(int(model.PosedTriangles(0).size()), triangles);
}

// Without bones the model gets one root bone and a one-frame rest sequence.
TEST(StaticModelTest, ObjBoatHangsOnOneRootBone) {
  const std::string source = kModels + "/games/minetest_game/mods/boats/models/boats_boat.obj";
  ytest::TempDir directory;
  const ToolRun run =
      RunYmdconv({source, directory.File("boat.ymd"), "--up", "z", "--no-textures"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ProcessedModel model(directory.File("boat.ymd"));
  EXPECT_EQ(model.Header().boneCount, 1);
  ASSERT_EQ(model.Header().sequenceCount, 1);
  EXPECT_STREQ(model.Sequence(0).label, "rest");
  EXPECT_EQ(model.Sequence(0).frameCount, 1);

  Assimp::Importer importer;
  const aiScene* scene = ImportLikeYmdconv(importer, source);
  ASSERT_NE(scene, nullptr);
  const aiNode* holder = nullptr;
  for (unsigned c = 0; c < scene->mRootNode->mNumChildren; ++c)
    if (scene->mRootNode->mChildren[c]->mNumMeshes) holder = scene->mRootNode->mChildren[c];
  ASSERT_NE(holder, nullptr);
  const aiMatrix4x4 place = scene->mRootNode->mTransformation * holder->mTransformation;
  std::vector<aiVector3D> expected;
  const aiMesh& mesh = *scene->mMeshes[holder->mMeshes[0]];
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) expected.push_back(place * mesh.mVertices[v]);
  EXPECT_LT(LargestDistance(Positions(model.Pose(0)[0]), expected), 1e-4);
}

// --lods on real content: a smooth valve loses triangles level by level; the
// player's boxes cannot lose one without tearing a seam, and say so; a level
// made by hand on another skeleton is refused.
TEST(LevelsTest, SmoothMeshesGetLevelsAndBoxesANote) {
  const struct {
    std::string source;
    bool levels;
    const char* says;
  } cases[] = {
      {kModels + "/mods/pipeworks/models/pipeworks_valve_off.obj", true, ""},
      {kCharacter, false, "level 1 would keep 84 of level 0's 84 triangles"},
  };
  for (const auto& c : cases) {
    ytest::TempDir directory;
    const ToolRun run = RunYmdconv(
        {c.source, directory.File("out.ymd"), "--no-textures", "--lods", "3", "--strict"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    const ProcessedModel model(directory.File("out.ymd"));
    const YMD_BodyPart& part = model.At<YMD_BodyPart>(model.Header().bodyPartOffset);
    const YMD_LodSet& set = model.At<YMD_LodSet>(model.At<YMD_Int32>(part.modelOffset).value);
    EXPECT_EQ(set.lodCount > 0, c.levels) << c.source;
    int previous = model.TriangleCount();
    float distance = 0;
    for (int k = 0; k < set.lodCount; ++k) {
      const YMD_LodEntry& entry = model.At<YMD_LodEntry>(set.lodOffset, size_t(k));
      const YMD_Submodel& level = model.At<YMD_Submodel>(entry.submodel);
      int triangles = 0;
      for (int m = 0; m < level.meshCount; ++m)
        triangles += model.At<YMD_Mesh>(level.meshOffset, size_t(m)).triangleCount;
      EXPECT_LE(triangles, 0.9 * previous) << "level " << k + 1;
      EXPECT_GT(entry.distance, distance) << "level " << k + 1;
      previous = triangles;
      distance = entry.distance;
    }
  }
  // A level made by hand must move with the model's own bones.
  ytest::TempDir directory;
  const ToolRun other = RunYmdconv({kCharacter, directory.File("out.ymd"), "--no-textures",
                                    "--lod", kMaidroidDir + "maidroid.b3d@30"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("bone \"Hip_L\" is not in the skeleton of"), std::string::npos)
      << other.err;
}

}  // namespace
}  // namespace ymdconv_test
