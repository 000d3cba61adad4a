// Running a viewer under valgrind's memcheck: only X and Mesa are
// suppressed (valgrind.supp); anything of the program's own is an error.
#pragma once

#include <string>
#include <vector>

#include "harness/processes.h"

namespace e2e {

// What goes before the program: memcheck with full leak checking, exit
// status 99 on any error (definite leaks included), the report in `logPath`.
std::vector<std::string> MemcheckWrapper(const std::string& logPath);
// One llvmpipe thread: valgrind runs threads one at a time anyway.
Environment MemcheckEnvironment();
// The report, or "" when there is none.
std::string ReadMemcheckReport(const std::string& logPath);

}  // namespace e2e
