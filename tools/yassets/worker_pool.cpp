#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool_error.h"
#include "write_all.h"

namespace {

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= size_t(got);
  }
  return true;
}

// What a worker sends besides its results (a result is its task's index,
// the offset and the size): each message is one write, which a pipe passes
// whole.
// Sent once by a worker that is ready for tasks.
constexpr uint64_t kReady = UINT64_MAX;
// Sent by a worker's task to start its time again.
constexpr uint64_t kRestartClock = UINT64_MAX - 1;
// Followed by the length and the text of why the worker cannot work.
constexpr uint64_t kCannotWork = UINT64_MAX - 2;
constexpr size_t kLongestReason = 1024;

void SayCannotWork(int fd, const char* why) {
  const size_t length = std::min(strlen(why), kLongestReason);
  char message[2 * sizeof(uint64_t) + kLongestReason];
  const uint64_t head[2] = {kCannotWork, length};
  memcpy(message, head, sizeof head);
  memcpy(message + sizeof head, why, length);
  WriteAll(fd, message, sizeof head + length);
}

// How a worker ended, from its wait status.
std::string Ending(int status) {
  char text[120];
  if (WIFSIGNALED(status))
    snprintf(text, sizeof text, "was ended by signal %d (%s)", WTERMSIG(status),
             strsignal(WTERMSIG(status)));
  else if (WIFEXITED(status))
    snprintf(text, sizeof text, "exited with status %d", WEXITSTATUS(status));
  else
    snprintf(text, sizeof text, "ended");
  return text;
}

}  // namespace

cWorkerPool::cWorkerPool(int workers, double timeoutSeconds, WorkerFactory factory)
    : workers_(size_t(workers)), timeout_(timeoutSeconds), factory_(std::move(factory)) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe_);
}

cWorkerPool::~cWorkerPool() {
  for (Worker& worker : workers_) Stop(worker, true);
  for (const pid_t pid : retired_) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGPIPE, &previousPipe_, nullptr);
}

void cWorkerPool::Start(Worker& worker) {
  int tasks[2], results[2];
  if (pipe2(tasks, O_CLOEXEC) != 0) ToolFail("cannot make a pipe: %s", strerror(errno));
  if (pipe2(results, O_CLOEXEC) != 0) {
    close(tasks[0]);
    close(tasks[1]);
    ToolFail("cannot make a pipe: %s", strerror(errno));
  }
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) ToolFail("cannot start a worker: %s", strerror(errno));
  if (pid == 0) {
    // The worker: ends with the coordinator, leaves Ctrl-C to it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    for (Worker& other : workers_) {
      if (other.taskFd >= 0) close(other.taskFd);
      if (other.resultFd >= 0) close(other.resultFd);
    }
    close(tasks[1]);
    close(results[0]);
    int status = 0;
    const int resultFd = results[1];
    try {
      TaskRunner run = factory_([resultFd] {
        const uint64_t token = kRestartClock;
        WriteAll(resultFd, &token, sizeof token);
      });
      // Start-up (an OpenGL context, say) is not charged to the first task.
      uint64_t index = kReady;
      if (WriteAll(resultFd, &index, sizeof index) != 0) _exit(status);
      while (ReadAll(tasks[0], &index, sizeof index)) {
        const TaskResult result = run(size_t(index));
        const uint64_t done[3] = {index, result.offset, result.size};
        if (WriteAll(resultFd, done, sizeof done) != 0) break;
      }
    } catch (const std::exception& error) {
      // The coordinator says it, once for the run.
      SayCannotWork(resultFd, error.what());
      status = 2;
    }
    // No destructors or exit handlers of the coordinator's state.
    fflush(nullptr);
    _exit(status);
  }
  close(tasks[0]);
  close(results[1]);
  worker.pid = pid;
  worker.taskFd = tasks[1];
  worker.resultFd = results[0];
  worker.queue.clear();
  worker.ready = false;
  worker.started = Now();
}

void cWorkerPool::Retire(Worker& worker) {
  // The end of its task pipe ends it; it is reaped with the pool.
  close(worker.taskFd);
  close(worker.resultFd);
  worker.taskFd = worker.resultFd = -1;
  retired_.push_back(worker.pid);
  worker.pid = -1;
  worker.ready = false;
}

int cWorkerPool::Stop(Worker& worker, bool kill) {
  int status = 0;
  if (worker.pid <= 0) return status;
  if (worker.taskFd >= 0) close(worker.taskFd);
  if (worker.resultFd >= 0) close(worker.resultFd);
  worker.taskFd = worker.resultFd = -1;
  if (kill) ::kill(worker.pid, SIGKILL);
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  worker.pid = -1;
  worker.ready = false;
  return status;
}

void cWorkerPool::FailedStart(Progress& progress, bool killed, const std::string& why) {
  ++progress.failedStarts;
  if (!killed) ++progress.crashedStarts;
  int count = 0;
  if (progress.crashedStarts >= kMostFailedStarts)
    count = progress.crashedStarts;
  else if (progress.failedStarts >= kMostKilledStarts)
    count = progress.failedStarts;
  if (count > 0)
    ToolFail("workers cannot start here: %d in a row failed; the last %s", count, why.c_str());
}

void cWorkerPool::Feed(Worker& worker, Progress& progress) {
  constexpr size_t kDepth = 2;  // tasks in flight per worker
  const std::vector<size_t>& tasks = *progress.tasks;
  while (worker.queue.size() < kDepth &&
         (!progress.again.empty() || progress.next < tasks.size())) {
    const uint64_t index = progress.again.empty() ? tasks[progress.next] : progress.again.front();
    // A worker that died fails the write (EPIPE): its end is read below.
    if (WriteAll(worker.taskFd, &index, sizeof index) != 0) return;
    if (progress.again.empty())
      ++progress.next;
    else
      progress.again.pop_front();
    if (worker.queue.empty()) worker.started = Now();
    worker.queue.push_back(size_t(index));
  }
}

void cWorkerPool::Lost(Worker& worker, double now, Progress& progress,
                       const std::function<void(size_t, const TaskOutcome&)>& onDone) {
  const bool started = worker.ready;
  const double began = worker.started;
  std::deque<size_t> queue;
  queue.swap(worker.queue);
  lost_.push_back(worker.pid);
  const int status = Stop(worker, true);
  if (!started) {
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    FailedStart(progress, killed, Ending(status) + " while starting");
    return;
  }
  if (queue.empty()) return;  // died between tasks: nothing is lost
  // The tasks behind the one it ran go first to another worker; that one
  // follows them once, then counts as crashed.
  const size_t running = queue.front();
  const bool retry = progress.crashed.insert(running).second;
  progress.again.insert(progress.again.begin(), queue.begin() + 1, queue.end());
  if (retry) {
    progress.again.push_front(running);
    return;
  }
  TaskOutcome outcome;
  outcome.kind = TaskOutcome::Kind::kCrashed;
  outcome.seconds = now - began;
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  ++progress.finished;
  onDone(running, outcome);
}

bool cWorkerPool::Receive(Worker& worker, double now, Progress& progress,
                          const std::function<void(size_t, const TaskOutcome&)>& onDone) {
  uint64_t token;
  if (ReadAll(worker.resultFd, &token, sizeof token)) {
    if (token == kReady && !worker.ready) {
      worker.ready = true;
      progress.failedStarts = progress.crashedStarts = 0;
      return true;
    }
    if (token == kRestartClock) {
      worker.started = now;
      return true;
    }
    uint64_t length = 0;
    if (token == kCannotWork && ReadAll(worker.resultFd, &length, sizeof length) &&
        length <= kLongestReason) {
      std::string why(size_t(length), '\0');
      if (ReadAll(worker.resultFd, &why[0], why.size())) {
        Stop(worker, true);
        ToolFail("a worker cannot work here: %s", why.c_str());
      }
    }
    uint64_t result[2];
    if (worker.ready && !worker.queue.empty() && token == worker.queue.front() &&
        ReadAll(worker.resultFd, result, sizeof result)) {
      worker.queue.pop_front();
      worker.started = now;  // the next one in its pipe has begun
      ++progress.finished;
      TaskOutcome outcome;
      outcome.worker = worker.pid;
      outcome.result = {result[0], result[1]};
      onDone(size_t(token), outcome);
      return true;
    }
  }
  // Its end (or what it would not send alive): it is gone.
  Lost(worker, now, progress, onDone);
  return false;
}

bool cWorkerPool::Run(const std::vector<size_t>& tasks,
                      const std::function<void(size_t, const TaskOutcome&)>& onDone,
                      const std::function<void()>& onTick, const volatile sig_atomic_t* stop) {
  Progress progress;
  progress.tasks = &tasks;
  double lastTick = 0;
  auto stopAll = [&] {
    for (Worker& worker : workers_) Stop(worker, true);
  };
  while (progress.finished < tasks.size()) {
    if (*stop) {
      stopAll();
      return false;
    }
    // Hand out work, starting any worker that is missing.
    for (Worker& worker : workers_) {
      if (worker.queue.empty() && progress.again.empty() && progress.next >= tasks.size()) {
        // Nothing is left for it: it ends now, side by side with the
        // others' last tasks, instead of with the run.
        if (worker.pid > 0) Retire(worker);
        continue;
      }
      if (worker.pid <= 0) Start(worker);
      if (worker.ready) Feed(worker, progress);
    }

    std::vector<pollfd> polls;
    std::vector<Worker*> polled;
    for (Worker& worker : workers_) {
      if (worker.pid <= 0) continue;
      polls.push_back({worker.resultFd, POLLIN, 0});
      polled.push_back(&worker);
    }
    const int ready = poll(polls.data(), polls.size(), 100);
    if (ready < 0 && errno != EINTR) ToolFail("poll: %s", strerror(errno));
    if (*stop) continue;  // Ctrl-C reached the workers too
    const double now = Now();
    for (size_t i = 0; i < polls.size(); ++i) {
      Worker& worker = *polled[i];
      if (ready > 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        Receive(worker, now, progress, onDone);
      } else if (!worker.ready && now - worker.started > timeout_) {
        Stop(worker, true);
        char why[80];
        snprintf(why, sizeof why, "did not start within %g s", timeout_);
        FailedStart(progress, false, why);
      } else if (!worker.queue.empty() && now - worker.started > timeout_) {
        TaskOutcome outcome;
        outcome.kind = TaskOutcome::Kind::kTimedOut;
        outcome.seconds = now - worker.started;
        std::deque<size_t> queue;
        queue.swap(worker.queue);
        lost_.push_back(worker.pid);
        Stop(worker, true);
        progress.again.insert(progress.again.begin(), queue.begin() + 1, queue.end());
        ++progress.finished;
        onDone(queue.front(), outcome);
      }
    }
    if (now - lastTick >= 0.1) {
      lastTick = now;
      onTick();
    }
  }
  for (Worker& worker : workers_)
    if (worker.pid > 0) Retire(worker);
  onTick();
  return true;
}
