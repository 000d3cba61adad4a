// Measures ymdview on the bundled walker in a private Xvfb on llvmpipe:
//  1. start-up: from the process start to the first frame that shows the
//     model (its HUD is drawn in the same frame), against a bare GLX
//     program's start to its first swap;
//  2. frame rate with bump mapping on and off, against a bare immediate-mode
//     program drawing the same triangles with the same textures.
// Frames are counted by the swap-counting LD_PRELOAD shim, so the viewer
// runs unchanged. Prints medians of several interleaved runs.
//   ymdview_bench [runs] [seconds per frame-rate sample]
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"
#include "viewer_bench.h"
#include "ymd_fixtures.h"
#include "ymdview_driver.h"
#include "program_args.h"

namespace {

using namespace e2e;
using namespace bench;

}  // namespace

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "ymdview_bench",
                        "usage: ymdview_bench [RUNS [SECONDS]]\n  ymdview's start-up and frame rate (5 runs of 2 s)\n", 0, 2);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const double seconds = argc > 2 ? std::max(0.5, atof(argv[2])) : 2.0;
  try {
    XvfbServer server;
    XSession session(server.DisplayName());
    ytest::TempDir files;
    SwapCounter counter(files.File("swaps"));
    const std::string walker = WalkerPath();

    std::vector<double> firstSwap, shown, bareFirstSwap;
    for (int i = 0; i < runs; ++i) {
      counter.Reset();
      ModelViewerRun run(server, {walker}, "", {}, counter.Preload());
      Startup times = MeasureStartup(session, run, counter, 26 + 17, ShowsHud);
      firstSwap.push_back(times.firstSwap);
      shown.push_back(times.shown);
      counter.Reset();
      auto bare = StartCounted(server, counter, {CLEAR_SWAP_PROGRAM});
      bareFirstSwap.push_back(FirstSwap(session, *bare, counter));
    }

    // Interleaved, so that load from elsewhere on the machine touches all alike.
    std::vector<double> reference, bumpOn, bumpOff;
    for (int i = 0; i < runs; ++i) {
      auto bare = StartCounted(server, counter, {MODEL_REFERENCE_PROGRAM, walker});
      Window window = session.WaitForWindow(*bare, Milliseconds(20000));
      reference.push_back(FramesPerSecond(session, *bare, window, counter, seconds));
      for (bool bump : {true, false}) {
        ModelViewerRun run(server, {walker}, "", {}, counter.Preload());
        window = run.WaitUntilShown(session);
        if (!bump) {
          session.PressKey(window, XK_u);
          session.WaitForImage(
              window,
              [](const WindowImage& i) { return HudText(i, 650, 26, 14) == "mpmapping: OFF"; },
              Milliseconds(5000));
        }
        (bump ? bumpOn : bumpOff)
            .push_back(FramesPerSecond(session, run.Process(), window, counter, seconds));
      }
    }

    const double ref = Median(reference);
    printf("ymdview on llvmpipe, Xvfb 1024x768x24, window 800 x 600, walker, medians of %d runs\n",
           runs);
    printf("start-up (ms from process start)\n");
    printf("  first frame with the model:      %7.1f   goal <= bare + 50\n", Median(shown));
    printf("  first swap (\"Loading...\"):      %7.1f\n", Median(firstSwap));
    printf("  bare GLX program's first swap:   %7.1f\n", Median(bareFirstSwap));
    printf("  model shown - bare first swap:   %7.1f   (20 of it the start-up pause)\n",
           Median(shown) - Median(bareFirstSwap));
    printf("frame rate\n");
    printf("  bare immediate-mode reference:   %7.0f frames/s\n", ref);
    printf("  ymdview, bump mapping on:        %7.0f frames/s   ratio %.3f   goal >= 0.8\n",
           Median(bumpOn), Median(bumpOn) / ref);
    printf("  ymdview, bump mapping off:       %7.0f frames/s   ratio %.3f   goal >= 0.8\n",
           Median(bumpOff), Median(bumpOff) / ref);
    return 0;
  } catch (const std::exception& error) {
    fprintf(stderr, "ERROR: %s\n", error.what());
    return 1;
  }
}
