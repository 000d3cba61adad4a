// Every debug overlay under memcheck: ymdview on the overlay model, every
// overlay drawn (the skeleton alone, then the rest with the wireframe on a
// selected bone, with weighting on and off), all switched off again, closed.
// Only X and Mesa are suppressed.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "harness/memcheck.h"
#include "support/temp_dir.h"
#include "ymd_fixtures.h"
#include "ymdview_overlay_fixture.h"

namespace e2e {
namespace {

TEST(YmdviewOverlaysUnderValgrind, EveryOverlaySwitchedOnAndOffWithoutErrorsOrLeaks) {
  XvfbServer server;
  XSession session(server.DisplayName());
  ytest::TempDir files;
  const std::string model = files.File("overlays.ymd");
  WriteModelFile(model, OverlayModel(true));

  const std::string log = files.File("memcheck.log");
  ProcessResult result;
  std::string stderrText;
  {
    SteadyViewer viewer(server, session, model, MemcheckWrapper(log), MemcheckEnvironment(),
                        Milliseconds(300000));
    ASSERT_TRUE(viewer.WaitUntilShown()) << viewer.Process().Stderr();
    // Few frames: each one under memcheck takes seconds. The skeleton draws
    // only while the ragdoll is off, so it gets a frame of its own.
    viewer.Press(XK_k);
    viewer.Press({XK_r, XK_h, XK_b, XK_a, XK_t, XK_c, XK_w, XK_F4});
    viewer.Press(XK_v);
    viewer.Press({XK_w, XK_r, XK_k, XK_c, XK_t, XK_a, XK_b, XK_h});
    result = viewer.Close();
    stderrText = viewer.Process().Stderr();
  }

  const std::string report = ReadMemcheckReport(log);
  EXPECT_TRUE(result.exited) << "signal " << result.signal
                             << (result.timedOut ? " (timed out)" : "");
  EXPECT_EQ(result.status, 0) << "99 means memcheck found errors";
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  EXPECT_EQ(stderrText, "");
}

}  // namespace
}  // namespace e2e
