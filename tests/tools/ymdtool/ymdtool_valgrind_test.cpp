// ymdtool under memcheck: an info and a render (HUD and every overlay, so
// that all drawing code runs). Only X, EGL and Mesa are suppressed
// (tests/e2e/valgrind.supp); anything of the program's own is an error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

std::string ReadText(const std::string& path) {
  try {
    const ytest::Bytes bytes = ytest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return "";
  }
}

void ExpectCleanUnderMemcheck(const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> argv = {
      "valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
      "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--num-callers=40",
      // eglTerminate unloads the driver: keep its
      // symbols for the suppressions.
      "--keep-debuginfo=yes", "-s", "--suppressions=" YORVANE_SOURCE_DIR "/tests/e2e/valgrind.supp",
      "--log-file=" + log, kTool};
  argv.insert(argv.end(), args.begin(), args.end());
  // One llvmpipe thread: valgrind runs threads one at a time anyway.
  ytest::ChildProcess run(argv, {{"LP_NUM_THREADS", "0"}});
  const ytest::ProcessResult ended = run.Wait(std::chrono::minutes(8));
  const std::string report = ReadText(log);
  EXPECT_TRUE(ended.exited) << "signal " << ended.signal << (ended.timedOut ? " (timed out)" : "");
  EXPECT_EQ(ended.status, 0) << "99 means memcheck found errors\n" << run.Stderr() << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

TEST(YmdToolUnderValgrind, InfoAndRenderRunWithoutErrorsOrLeaks) {
  unsetenv("DISPLAY");
  ytest::TempDir dir;
  ExpectCleanUnderMemcheck({"info", "--json", kWalker}, dir.File("info.log"));
  ExpectCleanUnderMemcheck({"render", kWalker, dir.File("walker.png"), "--size", "200x150", "--hud",
                            "--sequence", "aim", "--frame", "3", "--bone", "3", "--overlays",
                            "skeleton,ragdoll,hitboxes,bbox,attachments,tbn,collision,wireframe"},
                           dir.File("render.log"));
  EXPECT_EQ(FilesIn(dir.Path()).count("walker.png"), 1u);
}

}  // namespace
}  // namespace ymdtool_test
