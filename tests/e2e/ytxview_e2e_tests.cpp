// ytxview run as a user runs it, in a private X server: pixels probed at
// the coordinates the viewer's layout gives, keys typed through XTest.
#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "harness/processes.h"
#include "harness/text_reader.h"
#include "harness/window_image.h"
#include "harness/x_session.h"
#include "support/sanitized_build.h"
#include "support/ytx_builder.h"
#include "ytx_fixtures.h"
#include "ytxlib.h"
#include "ytxview_driver.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

Rgb ToRgb(Rgba c) { return Rgb{c.r, c.g, c.b}; }

class YtxviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<XvfbServer>();
    session_ = std::make_unique<XSession>(server_->DisplayName());
    files_ = std::make_unique<TempDir>();
  }
  static void TearDownTestSuite() {
    session_.reset();
    server_.reset();
    files_.reset();
  }

  static std::string Fixture(const std::string& name, const Texture& texture) {
    std::string path = files_->File(name);
    WriteTextureFile(path, texture);
    return path;
  }
  std::unique_ptr<ViewerRun> Start(const std::vector<std::string>& args) {
    return std::make_unique<ViewerRun>(*server_, args);
  }
  WindowImage Capture(Window window) {
    auto image = session_->Capture(window);
    EXPECT_TRUE(image) << "the viewer's window is gone";
    return image ? *image : WindowImage(kViewerWidth, kViewerHeight);
  }
  // Waits until the pixel at (x, y) shows `colour`.
  bool WaitForColour(Window window, int x, int y, Rgb colour) {
    return session_
        ->WaitForImage(
            window, [&](const WindowImage& image) { return Near(image.At(x, y), colour); },
            milliseconds(5000))
        .has_value();
  }
  // One line of overlay text with its top-left corner at (x, y): the shape
  // of `text` and blank cells after it, and ink only in the rows a glyph
  // and its shadow can cover (1 to 15 below y), so that a line drawn a few
  // rows off is caught as well.
  static void ExpectTextLine(const WindowImage& image, int x, int y, const std::string& text,
                             int blankCellsAfter = 2) {
    SCOPED_TRACE("line \"" + text + "\" at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const std::string blanks(blankCellsAfter, ' ');
    EXPECT_EQ(TextShape(image, x, y, int(text.size() + blanks.size()), kViewerBackground),
              ExpectedShape(text + blanks));
    const Box ink =
        image.InkBounds(Box{x, y, x + 10 * int(text.size()) + 3, y + 17}, kViewerBackground);
    EXPECT_GE(ink.y0, y + 1);
    EXPECT_LE(ink.y1, y + 16);
  }
  struct Ended {
    ProcessResult result;
    std::string out, err;
  };
  // Runs ytxview once per command line, each to its end. Runs that need no
  // window go a few at a time: start-up dominates them.
  std::vector<Ended> RunToEnd(const std::vector<std::vector<std::string>>& commandLines) {
    const size_t batch = 4;
    std::vector<Ended> ended;
    for (size_t first = 0; first < commandLines.size(); first += batch) {
      std::vector<std::unique_ptr<ViewerRun>> runs;
      for (size_t i = first; i < std::min(first + batch, commandLines.size()); ++i)
        runs.push_back(Start(commandLines[i]));
      for (auto& run : runs) {
        ProcessResult result = run->Process().Wait(milliseconds(30000));
        ended.push_back(Ended{result, run->Process().Stdout(), run->Process().Stderr()});
      }
    }
    return ended;
  }
  static std::string Describe(const ProcessResult& result) {
    return "signal " + std::to_string(result.signal) + (result.timedOut ? " (timed out)" : "");
  }
  void ExpectClosesWithStatus0(ViewerRun& run) {
    ProcessResult result = run.CloseAndWait(*session_);
    EXPECT_TRUE(result.exited) << Describe(result);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(run.Process().Stderr(), "");
  }

  static std::unique_ptr<XvfbServer> server_;
  static std::unique_ptr<XSession> session_;
  static std::unique_ptr<TempDir> files_;
};
std::unique_ptr<XvfbServer> YtxviewTest::server_;
std::unique_ptr<XSession> YtxviewTest::session_;
std::unique_ptr<TempDir> YtxviewTest::files_;

TEST_F(YtxviewTest, BadCommandLinePrintsUsageAndExits1) {
  const std::vector<std::vector<std::string>> commandLines = {
      {},
      {"notes.txt"},
      {files_->File("b.ytx"), "notes.txt"},  // the last argument is the one that counts
      {"TEXTURE.YTX"},                       // the name test is case-sensitive
  };
  const std::vector<Ended> ended = RunToEnd(commandLines);
  for (size_t i = 0; i < ended.size(); ++i) {
    SCOPED_TRACE(commandLines[i].empty() ? "(no arguments)" : commandLines[i].back());
    EXPECT_TRUE(ended[i].result.exited) << Describe(ended[i].result);
    EXPECT_EQ(ended[i].result.status, 1);
    EXPECT_EQ(ended[i].out, kUsage);
    EXPECT_EQ(ended[i].err, "");
  }
}

TEST_F(YtxviewTest, UnreadableFilesPrintOneErrorLineAndExit0) {
  const std::string directory = files_->File("folder.ytx");
  mkdir(directory.c_str(), 0755);
  const std::string empty = files_->File("empty.ytx");
  WriteFileBytes(empty, {});
  const std::string missing =
      files_->File("missing.ytx.bak");  // ".ytx" anywhere passes the name test
  // Special files: a FIFO without a writer would block a plain open for
  // ever; a character device has no size.
  const std::string fifo = files_->File("pipe.ytx");
  mkfifo(fifo.c_str(), 0644);
  const std::string device = files_->File("null.ytx");
  symlink("/dev/null", device.c_str());
  auto openOrRead = [](const std::string& path) {
    return std::vector<std::string>{"ERROR: Couldn't open \"" + path + "\"\n",
                                    "ERROR: Couldn't read \"" + path + "\"\n"};
  };
  struct Case {
    std::string path;
    std::vector<std::string> messages;  // any one of them
  } cases[] = {
      {missing, {"ERROR: Couldn't open \"" + missing + "\"\n"}},
      {empty, {"ERROR: Couldn't read \"" + empty + "\"\n"}},
      {directory, openOrRead(directory)},
      {fifo, openOrRead(fifo)},
      {device, openOrRead(device)},
  };
  std::vector<std::vector<std::string>> commandLines;
  for (const Case& c : cases) commandLines.push_back({c.path});
  const std::vector<Ended> ended = RunToEnd(commandLines);
  for (size_t i = 0; i < ended.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_TRUE(ended[i].result.exited) << Describe(ended[i].result);
    EXPECT_EQ(ended[i].result.status, 0);
    EXPECT_EQ(ended[i].out, "");
    EXPECT_THAT(ended[i].err, ::testing::AnyOfArray(cases[i].messages));
  }
}

// Every damaged file ends the same way: one "ERROR: ..." line, status 0,
// no crash. The fixture has two RGBA frames, so every kind of block exists.
TEST_F(YtxviewTest, DamagedOrTruncatedFilePrintsOneErrorLineAndExits0) {
  const Rgba quadrants[4] = {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {9, 9, 9, 128}};
  const Texture texture{
      {YTX_EIGHTBITALPHA, 16, 16, 4, 5.0f},
      {QuadrantFrame(16, 16, 4, quadrants), SolidFrame(16, 16, 4, Rgba{1, 2, 3, 4})}};
  const std::vector<uint8_t> good = ReadFileBytes(Fixture("good.ytx", texture));
  ASSERT_GT(good.size(), kFirstFrameOffset + kFrameRecordLength + 2);

  auto truncated = [&](size_t size) {
    return std::vector<uint8_t>(good.begin(), good.begin() + size);
  };
  auto withByte = [&](size_t offset, uint8_t value) {
    auto bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  auto withInfo = [&](const std::function<void(YTX_Info&)>& change) {
    YtxFile file = YtxFile::Parse(good);
    change(file.info);
    return file.Serialize();
  };
  YtxFile hugeColourPlane = YtxFile::Parse(good);
  hugeColourPlane.frames[0].record.rgbLength = 0x7FFFFFFF;
  const std::vector<uint8_t> withHugeColourPlane = hugeColourPlane.Serialize();

  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"header only", truncated(kInfoOffset)},
      {"cut in the information record", truncated(kInfoOffset + 10)},
      {"cut in the first frame record", truncated(kFirstFrameOffset + 6)},
      {"cut in the first colour plane", truncated(kFirstFrameOffset + kFrameRecordLength + 2)},
      {"last byte missing", truncated(good.size() - 1)},
      {"bad magic", withByte(0, 'X')},
      {"version 2", withByte(4, 2)},
      {"information record check damaged",
       withByte(kInfoOffset, uint8_t(good[kInfoOffset] ^ 0x40))},
      {"frame record check damaged",
       withByte(kFirstFrameOffset, uint8_t(good[kFirstFrameOffset] ^ 0x40))},
      {"more frames than the file holds", withInfo([](YTX_Info& i) { i.frameCount = 3; })},
      {"colour plane longer than the file", withHugeColourPlane},
      {"width 0", withInfo([](YTX_Info& i) { i.width = 0; })},
      {"negative height", withInfo([](YTX_Info& i) { i.height = -16; })},
      {"frame size beyond 32 bits", withInfo([](YTX_Info& i) { i.width = 0x10000; })},
      {"0 bytes per pixel", withInfo([](YTX_Info& i) { i.bytes = 0; })},
  };
  std::vector<std::vector<std::string>> commandLines;
  for (const Case& c : cases) {
    commandLines.push_back(
        {files_->File("damaged" + std::to_string(commandLines.size()) + ".ytx")});
    WriteFileBytes(commandLines.back()[0], c.bytes);
  }
  const std::vector<Ended> ended = RunToEnd(commandLines);
  for (size_t i = 0; i < ended.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(ended[i].result.exited) << Describe(ended[i].result);
    EXPECT_EQ(ended[i].result.status, 0);
    const std::string& err = ended[i].err;
    EXPECT_EQ(err.rfind("ERROR: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.empty() ? '\0' : err.back(), '\n');
  }
}

// A record declaring a frame of 1 or 2 GiB over a few bytes of data is
// refused before a buffer of that size is asked for. The address space is
// limited to 1 GiB (llvmpipe, with two threads, takes about 600 MB), so such
// an allocation fails instead of swapping and the message shows it.
// AddressSanitizer reserves far more address space for itself: sanitized
// builds run unlimited.
TEST_F(YtxviewTest, DeclaredSizesTheDataCannotFillAreRefusedBeforeAllocating) {
  const struct {
    int side, bytes;
    std::string message;
  } cases[] = {
      {46340, 1, "frame 0: run-length colour plane of 2 bytes decodes to at most 128 bytes"},
      // Within the driver's limit on sides, so only the data check stops it.
      {16384, 4, "frame 0: run-length colour plane of 4 bytes decodes to at most 384 bytes"},
  };
  std::vector<std::string> limit;
  if (!ytest::kAddressSanitized) limit = {"prlimit", "--as=" + std::to_string(1u << 30), "--"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const std::string path = files_->File("oversized" + std::to_string(c.side) + ".ytx");
    WriteFileBytes(path, ytest::OversizedTexture(c.side, c.bytes));
    ViewerRun run(*server_, {path}, limit, {{"LP_NUM_THREADS", "2"}});
    const ProcessResult result = run.Process().Wait(milliseconds(30000));
    EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
    EXPECT_THAT(run.Process().Stderr(),
                testing::StartsWith("ERROR: \"" + path + "\": " + c.message))
        << run.Process().Stderr();
  }
}

// 65 x 33 RGBA: red (opaque) | green (alpha 1)
//               blue (opaque) | white (alpha 0)
// The left half is 32 columns, the top half 16 rows. Odd sizes, so that
// the centring must round down: drawn at x0 = (800 - 65) >> 1 = 367,
// y0 = (600 - 33) >> 1 = 283, with texture row 0 at the top.
TEST_F(YtxviewTest, ImageIsCentredOverTheBackdropWhichShowsWhereAlphaIs0) {
  const Rgba quadrants[4] = {
      {255, 0, 0, 255}, {0, 255, 0, 1}, {0, 0, 255, 255}, {255, 255, 255, 0}};
  const std::string path = Fixture("quad.ytx", Texture{{YTX_EIGHTBITALPHA, 65, 33, 4, 1.0f},
                                                       {QuadrantFrame(65, 33, 4, quadrants)}});
  // With two names the last one counts; the first does not even exist.
  auto run = Start({files_->File("absent.ytx"), path});
  Window window = run->WaitUntilShown(*session_);
  ASSERT_NE(window, 0u) << run->Process().Stderr();
  EXPECT_EQ(session_->Title(window), std::string("quad.ytx") + kViewerTitleSuffix);

  const WindowImage image = Capture(window);
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
  const Rgb& outside = kViewerBackground;
  const struct Probe {
    int x, y;
    Rgb colour;
  } probes[] = {
      // The middle of each quadrant.
      {375, 291, red},
      {423, 291, green},
      {375, 307, blue},
      {423, 307, kBackdrop},
      // Left and right edges, then top and bottom edges.
      {367, 291, red},
      {366, 291, outside},
      {431, 291, green},
      {432, 291, outside},
      {375, 283, red},
      {375, 282, outside},
      {375, 315, blue},
      {375, 316, outside},
      // The transparent corner: backdrop up to the last pixel.
      {431, 315, kBackdrop},
      {432, 315, outside},
      {431, 316, outside},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(image.At(p.x, p.y), p.colour))
        << "at (" << p.x << ", " << p.y << "): " << ToString(image.At(p.x, p.y)) << ", expected "
        << ToString(p.colour);
  ExpectClosesWithStatus0(*run);
}

TEST_F(YtxviewTest, KeypadPlusAndMinusScaleByPowersOfTwoUpTo512) {
  struct Step {
    KeySym key;  // 0: the start
    int width, height;
    const char* textureLine = nullptr;
  };
  const struct Case {
    int width, height;
    std::vector<Step> steps;
  } cases[] = {
      {256,
       256,
       {{0, 256, 256, "Texture: 256 x 256 x 3"},
        {XK_KP_Add, 512, 512, "Texture: 256 x 256 x 3 (2x scale)"},
        {XK_KP_Add, 512, 512},  // both sides were 512 already: no step
        {XK_minus, 512, 512},   // the main keyboard's minus is not the keypad's
        {XK_KP_Subtract, 256, 256, "Texture: 256 x 256 x 3"},
        {XK_KP_Subtract, 256, 256},  // scale 0 is the floor
        {XK_KP_Add, 512, 512}}},
      {300,
       300,
       {{0, 300, 300}, {XK_KP_Add, 512, 512}, {XK_KP_Add, 512, 512}, {XK_KP_Subtract, 300, 300}}},
      {100,
       60,
       {{0, 100, 60},
        {XK_KP_Add, 200, 120},
        {XK_KP_Add, 400, 240},
        {XK_KP_Add, 512, 480, "Texture: 100 x 60 x 3 (8x scale)"},  // each side capped on its own
        {XK_KP_Add, 512, 480},
        {XK_KP_Subtract, 400, 240}}},
      {1024, 256, {{0, 512, 256}}},
  };
  const Rgba orange{255, 128, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string path = Fixture("s.ytx", Texture{{0, c.width, c.height, 3, 1.0f},
                                                      {SolidFrame(c.width, c.height, 3, orange)}});
    auto run = Start({path});
    Window window = run->WaitUntilShown(*session_);
    ASSERT_NE(window, 0u) << run->Process().Stderr();
    Box previous;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.key ? XKeysymToString(step.key) : "start");
      const Box expected{(kViewerWidth - step.width) >> 1, (kViewerHeight - step.height) >> 1,
                         ((kViewerWidth - step.width) >> 1) + step.width,
                         ((kViewerHeight - step.height) >> 1) + step.height};
      if (step.key) {
        ASSERT_TRUE(session_->PressKey(window, step.key));
      }
      auto drawnAsExpected = [&](const WindowImage& image) {
        Box box = image.ExtentAround(kViewerWidth / 2, kViewerHeight / 2, kViewerBackground);
        return box.x0 == expected.x0 && box.x1 == expected.x1 && box.y0 == expected.y0 &&
               box.y1 == expected.y1;
      };
      // A key that must change nothing: the picture it leads to, once still,
      // is the one before.
      const bool changesNothing = step.key && expected.Width() == previous.Width() &&
                                  expected.Height() == previous.Height();
      auto image = changesNothing
                       ? session_->WaitForSettledImage(window, drawnAsExpected, milliseconds(5000))
                       : session_->WaitForImage(window, drawnAsExpected, milliseconds(5000));
      if (!image) {
        Box box =
            Capture(window).ExtentAround(kViewerWidth / 2, kViewerHeight / 2, kViewerBackground);
        ADD_FAILURE() << "drawn " << box.Width() << " x " << box.Height() << " at (" << box.x0
                      << ", " << box.y0 << "), expected " << step.width << " x " << step.height
                      << " at (" << expected.x0 << ", " << expected.y0 << ")";
        break;
      }
      if (step.textureLine) ExpectTextLine(*image, kTextX, kTextureLineY, step.textureLine);
      previous = expected;
    }
    ExpectClosesWithStatus0(*run);
  }
}

TEST_F(YtxviewTest, SpacePausesAndCursorKeysStepWithWrapAround) {
  const std::string path = Fixture("three.ytx", NumberedFrames(16, 16, 3, 4.0f));
  auto frameShown = [](const WindowImage& image) {
    for (int i = 0; i < 3; ++i)
      if (Near(image.At(400, 300), ToRgb(FrameColour(i)))) return i;
    return -1;
  };
  auto run = Start({path});
  Window window = run->WaitUntilShown(*session_);
  ASSERT_NE(window, 0u) << run->Process().Stderr();

  const int first = frameShown(Capture(window));
  ASSERT_NE(first, -1) << ToString(Capture(window).At(400, 300));
  EXPECT_TRUE(session_->WaitForImage(
      window, [&](const WindowImage& image) { return frameShown(image) != first; },
      milliseconds(3000)))
      << "the animation does not play";

  // Paused: the same frame for more than two frame periods. While the
  // animation plays that never happens, however slow the machine.
  ASSERT_TRUE(session_->PressKey(window, XK_space));
  int frame = -1;
  auto since = std::chrono::steady_clock::now();
  const auto deadline = since + milliseconds(8000);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    ASSERT_LT(now, deadline) << "still playing after space";
    const int shown = frameShown(Capture(window));
    if (shown != frame) {
      frame = shown;
      since = now;
    } else if (now - since > milliseconds(600)) {
      break;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_NE(frame, -1);
  ExpectTextLine(Capture(window), kTextX, kFrameLineY, "Frame: 1/3, framerate: 4");

  const struct {
    KeySym key;
    int delta;
  } steps[] = {{XK_Left, -1},  {XK_Left, -1}, {XK_Left, -1}, {XK_Right, +1}, {XK_Right, +1},
               {XK_Right, +1}, {XK_Up, -1},   {XK_Down, +1}, {XK_Down, +1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(XKeysymToString(step.key)) + " from frame " + std::to_string(frame));
    frame = (frame + step.delta + 3) % 3;
    ASSERT_TRUE(session_->PressKey(window, step.key));
    ASSERT_TRUE(WaitForColour(window, 400, 300, ToRgb(FrameColour(frame))));
  }

  ASSERT_TRUE(session_->PressKey(window, XK_space));
  EXPECT_TRUE(session_->WaitForImage(
      window, [&](const WindowImage& image) { return frameShown(image) != frame; },
      milliseconds(3000)))
      << "space did not resume the animation";
  ExpectClosesWithStatus0(*run);
}

// The overlay's lines, found by the shape of their text in the rows where
// each must stand. Frame rates of 0.001 keep the first frame on screen.
TEST_F(YtxviewTest, OverlayShowsFrameLineFlagsAndTheMatchingHelpLine) {
  const std::string fullHelp =
      "[SPACE] toggle animation   [ARROWS] cycle frames   [+/-] scale image";
  const std::string animationHelp = "[SPACE] toggle animation   [ARROWS] cycle frames";
  const std::string scaleHelp = "[+/-] scale image";
  struct Line {
    int y;
    std::string text;
  };
  const struct Case {
    const char* name;
    Texture texture;
    std::vector<Line> lines;  // below the path line
    int quietFrom;            // no text from this row to 64 rows below it
    std::string help;         // empty: no help line at all
  } cases[] = {
      {"one.ytx", NumberedFrames(8, 8, 1, 0.001f), {{26, "Texture: 8 x 8 x 3"}}, 42, scaleHelp},
      {"flags.ytx",
       NumberedFrames(8, 8, 1, 0.001f, YTX_NORMALMAP | YTX_CUBEMAP | YTX_CLAMP),
       {{48, "NORMALMAP"}, {64, "CUBEMAP"}, {80, "CLAMP"}},
       96,
       scaleHelp},
      {"five.ytx",
       NumberedFrames(8, 8, 5, 0.001f),
       {{42, "Frame: 1/5, framerate: 0"}},
       58,
       fullHelp},
      {"twelve.ytx",
       NumberedFrames(8, 8, 12, 0.001f, YTX_EIGHTBITALPHA, 4),
       {{26, "Texture: 8 x 8 x 4"}, {42, "Frame:  1/12, framerate: 0"}, {64, "EIGHTBITALPHA"}},
       80,
       fullHelp},
      {"many.ytx",
       NumberedFrames(8, 8, 150, 0.001f, 0xFF, 4),
       {{42, "Frame:   1/150, framerate: 0"},
        {64, "EIGHTBITALPHA"},
        {80, "ONEBITALPHA"},
        {96, "LUMINANCEALPHA"},
        {112, "NORMALMAP"},
        {128, "DETAILMAP"},
        {144, "CUBEMAP"},
        {160, "NOCOMPRESSION"},
        {176, "CLAMP"}},
       192,
       fullHelp},
      {"w511.ytx",
       NumberedFrames(511, 8, 1, 0.001f),
       {{26, "Texture: 511 x 8 x 3"}},
       42,
       scaleHelp},
      {"w512.ytx", NumberedFrames(512, 8, 1, 0.001f), {{26, "Texture: 512 x 8 x 3"}}, 42, ""},
      {"h512.ytx",
       NumberedFrames(8, 512, 2, 0.001f),
       {{42, "Frame: 1/2, framerate: 0"}},
       58,
       animationHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Fixture(c.name, c.texture);
    auto run = Start({path});
    Window window = run->WaitUntilShown(*session_);
    ASSERT_NE(window, 0u) << run->Process().Stderr();
    const WindowImage image = Capture(window);

    std::vector<Line> lines = c.lines;
    lines.insert(lines.begin(), Line{kPathY, path});
    for (const Line& line : lines) {
      ExpectTextLine(image, kTextX, line.y, line.text);
      // ytxview's alpha test lets every level of the font through.
      EXPECT_EQ(ReadText(image, kTextX, line.y, int(line.text.size()),
                         TextStyle{kViewerBackground, 0.001f}),
                line.text);
    }
    // Left of where any image can be drawn.
    EXPECT_EQ(image.CountDifferent(Box{0, c.quietFrom, 140, c.quietFrom + 64}, kViewerBackground),
              0)
        << "text below the last line";

    // Below anything else the window can show.
    const Box helpRows{0, kHelpLineY - 16, kViewerWidth, kViewerHeight};
    if (c.help.empty()) {
      EXPECT_EQ(image.CountDifferent(helpRows, kViewerBackground), 0) << "a help line is drawn";
    } else {
      const int width = 10 * int(c.help.size());
      const int x = (kViewerWidth - width) >> 1;
      ExpectTextLine(image, x, kHelpLineY, c.help, 0);
      EXPECT_EQ(image.CountDifferent(Box{0, helpRows.y0, x, helpRows.y1}, kViewerBackground), 0);
      EXPECT_EQ(image.CountDifferent(Box{x + width + 3, helpRows.y0, kViewerWidth, helpRows.y1},
                                     kViewerBackground),
                0);
      int brightest = 0;
      for (int column = x; column < x + width; ++column)
        for (int row = kHelpLineY; row < kHelpLineY + 16; ++row)
          brightest = std::max<int>(brightest, image.At(column, row).r);
      EXPECT_NEAR(brightest, 128, 4) << "the help line is not grey (0.5)";
    }
    ExpectClosesWithStatus0(*run);
  }
}

TEST_F(YtxviewTest, FileWithoutFramesShowsNothingAndStillClosesCleanly) {
  YtxFile file = YtxFile::Parse(ReadFileBytes(Fixture("full.ytx", NumberedFrames(8, 8, 1, 1.0f))));
  file.info.frameCount = 0;
  file.frames.clear();
  const std::string path = files_->File("empty_frames.ytx");
  WriteFileBytes(path, file.Serialize());

  auto run = Start({path});
  Window window = session_->WaitForWindow(run->Process(), milliseconds(20000));
  ASSERT_NE(window, 0u) << run->Process().Stderr();
  auto image = session_->WaitForImage(
      window,
      [&](const WindowImage& image) {
        return session_->Title(window) == std::string("empty_frames.ytx") + kViewerTitleSuffix &&
               !ShowsLoading(image);
      },
      milliseconds(20000));
  ASSERT_TRUE(image) << "title never set or \"Loading...\" never cleared";
  // The title is set just before the loading frame is replaced: look again.
  image = session_->WaitForImage(
      window,
      [](const WindowImage& image) {
        return image.CountDifferent(Box{0, 0, kViewerWidth, kViewerHeight}, kViewerBackground) == 0;
      },
      milliseconds(2000));
  EXPECT_TRUE(image) << "something is drawn for a texture without frames";
  ExpectClosesWithStatus0(*run);
}

}  // namespace
}  // namespace e2e
