// The built yassets run as CI runs it, for the tests that drive it.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/sanitized_build.h"

namespace ytest {

const std::string kYassets = YORVANE_BINARY_DIR "/bin/yassets";

struct YassetsResult {
  int exitCode;
  std::string out, err;
};

inline Environment YassetsEnvironment(Environment extra) {
  // Sanitized builds keep the GL driver loaded until the leak check, so its
  // frames can be named and suppressed.
  if (kAddressSanitized) extra.push_back({"LD_PRELOAD", YASSETS_KEEP_MODULES_LIBRARY});
  return extra;
}

// yassets with `args`, after `prefix` (a program that runs it, such as
// setpriv with its options).
inline std::vector<std::string> YassetsArgv(const std::vector<std::string>& args,
                                            const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.push_back(kYassets);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

inline YassetsResult RunYassets(const std::vector<std::string>& args,
                                const Environment& env = {},
                                const std::vector<std::string>& prefix = {}) {
  ChildProcess tool(YassetsArgv(args, prefix), YassetsEnvironment(env));
  const ProcessResult ended = tool.Wait(std::chrono::minutes(3));
  EXPECT_TRUE(ended.exited) << "yassets died from signal " << ended.signal;
  return YassetsResult{ended.exited ? ended.status : -1, tool.Stdout(), tool.Stderr()};
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ytest
