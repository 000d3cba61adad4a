/*
 * Times the start-up and frame rate of child processes by polling a swap count that lives in a
 * shared file mapping. A SwapCounter creates the file, StartCounted passes its path to the child
 * in the environment, and the measuring functions then read the same memory. The counter must
 * therefore exist before the child starts, and it must stand at zero for the first-swap times to
 * mean anything, as nothing here resets it. Each measurement closes its program once it has its
 * figures and throws with the program's stderr when it cannot get them.
 */
#include "viewer_bench.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace bench {

using e2e::Milliseconds;

// Sorts its own copy, so the caller's order stays. An odd count gives the middle value, an even
// one the mean of the middle two: {4, 1, 3, 2} gives 2.5. There must be at least one value.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PollPause() { std::this_thread::sleep_for(std::chrono::microseconds(500)); }

SwapCounter::SwapCounter(const std::string& path) : path_(path) {
  // Truncating to nothing and then growing to 8 bytes leaves zeros, so the count starts at 0 even
  // over an old file. The size must be set before the mapping is used, as touching a page past the
  // end of a file raises SIGBUS.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0)
    throw std::runtime_error("cannot create " + path);
  void* mapped = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid without the descriptor.
  close(fd);
  if (mapped == MAP_FAILED) throw std::runtime_error("cannot map " + path);
  value_ = static_cast<std::atomic<uint64_t>*>(mapped);
}

SwapCounter::~SwapCounter() {
  munmap(value_, sizeof(uint64_t));
  unlink(path_.c_str());
}

e2e::Environment SwapCounter::Preload() const {
  return {{"LD_PRELOAD", SWAP_COUNTER_LIBRARY}, {"YORVANE_SWAP_COUNTER", path_}};
}

std::unique_ptr<e2e::ChildProcess> StartCounted(const e2e::XvfbServer& server,
                                                const SwapCounter& counter,
                                                const std::vector<std::string>& argv) {
  e2e::Environment env = e2e::ViewerEnvironment(server);
  for (auto& item : counter.Preload()) env.push_back(item);
  return std::make_unique<e2e::ChildProcess>(argv, env);
}

Startup MeasureStartup(e2e::XSession& session, e2e::ViewerProcess& run, SwapCounter& counter,
                       int rows, const e2e::ViewerProcess::ShownTest& shown) {
  Startup times;
  Window window = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && run.Process().Running()) {
    if (!times.firstSwap && counter.Read() > 0)
      times.firstSwap = MillisecondsSince(run.Process().StartTime());
    if (!window) window = session.FindWindowByPid(run.Process().Pid());
    auto image = window ? session.Capture(window, 0, 0, e2e::kViewerWidth, rows) : std::nullopt;
    if (image && shown(*image)) {
      times.shown = MillisecondsSince(run.Process().StartTime());
      run.CloseAndWait(session);
      return times;
    }
    PollPause();
  }
  throw std::runtime_error("the viewer never showed its file: " + run.Process().Stderr());
}

double FirstSwap(e2e::XSession& session, e2e::ChildProcess& program, SwapCounter& counter) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && program.Running()) {
    if (counter.Read() > 0) {
      // Taken before the window is looked for and closed, so neither adds to the result.
      double ms = MillisecondsSince(program.StartTime());
      if (Window window = session.WaitForWindow(program, Milliseconds(20000)))
        session.Close(window);
      program.Wait(Milliseconds(20000));
      return ms;
    }
    PollPause();
  }
  throw std::runtime_error("the program never swapped: " + program.Stderr());
}

double FramesPerSecond(e2e::XSession& session, e2e::ChildProcess& program, Window window,
                       const SwapCounter& counter, double seconds) {
  if (!window) throw std::runtime_error("no window: " + program.Stderr());
  std::this_thread::sleep_for(Milliseconds(300));  // past start-up
  const auto start = Clock::now();
  const uint64_t first = counter.Read();
  std::this_thread::sleep_for(Seconds(seconds));
  const uint64_t last = counter.Read();
  // Divides by the time really elapsed, since a sleep may overrun: 121 swaps in 2.02 s are 59.9
  // per second, not 60.5.
  const double elapsed = Seconds(Clock::now() - start).count();
  session.Close(window);
  program.Wait(Milliseconds(20000));
  return double(last - first) / elapsed;
}

}  // namespace bench
