// ymdtool render of the walker at 800 x 600, process start to PNG written,
// against a bare program that makes the same EGL context, clears, reads
// back and exits. The two alternate in one run, so the machine's drift hits
// both alike; medians are compared.
//   ymdtool_bench [runs]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Wall-clock milliseconds from spawning `argv` to its exit; -1 on failure.
double TimeRun(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  char output[] = "/tmp/ymdtool_bench_XXXXXX";
  if (!mkdtemp(output)) return 1;
  const std::string png = std::string(output) + "/walker.png";
  const std::vector<std::string> tool = {YMDTOOL_PROGRAM, "render", WALKER_MODEL, png};
  const std::vector<std::string> bare = {BARE_PROGRAM, "800", "600"};
  std::vector<double> toolTimes, bareTimes;
  TimeRun(tool);  // warm the file cache and the shader cache alike
  TimeRun(bare);
  for (int i = 0; i < runs; ++i) {
    const double b = TimeRun(bare), t = TimeRun(tool);
    if (b < 0 || t < 0) {
      fprintf(stderr, "ymdtool_bench: a run failed\n");
      return 1;
    }
    bareTimes.push_back(b);
    toolTimes.push_back(t);
  }
  unlink(png.c_str());
  rmdir(output);
  const double toolMedian = Median(toolTimes), bareMedian = Median(bareTimes);
  printf("runs: %d (alternating)\n", runs);
  printf("bare EGL context + clear + read-back: median %.1f ms\n", bareMedian);
  printf("ymdtool render walker 800x600 to PNG: median %.1f ms\n", toolMedian);
  printf("difference: %+.1f ms (goal: at most +50 ms), ratio %.2f\n", toolMedian - bareMedian,
         toolMedian / bareMedian);
  return 0;
}
