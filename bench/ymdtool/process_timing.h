// Times a program from spawn to exit, wall and CPU, for the benches that
// compare ymdtool runs with a peer in the same run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

struct RunTimes {
  double wall = -1;  // ms from spawn to exit; -1 when the run failed
  double cpu = 0;    // ms of user + system time of the process and its threads
};

inline double Milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// `okStatus`: the exit status that counts as success; args[0] is found on
// PATH when it has no slash.
inline RunTimes TimeRun(const std::vector<std::string>& args, int okStatus = 0) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  RunTimes times;
  const auto start = std::chrono::steady_clock::now();
  // Standard output is dropped: the figures are what the bench prints.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return times;
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != okStatus) return times;
  times.wall = std::chrono::duration<double, std::milli>(end - start).count();
  times.cpu = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  return times;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall and CPU times of repeated runs of one program.
struct TimeSamples {
  std::vector<double> wall, cpu;
  // False, keeping nothing, for a failed run.
  bool Add(const RunTimes& times) {
    if (times.wall < 0) return false;
    wall.push_back(times.wall);
    cpu.push_back(times.cpu);
    return true;
  }
};
