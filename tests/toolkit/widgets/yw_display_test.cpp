// What the first toolkit call says when there is no X server to talk to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/xvfb_server.h"
#include "ywidgets.h"

using namespace yWidgets;

namespace {

// Calls GetDisplay and turns the outcome into a string, so one EXPECT_EQ can check the message or
// the lack of an exception.
std::string DisplayError() {
  try {
    GetDisplay();
  } catch (const ywException& e) {
    return e.message;
  }
  return "(no exception)";
}

TEST(GetDisplay, NamesTheMissingDisplay) {
  unsetenv("DISPLAY");
  EXPECT_EQ(DisplayError(), "DISPLAY is not set");
  setenv("DISPLAY", "", 1);
  // The second call must read DISPLAY again, so the first failure may not be remembered. An empty
  // value counts as unset.
  EXPECT_EQ(DisplayError(), "DISPLAY is not set");

  std::string name = ":" + std::to_string(ytest::FreeDisplayNumber());
  setenv("DISPLAY", name.c_str(), 1);
  EXPECT_EQ(DisplayError(), "Can't open X display \"" + name + "\"");
}

TEST(GetDisplay, WindowConstructionFailsTheSameWay) {
  unsetenv("DISPLAY");
  try {
    ywWindow window("t", nullptr, ywRect{10, 10, 0, 0}, 1, 2, 3);
    FAIL() << "constructed without a display";
  } catch (const ywException& e) {
    EXPECT_STREQ(e.message, "DISPLAY is not set");
  }
}

TEST(ywException, CutsLongMessages) {
  std::string text(600, 'm');
  // The formatted text has 601 characters; 511 are kept, so the final "!" is lost too.
  ywException e("%s!", text.c_str());
  EXPECT_EQ(std::string(e.message), text.substr(0, 511));
}

}  // namespace
