// The whole life of ytxview under memcheck: start, load an animated
// texture, play it, close the window. Only X and Mesa are suppressed
// (valgrind.supp); anything of the program's own is an error.
#include <gtest/gtest.h>

#include "harness/memcheck.h"
#include "harness/processes.h"
#include "harness/x_session.h"
#include "ytx_fixtures.h"
#include "ytxlib.h"
#include "ytxview_driver.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

TEST(YtxviewUnderValgrind, AnimatedTextureRunsAndClosesWithoutErrorsOrLeaks) {
  XvfbServer server;
  XSession session(server.DisplayName());
  TempDir files;

  // Small, so that llvmpipe under valgrind draws quickly; some pixels fully
  // transparent so that the alpha test runs too.
  const Rgba quadrants[4] = {
      {255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {255, 255, 0, 128}};
  Texture texture{{YTX_EIGHTBITALPHA, 16, 16, 4, 20.0f}, {}};
  for (int i = 0; i < 3; ++i) texture.frames.push_back(QuadrantFrame(16, 16, 4, quadrants));
  texture.frames.push_back(SolidFrame(16, 16, 4, Rgba{9, 9, 9, 0}));
  const std::string path = files.File("animated.ytx");
  WriteTextureFile(path, texture);

  const std::string log = files.File("memcheck.log");
  ViewerRun run(server, {path}, MemcheckWrapper(log), MemcheckEnvironment());
  Window window = run.WaitUntilShown(session, milliseconds(240000));
  EXPECT_NE(window, 0u) << "no frame with the texture; stderr:\n" << run.Process().Stderr();
  ProcessResult result = run.CloseAndWait(session, milliseconds(240000));

  const std::string report = ReadMemcheckReport(log);
  EXPECT_TRUE(result.exited) << "signal " << result.signal
                             << (result.timedOut ? " (timed out)" : "");
  EXPECT_EQ(result.status, 0) << "99 means memcheck found errors";
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

}  // namespace
}  // namespace e2e
