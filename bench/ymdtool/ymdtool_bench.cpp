// ymdtool render of the walker at 800 x 600, process start to PNG written,
// against a bare program that makes the same EGL context, clears, reads
// back and exits. The two alternate in one run, so the machine's drift hits
// both alike; medians are compared.
//   ymdtool_bench [runs]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_timing.h"
#include "program_args.h"

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "ymdtool_bench",
                        "usage: ymdtool_bench [RUNS]\n  ymdtool render against a bare EGL context (15 runs)\n", 0, 1);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  char output[] = "/tmp/ymdtool_bench_XXXXXX";
  if (!mkdtemp(output)) return 1;
  const std::string png = std::string(output) + "/walker.png";
  const std::vector<std::string> tool = {YMDTOOL_PROGRAM, "render", WALKER_MODEL, png};
  const std::vector<std::string> bare = {BARE_PROGRAM, "800", "600"};
  std::vector<double> toolWall, bareWall, toolCpu, bareCpu;
  TimeRun(tool);  // warm the file cache and Mesa's shader cache alike
  TimeRun(bare);
  for (int i = 0; i < runs; ++i) {
    const RunTimes b = TimeRun(bare), t = TimeRun(tool);
    if (b.wall < 0 || t.wall < 0) {
      fprintf(stderr, "ymdtool_bench: a run failed\n");
      return 1;
    }
    bareWall.push_back(b.wall);
    toolWall.push_back(t.wall);
    bareCpu.push_back(b.cpu);
    toolCpu.push_back(t.cpu);
  }
  unlink(png.c_str());
  rmdir(output);
  const double toolMedian = Median(toolWall), bareMedian = Median(bareWall);
  printf("runs: %d (alternating), medians\n", runs);
  printf("bare EGL context + clear + read-back: %.1f ms wall, %.1f ms CPU\n", bareMedian,
         Median(bareCpu));
  printf("ymdtool render walker 800x600 to PNG: %.1f ms wall, %.1f ms CPU\n", toolMedian,
         Median(toolCpu));
  printf("difference: %+.1f ms wall (goal: at most +50 ms), ratio %.2f; %+.1f ms CPU\n",
         toolMedian - bareMedian, toolMedian / bareMedian, Median(toolCpu) - Median(bareCpu));
  // On a machine whose cores are busy the wall times stretch by the share of
  // a core the runs get; the CPU times do not.
  return 0;
}
