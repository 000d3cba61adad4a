/*
 * Builds the valgrind command prefix and environment for a program under test, and reads back the
 * log it leaves.
 */
#include "harness/memcheck.h"

#include "support/temp_dir.h"

namespace e2e {

std::vector<std::string> MemcheckWrapper(const std::string& logPath) {
  return {"valgrind",
          "--tool=memcheck",
          "--error-exitcode=99",
          "--leak-check=full",
          "--show-leak-kinds=definite",
          "--errors-for-leak-kinds=definite",
          "--num-callers=40",
          "--keep-debuginfo=yes",
          "-s",
          "--suppressions=" YORVANE_SOURCE_DIR "/tests/e2e/valgrind.supp",
          "--log-file=" + logPath};
}

Environment MemcheckEnvironment() { return {{"LP_NUM_THREADS", "0"}}; }

std::string ReadMemcheckReport(const std::string& logPath) {
  try {
    auto bytes = ytest::ReadFileBytes(logPath);
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    // A log that can't be read gives the same result as an empty one, so callers can't tell the
    // two apart.
    return "";
  }
}

}  // namespace e2e
