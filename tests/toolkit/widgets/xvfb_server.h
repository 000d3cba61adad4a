// A private Xvfb for one test program: started on a free display number,
// stopped by its pid. Tests that need a server register XvfbEnvironment.
#pragma once

// gtest first: the X headers define None and Bool as macros.
#include <gtest/gtest.h>
#include <sys/types.h>

namespace yWidgetsTest {

// A display number in 50..250 with neither a socket nor a lock file.
int FreeDisplayNumber();

class XvfbServer {
 public:
  // Starts the server and points DISPLAY at it; fails the test program when
  // no server comes up.
  void Start();
  // Stops the server it started, and only that one.
  void Stop();
  int Number() const { return number; }

 private:
  bool TryStart(int candidate);

  pid_t pid = 0;
  int number = -1;
};

// NOTE: the server is stopped at process exit, after the toolkit has closed
// its display connection; stopping it earlier would make that close fail
// with a fatal I/O error.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
};

}  // namespace yWidgetsTest
