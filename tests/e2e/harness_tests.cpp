// The harness checked against programs whose behaviour is known: shell
// commands for process handling, and e2e_harness_app for windows, pixels,
// keys and the close protocol.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "harness/processes.h"
#include "harness/window_image.h"
#include "harness/x_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// These two must match the colours e2e_harness_app draws, since the tests use them to tell its
// loading frame from its real one.
const Rgb kAppField{0, 0, 96};
const Rgb kAppLoading{40, 40, 40};

// Runs each script through /bin/sh and checks how its end is reported. After a normal exit the
// signal is 0; after death by signal `exited` is false and the status is -1. The HOME case shows
// that a given variable replaces an inherited one, and the last case has the shell send SIGTERM to
// itself.
TEST(ChildProcessTest, CapturesOutputStatusAndEnvironment) {
  struct Case {
    const char* script;
    Environment env;
    std::string out, err;
    bool exited;
    int status, signal;
  } cases[] = {
      {"echo out; echo err >&2; exit 3", {}, "out\n", "err\n", true, 3, 0},
      {"echo \"$E2E_A-$E2E_B\"", {{"E2E_A", "one"}, {"E2E_B", "two"}}, "one-two\n", "", true, 0, 0},
      {"echo \"$HOME\"", {{"HOME", "/elsewhere"}}, "/elsewhere\n", "", true, 0, 0},
      {"kill -TERM $$", {}, "", "", false, -1, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child({"/bin/sh", "-c", c.script}, c.env);
    ProcessResult result = child.Wait(milliseconds(5000));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exited, c.exited);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(child.Stdout(), c.out);
    EXPECT_EQ(child.Stderr(), c.err);
  }
}

// The sleep would last 30 s, so passing quickly depends on Wait killing the child at its deadline.
// Running must be false afterwards.
TEST(ChildProcessTest, KillsAProgramThatOutlivesItsDeadline) {
  ChildProcess child({"sleep", "30"});
  ProcessResult result = child.Wait(milliseconds(100));
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_FALSE(child.Running());
}

// A program that cannot be started shows up as an ordinary exit with 127, the status shells use
// for a command not found, and not as an exception.
TEST(ChildProcessTest, MissingProgramExitsWith127) {
  ChildProcess child({"/nonexistent/e2e-program"});
  ProcessResult result = child.Wait(milliseconds(5000));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 127);
}

TEST(TextShapeTest, MarksCellsWithInkOnly) {
  const Rgb background{70, 70, 70};
  WindowImage image(200, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) image.Set(x, y, background);
  // Text "Ab c!" at (20, 10): one ink pixel at the edge of each glyph's area.
  const Rgb ink{255, 255, 255};
  // Each glyph gets a single pixel, two of them on the limits of the default grid. 'A' uses the
  // first column and row that count (24, 11) and 'b' the last ones (42, 25), so a limit that is
  // off by one changes the shape.
  image.Set(20 + 4, 10 + 1, ink);           // 'A': left, top corner
  image.Set(30 + 12, 10 + 15, ink);         // 'b': shadow corner, right and bottom
  image.Set(50 + 8, 10 + 8, ink);           // 'c'
  image.Set(60 + 11, 10 + 14, ink);         // '!'
  image.Set(40 + 3, 10 + 8, Rgb{0, 0, 0});  // left of the space's ink area: belongs to no cell
  // Column 43 lies between cell 1, which ends at 42, and cell 2, which starts at 44. The sixth
  // cell has no ink and gives the trailing space.
  EXPECT_EQ(TextShape(image, 20, 10, 6, background), ExpectedShape("Ab c! "));
  EXPECT_EQ(ExpectedShape("Ab c! "), "## ## ");
  // The same ink read one row lower misses 'A'.
  EXPECT_EQ(TextShape(image, 20, 11, 5, background), " # ##");
}

TEST(WindowImageTest, ExtentAroundFollowsOnlyTheRunThroughThePoint) {
  const Rgb background{70, 70, 70};
  WindowImage image(50, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) image.Set(x, y, background);
  // The rectangle fills columns 5 to 44 and rows 10 to 29, so the exclusive ends expected below
  // are 45 and 30.
  for (int y = 10; y < 30; ++y)
    for (int x = 5; x < 45; ++x) image.Set(x, y, Rgb{255, 0, 255});
  image.Set(20, 40, Rgb{1, 2, 3});  // unconnected drawing below
  Box box = image.ExtentAround(25, 20, background);
  EXPECT_EQ(box.x0, 5);
  EXPECT_EQ(box.x1, 45);
  EXPECT_EQ(box.y0, 10);
  EXPECT_EQ(box.y1, 30);
  EXPECT_EQ(image.ExtentAround(2, 2, background).Width(), 0);
  // Unlike ExtentAround, the count takes in the stray pixel: 800 + 1.
  EXPECT_EQ(image.CountDifferent(Box{0, 0, 50, 50}, background), 40 * 20 + 1);
}

TEST(XvfbServerTest, ServersGetTheirOwnDisplaysAndLeaveNothingBehind) {
  std::string socket;
  pid_t pid = 0;
  {
    // The inner scope ends both servers, so the socket path and the pid are copied out first to be
    // checked afterwards.
    XvfbServer first, second;
    EXPECT_NE(first.Number(), second.Number());
    EXPECT_NO_THROW(XSession{first.DisplayName()});
    EXPECT_NO_THROW(XSession{second.DisplayName()});
    socket = "/tmp/.X11-unix/X" + std::to_string(first.Number());
    pid = first.Pid();
    EXPECT_EQ(access(socket.c_str(), F_OK), 0);
  }
  EXPECT_NE(access(socket.c_str(), F_OK), 0);
  // Signal 0 delivers nothing and only asks whether the pid exists. It still succeeds for an ended
  // child nobody has waited for, so this also shows that the server was reaped.
  EXPECT_NE(kill(pid, 0), 0) << "the server process still exists";
}

// One server for all window cases of this program.
class HarnessWindowTest : public ::testing::Test {
 protected:
  // The session connects to the server, so the server must be up first.
  static void SetUpTestSuite() {
    server_ = std::make_unique<XvfbServer>();
    session_ = std::make_unique<XSession>(server_->DisplayName());
  }
  static void TearDownTestSuite() {
    // The session goes first: closing a connection whose server has already gone would make Xlib
    // end the test program.
    session_.reset();
    server_.reset();
  }

  std::unique_ptr<ChildProcess> StartApp(std::vector<std::string> args = {}) {
    // The program path must be the first element, with the test's arguments behind it.
    args.insert(args.begin(), E2E_HARNESS_APP);
    return std::make_unique<ChildProcess>(args, ViewerEnvironment(*server_));
  }
  // The app's window once it shows its real frame.
  Window ReadyWindow(ChildProcess& app) {
    Window window = session_->WaitForWindow(app, milliseconds(10000));
    if (!window) return 0;
    // Pixel (0, 0) is covered by neither the bar nor the key square, so it shows the plain field
    // as soon as loading is over. The two waits have 10 s each.
    auto image = session_->WaitForImage(
        window, [](const WindowImage& image) { return image.At(0, 0) == kAppField; },
        milliseconds(10000));
    return image ? window : 0;
  }

  static std::unique_ptr<XvfbServer> server_;
  static std::unique_ptr<XSession> session_;
};
std::unique_ptr<XvfbServer> HarnessWindowTest::server_;
std::unique_ptr<XSession> HarnessWindowTest::session_;

// Covers the lookups, the title and the pixel probes on one window. The class lookup must accept
// both the instance and the class name the app sets.
TEST_F(HarnessWindowTest, FindsTheWindowWaitsPastLoadingAndProbesPixels) {
  auto app = StartApp();
  Window window = session_->WaitForWindow(*app, milliseconds(10000));
  ASSERT_NE(window, 0u);
  EXPECT_EQ(session_->FindWindowByClass("e2e_harness_app"), window);
  EXPECT_EQ(session_->FindWindowByClass("E2eHarnessApp"), window);
  EXPECT_EQ(session_->FindWindowByClass("nobody"), 0u);
  EXPECT_EQ(session_->FindWindowByPid(app->Pid() + 100000), 0u);
  EXPECT_EQ(session_->Title(window), "harness app");

  auto first = session_->Capture(window);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Width(), 320);
  EXPECT_EQ(first->Height(), 240);
  // WaitForWindow returns once the window is mapped, and the app leaves its loading frame after
  // 100 ms, so either colour is right here.
  EXPECT_TRUE(first->At(0, 0) == kAppLoading || first->At(0, 0) == kAppField)
      << ToString(first->At(0, 0));

  ASSERT_NE(ReadyWindow(*app), 0u);
  auto image = session_->Capture(window);
  ASSERT_TRUE(image);
  // In rows 20 to 29 only the bar differs from the field, as the key square starts at row 100. The
  // ten rows below must be all field, which pins the bar's lower edge.
  EXPECT_EQ(image->CountDifferent(Box{0, 20, 320, 30}, kAppField), 30 * 10);
  EXPECT_EQ(image->CountDifferent(Box{0, 30, 320, 40}, kAppField), 0);
  Box bar = image->ExtentAround(20, 25, kAppField);
  EXPECT_EQ(bar.x0, 10);
  EXPECT_EQ(bar.x1, 40);
  EXPECT_EQ(bar.y0, 20);
  EXPECT_EQ(bar.y1, 30);

  // The part's origin is window pixel (5, 15), so its (5, 5) is the bar's corner at (10, 20) and
  // its (4, 4) is the field just outside.
  auto part = session_->Capture(window, 5, 15, 10, 10);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->At(4, 4), kAppField);
  EXPECT_EQ(part->At(5, 5), (Rgb{255, 255, 255}));
}

// The app paints the low 24 bits of the last keysym as a colour, so the picture proves which key
// arrived. XK_Left is 0xFF51 and shows as (0, 255, 81). Neighbouring keys in the list differ, so a
// square left over from the previous key cannot satisfy the wait.
TEST_F(HarnessWindowTest, KeysArriveAsTheirKeysyms) {
  auto app = StartApp();
  Window window = ReadyWindow(*app);
  ASSERT_NE(window, 0u);
  const KeySym keys[] = {XK_KP_Add, XK_KP_Subtract, XK_space, XK_Left, XK_Right,
                         XK_Up,     XK_Down,        XK_F1,    XK_F5,   XK_F12};
  for (KeySym key : keys) {
    SCOPED_TRACE(XKeysymToString(key));
    ASSERT_TRUE(session_->PressKey(window, key));
    const Rgb shown{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
    // (110, 110) is well inside the square, which spans 100 to 119 both ways.
    auto image = session_->WaitForImage(
        window, [&](const WindowImage& image) { return image.At(110, 110) == shown; },
        milliseconds(5000));
    EXPECT_TRUE(image) << "square never showed " << ToString(shown);
  }
}

// The status 7 and the "closed" line come from the app's own exit path, so they show that it
// handled the close message and was not killed.
TEST_F(HarnessWindowTest, CloseEndsTheProgramWithItsOwnStatusAndOutput) {
  auto app = StartApp({"7", "hello", "oops"});
  Window window = ReadyWindow(*app);
  ASSERT_NE(window, 0u);
  session_->Close(window);
  ProcessResult result = app->Wait(milliseconds(10000));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(app->Stdout(), "hello\nclosed\n");
  EXPECT_EQ(app->Stderr(), "oops\n");
  // The window id is stale by now. Both calls must report that through their results, without the
  // X error ending the test program.
  EXPECT_FALSE(session_->Capture(window)) << "a destroyed window still gave pixels";
  EXPECT_FALSE(session_->PressKey(window, XK_space));
}

TEST_F(HarnessWindowTest, GivesUpOnProgramsWithoutWindows) {
  // The app pauses before it opens a display, so both waits here can only run out of time.
  auto hanging = StartApp({"0", "", "", "--hang"});
  EXPECT_EQ(session_->WaitForWindow(*hanging, milliseconds(200)), 0u);
  EXPECT_TRUE(hanging->Wait(milliseconds(50)).timedOut);

  ChildProcess quitting({"true"});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(session_->WaitForWindow(quitting, milliseconds(10000)), 0u);
  // The wait was allowed 10 s, so finishing within 5 shows that it noticed the program's end and
  // did not sit out its timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace e2e
