// ymdtool render with no X server at all: images, series and every refusal.
// PNGs are read back with libpng's simplified API, independent of the
// tool's writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "rgb_png.h"
#include "support/ytx_builder.h"
#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

using testing::ElementsAre;

// Pixels that are not the viewer's grey background.
int ModelPixels(const RgbImage& image) {
  int count = 0;
  for (size_t i = 0; i < image.rgb.size(); i += 3)
    count += !(image.rgb[i] == 70 && image.rgb[i + 1] == 70 && image.rgb[i + 2] == 70);
  return count;
}

class YmdToolRender : public testing::Test {
 protected:
  // Everything here must work without an X server.
  static void SetUpTestSuite() { unsetenv("DISPLAY"); }

  std::string Out(const std::string& name) const { return dir_.File(name); }

  ytest::TempDir dir_;
};

TEST_F(YmdToolRender, DrawsTheWalkerWithoutAnXServer) {
  const Result result = RunTool({"render", kWalker, Out("walker.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(FilesIn(dir_.Path()), ElementsAre("walker.png"));
  const RgbImage image = ReadRgbPng(Out("walker.png"));
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  // The camera frames the model in the middle; the corners stay background.
  EXPECT_GT(ModelPixels(image), 10000);
  for (const auto& corner :
       {image.At(0, 0), image.At(799, 0), image.At(0, 599), image.At(799, 599)})
    EXPECT_THAT(std::vector<uint8_t>(corner, corner + 3), ElementsAre(70, 70, 70));
  const uint8_t* centre = image.At(400, 300);
  EXPECT_FALSE(centre[0] == 70 && centre[1] == 70 && centre[2] == 70);
}

TEST_F(YmdToolRender, OptionsChangeThePictureAndSizeFollowsTheViewerProjection) {
  const std::vector<std::string> base = {"render", kWalker, "--size", "200x150"};
  const auto render = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.push_back(Out(name));
    args.insert(args.end(), extra.begin(), extra.end());
    const Result result = RunTool(args);
    EXPECT_EQ(result.exitCode, 0) << name << ": " << result.err;
    return ReadRgbPng(Out(name));
  };
  const RgbImage plain = render("plain.png", {});
  EXPECT_EQ(plain.width, 200);
  EXPECT_EQ(plain.height, 150);
  EXPECT_GT(ModelPixels(plain), 500);
  // Options anywhere, "--" ending them; each of these changes what is drawn.
  const struct {
    const char* name;
    std::vector<std::string> options;
  } kChanges[] = {{"skin.png", {"--skin", "1"}},
                  {"lod.png", {"--lod=1"}},
                  {"map.png", {"--map", "white"}},
                  {"bump.png", {"--bump", "off"}},
                  {"walk.png", {"--sequence", "walk", "--frame", "6"}},
                  {"time.png", {"--sequence", "1", "--time", "0.25"}},
                  {"overlay.png", {"--overlays", "skeleton,bbox"}},
                  {"bone.png", {"--bone", "3"}},
                  {"weights.png", {"--weights", "off", "--sequence", "aim"}},
                  {"hud.png", {"--hud"}},
                  {"turned.png", {"--rotate", "0,90"}},
                  {"moved.png", {"--translate", "0,10,0"}}};
  std::vector<RgbImage> images;
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    const RgbImage image = render(change.name, change.options);
    EXPECT_TRUE(image.rgb != plain.rgb) << "same picture as without the option";
    images.push_back(image);
  }
  // Frame 6 of walk at 24 frames per second is 0.25 s into it.
  EXPECT_TRUE(images[4].rgb == images[5].rgb);
}

// A plate seen from both sides: `corner` and the two edges from it.
ymdbuild::Model PlateModel(ymdbuild::Vec3 corner, ymdbuild::Vec3 a, ymdbuild::Vec3 b) {
  ymdbuild::Model model = ymdbuild::MinimalModel();
  ymdbuild::Submodel& plate = model.bodyParts[0].models[0].submodel;
  const auto at = [&](float s, float t) {
    return ymdbuild::Vec3{corner.x + s * a.x + t * b.x, corner.y + s * a.y + t * b.y,
                          corner.z + s * a.z + t * b.z};
  };
  plate.positions = {{{0, 1, at(0, 0)}}, {{0, 1, at(1, 0)}}, {{0, 1, at(1, 1)}}, {{0, 1, at(0, 1)}}};
  plate.meshes[0].vertices = {
      {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 1, 1}, {3, 0, 0, 0, 0, 1}};
  plate.meshes[0].indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  return model;
}

// Pixels of the model on the image's border: the model is cut off there.
int BorderModelPixels(const RgbImage& image) {
  int count = 0;
  for (int x = 0; x < image.width; ++x)
    for (int y : {0, image.height - 1}) count += image.At(x, y)[0] != 70;
  for (int y = 0; y < image.height; ++y)
    for (int x : {0, image.width - 1}) count += image.At(x, y)[0] != 70;
  return count;
}

// The viewer's camera suits characters; --view fit shows whatever the model
// is: a plate the viewer sees edge-on, a small model whose recorded box is
// far too big (the posed vertices are framed, not the box), a tall narrow
// one, each taking a good share of the picture and none cut off.
TEST_F(YmdToolRender, FitViewFramesModelsTheViewerCameraMisses) {
  const ymdbuild::Model flat = PlateModel({-5, 0, 0}, {10, 0, 0}, {0, 0, 10});
  ymdbuild::Model tiny = PlateModel({0, -0.25f, 0}, {0, 0.5f, 0}, {0, 0, 0.5f});
  tiny.sequences[0].bounds = {{-40, -40, -40}, {40, 40, 40}};
  const ymdbuild::Model tall = PlateModel({0, -5, 0}, {0, 10, 0}, {0, 0, 40});
  const struct {
    const char* name;
    ymdbuild::Model model;
    bool viewerMisses;  // the viewer's camera shows little or nothing of it
  } kModels[] = {{"flat", flat, true}, {"tiny", tiny, true}, {"tall", tall, false}};
  for (const auto& m : kModels) {
    SCOPED_TRACE(m.name);
    const std::string model = Out(std::string(m.name) + ".ymd");
    ytest::WriteFileBytes(model, ymdbuild::Build(m.model));
    const std::string fit = Out(std::string(m.name) + "-fit.png");
    const std::string viewer = Out(std::string(m.name) + "-viewer.png");
    ASSERT_EQ(RunTool({"render", model, fit, "--view", "fit", "--size", "160x120"}).exitCode, 0);
    ASSERT_EQ(RunTool({"render", model, viewer, "--size", "160x120"}).exitCode, 0);
    const RgbImage fitted = ReadRgbPng(fit), seen = ReadRgbPng(viewer);
    const int all = 160 * 120;
    EXPECT_GT(ModelPixels(fitted), all / 10);
    EXPECT_EQ(BorderModelPixels(fitted), 0);
    if (m.viewerMisses) {
      EXPECT_LT(ModelPixels(seen), all / 40);
    }
  }
}

TEST_F(YmdToolRender, FramesWriteANumberedSeries) {
  const Result result = RunTool({"render", "--frames", "0:8:4", "--sequence", "walk", kWalker,
                                 "--size", "160x120", Out("walk.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(FilesIn(dir_.Path()), ElementsAre("walk0000.png", "walk0001.png", "walk0002.png"));
  const RgbImage first = ReadRgbPng(Out("walk0000.png"));
  const RgbImage middle = ReadRgbPng(Out("walk0001.png"));
  EXPECT_TRUE(first.rgb != middle.rgb);
  // A single image of frame 4 is the series' second image.
  ASSERT_EQ(RunTool({"render", kWalker, Out("four.png"), "--size", "160x120", "--sequence", "walk",
                     "--frame", "4"})
                .exitCode,
            0);
  EXPECT_TRUE(ReadRgbPng(Out("four.png")).rgb == middle.rgb);
}

// A face map wider than the driver allows is drawn as if it were missing:
// the same picture as with no face map at all, and a warning.
TEST_F(YmdToolRender, ATextureTheDriverRefusesIsDrawnWithTheDefaultMap) {
  const std::string samples = YORVANE_SOURCE_DIR "/samples/models/";
  for (const char* name : {"walker.ymd", "walker_hide.ytx", "walker_plates.ytx"})
    ytest::WriteFileBytes(Out(name), ytest::ReadFileBytes(samples + name));
  const std::vector<std::string> args = {"render", Out("walker.ymd"), "", "--size", "200x150"};
  auto withOutput = [&](const std::string& png) {
    std::vector<std::string> a = args;
    a[2] = Out(png);
    return a;
  };
  const Result missing = RunTool(withOutput("missing.png"));
  ASSERT_EQ(missing.exitCode, 0) << missing.err;

  ytest::WriteTextureFile(
      Out("walker_face.ytx"),
      ytest::Texture{{0, 16400, 2, 3, 1.0f}, {ytest::Bytes(16400 * 2 * 3, 200)}});
  const Result refused = RunTool(withOutput("refused.png"));
  ASSERT_EQ(refused.exitCode, 0) << refused.err;
  EXPECT_EQ(refused.err, "ymdtool: warning: OpenGL refused \"" + Out("walker_face.ytx") +
                             "\" (16400 x 2, error 0x0501); the default diffuse map is drawn\n");
  EXPECT_TRUE(ReadRgbPng(Out("refused.png")).rgb == ReadRgbPng(Out("missing.png")).rgb);
}

TEST_F(YmdToolRender, EveryErrorGivesOneLineAndLeavesNoFile) {
  WriteRefusedModel(Out("refused.ymd"));
  // An image that exists already must survive a failed run untouched.
  const ytest::Bytes previous = {1, 2, 3};
  ytest::WriteFileBytes(Out("kept.png"), previous);
  const std::string out = Out("kept.png");
  const struct {
    std::vector<std::string> args;
    std::string message;
    ytest::Environment env = {};
    int exitCode = 1;
  } kCases[] = {
      {{"render", kWalker}, "render takes a model and an image", {}, kUsageExit},
      // After "--" even an option's name is an operand.
      {{"render", "--", kWalker, out, "--hud"},
       "render takes a model and an image",
       {},
       kUsageExit},
      {{"render", kWalker, out, "--bogus"},
       "unknown option \"--bogus\" for render",
       {},
       kUsageExit},
      {{"render", kWalker, out, "--skin"}, "--skin needs a value", {}, kUsageExit},
      {{"render", kWalker, Out("image.tga")}, "the image's name must end in .png", {}, kUsageExit},
      {{"render", kWalker, out, "--size", "0x600"},
       "--size: each side must be 1 to 16384 pixels",
       {},
       kUsageExit},
      {{"render", kWalker, out, "--size", "800"}, "--size needs WIDTHxHEIGHT", {}, kUsageExit},
      // Refused from the limits EGL and the GL state, before any pixel exists.
      {{"render", kWalker, out, "--size", "16384x16384"},
       "16384 x 16384 pixels: this OpenGL renders offscreen at most"},
      {{"render", kWalker, out, "--map", "shiny"},
       "--map takes diffuse, normal, gloss or white",
       {},
       kUsageExit},
      {{"render", kWalker, out, "--bump", "yes"}, "--bump takes on or off", {}, kUsageExit},
      {{"render", kWalker, out, "--view", "front"},
       "--view takes viewer or fit, not \"front\"",
       {},
       kUsageExit},
      {{"render", kWalker, out, "--overlays", "skeleton,bones"},
       "unknown overlay \"bones\"",
       {},
       kUsageExit},
      {{"render", kWalker, out, "--frames", "5:2"}, "LAST must not be below FIRST", {}, kUsageExit},
      {{"render", kWalker, out, "--frame", "1", "--time", "1"}, "give one of them", {}, kUsageExit},
      {{"render", kWalker, out, "--rotate", "10"}, "--rotate needs PITCH,YAW", {}, kUsageExit},
      {{"render", kWalker, out, "--frames", "0:99999"},
       out + ": --frames makes 100000 images; one run writes at most 1000",
       {},
       kUsageExit},
      {{"render", kWalker, out, "--sequence", "3"}, "has sequences 0 to 2"},
      {{"render", kWalker, out, "--sequence", "run"},
       "no sequence labelled \"run\" (it has idle, walk, aim)"},
      {{"render", kWalker, out, "--skin", "2"}, "--skin 2: " + kWalker + " has skins 0 to 1"},
      {{"render", kWalker, out, "--lod", "-1"}, "has LOD levels 0 to 1"},
      {{"render", kWalker, out, "--bone", "14"}, "has bones 0 to 13"},
      {{"render", kWalker, out, "--sequence", "walk", "--frame", "24.5"},
       "sequence \"walk\" has frames 0 to 24"},
      {{"render", kWalker, out, "--frames", "0:40"}, "sequence \"idle\" has frames 0 to 30"},
      {{"render", Out("missing.ymd"), out}, "missing.ymd: No such file or directory"},
      {{"render", Out("refused.ymd"), out}, "Bad YMD data (bone 0: parent 5 does not precede it)"},
      {{"render", kWalker, Out("no/such/dir/x.png")}, "no/such/dir/x.png: cannot create"},
      // No EGL vendor at all: the surfaceless platform is missing.
      {{"render", kWalker, out},
       "no EGL display",
       {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const Result result = RunTool(c.args, c.env);
    ExpectOneLineFailure(result, c.message, c.exitCode);
    EXPECT_THAT(FilesIn(dir_.Path()), ElementsAre("kept.png", "refused.ymd"));
    EXPECT_EQ(ytest::ReadFileBytes(out), previous);
  }
}

}  // namespace
}  // namespace ymdtool_test
