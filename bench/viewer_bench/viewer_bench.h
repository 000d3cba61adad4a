// What the viewers' start-up and frame-rate benches share: medians, a swap
// counter shared with an LD_PRELOAD shim in the measured process, and the
// frame rate of a running program.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "harness/processes.h"
#include "harness/viewer_run.h"
#include "harness/x_session.h"

namespace bench {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

double Median(std::vector<double> values);
double MillisecondsSince(Clock::time_point start);
// Between polls: short enough for millisecond resolution, long enough not
// to take a core from the measured program on a small machine.
void PollPause();

// A 64-bit counter shared with the shim (bench/ytxview/swap_counter.cpp) in
// the measured process: it counts glXSwapBuffers calls.
class SwapCounter {
 public:
  explicit SwapCounter(const std::string& path);
  ~SwapCounter();
  SwapCounter(const SwapCounter&) = delete;
  SwapCounter& operator=(const SwapCounter&) = delete;
  uint64_t Read() const { return value_->load(); }
  void Reset() { value_->store(0); }
  // The environment that preloads the shim onto this counter.
  e2e::Environment Preload() const;

 private:
  std::string path_;
  std::atomic<uint64_t>* value_ = nullptr;
};

// A program started under the server with the shim counting its swaps.
std::unique_ptr<e2e::ChildProcess> StartCounted(const e2e::XvfbServer& server,
                                                const SwapCounter& counter,
                                                const std::vector<std::string>& argv);

struct Startup {
  double firstSwap = 0;  // ms from the process start to its first frame ("Loading...")
  double shown = 0;      // to the first frame that shows the loaded file
};

// Start-up of a viewer run started with `counter`'s preload: the first swap
// is seen through the counter, the loaded file through the top `rows` rows
// of the window, which `shown` must accept. Closes the run and waits.
Startup MeasureStartup(e2e::XSession& session, e2e::ViewerProcess& run, SwapCounter& counter,
                       int rows, const e2e::ViewerProcess::ShownTest& shown);

// From the process start to its first swap; closes the program and waits.
double FirstSwap(e2e::XSession& session, e2e::ChildProcess& program, SwapCounter& counter);

// Swaps per second of a program whose window shows its first real frame,
// over `seconds` after a short settling time; closes the program and waits.
double FramesPerSecond(e2e::XSession& session, e2e::ChildProcess& program, Window window,
                       const SwapCounter& counter, double seconds);

}  // namespace bench
