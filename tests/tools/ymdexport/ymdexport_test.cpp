// ymdexport on the bundled walker and the builder's minimal model: the
// Khronos validator finds nothing to say, the images are the textures'
// pixels, Assimp's re-import poses like the viewer, ymdconv brings the
// export back, and bad inputs leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "export_checks.h"
#include "support/temp_dir.h"
#include "support/ytx_builder.h"
#include "ymd_builder.h"

namespace ymdexport_test {
namespace {

using ymdconv_test::Lines;
using ymdconv_test::ProcessedModel;

// Distances relative to the model's size.
constexpr double kPoseTolerance = 1e-3;

std::string SequenceLabel(const ProcessedModel& model, int s) {
  const YMD_Sequence& seq = model.Sequence(s);
  // The label is a fixed array that may be filled to its last byte, so the length is bounded by
  // the array and not left to a terminator.
  return std::string(seq.label, strnlen(seq.label, sizeof seq.label));
}

// Each bone's name with its parent's ("" for a root).
std::map<std::string, std::string> Skeleton(const ProcessedModel& model) {
  // Keyed by name and not by index, so two models compare equal even when their bones are stored
  // in a different order.
  std::map<std::string, std::string> parents;
  for (int i = 0; i < model.Header().boneCount; ++i) {
    const int parent = model.At<YMD_Bone>(model.Header().boneOffset, i).parent;
    parents[model.BoneName(i)] = parent < 0 ? "" : model.BoneName(parent);
  }
  return parents;
}

// Reports missing groups and unequal counts as test failures itself and carries on with the rest.
// The returned distance covers just the groups that could be compared, and is 0 when there were
// none.
double LargestDistance(const PosedModel& expected, const PosedModel& actual) {
  // Catches groups that exist in `actual` alone, which the loop over `expected` would not visit.
  EXPECT_EQ(expected.size(), actual.size());
  double largest = 0;
  for (const auto& [name, points] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "no mesh for texture " << name;
      continue;
    }
    EXPECT_EQ(points.size(), found->second.size()) << name;
    // Points are paired by index, which means nothing once the counts differ.
    if (points.size() != found->second.size()) continue;
    largest = std::max(largest, ymdconv_test::LargestDistance(points, found->second));
  }
  return largest;
}

// Exports the walker as .glb and .gltf and the minimal model as .glb once for the whole suite; the
// tests then read those results. Tests that write more files use names of their own in the shared
// directory, so they do not disturb the exports or depend on the order they run in.
class WalkerExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory has to exist before Glb() and Gltf() are called, since both build their paths
    // from it. The "gltf" folder is made beforehand because the exporter fails on an output folder
    // that is not there.
    directory_ = new ytest::TempDir;
    mkdir(directory_->File("gltf").c_str(), 0755);
    glb_ = new ToolRun(RunYmdexport({kWalker, Glb()}));
    gltf_ = new ToolRun(RunYmdexport({"--all-skins", kWalker, Gltf()}));
    ytest::WriteFileBytes(directory_->File("minimal.ymd"),
                          ymdbuild::Build(ymdbuild::MinimalModel()));
    minimal_ = new ToolRun(
        RunYmdexport({directory_->File("minimal.ymd"), directory_->File("minimal.glb")}));
  }
  static void TearDownTestSuite() {
    delete minimal_;
    delete gltf_;
    delete glb_;
    delete directory_;
  }
  static std::string Glb() { return directory_->File("walker.glb"); }
  static std::string Gltf() { return directory_->File("gltf/walker.gltf"); }

  void SetUp() override {
    // Checked before each test: a fatal failure in SetUp keeps the test body from running, so no
    // test goes on to read an export that was not written.
    for (const ToolRun* run : {glb_, gltf_, minimal_}) ASSERT_EQ(run->exitCode, 0) << run->err;
  }

  // GoogleTest makes a new fixture object for each test, so whatever is to outlive one test has to
  // be static.
  static ytest::TempDir* directory_;
  static ToolRun *glb_, *gltf_, *minimal_;
};

ytest::TempDir* WalkerExport::directory_;
ToolRun* WalkerExport::glb_;
ToolRun* WalkerExport::gltf_;
ToolRun* WalkerExport::minimal_;

TEST_F(WalkerExport, KhronosValidatorFindsNoErrorAndNoWarning) {
  const ToolRun report = RunValidator({Glb(), Gltf(), directory_->File("minimal.glb")});
  EXPECT_EQ(report.exitCode, 0) << report.out << report.err;
}

TEST_F(WalkerExport, ThreeJsLoadsItAndPlaysEveryAnimationByName) {
  const nlohmann::json played = PlayInThree(Glb());
  EXPECT_EQ(played["errors"], nlohmann::json::array()) << played.dump();
  ASSERT_TRUE(played.contains("animations")) << played.dump();
  // JSON arrays compare in order, so this also fixes the order of the animations.
  EXPECT_EQ(played["animations"], nlohmann::json({"idle", "walk", "aim"}));
  ASSERT_EQ(played["skinned"].size(), 2u);  // one per primitive
  for (const auto& mesh : played["skinned"]) EXPECT_EQ(mesh["joints"], 14);
  // An animation whose channels reached no joint would load without an error, so the turn it
  // causes is measured as well.
  for (const auto& [name, angle] : played["turned"].items())
    EXPECT_GT(angle.get<double>(), 0.01) << name << " moves no bone";
}

TEST_F(WalkerExport, SummarySaysWhatWentOutAndHowTheBlendWasChosen) {
  // These counts tie in with other tests: 14 joints in the three.js check, 6 images in the pixel
  // check, 2 variants in the skin family check and 156 triangles in the round trip. A change to
  // the sample model has to be carried through to all of them.
  EXPECT_NE(
      glb_->out.find("2 primitive(s), 312 vertices, 156 triangles, 14 joint(s), 3 animation(s), "
                     "6 texture image(s), 2 variant(s), 0 warning(s)"),
      std::string::npos)
      << glb_->out;
  EXPECT_NE(glb_->out.find("\"aim\": 9 blend blocks exported at the viewer's default blend"),
            std::string::npos)
      << glb_->out;
  EXPECT_EQ(glb_->err, "");
}

TEST_F(WalkerExport, EverySkinFamilyIsAVariantAndEveryRecordReachesExtras) {
  const nlohmann::json doc = ReadGltfJson(Glb());
  ASSERT_EQ(doc["extensions"]["KHR_materials_variants"]["variants"].size(), 2u);
  for (const auto& primitive : doc["meshes"][0]["primitives"])
    EXPECT_TRUE(primitive["extensions"]["KHR_materials_variants"]["mappings"].is_array());
  // The expected counts come from the model's own header, so a record dropped on the way out shows
  // up as a smaller number.
  const nlohmann::json& extras = doc["scenes"][0]["extras"];
  const ProcessedModel model(kWalker);
  EXPECT_EQ(int(extras["hitboxes"].size()), model.Header().hitboxCount);
  EXPECT_EQ(int(extras["ragdollJoints"].size()), model.Header().ragdollCount);
  int attachments = 0;
  // contains() adds 1 or 0 for each node, and the empty default object lets a node without extras
  // count as 0.
  for (const auto& node : doc["nodes"])
    attachments += node.value("extras", nlohmann::json::object()).contains("attachment");
  EXPECT_EQ(attachments, model.Header().attachmentCount);
  for (const auto& animation : doc["animations"]) {
    // The export records which sequence an animation came from, so the comparison does not rely on
    // the animations being in the sequences' order.
    const int s = animation["extras"]["sequence"];
    EXPECT_EQ(animation["name"], SequenceLabel(model, s));
    EXPECT_EQ(animation["extras"]["frameCount"], model.Sequence(s).frameCount);
    // Both sides are booleans: the list must have entries exactly when the sequence has a motion
    // flag set.
    EXPECT_EQ(animation["extras"]["motionRemoved"].size() > 0, model.Sequence(s).motionFlags != 0);
  }
}

TEST_F(WalkerExport, ImagesHoldTheTextureFramesPixelsExactly) {
  const nlohmann::json doc = ReadGltfJson(Gltf());
  ASSERT_EQ(doc["images"].size(), 6u);
  for (const auto& image : doc["images"]) {
    // The image's name is also the base name of the .ytx it came from, while its uri is relative
    // to the .gltf and so needs the folder in front.
    const std::string name = image["name"];
    const ymdconv_test::Image png =
        ymdconv_test::ReadPngImage(directory_->File("gltf/" + image["uri"].get<std::string>()));
    const ymdconv_test::Image ytx =
        ymdconv_test::ReadYtxImage(YORVANE_SOURCE_DIR "/samples/models/" + name + ".ytx");
    EXPECT_EQ(png.width, ytx.width) << name;
    EXPECT_EQ(png.height, ytx.height) << name;
    EXPECT_EQ(png.channels, ytx.channels) << name;
    // Compared inside EXPECT_TRUE so that a mismatch prints the name and not two whole pixel
    // buffers.
    EXPECT_TRUE(png.pixels == ytx.pixels) << name;
  }
}

// Assimp's own skinning of the re-imported file against the viewer's pose
// at each sequence's first, middle and last frame and at rest; the
// viewer's pose is tied to ymdlib's at the first frame of one-block
// sequences (ymdlib blends by the first sequence's ranges).
TEST_F(WalkerExport, AssimpReimportPosesAsTheViewerShows) {
  Assimp::Importer importer;
  // Flags of 0 ask Assimp for no post-processing. Joined or reordered vertices would break the
  // comparison, which pairs points by index. The scene belongs to the importer, which must stay
  // alive as long as it is used.
  const aiScene* scene = importer.ReadFile(Glb(), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  const ProcessedModel model(kWalker);
  // The tolerance grows with the model: a diagonal of 50 units allows 0.05.
  const double tolerance = kPoseTolerance * ModelSize(model);

  EXPECT_LT(LargestDistance(ViewerPose(model, 0, 0, true), ImportedPose(*scene, "", 0)), tolerance)
      << "rest pose";
  // Front faces counter-clockwise: each face turns the way its normals do.
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    ASSERT_TRUE(mesh.HasNormals());
    int inward = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const unsigned* i = mesh.mFaces[f].mIndices;
      const aiVector3D* v = mesh.mVertices;
      const aiVector3D* n = mesh.mNormals;
      // The cross product of two edges, dotted with the sum of the corner normals, is negative
      // when the winding opposes them. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); with three
      // normals of (0,0,1) the result is 3 and nothing is added. Swapping the last two corners
      // gives -3 and adds 1. A face without area gives 0 and is not counted.
      inward += ((v[i[1]] - v[i[0]]) ^ (v[i[2]] - v[i[0]])) * (n[i[0]] + n[i[1]] + n[i[2]]) < 0;
    }
    EXPECT_EQ(inward, 0) << "of " << mesh.mNumFaces << " faces";
  }
  for (int s = 0; s < model.Header().sequenceCount; ++s) {
    const YMD_Sequence& seq = model.Sequence(s);
    const std::string label = SequenceLabel(model, s);
    if (seq.blendCount == 1) {
      // A hundred times tighter than the export's tolerance, because both poses are computed
      // straight from the same model with no export or import between them.
      EXPECT_LT(LargestDistance(LoadedPose(model, s), ViewerPose(model, s, 0)),
                1e-5 * ModelSize(model))
          << label;
    }
    // With 31 frames these are 0, 15 and 30; at 30 frames per second the middle one is looked up
    // at 0.5 seconds. A sequence of one frame checks frame 0 three times.
    for (int frame : {0, seq.frameCount / 2, seq.frameCount - 1}) {
      const double distance = LargestDistance(ViewerPose(model, s, float(frame)),
                                              ImportedPose(*scene, label, frame / seq.frameRate));
      EXPECT_LT(distance, tolerance) << label << " frame " << frame;
    }
  }
}

// ymdconv keys every sequence at one rate (--fps): one conversion per rate
// of the walker's sequences, each checked on the sequences of its rate.
TEST_F(WalkerExport, YmdconvBringsBackBonesSequencesTrianglesAndPixels) {
  const ProcessedModel original(kWalker);
  const double tolerance = kPoseTolerance * ModelSize(original);
  mkdir(directory_->File("back").c_str(), 0755);
  for (int s = 0; s < original.Header().sequenceCount; ++s) {
    const YMD_Sequence& seq = original.Sequence(s);
    // Each round writes over the same output, so the converted model has to be loaded anew after
    // every run.
    const std::string back = directory_->File("back/walker.ymd");
    char fps[32];
    // The rate travels as text and is compared exactly further down, so it has to survive %g,
    // which keeps six significant digits: 30 is passed as "30".
    snprintf(fps, sizeof fps, "%g", seq.frameRate);
    const ToolRun run = ymdconv_test::RunYmdconv({Gltf(), back, "--fps", fps});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProcessedModel converted(back);
    // The same bones under the same parents, in the converter's order.
    EXPECT_EQ(Skeleton(converted), Skeleton(original));
    // Fatal because `s` indexes the converted model's sequences next.
    ASSERT_EQ(converted.Header().sequenceCount, original.Header().sequenceCount);
    EXPECT_EQ(SequenceLabel(converted, s), SequenceLabel(original, s));
    EXPECT_EQ(converted.Sequence(s).frameCount, seq.frameCount);
    EXPECT_EQ(converted.Sequence(s).frameRate, seq.frameRate);
    // Summed over the meshes, so the total holds however the converter divides the triangles among
    // them.
    int triangles = 0;
    const YMD_Submodel& submodel = converted.Submodel();
    for (int m = 0; m < submodel.meshCount; ++m)
      triangles += converted.At<YMD_Mesh>(submodel.meshOffset, m).triangleCount;
    EXPECT_EQ(triangles, 156);
    for (int t = 0; t < converted.Header().textureCount; ++t) {
      const std::string name = converted.TextureName(t);  // the PNG's base name
      const ymdconv_test::Image ytx =
          ymdconv_test::ReadYtxImage(directory_->File("back/" + name + ".ytx"));
      const ymdconv_test::Image png =
          ymdconv_test::ReadPngImage(directory_->File("gltf/" + name + ".png"));
      EXPECT_TRUE(ytx.pixels == png.pixels) << name;
    }
    // Every converted vertex lies where an original one does at the first
    // frame (the converter joins identical vertices, so the orders differ).
    if (seq.blendCount != 1) continue;
    // All points are pooled because the texture names differ between the two models: the converted
    // ones come from the PNG files, whose names have "walker_" in front.
    std::vector<aiVector3D> before, after;
    for (const auto& [name, points] : LoadedPose(original, s))
      before.insert(before.end(), points.begin(), points.end());
    for (const auto& [name, points] : LoadedPose(converted, s))
      after.insert(after.end(), points.begin(), points.end());
    double largest = 0;
    for (const aiVector3D& a : after) {
      // Starting from infinity makes the test fail if there were no original points to measure
      // against.
      double nearest = INFINITY;
      for (const aiVector3D& b : before) nearest = std::min(nearest, double((a - b).Length()));
      largest = std::max(largest, nearest);
    }
    EXPECT_LT(largest, tolerance) << SequenceLabel(original, s);
  }
}

// The images of a .glb live inside it; converted back, they become the same
// textures as the .gltf's files beside it.
TEST_F(WalkerExport, YmdconvBringsBackTheImagesInsideAGlb) {
  const std::string back = directory_->File("glb-back/walker.ymd");
  mkdir(directory_->File("glb-back").c_str(), 0755);
  // With --strict the converter refuses an image it cannot find or read, so exit 0 already says
  // that the embedded images were decoded.
  const ToolRun run = ymdconv_test::RunYmdconv({Glb(), back, "--strict"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ProcessedModel converted(back);
  // Two records for three files: a normal map is written beside its diffuse texture with an added
  // "_n" and gets no record of its own.
  ASSERT_EQ(converted.Header().textureCount, 2);
  for (const std::string file : {"walker_hide", "walker_hide_n", "walker_face"}) {
    const ymdconv_test::Image ytx =
        ymdconv_test::ReadYtxImage(directory_->File("glb-back/" + file + ".ytx"));
    // The files beside the .gltf have "walker_" in front of the image's name, so "walker_hide" is
    // compared with walker_walker_hide.png.
    const ymdconv_test::Image png =
        ymdconv_test::ReadPngImage(directory_->File("gltf/walker_" + file + ".png"));
    EXPECT_TRUE(ytx.pixels == png.pixels) << file;
  }
}

// Options that change what goes out, read back from the document.
TEST_F(WalkerExport, OptionsChooseSkinSequencesAnimationsAndTextures) {
  // The second case picks one sequence by name and one by number. Exporting a single skin leaves
  // nothing to switch between, so the first case expects no extensions object at all.
  struct Case {
    std::vector<std::string> options;
    size_t animations, images;
    bool variants;
  } const cases[] = {
      {{"--skin", "1"}, 3, 0, false},
      {{"--sequence", "walk", "--sequence", "0"}, 2, 0, true},
      {{"--no-animations"}, 0, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    // Added to every case, which is why each one expects 0 images. All cases write the same file,
    // and it is read back before the next run replaces it.
    args.insert(args.end(), {"--no-textures", kWalker, directory_->File("option.glb")});
    const ToolRun run = RunYmdexport(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json doc = ReadGltfJson(directory_->File("option.glb"));
    // A document may leave the key out altogether; the empty default makes that count as 0.
    EXPECT_EQ(doc.value("animations", nlohmann::json::array()).size(), c.animations)
        << c.options[0];
    EXPECT_EQ(doc.value("images", nlohmann::json::array()).size(), c.images) << c.options[0];
    EXPECT_EQ(doc.contains("extensions"), c.variants) << c.options[0];
  }
}

TEST_F(WalkerExport, MissingTexturesAreWarnedAndLeftOut) {
  // The minimal model's texture "skin" has no file anywhere.
  EXPECT_NE(minimal_->err.find("ymdexport: warning: texture \"skin\": no diffuse map found"),
            std::string::npos)
      << minimal_->err;
  // The run itself still ended with exit 0, as SetUp requires: a missing texture costs a warning
  // and not the export.
  EXPECT_FALSE(ReadGltfJson(directory_->File("minimal.glb")).contains("images"));
}

// A base colour's alpha decides how viewers draw it: cut out where it is
// only ever 0 or 255, blended where it has other values, opaque otherwise;
// the validator accepts each.
TEST(YmdexportAlpha, AlphaModeFollowsTheAlphaValuesOfTheDiffuseMap) {
  struct Case {
    const char* what;
    int bytes;                    // per pixel: 3 RGB, 4 RGBA
    std::vector<uint8_t> alphas;  // of the four pixels (RGBA only)
    const char* mode;             // null: no alphaMode
  };
  const Case cases[] = {
      {"RGB", 3, {}, nullptr},
      {"RGBA, all opaque", 4, {255, 255, 255, 255}, nullptr},
      {"RGBA, cut out", 4, {0, 255, 255, 0}, "MASK"},
      {"RGBA, translucent", 4, {0, 128, 255, 255}, "BLEND"},
  };
  ytest::TempDir directory;
  ytest::WriteFileBytes(directory.File("model.ymd"), ymdbuild::Build(ymdbuild::MinimalModel()));
  std::vector<std::string> exported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round replaces skin.ytx, the texture the minimal model names, while the exports get
    // numbered names from model0.glb on so that all four are left for the validator.
    ytest::Texture texture;
    texture.params.width = texture.params.height = 2;
    texture.params.bytes = c.bytes;
    if (c.bytes == 4) texture.params.flags = YTX_EIGHTBITALPHA;
    ytest::Bytes pixels;
    for (int p = 0; p < 4; ++p) {
      pixels.insert(pixels.end(), {uint8_t(60 * p), 90, 200});
      // RGB pixels stay at three bytes and their `alphas` list is empty, so it must not be indexed
      // for them.
      if (c.bytes == 4) pixels.push_back(c.alphas[size_t(p)]);
    }
    texture.frames.push_back(pixels);
    ytest::WriteTextureFile(directory.File("skin.ytx"), texture);
    exported.push_back(directory.File("model" + std::to_string(exported.size()) + ".glb"));
    const ToolRun run = RunYmdexport({directory.File("model.ymd"), exported.back()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json material = ReadGltfJson(exported.back())["materials"][0];
    // Shows that the texture was found. Without it, the cases that expect no alphaMode would also
    // pass on a material that had lost its image.
    ASSERT_TRUE(material["pbrMetallicRoughness"].contains("baseColorTexture"));
    if (!c.mode) {
      EXPECT_FALSE(material.contains("alphaMode")) << material.dump();
      continue;
    }
    EXPECT_EQ(material["alphaMode"], c.mode);
    // The cutoff has a meaning for cut-out materials alone, so it must be absent from blended
    // ones.
    EXPECT_EQ(material.contains("alphaCutoff"), std::string(c.mode) == "MASK") << material.dump();
    if (material.contains("alphaCutoff")) {
      EXPECT_EQ(material["alphaCutoff"], 0.5);
    }
  }
  const ToolRun report = RunValidator(exported);
  EXPECT_EQ(report.exitCode, 0) << report.out << report.err;
}

// Two influences placing one vertex 2 units apart at rest: exported at
// their weighted mean, with a warning that gives the distance.
TEST(YmdexportBindPose, DisagreeingInfluencesAreMeasuredAndWarned) {
  ytest::TempDir directory;
  ymdbuild::Model model = ymdbuild::MinimalModel();
  ymdbuild::Bone child;
  child.name = "child";
  child.parent = 0;
  model.bones.push_back(child);
  // Half of 10 and half of 12 put the vertex at x = 11. Each influence is then 1 unit from that
  // mean, which is why the warning says 1 although the two are 2 apart.
  model.bodyParts[0].models[0].submodel.positions[1] = {{0, 0.5f, {10, 0, 0}},
                                                        {1, 0.5f, {12, 0, 0}}};
  ytest::WriteFileBytes(directory.File("split.ymd"), ymdbuild::Build(model));
  const ToolRun run =
      RunYmdexport({"--no-textures", directory.File("split.ymd"), directory.File("split.gltf")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("disagree on its rest position by up to 1 units"), std::string::npos)
      << run.err;
  // Exporting to .gltf puts the buffer in a file of its own, with no .glb headers in front. A
  // position is three 4-byte floats, so the second vertex starts at byte 12.
  const ytest::Bytes bin = ytest::ReadFileBytes(directory.File("split.bin"));
  float second[3];  // POSITION comes first in the buffer
  memcpy(second, bin.data() + 12, sizeof second);
  EXPECT_FLOAT_EQ(second[0], 11);
}

// Failures: one line naming the cause, exit 1 (2 for usage), and no file
// left behind.
TEST(YmdexportFailures, OneLineAndNothingWritten) {
  ytest::TempDir directory;
  ymdbuild::Model refused = ymdbuild::MinimalModel();
  // The minimal model has a single bone, so a parent of 5 points outside the bone table.
  refused.bones[0].parent = 5;
  ytest::WriteFileBytes(directory.File("refused.ymd"), ymdbuild::Build(refused));
  // A directory that already has the name of the .bin makes writing that file fail, while the
  // .gltf's own name stays free.
  mkdir(directory.File("taken.bin").c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } const cases[] = {
      {{directory.File("refused.ymd"), directory.File("a.glb")}, 1, "Bad YMD data"},
      {{directory.File("none.ymd"), directory.File("a.glb")}, 1, "none.ymd"},
      {{kWalker, directory.File("missing/a.glb")}, 1, "missing/a.glb"},
      // The .bin beside the .gltf cannot be written: the .gltf is not either.
      {{kWalker, directory.File("taken.gltf")}, 1, "taken.bin"},
      {{kWalker, directory.File("a.glb"), "--skin", "7"}, 1, "no skin family 7"},
      {{kWalker, directory.File("a.glb"), "--sequence", "run"}, 1, "no sequence \"run\""},
      {{kWalker, directory.File("a.glb"), "--lod", "9"}, 1, "no level of detail 9"},
      {{kWalker, directory.File("a.obj")}, 2, "must end in .glb or .gltf"},
      {{kWalker}, 2, "needs MODEL.ymd and OUT.glb"},
      {{kWalker, directory.File("a.glb"), "--skin", "1", "--all-skins"}, 2, "exclude each other"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunYmdexport(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    // Fatal because the first line is read next, and an empty error output would have none.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    EXPECT_EQ(run.out, "");
    // The two entries are refused.ymd and the taken.bin directory made above. The directory is
    // shared by all cases, so a file left by one case would also fail those after it.
    EXPECT_EQ(ymdconv_test::DirectoryEntries(directory.Path()).size(), 2u) << lines[0];
  }
}

TEST(YmdexportCommandLine, HelpAndVersionGoToStandardOutput) {
  const ToolRun help = RunYmdexport({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 tries the very start alone, so it returns 0 exactly when the output
  // begins with this text.
  EXPECT_EQ(help.out.rfind("usage: ymdexport", 0), 0u) << help.out;
  const ToolRun version = RunYmdexport({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("ymdexport ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace ymdexport_test
