// The private Xvfb of a toolkit test program. Programs that need a server
// register XvfbEnvironment.
#pragma once

// gtest first: the X headers define None and Bool as macros.
#include <gtest/gtest.h>

namespace yWidgetsTest {

// Starts the server, points DISPLAY at it with software GL, and fails the
// test program when no server comes up.
// NOTE: the server is stopped at process exit, after the toolkit has closed
// its display connection; stopping it earlier would make that close fail
// with a fatal I/O error.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
};

}  // namespace yWidgetsTest
