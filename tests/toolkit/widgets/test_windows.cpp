/*
 * Lets tests wait on the X server by syncing, pumping and rechecking a condition, and exposes
 * Xlib's request counter so they can prove that nothing was sent.
 */
#include "test_windows.h"

#include <chrono>
#include <thread>

#include "xvfb_environment.h"

namespace yWidgetsTest {

namespace {
// Every program that links this file runs against its own Xvfb.
const ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
}  // namespace

bool PumpUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    XSync(yWidgets::GetDisplay(), False);
    yWidgets::PumpEvents(yWidgets::GetWindowList());
    if (done()) return true;
    // Tested after the condition, so a slow pass still gets its result counted.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

unsigned long NextRequestSerial() { return NextRequest(yWidgets::GetDisplay()); }

}  // namespace yWidgetsTest
