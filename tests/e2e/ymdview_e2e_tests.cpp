// ymdview run as a user runs it, in a private X server: the HUD read back
// from the window's pixels, keys typed and drags made through XTest,
// screenshots read from disk.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>

#include "harness/processes.h"
#include "harness/x_session.h"
#include "support/temp_dir.h"
#include "support/ytx_builder.h"
#include "ymd_fixtures.h"
#include "ymdview_driver.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using ytest::ReadFileBytes;
using ytest::TempDir;
using ytest::WriteFileBytes;

// The red panel, lit or not.
bool IsPanel(Rgb c) { return c.r > 40 && c.g < 8 && c.b < 8; }
constexpr int kCentreX = kViewerWidth / 2, kCentreY = kViewerHeight / 2;

class YmdviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<XvfbServer>();
    session_ = std::make_unique<XSession>(server_->DisplayName());
    files_ = std::make_unique<TempDir>();
    panel_ = files_->File("panel.ymd");
    WriteModelFile(panel_, PanelModel());
    // Next to the model, where the texture search looks first.
    std::vector<uint8_t> red(4 * 4 * 3, 0);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    ytest::WriteTextureFile(files_->File("panel.ytx"), ytest::Texture{{0, 4, 4, 3, 1.0f}, {red}});
  }
  static void TearDownTestSuite() {
    session_.reset();
    server_.reset();
    files_.reset();
  }

  // A run that has drawn its first frame with the HUD.
  std::unique_ptr<ModelViewerRun> Open(const std::string& model, const std::string& dir = "") {
    auto run = std::make_unique<ModelViewerRun>(*server_, std::vector<std::string>{model}, dir);
    window_ = run->WaitUntilShown(*session_);
    EXPECT_NE(window_, 0u) << run->Process().Stderr();
    return run;
  }
  WindowImage Capture() {
    auto image = session_->Capture(window_);
    EXPECT_TRUE(image) << "the viewer's window is gone";
    return image ? *image : WindowImage(kViewerWidth, kViewerHeight);
  }
  // Waits until `accept` holds for a frame; that frame, or the last one.
  WindowImage WaitFor(const std::function<bool(const WindowImage&)>& accept,
                      const std::string& what) {
    auto image = session_->WaitForImage(window_, accept, milliseconds(5000));
    EXPECT_TRUE(image) << what;
    return image ? *image : Capture();
  }
  // Waits for the still picture an action on a still model leads to, once
  // `accept` holds for it: the frame drawn after its last event, never one
  // on the way (a drag's motion events may be handled over several frames).
  WindowImage WaitForSettled(const std::function<bool(const WindowImage&)>& accept,
                             const std::string& what) {
    auto image = session_->WaitForSettledImage(window_, accept, milliseconds(10000));
    EXPECT_TRUE(image) << what;
    return image ? *image : Capture();
  }
  // Types a key and waits until the HUD line at (x, y) reads `text`.
  WindowImage KeyUntilLine(KeySym key, int x, int y, const std::string& text) {
    EXPECT_TRUE(session_->PressKey(window_, key));
    return WaitFor(
        [&](const WindowImage& image) { return HudText(image, x, y, int(text.size())) == text; },
        "\"" + text + "\" never shown at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  }
  void ExpectClosesCleanly(ModelViewerRun& run) {
    ProcessResult result = run.CloseAndWait(*session_);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(run.Process().Stderr(), "");
  }
  // The red panel's extent in the window: its bounding box.
  static Box PanelBox(const WindowImage& image) {
    Box box{kViewerWidth, kViewerHeight, 0, 0};
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        if (IsPanel(image.At(x, y))) {
          box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x + 1);
          box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y + 1);
        }
    return box;
  }
  static int Differences(const WindowImage& a, const WindowImage& b) {
    int count = 0;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x) count += a.At(x, y) != b.At(x, y);
    return count;
  }

  static std::unique_ptr<XvfbServer> server_;
  static std::unique_ptr<XSession> session_;
  static std::unique_ptr<TempDir> files_;
  static std::string panel_;
  Window window_ = 0;
};
std::unique_ptr<XvfbServer> YmdviewTest::server_;
std::unique_ptr<XSession> YmdviewTest::session_;
std::unique_ptr<TempDir> YmdviewTest::files_;
std::string YmdviewTest::panel_;

TEST_F(YmdviewTest, BadCommandLinePrintsUsageAndExits1) {
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"a.ymd", "notes.txt"}, {"MODEL.YMD"}};
  for (const auto& args : commandLines) {
    ModelViewerRun run(*server_, args);
    ProcessResult result = run.Process().Wait(milliseconds(20000));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(run.Process().Stdout(), kYmdviewUsage);
    EXPECT_EQ(run.Process().Stderr(), "");
  }
}

// Each bad model: the window comes and goes, one "ERROR: " line, status 0.
TEST_F(YmdviewTest, UnusableModelsPrintOneErrorLineAndExit0) {
  const std::string missing = files_->File("missing.ymd");
  const std::string empty = files_->File("empty.ymd");
  WriteFileBytes(empty, {});
  const std::string folder = files_->File("folder.ymd");
  mkdir(folder.c_str(), 0755);
  const std::string damaged = files_->File("truncated.ymd");
  std::vector<uint8_t> image = ymdbuild::Build(PanelModel());
  image.resize(image.size() / 2);
  WriteFileBytes(damaged, image);
  const std::string tooManyBones = files_->File("bones129.ymd");
  ymdbuild::Model big = PanelModel();
  while (big.bones.size() < 129) big.bones.push_back(big.bones.back()), big.bones.back().parent = 0;
  WriteModelFile(tooManyBones, big);

  const struct {
    std::string path;
    std::string message;  // the start of the line after "ERROR: "
  } cases[] = {
      {missing, "Couldn't open \"" + missing + "\""},
      {empty, ""},
      {folder, ""},
      {damaged, ""},
      {tooManyBones, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ModelViewerRun run(*server_, {c.path});
    ProcessResult result = run.Process().Wait(milliseconds(20000));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    const std::string err = run.Process().Stderr();
    EXPECT_EQ(err.rfind("ERROR: " + c.message, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(!err.empty() && err.back() == '\n');
    EXPECT_EQ(run.Process().Stdout(), "");
  }
}

// A map wider than the driver's limit (16384 on llvmpipe): the model is still
// shown, that map drawn with the default, and the refusal is a warning.
TEST_F(YmdviewTest, ATextureTheDriverRefusesIsAWarningAndTheDefaultMapIsDrawn) {
  TempDir dir;
  const std::string model = dir.File("panel.ymd");
  WriteModelFile(model, PanelModel());
  std::vector<uint8_t> red(16400 * 2 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  ytest::WriteTextureFile(dir.File("panel.ytx"), ytest::Texture{{0, 16400, 2, 3, 1.0f}, {red}});

  auto run = Open(model);
  const WindowImage shown = WaitFor(ShowsHud, "the model was not shown");
  const Rgb centre = shown.At(kCentreX, kCentreY);
  EXPECT_FALSE(IsPanel(centre)) << "the refused red map was drawn";
  EXPECT_NE(centre, kViewerBackground) << "nothing drawn where the panel is";
  ProcessResult result = run->CloseAndWait(*session_);
  EXPECT_TRUE(result.exited && result.status == 0);
  EXPECT_EQ(run->Process().Stderr(), "WARNING: OpenGL refused \"" + dir.File("panel.ytx") +
                                         "\" (16400 x 2, error 0x0501); the default diffuse map "
                                         "is drawn\n");
}

TEST_F(YmdviewTest, FirstFrameShowsOnlyLoadingThenTheModel) {
  ModelViewerRun run(*server_, {panel_}, "", {}, StopAfterFirstSwap());
  window_ = session_->WaitForWindow(run.Process(), milliseconds(20000));
  ASSERT_NE(window_, 0u) << run.Process().Stderr();
  // Stopped after its first swap.
  auto stopped = [&] {
    std::ifstream stat("/proc/" + std::to_string(run.Process().Pid()) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "T";
  };
  for (int i = 0; i < 2000 && !stopped(); ++i) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_TRUE(stopped());
  WindowImage first = Capture();
  EXPECT_TRUE(ShowsLoading(first));
  const Box text{kLoadingX, kLoadingY, kLoadingX + 10 * 10 + 3, kLoadingY + 17};
  EXPECT_EQ(first.CountDifferent(Box{0, 0, kViewerWidth, kViewerHeight}, kViewerBackground),
            first.CountDifferent(text, kViewerBackground))
      << "something besides \"Loading...\" is drawn";
  EXPECT_EQ(TextColour(first, kLoadingX, kLoadingY, 'L'), kHudWhite);
  kill(run.Process().Pid(), SIGCONT);

  WindowImage shown = WaitFor(ShowsHud, "the HUD never appeared");
  EXPECT_FALSE(ShowsLoading(shown));
  EXPECT_EQ(session_->Title(window_), "panel.ymd" + std::string(kModelTitleSuffix));
  EXPECT_TRUE(IsPanel(shown.At(kCentreX, kCentreY))) << "the panel is not at the centre";
  ExpectClosesCleanly(run);
}

TEST_F(YmdviewTest, HudDescribesTheWalker) {
  auto run = Open(WalkerPath());
  const WindowImage image = Capture();
  EXPECT_EQ(session_->Title(window_), "walker.ymd" + std::string(kModelTitleSuffix));
  const struct {
    int x, y;
    std::string text;
    Rgb colour;
  } lines[] = {
      {4, 58, "Bones: 14", kHudWhite},
      {4, 96, "V", kHudYellow},
      {14, 96, "ertex weighting: ON ", kHudWhite},
      {4, 118, "M", kHudYellow},
      {14, 118, "ap: diffuse", kHudWhite},
      {4, 134, "S", kHudYellow},
      {14, 134, "kin: 1/2", kHudWhite},
      {4, 150, "L", kHudYellow},
      {14, 150, "oD: 1/2", kHudWhite},
      {4, 188, "Sequence:", kHudYellow},
      {104, 188, "1/3", kHudWhite},
      {4, 226, ">[0] idle", kHudWhite},  // 3 sequences: rows 2, 0, 1
      {630, 26, "B", kHudWhite},
      {640, 26, "u", kHudYellow},
      {650, 26, "mpmapping:  ON", kHudWhite},
      {650, 42, "W", kHudYellow},
      {660, 42, "ireframe: OFF", kHudWhite},
      {70, 578, "[SPACE] next sequence   [BACK] previous sequence   [F5] screenshot", kHudGrey},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.text);
    EXPECT_EQ(HudText(image, line.x, line.y, int(line.text.size())), line.text);
    const int first = line.text[0] == '>' ? 1 : 0;  // a cell with full coverage
    EXPECT_EQ(TextColour(image, line.x + 10 * first, line.y, line.text[first]), line.colour);
  }
  // The faded neighbours: alpha 0.8.
  EXPECT_EQ(HudText(image, 4, 210, 8, 0.8f), " [2] aim");
  EXPECT_EQ(HudText(image, 4, 242, 9, 0.8f), " [1] walk");
  ExpectClosesCleanly(*run);
}

TEST_F(YmdviewTest, KeysChangeWhatTheHudAndTheModelShow) {
  auto run = Open(WalkerPath());
  KeyUntilLine(XK_space, 104, 188, "2/3");
  KeyUntilLine(XK_BackSpace, 104, 188, "1/3");
  KeyUntilLine(XK_BackSpace, 104, 188, "3/3");  // wraps to the last
  KeyUntilLine(XK_space, 104, 188, "1/3");
  KeyUntilLine(XK_s, 14, 134, "kin: 2/2");
  KeyUntilLine(XK_s, 14, 134, "kin: 1/2");
  KeyUntilLine(XK_v, 14, 96, "ertex weighting: OFF");

  // A level of detail with fewer triangles.
  const WindowImage lod0 = Capture();
  const std::string triangles0 = HudText(lod0, 4, 26, 16);
  const WindowImage lod1 = KeyUntilLine(XK_l, 14, 150, "oD: 2/2");
  EXPECT_NE(HudText(lod1, 4, 26, 16), triangles0);
  KeyUntilLine(XK_l, 14, 150, "oD: 1/2");

  // Maps in turn; the model's pixels change with them.
  const WindowImage diffuse = Capture();
  for (const char* map : {"normal ", "gloss  ", "white  ", "diffuse"}) {
    KeySym m = XK_m;
    WindowImage shown = KeyUntilLine(m, 14, 118, std::string("ap: ") + map);
    if (std::string(map) == "white  ") {
      EXPECT_GT(Differences(diffuse, shown), 1000);
    }
  }

  // Bump mapping off: the HUD says so, the lighting changes.
  const WindowImage lit = Capture();
  WindowImage flat = KeyUntilLine(XK_u, 650, 26, "mpmapping: OFF");
  EXPECT_GT(Differences(lit, flat), 1000);
  KeyUntilLine(XK_u, 650, 26, "mpmapping:  ON");

  // Every overlay switch, on and off again.
  const struct {
    KeySym key;
    int x, y;
    const char* on;
    const char* off;
  } toggles[] = {
      {XK_w, 660, 42, "ireframe:  ON", "ireframe: OFF"},
      {XK_k, 680, 58, "eleton:  ON", "eleton: OFF"},
      {XK_h, 670, 74, "itboxes:  ON", "itboxes: OFF"},
      {XK_b, 710, 90, "box:  ON", "box: OFF"},
      {XK_a, 640, 106, "ttachments:  ON", "ttachments: OFF"},
      {XK_t, 660, 122, "BN basis:  ON", "BN basis: OFF"},
      {XK_c, 660, 138, "ollision:  ON", "ollision: OFF"},
      {XK_r, 680, 154, "agdoll:  ON", "agdoll: OFF"},
  };
  // One at a time: the walker's bounding box runs behind the right column,
  // where lines drawn under the text would spoil the read-back.
  for (const auto& t : toggles) {
    KeyUntilLine(t.key, t.x, t.y, t.on);
    KeyUntilLine(t.key, t.x, t.y, t.off);
  }

  // Keys outside the table change nothing.
  const WindowImage before = Capture();
  for (KeySym key : {XK_Escape, XK_Left, XK_1, XK_q}) session_->PressKey(window_, key);
  KeyUntilLine(XK_space, 104, 188, "2/3");
  const WindowImage after = KeyUntilLine(XK_BackSpace, 104, 188, "1/3");
  EXPECT_EQ(HudText(after, 4, 0, 0), HudText(before, 4, 0, 0));
  for (int y : {96, 118, 134, 150})
    EXPECT_EQ(HudText(after, 14, y, 20), HudText(before, 14, y, 20)) << y;
  ExpectClosesCleanly(*run);
}

// The walker's walk cycle moves: paused, frames stay alike.
TEST_F(YmdviewTest, PauseFreezesTheAnimationAndResumesIt) {
  auto run = Open(WalkerPath());
  KeyUntilLine(XK_space, 104, 188, "2/3");
  auto movesFrom = [](WindowImage still) {
    return [still](const WindowImage& i) { return Differences(i, still) > 0; };
  };
  WaitFor(movesFrom(Capture()), "the walk does not move");
  session_->PressKey(window_, XK_Pause);
  // Still for a while: while the walk plays that never happens.
  const WindowImage paused =
      WaitForSettled([](const WindowImage&) { return true; }, "frames change while paused");
  session_->PressKey(window_, XK_Pause);
  WaitFor(movesFrom(paused), "the walk did not resume");
  ExpectClosesCleanly(*run);
}

TEST_F(YmdviewTest, DragsTurnAndMoveTheModelAndEnterPutsItBack) {
  auto run = Open(panel_);
  const WindowImage start = Capture();
  const Box home = PanelBox(start);
  ASSERT_GT(home.Width(), 100);
  EXPECT_NEAR((home.x0 + home.x1) / 2, kCentreX, 3);

  // Right button, 40 pixels right: 6 units sideways, to the right on screen.
  session_->Drag(window_, {3}, 300, 300, 340, 300);
  WindowImage moved =
      WaitForSettled([&](const WindowImage& i) { return PanelBox(i).x0 > home.x0 + 20; },
                     "a right drag did not move the panel right");
  const Box right = PanelBox(moved);
  EXPECT_NEAR(right.Width(), home.Width(), home.Width() / 10) << "moved, not turned";

  // Both buttons, 40 pixels down: 6 units down.
  session_->Drag(window_, {1, 3}, 300, 300, 300, 340);
  moved = WaitForSettled([&](const WindowImage& i) { return PanelBox(i).y1 > right.y1 + 20; },
                         "a drag with both buttons did not move the panel down");
  EXPECT_NEAR(PanelBox(moved).x0, right.x0, 3);

  // Enter: placement back to the start, the same pixels as at first.
  session_->PressKey(window_, XK_Return);
  WaitFor([&](const WindowImage& i) { return Differences(i, start) == 0; },
          "Enter did not put the panel back");

  // Left button, 180 pixels across: turned by 90 degrees, edge-on.
  session_->Drag(window_, {1}, 200, 300, 380, 300, 18);
  WaitForSettled([&](const WindowImage& i) { return PanelBox(i).Width() < home.Width() / 4; },
                 "a left drag did not turn the panel");
  session_->PressKey(window_, XK_Return);
  WaitFor([&](const WindowImage& i) { return Differences(i, start) == 0; },
          "Enter did not turn the panel back");
  ExpectClosesCleanly(*run);
}

// F4 runs through the bones and back to none; F3 from none goes to the last.
TEST_F(YmdviewTest, F3AndF4SelectBonesWhoseMarksShow) {
  auto run = Open(panel_);
  const WindowImage none = Capture();
  auto differsFromNone = [&](const WindowImage& i) { return Differences(i, none) > 0; };
  auto sameAsNone = [&](const WindowImage& i) { return Differences(i, none) == 0; };
  session_->PressKey(window_, XK_F4);  // bone 0
  const WindowImage bone0 = WaitFor(differsFromNone, "no mark for bone 0");
  session_->PressKey(window_, XK_F4);  // bone 1
  const WindowImage bone1 =
      WaitFor([&](const WindowImage& i) { return Differences(i, bone0) > 0 && differsFromNone(i); },
              "no mark for bone 1");
  session_->PressKey(window_, XK_F4);  // none
  WaitFor(sameAsNone, "F4 after the last bone did not select none");
  session_->PressKey(window_, XK_F3);  // from none to the last: bone 1
  WaitFor([&](const WindowImage& i) { return Differences(i, bone1) == 0; },
          "F3 from none did not select the last bone");
  ExpectClosesCleanly(*run);
}

TEST_F(YmdviewTest, F5WritesNumberedScreenshotsOfWhatTheWindowShows) {
  TempDir shots;
  WriteFileBytes(shots.File("ymdview00001.tga"), {1, 2, 3});  // taken: skipped
  auto run = Open(panel_, shots.Path());
  session_->PressKey(window_, XK_F5);
  session_->PressKey(window_, XK_F5);
  const WindowImage window = Capture();
  const size_t size = 18 + 800 * 600 * 3;
  auto written = [&](const std::string& name) {
    struct stat st;
    return stat(shots.File(name).c_str(), &st) == 0 && size_t(st.st_size) == size;
  };
  for (int i = 0; i < 500 && !(written("ymdview00000.tga") && written("ymdview00002.tga")); ++i)
    std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(written("ymdview00000.tga"));
  ASSERT_TRUE(written("ymdview00002.tga"));
  EXPECT_EQ(ReadFileBytes(shots.File("ymdview00001.tga")), (ytest::Bytes{1, 2, 3}));

  const ytest::Bytes file = ReadFileBytes(shots.File("ymdview00002.tga"));
  const ytest::Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0x58, 0x02, 24, 0};
  EXPECT_EQ(ytest::Bytes(file.begin(), file.begin() + 18), header);
  const WindowImage fromFile = ReadScreenshot(shots.File("ymdview00002.tga"));
  EXPECT_TRUE(IsPanel(fromFile.At(kCentreX, kCentreY)));
  // The HUD's "Triangles:" row and the key letter's yellow, as in the window.
  EXPECT_EQ(HudText(fromFile, 4, 26, 12), "Triangles: 4");
  EXPECT_EQ(TextColour(fromFile, 4, 118, 'M'), kHudYellow);
  for (int y : {26, 118, kCentreY})
    for (int x = 0; x < kViewerWidth; ++x)
      ASSERT_EQ(fromFile.At(x, y), window.At(x, y)) << x << ", " << y;
  ExpectClosesCleanly(*run);
}

}  // namespace
}  // namespace e2e
