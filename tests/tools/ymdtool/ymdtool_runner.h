// Runs the built ymdtool as a user would and keeps what it said, with a
// scratch directory for its outputs.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sanitized_build.h"
#include "support/temp_dir.h"
#include "ymd_builder.h"

namespace ymdtool_test {

const std::string kTool = YORVANE_BINARY_DIR "/bin/ymdtool";
const std::string kWalker = YORVANE_SOURCE_DIR "/samples/models/walker.ymd";

struct Result {
  int exitCode;
  std::string out, err;
};

// `extra` for a run of the tool. In sanitized builds the driver must stay
// loaded until the leak check at exit, so that its frames can be named and
// suppressed (see tests/e2e/harness/keep_modules_loaded.cpp).
inline ytest::Environment ToolEnvironment(ytest::Environment extra = {}) {
  if (ytest::kAddressSanitized) extra.push_back({"LD_PRELOAD", YMDTOOL_KEEP_MODULES_LIBRARY});
  return extra;
}

inline Result RunTool(const std::vector<std::string>& args, const ytest::Environment& env = {}) {
  std::vector<std::string> argv = {kTool};
  argv.insert(argv.end(), args.begin(), args.end());
  ytest::ChildProcess tool(argv, ToolEnvironment(env));
  const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(3));
  EXPECT_TRUE(ended.exited) << "ymdtool died from signal " << ended.signal;
  return Result{ended.exited ? ended.status : -1, tool.Stdout(), tool.Stderr()};
}

using ytest::FilesIn;

// A model ymdlib refuses: its only bone names a parent that does not precede it.
inline void WriteRefusedModel(const std::string& path) {
  ymdbuild::Model model = ymdbuild::MinimalModel();
  model.bones[0].parent = 5;
  ytest::WriteFileBytes(path, ymdbuild::Build(model));
}

constexpr int kUsageExit = 2;  // a bad command line; any other failure exits 1

// The checks shared by every failing run: its exit status and exactly one line.
inline void ExpectOneLineFailure(const Result& result, const std::string& expected,
                                 int exitCode = 1) {
  EXPECT_EQ(result.exitCode, exitCode);
  EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_EQ(result.err.compare(0, 9, "ymdtool: "), 0) << result.err;
}

}  // namespace ymdtool_test
