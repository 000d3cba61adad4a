// Every debug overlay under memcheck: ymdview on the overlay model, each
// overlay key pressed and drawn at least once (the ragdoll over the
// skeleton, the wireframe with a selected bone and with weighting off),
// then closed. Only X and Mesa are suppressed.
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
    for (KeySym key : {XK_k, XK_r, XK_h, XK_b, XK_a, XK_t, XK_c, XK_w, XK_F4, XK_v, XK_w, XK_r,
                       XK_k, XK_c, XK_t, XK_a, XK_b, XK_h})
      viewer.Press(key);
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
