// A whole scripted ymdview session under memcheck: load the walker, play,
// change sequence, skin, level of detail, map, bump mapping, weighting and
// the selected bone, take a screenshot, close.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "harness/memcheck.h"
#include "support/temp_dir.h"
#include "ymd_fixtures.h"
#include "ymdview_driver.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

TEST(YmdviewUnderValgrind, ScriptedSessionRunsAndClosesWithoutErrorsOrLeaks) {
  XvfbServer server;
  XSession session(server.DisplayName());
  ytest::TempDir files;

  const std::string log = files.File("memcheck.log");
  ModelViewerRun run(server, {WalkerPath()}, files.Path(), MemcheckWrapper(log),
                     MemcheckEnvironment());
  Window window = run.WaitUntilShown(session, milliseconds(300000));
  EXPECT_NE(window, 0u) << "no frame with the HUD; stderr:\n" << run.Process().Stderr();
  if (window) {
    for (KeySym key : {XK_space, XK_s, XK_l, XK_m, XK_u, XK_v, XK_F4, XK_Pause, XK_Pause, XK_F5})
      session.PressKey(window, key);
    // Keys are handled in order: once the screenshot is whole, every key
    // before it has been handled and drawn.
    struct stat st;
    const std::string shot = files.File("ymdview00000.tga");
    const off_t whole = 18 + 800 * 600 * 3;
    for (int i = 0; i < 1200 && !(stat(shot.c_str(), &st) == 0 && st.st_size == whole); ++i)
      std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(st.st_size, whole) << "no whole screenshot";
    session.Drag(window, {1}, 300, 300, 340, 320, 4);
  }
  ProcessResult result = run.CloseAndWait(session, milliseconds(300000));

  const std::string report = ReadMemcheckReport(log);
  EXPECT_TRUE(result.exited) << "signal " << result.signal
                             << (result.timedOut ? " (timed out)" : "");
  EXPECT_EQ(result.status, 0) << "99 means memcheck found errors";
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  EXPECT_EQ(run.Process().Stderr(), "");
}

}  // namespace
}  // namespace e2e
