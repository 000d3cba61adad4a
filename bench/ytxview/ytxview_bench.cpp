// Measures ytxview in a private Xvfb on llvmpipe:
//  1. start-up: from the moment the process is started to the first frame
//     that shows the loaded texture's overlay (not "Loading...");
//  2. frame rate of the running loop for a 256 x 256 and a 1024 x 1024
//     texture, as a ratio to a bare clear-and-swap loop measured in the same
//     run. Frames are counted by the swap-counting LD_PRELOAD shim, so the
//     viewer runs unchanged.
// Prints medians of several runs.
//   ytxview_bench [runs] [seconds per frame-rate sample]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "harness/processes.h"
#include "harness/x_session.h"
#include "viewer_bench.h"
#include "ytx_fixtures.h"
#include "ytxlib.h"
#include "ytxview_driver.h"
#include "program_args.h"

namespace {

using namespace e2e;
using namespace bench;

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
  ParseProgramArguments(argc, argv, "ytxview_bench",
                        "usage: ytxview_bench [RUNS [SECONDS]]\n  ytxview's start-up and frame rate (5 runs of 2 s)\n", 0, 2);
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
      counter.Reset();
      ViewerRun run(server, {small}, {}, counter.Preload());
      // Only the rows of the overlay's first lines are read, so that each
      // poll is short.
      Startup times = MeasureStartup(session, run, counter, kTextureLineY + 17, ShowsTextureLine);
      firstSwap.push_back(times.firstSwap);
      shown.push_back(times.shown);
      counter.Reset();
      auto reference = StartCounted(server, counter, {CLEAR_SWAP_PROGRAM});
      referenceFirstSwap.push_back(FirstSwap(session, *reference, counter));
    }

    // Interleaved, so that load from elsewhere on the machine touches all alike.
    std::vector<double> reference, fps8, fps256, fps1024;
    for (int i = 0; i < runs; ++i) {
      auto clear = StartCounted(server, counter, {CLEAR_SWAP_PROGRAM});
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
