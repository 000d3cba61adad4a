// A program started for a test: its own stdout and stderr, its exit status,
// and a deadline after which it is killed.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ytest {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProcessResult {
  bool exited = false;  // ended through exit(); `status` is its exit status
  int status = -1;
  int signal = 0;         // the signal that ended it, when it did not exit
  bool timedOut = false;  // it outlived its deadline and was killed
};

class ChildProcess {
 public:
  // Starts argv[0] (searched in PATH) with the caller's environment plus
  // `extra`, which overrides variables of the same name. The program gets
  // `parentDeathSignal` when the test program dies first, and an address
  // space of `addressSpaceLimit` bytes when that is not 0 (so an allocation
  // that grows with a damaged input fails instead of swapping). Throws
  // std::runtime_error when the program cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const Environment& extra = {},
               int parentDeathSignal = SIGKILL, size_t addressSpaceLimit = 0);
  // Kills the program if it still runs and removes its captured output.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  std::chrono::steady_clock::time_point StartTime() const { return started_; }

  // True while the program has not ended; reaps it once it has.
  bool Running();
  // Waits for the end; past `timeout` the program is killed with SIGKILL.
  ProcessResult Wait(std::chrono::milliseconds timeout);
  // Asks the program to end with SIGTERM, then waits as Wait does.
  ProcessResult Terminate(std::chrono::milliseconds timeout);
  // Output so far (the whole of it once the program has ended).
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  void Reap(int waitStatus);

  pid_t pid_ = -1;
  bool reaped_ = false;
  ProcessResult result_;
  std::string outPath_;
  std::string errPath_;
  std::chrono::steady_clock::time_point started_;
};

// Whether process `pid` holds a file open in `directory`: a temporary it
// writes there, named or not (an unnamed one reads "<directory>/#N (deleted)").
bool WritesInto(pid_t pid, const std::string& directory);

}  // namespace ytest
