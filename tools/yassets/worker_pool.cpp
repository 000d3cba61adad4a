#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool_error.h"

namespace {

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= size_t(put);
  }
  return true;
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

// Sent once by a worker that is ready for tasks.
constexpr uint64_t kReady = UINT64_MAX;
// Sent by a worker's task to start its time again.
constexpr uint64_t kRestartClock = UINT64_MAX - 1;

}  // namespace

cWorkerPool::cWorkerPool(int workers, double timeoutSeconds, WorkerFactory factory)
    : workers_(size_t(workers)), timeout_(timeoutSeconds), factory_(std::move(factory)) {}

cWorkerPool::~cWorkerPool() {
  for (Worker& worker : workers_) Stop(worker, true);
  for (const pid_t pid : retired_) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::vector<pid_t> cWorkerPool::Pids() const {
  std::vector<pid_t> pids;
  for (const Worker& worker : workers_)
    if (worker.pid > 0) pids.push_back(worker.pid);
  return pids;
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
    try {
      const int resultFd = results[1];
      TaskRunner run = factory_([resultFd] {
        const uint64_t token = kRestartClock;
        WriteAll(resultFd, &token, sizeof token);
      });
      // Start-up (an OpenGL context, say) is not charged to the first task.
      uint64_t index = kReady;
      if (!WriteAll(results[1], &index, sizeof index)) _exit(status);
      while (ReadAll(tasks[0], &index, sizeof index)) {
        const TaskResult result = run(size_t(index));
        // One write: a pipe passes it whole.
        const uint64_t done[3] = {index, result.offset, result.size};
        if (!WriteAll(results[1], done, sizeof done)) break;
      }
    } catch (const ToolError& error) {
      fprintf(stderr, "yassets: worker: %s\n", error.what());
      status = 2;
    } catch (const std::exception& error) {
      fprintf(stderr, "yassets: worker: %s\n", error.what());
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

void cWorkerPool::Stop(Worker& worker, bool kill) {
  if (worker.pid <= 0) return;
  if (worker.taskFd >= 0) close(worker.taskFd);
  if (worker.resultFd >= 0) close(worker.resultFd);
  worker.taskFd = worker.resultFd = -1;
  if (kill) ::kill(worker.pid, SIGKILL);
  while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  worker.pid = -1;
  worker.queue.clear();
}

bool cWorkerPool::Run(const std::vector<size_t>& tasks,
                      const std::function<void(size_t, const TaskOutcome&)>& onDone,
                      const std::function<void()>& onTick, const volatile sig_atomic_t* stop) {
  constexpr size_t kDepth = 2;  // tasks in flight per worker
  size_t next = 0, finished = 0;
  std::deque<size_t> again;  // queued behind a task that crashed or timed out
  double lastTick = 0;
  // Ends the worker's first task with `outcome`; the tasks queued behind it
  // go to other workers.
  auto lose = [&](Worker& worker, const TaskOutcome& outcome) {
    std::deque<size_t> queue;
    queue.swap(worker.queue);
    Stop(worker, true);
    again.insert(again.begin(), queue.begin() + 1, queue.end());
    ++finished;
    onDone(queue.front(), outcome);
  };
  while (finished < tasks.size()) {
    if (*stop) {
      for (Worker& worker : workers_) Stop(worker, true);
      return false;
    }
    // Hand out work, starting any worker that is missing.
    for (Worker& worker : workers_) {
      if (worker.queue.empty() && again.empty() && next >= tasks.size()) {
        // Nothing is left for it: it ends now, side by side with the
        // others' last tasks, instead of with the run.
        if (worker.pid > 0) Retire(worker);
        continue;
      }
      if (worker.pid <= 0) Start(worker);
      if (!worker.ready) continue;
      while (worker.queue.size() < kDepth && (!again.empty() || next < tasks.size())) {
        const uint64_t index = again.empty() ? tasks[next] : again.front();
        if (!WriteAll(worker.taskFd, &index, sizeof index)) {
          // Died: idle, it is replaced on the next pass; else its task is
          // lost when its end is read.
          if (worker.queue.empty()) Stop(worker, true);
          break;
        }
        if (again.empty())
          ++next;
        else
          again.pop_front();
        if (worker.queue.empty()) worker.started = Now();
        worker.queue.push_back(size_t(index));
      }
    }

    std::vector<pollfd> polls;
    std::vector<Worker*> polled;
    for (Worker& worker : workers_) {
      if (worker.queue.empty() && (worker.pid <= 0 || worker.ready)) continue;
      polls.push_back({worker.resultFd, POLLIN, 0});
      polled.push_back(&worker);
    }
    const int ready = poll(polls.data(), polls.size(), 100);
    if (ready < 0 && errno != EINTR) ToolFail("poll: %s", strerror(errno));
    const double now = Now();
    for (size_t i = 0; i < polls.size(); ++i) {
      Worker& worker = *polled[i];
      if (!worker.ready) {
        if (ready <= 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        uint64_t token;
        if (ReadAll(worker.resultFd, &token, sizeof token) && token == kReady) {
          worker.ready = true;
          continue;
        }
        // A worker that cannot start would fail again in every replacement.
        Stop(worker, true);
        if (*stop) continue;
        ToolFail("a worker process could not start (see above)");
      }
      TaskOutcome outcome;
      outcome.seconds = now - worker.started;
      if (ready > 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        uint64_t index;
        const bool read = ReadAll(worker.resultFd, &index, sizeof index);
        if (read && index == kRestartClock) {
          worker.started = now;
          continue;
        }
        uint64_t result[2];
        if (read && index == worker.queue.front() &&
            ReadAll(worker.resultFd, result, sizeof result)) {
          worker.queue.pop_front();
          worker.started = now;  // the next one in its pipe has begun
          ++finished;
          outcome.worker = worker.pid;
          outcome.result = {result[0], result[1]};
          onDone(size_t(index), outcome);
          continue;
        }
        // The worker ended in the middle of its task.
        close(worker.taskFd);
        close(worker.resultFd);
        worker.taskFd = worker.resultFd = -1;
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        worker.pid = -1;
        if (*stop) {
          worker.queue.clear();
          continue;  // Ctrl-C reached the workers too
        }
        outcome.kind = TaskOutcome::Kind::kCrashed;
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
        if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
        lose(worker, outcome);
      } else if (outcome.seconds > timeout_) {
        outcome.kind = TaskOutcome::Kind::kTimedOut;
        lose(worker, outcome);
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
