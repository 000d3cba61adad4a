// Render comparison costs, each against its peer in the same run:
//  1. two 800 x 600 walker renders (walk frames 0 and 1) compared in
//     process, against npm's pixelmatch in Node on the same pair (PNG
//     decoding outside the timing on both sides; Node warmed up first;
//     CPU time of the process on both sides);
//     then whole runs, process start and PNG decoding included: ymdtool
//     compare against Node running pixelmatch on the files, with the share
//     of start-up (ymdtool --version) and of decoding the two PNGs;
//  2. ymdtool render --frames over 40 frames, plain against --reference
//     with matching references and with references that all differ.
// Runs alternate so the machine's drift hits both alike; medians compared.
//   image_compare_bench [runs] [pair|frames]   (both parts by default)
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_compare.h"
#include "png_io.h"
#include "process_timing.h"
#include "program_args.h"

namespace {

const std::string kTool = YMDTOOL_PROGRAM;
const std::string kWalker = WALKER_MODEL;
const std::string kNodeModules = SOURCE_DIR "/tests/node/node_modules";
const std::string kPixelmatch = SOURCE_DIR "/tests/tools/ymdtool/pixelmatch_count.mjs";

bool Run(std::vector<std::string> args, int okStatus = 0) {
  if (TimeRun(args, okStatus).wall >= 0) return true;
  std::string line;
  for (const std::string& arg : args) line += arg + " ";
  fprintf(stderr, "image_compare_bench: failed: %s\n", line.c_str());
  return false;
}

// Per comparison, in milliseconds: the CPU time of the process and the wall
// time. On a shared machine the wall time counts other processes' turns too.
struct Cost {
  double cpu = -1, wall = -1;
};

// What pixelmatch_count.mjs reports for `runs` comparisons of the pair.
Cost PixelmatchCost(const std::string& a, const std::string& b, int runs) {
  const std::string command = "node " + kPixelmatch + " " + kNodeModules +
                              " bench:" + std::to_string(runs) + " " + a + " " + b;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  Cost cost;
  if (fscanf(pipe, "[%lf,%lf]", &cost.cpu, &cost.wall) != 2) cost = {};
  return pclose(pipe) == 0 ? cost : Cost{};
}

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Cost DecodeCost(const std::string& a, const std::string& b, int runs) {
  PngImage imageA, imageB;
  const double cpu = CpuMs();
  const auto wall = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    ReadPng(a, &imageA);
    ReadPng(b, &imageB);
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - wall;
  return {(CpuMs() - cpu) / runs, elapsed.count() / runs};
}

Cost OurCost(const PngImage& a, const PngImage& b, int runs, bool diff) {
  std::vector<uint8_t> pixels;
  const double cpu = CpuMs();
  const auto wall = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i)
    CompareImages(a.pixels.data(), b.pixels.data(), a.width, a.height, {},
                  diff ? &pixels : nullptr);
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - wall;
  return {(CpuMs() - cpu) / runs, elapsed.count() / runs};
}

// 1. One pair: in process, then whole runs.
bool ComparePair(const std::string& a, const std::string& b, int runs) {
  const PngImage imageA = ReadPng(a), imageB = ReadPng(b);
  const ImageComparison result =
      CompareImages(imageA.pixels.data(), imageB.pixels.data(), imageA.width, imageA.height, {});
  TimeSamples ours, oursDiff, node;  // here: per comparison, not per run
  struct stat status;
  const bool haveNode = stat((kNodeModules + "/pixelmatch").c_str(), &status) == 0;
  const auto add = [](TimeSamples* samples, Cost cost) {
    return samples->Add(RunTimes{cost.wall, cost.cpu});
  };
  for (int i = 0; i < runs; ++i) {
    add(&ours, OurCost(imageA, imageB, 20, false));
    add(&oursDiff, OurCost(imageA, imageB, 20, true));
    if (haveNode && !add(&node, PixelmatchCost(a, b, 20))) {
      fprintf(stderr, "image_compare_bench: pixelmatch failed\n");
      return false;
    }
  }
  printf("pair: walk frames 0 and 1, 800x600, tolerance 0.1: %s\n",
         FormatComparisonLine(result).c_str());
  printf("median of %d x 20 comparisons, PNG decoding excluded:\n", runs);
  printf("  CompareImages:            %6.2f ms CPU, %6.2f ms wall\n", Median(ours.cpu),
         Median(ours.wall));
  printf("  with the diff image:      %6.2f ms CPU, %6.2f ms wall\n", Median(oursDiff.cpu),
         Median(oursDiff.wall));
  if (haveNode) {
    printf("  pixelmatch 7.1.0 in Node: %6.2f ms CPU, %6.2f ms wall\n", Median(node.cpu),
           Median(node.wall));
    printf("  ours is %.1f x faster in CPU time, %.1f x in wall time (goal: at least 3 x)\n",
           Median(node.cpu) / Median(ours.cpu), Median(node.wall) / Median(ours.wall));
  } else {
    printf("  pixelmatch: not installed (npm ci in tests/node)\n");
  }

  // Whole runs: ymdtool compare exits 1 for this pair, which differs.
  TimeSamples tool, start, nodeRun, decode;
  const std::vector<std::string> compare = {kTool, "compare", a, b};
  const std::vector<std::string> version = {kTool, "--version"};
  const std::vector<std::string> nodeCompare = {"node", kPixelmatch, kNodeModules, "0.1", a, b};
  for (int i = 0; i < runs; ++i) {
    if (!tool.Add(TimeRun(compare, 1)) || !start.Add(TimeRun(version)) ||
        (haveNode && !nodeRun.Add(TimeRun(nodeCompare)))) {
      fprintf(stderr, "image_compare_bench: a whole run failed\n");
      return false;
    }
    add(&decode, DecodeCost(a, b, 5));
  }
  printf("whole runs, median of %d (start, reading both PNGs, comparing):\n", runs);
  printf("  ymdtool compare:          %6.1f ms CPU, %6.1f ms wall\n", Median(tool.cpu),
         Median(tool.wall));
  printf("    of which start-up:      %6.1f ms CPU, %6.1f ms wall (ymdtool --version)\n",
         Median(start.cpu), Median(start.wall));
  printf("    and decoding the PNGs:  %6.1f ms CPU, %6.1f ms wall (in process)\n",
         Median(decode.cpu), Median(decode.wall));
  if (haveNode) {
    printf("  Node + pngjs + pixelmatch:%6.1f ms CPU, %6.1f ms wall\n", Median(nodeRun.cpu),
           Median(nodeRun.wall));
    printf("  ours is %.1f x faster in CPU time, %.1f x in wall time\n",
           Median(nodeRun.cpu) / Median(tool.cpu), Median(nodeRun.wall) / Median(tool.wall));
  }
  return true;
}

// 2. ymdtool render --frames over 40 frames, with and without --reference.
bool CompareFrames(const std::string& dir, int runs) {
  // 40 frames: 0, 0.5, ... 19.5 of walk. The differing references are
  // the same walk half a frame later.
  const std::string out = dir + "/out.png";
  const std::string same = dir + "/same.png", other = dir + "/other.png";
  const std::vector<std::string> plain = {kTool,        "render", kWalker,    out,
                                          "--sequence", "walk",   "--frames", "0:19.5:0.5"};
  std::vector<std::string> withSame = plain, withOther = plain;
  withSame.insert(withSame.end(), {"--reference", same});
  withOther.insert(withOther.end(), {"--reference", other});
  std::vector<std::string> makeSame = withSame,
                           makeOther = {kTool,         "render", kWalker,    out,
                                        "--sequence",  "walk",   "--frames", "0.5:20:0.5",
                                        "--reference", other};
  makeSame.push_back("--update-reference");
  makeOther.push_back("--update-reference");
  if (!Run(makeSame) || !Run(makeOther)) return false;
  TimeSamples plainRuns, sameRuns, otherRuns;
  for (int i = 0; i < runs; ++i) {
    if (!plainRuns.Add(TimeRun(plain)) || !sameRuns.Add(TimeRun(withSame)) ||
        !otherRuns.Add(TimeRun(withOther, 1))) {
      fprintf(stderr, "image_compare_bench: a 40-frame run failed\n");
      return false;
    }
  }
  const double base = Median(plainRuns.wall), baseCpu = Median(plainRuns.cpu);
  printf("40 frames, 800x600 (median of %d, alternating):\n", runs);
  printf("  render:                    %7.0f ms wall, %6.0f ms CPU\n", base, baseCpu);
  const struct {
    const char* what;
    const TimeSamples& samples;
  } kRows[] = {{"all match", sameRuns}, {"all differ", otherRuns}};
  for (const auto& row : kRows) {
    const double wall = Median(row.samples.wall), cpu = Median(row.samples.cpu);
    printf("  + --reference, %-10s %7.0f ms wall (%+.1f %%), %6.0f ms CPU (%+.1f %%)\n", row.what,
           wall, 100 * (wall / base - 1), cpu, 100 * (cpu / baseCpu - 1));
  }
  printf("  goal: the comparison adds at most 10 %% to the render's wall time\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "image_compare_bench",
                        "usage: image_compare_bench [RUNS [pair|frames]]\n  ymdtool compare against its peers (5 runs)\n", 0, 2);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const std::string part = argc > 2 ? argv[2] : "";
  const bool pair = part != "frames", frames = part != "pair";
  char dir[] = "/tmp/image_compare_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string a = std::string(dir) + "/a.png", b = std::string(dir) + "/b.png";
  if (!Run({kTool, "render", kWalker, a, "--sequence", "walk", "--frame", "0"}) ||
      !Run({kTool, "render", kWalker, b, "--sequence", "walk", "--frame", "1"}))
    return 1;

  if (pair && !ComparePair(a, b, runs)) return 1;
  if (frames && !CompareFrames(dir, runs)) return 1;
  if (system(("rm -rf " + std::string(dir)).c_str()) != 0) return 1;
  return 0;
}
