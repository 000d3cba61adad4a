// Measures ytxview in a private Xvfb on llvmpipe:
//  1. start-up: from the moment the process is started to the first frame
//     that shows the loaded texture's overlay (not "Loading...");
//  2. frame rate of the running loop for a 256 x 256 and a 1024 x 1024
//     texture, as a ratio to a bare clear-and-swap loop measured in the same
//     run. Frames are counted by the swap-counting LD_PRELOAD shim, so the
//     viewer runs unchanged.
// Prints medians of several runs.
//   ytxview_bench [runs] [seconds per frame-rate sample]
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "harness/processes.h"
#include "harness/x_session.h"
#include "ytx_fixtures.h"
#include "ytxlib.h"
#include "ytxview_driver.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A 64-bit counter shared with the shim in the measured process.
class SwapCounter {
 public:
  explicit SwapCounter(const std::string& path) : path_(path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0)
      throw std::runtime_error("cannot create " + path);
    void* mapped = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) throw std::runtime_error("cannot map " + path);
    value_ = static_cast<std::atomic<uint64_t>*>(mapped);
  }
  ~SwapCounter() {
    munmap(value_, sizeof(uint64_t));
    unlink(path_.c_str());
  }
  uint64_t Read() const { return value_->load(); }
  void Reset() { value_->store(0); }
  Environment Preload() const {
    return {{"LD_PRELOAD", SWAP_COUNTER_LIBRARY}, {"YORVANE_SWAP_COUNTER", path_}};
  }

 private:
  std::string path_;
  std::atomic<uint64_t>* value_ = nullptr;
};

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Between polls: short enough for millisecond resolution, long enough not
// to take a core from the measured program on a small machine.
void PollPause() { std::this_thread::sleep_for(std::chrono::microseconds(500)); }

struct Startup {
  double firstSwap = 0;     // the first frame of any kind ("Loading...")
  double textureShown = 0;  // the first frame with the texture's overlay
};

// Start-up of ytxview: the first swap is seen through the counter, the
// texture through the window's pixels. Only the rows of the overlay's first
// lines are read, so that each poll is short.
Startup ViewerStartup(XvfbServer& server, XSession& session, SwapCounter& counter,
                      const std::string& texture) {
  counter.Reset();
  ViewerRun run(server, {texture}, {}, counter.Preload());
  Startup times;
  Window window = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && run.Process().Running()) {
    if (!times.firstSwap && counter.Read() > 0)
      times.firstSwap = MillisecondsSince(run.Process().StartTime());
    if (!window) window = session.FindWindowByPid(run.Process().Pid());
    auto image = window ? session.Capture(window, 0, 0, 100, kTextureLineY + 17) : std::nullopt;
    if (image && ShowsTextureLine(*image)) {
      times.textureShown = MillisecondsSince(run.Process().StartTime());
      run.CloseAndWait(session);
      return times;
    }
    PollPause();
  }
  throw std::runtime_error("ytxview never showed the texture: " + run.Process().Stderr());
}

std::unique_ptr<ChildProcess> StartReference(XvfbServer& server, const SwapCounter& counter) {
  Environment env = ViewerEnvironment(server);
  for (auto& item : counter.Preload()) env.push_back(item);
  return std::make_unique<ChildProcess>(std::vector<std::string>{CLEAR_SWAP_PROGRAM}, env);
}

// The same first swap for the bare clear-and-swap program.
double ReferenceFirstSwap(XvfbServer& server, XSession& session, SwapCounter& counter) {
  counter.Reset();
  auto reference = StartReference(server, counter);
  ChildProcess& clear = *reference;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && clear.Running()) {
    if (counter.Read() > 0) {
      double ms = MillisecondsSince(clear.StartTime());
      if (Window window = session.WaitForWindow(clear, Milliseconds(20000))) session.Close(window);
      clear.Wait(Milliseconds(20000));
      return ms;
    }
    PollPause();
  }
  throw std::runtime_error("the clear-and-swap program never swapped: " + clear.Stderr());
}

// Swaps per second of a program whose window shows its first real frame.
double FramesPerSecond(XSession& session, ChildProcess& program, Window window,
                       const SwapCounter& counter, double seconds) {
  if (!window) throw std::runtime_error("no window: " + program.Stderr());
  std::this_thread::sleep_for(Milliseconds(300));  // past start-up
  const auto start = Clock::now();
  const uint64_t first = counter.Read();
  std::this_thread::sleep_for(Seconds(seconds));
  const uint64_t last = counter.Read();
  const double elapsed = Seconds(Clock::now() - start).count();
  session.Close(window);
  program.Wait(Milliseconds(20000));
  return double(last - first) / elapsed;
}

Texture Patterned(int size) {
  Texture texture{{YTX_EIGHTBITALPHA, size, size, 4, 10.0f}, {}};
  for (int f = 0; f < 4; ++f) {
    std::vector<uint8_t> frame(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint8_t* p = &frame[(size_t(y) * size + x) * 4];
        p[0] = uint8_t(x + f * 40), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y),
        p[3] = ((x / 16 + y / 16) % 5) ? 255 : 0;
      }
    texture.frames.push_back(frame);
  }
  return texture;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const double seconds = argc > 2 ? std::max(0.5, atof(argv[2])) : 2.0;
  try {
    XvfbServer server;
    XSession session(server.DisplayName());
    TempDir files;
    const std::string tiny = files.File("t8.ytx"), small = files.File("t256.ytx"),
                      large = files.File("t1024.ytx");
    WriteTextureFile(tiny, Patterned(8));
    WriteTextureFile(small, Patterned(256));
    WriteTextureFile(large, Patterned(1024));
    SwapCounter counter(files.File("swaps"));

    std::vector<double> firstSwap, shown, referenceFirstSwap;
    for (int i = 0; i < runs; ++i) {
      Startup times = ViewerStartup(server, session, counter, small);
      firstSwap.push_back(times.firstSwap);
      shown.push_back(times.textureShown);
      referenceFirstSwap.push_back(ReferenceFirstSwap(server, session, counter));
    }

    // Interleaved, so that load from elsewhere on the machine touches all alike.
    std::vector<double> reference, fps8, fps256, fps1024;
    for (int i = 0; i < runs; ++i) {
      auto clear = StartReference(server, counter);
      Window window = session.WaitForWindow(*clear, Milliseconds(20000));
      reference.push_back(FramesPerSecond(session, *clear, window, counter, seconds));
      for (auto [texture, results] :
           {std::pair{&tiny, &fps8}, std::pair{&small, &fps256}, std::pair{&large, &fps1024}}) {
        ViewerRun run(server, {*texture}, {}, counter.Preload());
        window = run.WaitUntilShown(session);
        results->push_back(FramesPerSecond(session, run.Process(), window, counter, seconds));
      }
    }

    const double ref = Median(reference);
    printf("ytxview on llvmpipe, Xvfb 1024x768x24, window 800 x 600, medians of %d runs\n", runs);
    printf("start-up, 256 x 256 texture (ms from process start)\n");
    printf("  first frame with the texture:  %7.1f   goal < 150\n", Median(shown));
    printf("  first swap (\"Loading...\"):    %7.1f\n", Median(firstSwap));
    printf("  first swap of the bare loop:   %7.1f   (context creation alone)\n",
           Median(referenceFirstSwap));
    printf("frame rate of the running loop\n");
    printf("  clear-and-swap reference:      %7.0f frames/s\n", ref);
    const struct {
      const char* name;
      const std::vector<double>& fps;
    } rows[] = {{"8 x 8 (overlay only)", fps8},
                {"256 x 256", fps256},
                {"1024 x 1024 (drawn 512 x 512)", fps1024}};
    for (const auto& row : rows)
      printf("  ytxview, %-29s %7.0f frames/s   ratio %.3f\n", row.name, Median(row.fps),
             Median(row.fps) / ref);
    return 0;
  } catch (const std::exception& error) {
    fprintf(stderr, "ERROR: %s\n", error.what());
    return 1;
  }
}
