/*
 * Runs a program for a test and collects its output and how it ended. The constructor forks and
 * sends both output streams to temporary files, so the program never blocks on a full pipe and the
 * output can be read at any time. Running polls and, through Reap, records the end; Wait repeats
 * it until a deadline, and Terminate sends SIGTERM before waiting. Once reaped, the pid may pass
 * to another process, so `reaped_` keeps later calls from signalling it.
 */
#include "support/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace ytest {
namespace {

std::string MakeCaptureFile(const char* stream) {
  std::string path = std::string("/tmp/ytest_") + stream + "_XXXXXX";
  // mkstemp fills in the XXXXXX in place and creates the file, so test programs running at once
  // cannot share a name.
  int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot create a capture file for " + std::string(stream));
  close(fd);
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  const Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The child's environment: ours, with `extra` replacing or adding variables.
std::vector<std::string> MergeEnvironment(const Environment& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string item = *entry;
    // An entry without '=' counts as a name in full, since find then gives npos.
    std::string name = item.substr(0, item.find('='));
    bool overridden = false;
    for (const auto& [key, value] : extra) overridden |= (key == name);
    if (!overridden) merged.push_back(item);
  }
  for (const auto& [key, value] : extra) merged.push_back(key + "=" + value);
  return merged;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the table unchanged.
// The closing null ends the list for execvpe.
std::vector<char*> PointerTable(std::vector<std::string>& strings) {
  std::vector<char*> table;
  for (auto& s : strings) table.push_back(s.data());
  table.push_back(nullptr);
  return table;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& extra,
                           int parentDeathSignal, size_t addressSpaceLimit) {
  if (argv.empty()) throw std::runtime_error("ChildProcess needs a program");
  outPath_ = MakeCaptureFile("stdout");
  errPath_ = MakeCaptureFile("stderr");

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergeEnvironment(extra);
  std::vector<char*> argTable = PointerTable(args);
  std::vector<char*> envTable = PointerTable(env);
  // Close-on-exec keeps these descriptors out of the program; the duplicates dup2 makes on 0, 1
  // and 2 do not carry the flag and stay open.
  int out = open(outPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  int err = open(errPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || devNull < 0) throw std::runtime_error("cannot open capture files");

  started_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // A test program that dies must not leave servers or viewers behind.
    prctl(PR_SET_PDEATHSIG, parentDeathSignal);
    dup2(devNull, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Set after the fork, so the test program's own limit does not change.
    if (addressSpaceLimit > 0) {
      const rlimit limit = {addressSpaceLimit, addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    // execvpe returns only on failure. _exit then skips the exit handlers and stream buffers
    // copied from the test program, and the failure shows as status 127.
    execvpe(argTable[0], argTable.data(), envTable.data());
    _exit(127);
  }
  close(out);
  close(err);
  close(devNull);
  if (pid_ < 0) throw std::runtime_error("fork failed: " + std::string(strerror(errno)));
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int waitStatus = 0;
    // Without this the killed program would remain a zombie until the test program ends.
    waitpid(pid_, &waitStatus, 0);
  }
  unlink(outPath_.c_str());
  unlink(errPath_.c_str());
}

void ChildProcess::Reap(int waitStatus) {
  reaped_ = true;
  if (WIFEXITED(waitStatus)) {
    result_.exited = true;
    result_.status = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    result_.signal = WTERMSIG(waitStatus);
  }
}

bool ChildProcess::Running() {
  if (reaped_) return false;
  int waitStatus = 0;
  // With WNOHANG the call returns 0 while the program runs; only its pid as the result means
  // `waitStatus` is filled in.
  if (waitpid(pid_, &waitStatus, WNOHANG) == pid_) Reap(waitStatus);
  return !reaped_;
}

ProcessResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Checked before the deadline, so a program that has already ended is not reported as timed out,
  // even with a timeout of 0.
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      int waitStatus = 0;
      waitpid(pid_, &waitStatus, 0);
      // A program that ends between the last poll and the kill keeps its real exit status, with
      // `timedOut` set as well.
      Reap(waitStatus);
      result_.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return result_;
}

ProcessResult ChildProcess::Terminate(std::chrono::milliseconds timeout) {
  if (Running()) kill(pid_, SIGTERM);
  return Wait(timeout);
}

std::string ChildProcess::Stdout() const { return ReadWholeFile(outPath_); }
std::string ChildProcess::Stderr() const { return ReadWholeFile(errPath_); }

bool WritesInto(pid_t pid, const std::string& directory) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool found = false;
  // A process that is gone or may not be inspected cannot be listed and gives false.
  if (DIR* d = opendir(fds.c_str())) {
    while (dirent* entry = readdir(d)) {
      char target[PATH_MAX];
      // readlink adds no terminator, hence the explicit length below. "." and ".." are not links,
      // so they fail and are skipped.
      const ssize_t length =
          readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      // The added slash keeps "/tmp/a" from matching a file in "/tmp/ab".
      if (length > 0) found |= std::string(target, size_t(length)).rfind(directory + "/", 0) == 0;
    }
    closedir(d);
  }
  return found;
}

}  // namespace ytest
