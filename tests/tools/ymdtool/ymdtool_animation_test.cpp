// ymdtool's moving pictures read back with libwebp's animation decoder and
// giflib's reader, frame by frame against single renders of the same moment;
// turntables, sequence sheets and their refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "animation_reader.h"
#include "contact_sheet.h"
#include "rgb_png.h"
#include "support/ytx_builder.h"
#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

using testing::ElementsAre;

constexpr uint8_t kBackground = 70;
constexpr int kSide = 96;
const std::string kSize = "96x96";

using Animation = DecodedAnimation;

// An animation whose reading failed fails the test that read it.
Animation Read(const std::string& path, Animation (*reader)(const std::string&)) {
  Animation animation = reader(path);
  EXPECT_EQ(animation.error, "");
  return animation;
}

// Whether each pixel is not the viewer's background.
std::vector<bool> Silhouette(const RgbImage& image) {
  std::vector<bool> mask;
  for (size_t i = 0; i < image.rgb.size(); i += 3)
    mask.push_back(!(image.rgb[i] == kBackground && image.rgb[i + 1] == kBackground &&
                     image.rgb[i + 2] == kBackground));
  return mask;
}

// Share of the pixels in either silhouette that are not in both, `b` seen in a mirror.
double MirrorMismatch(const RgbImage& a, const RgbImage& b) {
  const std::vector<bool> ma = Silhouette(a), mb = Silhouette(b);
  int either = 0, differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const bool pa = ma[size_t(y) * a.width + x], pb = mb[size_t(y) * a.width + a.width - 1 - x];
      either += pa || pb;
      differ += pa != pb;
    }
  return either ? double(differ) / either : 1.0;
}

std::string Seconds(float seconds) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", double(seconds));
  return text;
}

void WriteOneFrameModel(const std::string& path) {
  ytest::WriteFileBytes(path, ymdbuild::Build(ymdbuild::MinimalModel()));
}

class YmdToolAnimation : public testing::Test {
 protected:
  // The walker beside a face texture of two flat frames, red then blue, at
  // 3 frames a second: a picture's face tells which texture frame it shows.
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    model_ = new ytest::TempDir();
    ytest::WriteFileBytes(model_->File("walker.ymd"), ytest::ReadFileBytes(kWalker));
    ytest::Texture face;
    face.params.frameRate = 3;
    for (const uint8_t red : {220, 20}) {
      ytest::Bytes pixels;
      for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), {red, 40, uint8_t(240 - red)});
      face.frames.push_back(pixels);
    }
    ytest::WriteTextureFile(model_->File("walker_face.ytx"), face);
  }
  static void TearDownTestSuite() {
    delete model_;
    model_ = nullptr;
  }
  static std::string Model() { return model_->File("walker.ymd"); }

  std::string Out(const std::string& name) const { return dir_.File(name); }

  RgbImage Render(const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"render", Model(), Out(name), "--size", kSize};
    args.insert(args.end(), options.begin(), options.end());
    const Result result = RunTool(args);
    EXPECT_EQ(result.exitCode, 0) << name << ": " << result.err;
    return ReadRgbPng(Out(name));
  }

  static ytest::TempDir* model_;
  ytest::TempDir dir_;
};

ytest::TempDir* YmdToolAnimation::model_ = nullptr;

// The walk: 25 frames at 24 a second, of which the last is the next loop's first.
const std::vector<std::string> kWalkOptions = {"--sequence", "walk",       "--skin",
                                               "1",          "--overlays", "skeleton"};

TEST_F(YmdToolAnimation, TimeAdvancesAnimatedTexturesByTheClockOverWholeLoops) {
  // 3 texture frames a second over 2 frames: red at 0.1 s (frame 0.3), blue
  // at 0.5 s (1.5) and at 1.25 s (3.75, past a whole loop: 1.75).
  const auto face = [&](const std::string& name, const std::string& seconds) {
    const RgbImage image = Render(name, {"--time", seconds, "--map", "diffuse"});
    int red = 0, blue = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
      red += image.rgb[i] > 150 && image.rgb[i + 2] < 80;
      blue += image.rgb[i + 2] > 150 && image.rgb[i] < 80;
    }
    return std::make_pair(red > 10, blue > 10);
  };
  EXPECT_EQ(face("a.png", "0.1"), std::make_pair(true, false));
  EXPECT_EQ(face("b.png", "0.5"), std::make_pair(false, true));
  EXPECT_EQ(face("c.png", "1.25"), std::make_pair(false, true));
}

TEST_F(YmdToolAnimation, WebpAndGifPlayTheSequenceAtItsRateAsSingleRendersOfEachMoment) {
  std::vector<std::string> webp = {"render", Model(), Out("walk.webp"), "--size", kSize};
  webp.insert(webp.end(), kWalkOptions.begin(), kWalkOptions.end());
  std::vector<std::string> gif = webp, lossy = webp;
  gif[2] = Out("walk.gif");
  lossy[2] = Out("lossy.webp");
  lossy.insert(lossy.end(), {"--quality", "75"});
  for (const auto& args : {webp, gif, lossy}) {
    const Result result = RunTool(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  EXPECT_THAT(FilesIn(dir_.Path()), ElementsAre("lossy.webp", "walk.gif", "walk.webp"));
  const Animation lossless = Read(Out("walk.webp"), ReadWebp);
  const Animation approximate = Read(Out("lossy.webp"), ReadWebp);
  const Animation paletted = Read(Out("walk.gif"), ReadGif);
  EXPECT_FALSE(paletted.localPalettes);
  const struct {
    const char* format;
    const Animation& animation;
    int resolutionMs;
  } kFormats[] = {{"webp", lossless, 1}, {"gif", paletted, 10}, {"lossy webp", approximate, 1}};
  for (const auto& format : kFormats) {
    SCOPED_TRACE(format.format);
    const Animation& a = format.animation;
    EXPECT_EQ(a.width, kSide);
    EXPECT_EQ(a.height, kSide);
    EXPECT_EQ(a.loopCount, 0);  // forever
    ASSERT_EQ(a.frames.size(), 24u);
    int total = 0;
    for (const int delay : a.delaysMs) {
      EXPECT_LT(std::abs(delay - 1000.0 / 24), format.resolutionMs) << delay;
      total += delay;
    }
    EXPECT_EQ(total, 1000);  // the rounding does not add up over the loop
  }
  // Moments across the loop, the texture's second frame among them (1/3 s on).
  for (const int k : {0, 9, 23}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    std::vector<std::string> options = kWalkOptions;
    options.insert(options.end(), {"--time", Seconds(float(k) / 24.0f)});
    const RgbImage single = Render("single" + std::to_string(k) + ".png", options);
    EXPECT_TRUE(lossless.frames[k] == single.rgb);
    // Lossy frames send only what moved: what stayed must not drift away
    // (the first frame alone is about 4 off on average at this size).
    double lossyError = 0;
    for (size_t i = 0; i < single.rgb.size(); ++i)
      lossyError += std::abs(approximate.frames[k][i] - single.rgb[i]);
    EXPECT_LT(lossyError / double(single.rgb.size()), 6.0);
    // Each GIF pixel is the palette's nearest to the render's (squared RGB).
    const std::vector<uint8_t>& quantised = paletted.frames[k];
    int beyond = 0;
    double error = 0;
    for (size_t i = 0; i < single.rgb.size(); i += 3) {
      int nearest = 1 << 30;
      for (size_t p = 0; p < paletted.palette.size(); ++p) {
        if (int(p) == paletted.transparent) continue;
        int d = 0;
        for (int c = 0; c < 3; ++c)
          d += (paletted.palette[p][c] - single.rgb[i + c]) *
               (paletted.palette[p][c] - single.rgb[i + c]);
        nearest = std::min(nearest, d);
      }
      int d = 0;
      for (int c = 0; c < 3; ++c) {
        d += (quantised[i + c] - single.rgb[i + c]) * (quantised[i + c] - single.rgb[i + c]);
        error += std::abs(quantised[i + c] - single.rgb[i + c]);
      }
      beyond += d > nearest;
    }
    EXPECT_EQ(beyond, 0);
    // A palette made for these frames: small errors on average.
    EXPECT_LT(error / double(single.rgb.size()), 3.0);
  }
}

TEST_F(YmdToolAnimation, TurntableTurnsOnceAboutTheVerticalAxisAsALeftDrag) {
  const Result result =
      RunTool({"render", kWalker, Out("turn.png"), "--size", kSize, "--turntable", "8"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(FilesIn(dir_.Path()).size(), 8u);
  std::vector<RgbImage> views;
  for (int k = 0; k < 8; ++k)
    views.push_back(ReadRgbPng(Out("turn000" + std::to_string(k) + ".png")));
  // The walker is symmetric: from behind its outline is the front's in a
  // mirror (perspective aside), and turning one step either way mirrors too.
  EXPECT_LT(MirrorMismatch(views[0], views[4]), 0.08);
  EXPECT_LT(MirrorMismatch(views[1], views[7]), 0.03);
  // Side on it is another shape: the views really turn.
  EXPECT_GT(MirrorMismatch(views[0], views[2]), 0.25);
  // The last view is one step (45 degrees) short of the first, as a drag turns it.
  const Result last =
      RunTool({"render", kWalker, Out("last.png"), "--size", kSize, "--rotate", "0,-45"});
  ASSERT_EQ(last.exitCode, 0) << last.err;
  EXPECT_TRUE(ReadRgbPng(Out("last.png")).rgb == views[7].rgb);
}

TEST_F(YmdToolAnimation, TurntableWithASequenceWalksWhileItTurns) {
  const Result result = RunTool({"render", Model(), Out("walk.webp"), "--size", kSize,
                                 "--turntable", "4", "--sequence", "walk", "--fps", "8"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Animation turning = Read(Out("walk.webp"), ReadWebp);
  ASSERT_EQ(turning.frames.size(), 4u);
  EXPECT_THAT(turning.delaysMs, ElementsAre(125, 125, 125, 125));
  // View 3: a quarter turn short of the first, at the walk's fourth frame.
  const RgbImage single = Render(
      "view3.png", {"--sequence", "walk", "--rotate", "0,270", "--time", Seconds(3.0f / 24.0f)});
  EXPECT_TRUE(turning.frames[3] == single.rgb);
}

TEST_F(YmdToolAnimation, SheetHasARowPerSequenceWithLabelsAndCellsAsSingleRenders) {
  const Result result =
      RunTool({"sheet", kWalker, Out("sheet.png"), "--columns", "4", "--size", "80x60"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const RgbImage sheet = ReadRgbPng(Out("sheet.png"));
  // Labels "idle", "walk", "aim" and rates "15 fps", "24 fps", "10 fps": the
  // widest is 6 characters of 10 pixels, with three margins of 8.
  SheetLayout layout;
  layout.labelWidth = 60 + 24;
  layout.cellWidth = 80;
  layout.cellHeight = 60;
  layout.columns = 4;
  layout.rows = 3;
  ASSERT_EQ(sheet.width, layout.Width());
  ASSERT_EQ(sheet.height, layout.Height());
  const auto inked = [&](int left, int top, int width, int height) {
    int count = 0;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) count += sheet.At(x, y)[0] > 100;
    return count;
  };
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_GT(inked(0, layout.CellTop(row), layout.labelWidth, 36), 40);  // label and rate
    for (int column = 0; column < 4; ++column)                            // the frame numbers
      EXPECT_GT(inked(layout.CellLeft(column), layout.CellTop(row) - SheetLayout::kCaption, 30,
                      SheetLayout::kCaption),
                4);
  }
  // Frames evenly from first to last: idle 0 10 20 30, walk 0 8 16 24, aim 0 3 7 10.
  const struct {
    int row, column;
    const char* frame;
  } kCells[] = {{0, 1, "10"}, {1, 3, "24"}, {2, 2, "7"}};
  for (const auto& cell : kCells) {
    const std::string name = "cell" + std::to_string(cell.row) + ".png";
    ASSERT_EQ(RunTool({"render", kWalker, Out(name), "--size", "80x60", "--sequence",
                       std::to_string(cell.row), "--frame", cell.frame})
                  .exitCode,
              0);
    const RgbImage single = ReadRgbPng(Out(name));
    int differ = 0;
    for (int y = 0; y < 60; ++y)
      differ +=
          memcmp(single.At(0, y),
                 sheet.At(layout.CellLeft(cell.column), layout.CellTop(cell.row) + y), 80 * 3) != 0;
    EXPECT_EQ(differ, 0) << "row " << cell.row << " frame " << cell.frame;
  }
}

TEST_F(YmdToolAnimation, BadRequestsGiveOneLineAndWriteNothing) {
  WriteOneFrameModel(Out("still.ymd"));
  const std::string webp = Out("out.webp");
  const struct {
    std::vector<std::string> args;
    std::string message;
    int exitCode = 2;  // a command line that cannot be carried out
  } kCases[] = {
      {{"render", kWalker, webp, "--turntable", "0"}, "--turntable 0: a turn needs 1 to"},
      {{"render", kWalker, Out("out.mp4")}, "must end in .png, .webp or .gif"},
      {{"render", Out("still.ymd"), Out("out.gif")}, "has one frame: there is nothing to animate", 1},
      {{"sheet", kWalker, Out("sheet.png"), "--columns", "0"}, "--columns must be 1 to 1000"},
      {{"render", kWalker, webp, "--frame", "3"}, "an animation plays --frames or a sequence", 1},
      {{"render", kWalker, Out("out.gif"), "--quality", "80"}, "--quality is for .webp outputs", 1},
      {{"render", kWalker, Out("out.png"), "--fps", "10"}, "--fps is for .webp and .gif outputs"},
      {{"render", kWalker, Out("out.png"), "--columns", "3"}, "--columns is an option of sheet"},
      {{"sheet", kWalker, Out("sheet.png"), "--sequence", "walk"}, "are render's"},
      {{"sheet", kWalker, Out("sheet.webp")}, "the sheet's name must end in .png"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    ExpectOneLineFailure(RunTool(c.args), c.message, c.exitCode);
  }
  EXPECT_THAT(FilesIn(dir_.Path()), ElementsAre("still.ymd"));
}

TEST_F(YmdToolAnimation, AnInterruptedAnimationLeavesNothingBehind) {
  // Long enough to be caught while drawing: its temporary (named or not) is
  // open from the start.
  struct sigaction standard = {}, previous;
  standard.sa_handler = SIG_DFL;
  sigaction(SIGINT, &standard, &previous);  // a shell may start the tests with it ignored
  ytest::ChildProcess tool({kTool, "render", kWalker, Out("long.gif"), "--sequence", "walk",
                            "--frames", "0:24:0.001", "--size", "64x64"},
                           ToolEnvironment());
  sigaction(SIGINT, &previous, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ytest::WritesInto(tool.Pid(), dir_.Path()) && tool.Running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(tool.Running()) << "the render ended before it could be interrupted";
  kill(tool.Pid(), SIGINT);
  const ytest::ProcessResult ended = tool.Wait(std::chrono::seconds(60));
  EXPECT_EQ(ended.signal, SIGINT);
  EXPECT_TRUE(FilesIn(dir_.Path()).empty());
}

}  // namespace
}  // namespace ymdtool_test
