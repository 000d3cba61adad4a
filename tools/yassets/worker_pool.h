// Worker processes that run one task at a time each. A worker that dies or
// overruns its time is ended and replaced, and its task is reported as such:
// no single task can end or hang the run.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// What a finished task hands back with its index: where its result lies in
// its worker's own result file.
struct TaskResult {
  uint64_t offset = 0, size = 0;
};

struct TaskOutcome {
  enum class Kind { kDone, kCrashed, kTimedOut } kind = Kind::kDone;
  int signal = 0;      // kCrashed by a signal
  int exitStatus = 0;  // kCrashed by exiting
  double seconds = 0;
  pid_t worker = -1;  // kDone: the worker that ran it
  TaskResult result;  // kDone
};

// Made in each new worker (after fork): the function that runs task `index`.
// `restartClock`, called by a task, starts its time again: for one-off
// start-up work (an OpenGL context) done during the worker's first task.
using TaskRunner = std::function<TaskResult(size_t index)>;
using WorkerFactory = std::function<TaskRunner(const std::function<void()>& restartClock)>;

class cWorkerPool {
 public:
  cWorkerPool(int workers, double timeoutSeconds, WorkerFactory factory);
  ~cWorkerPool();  // ends and reaps every worker
  cWorkerPool(const cWorkerPool&) = delete;
  cWorkerPool& operator=(const cWorkerPool&) = delete;

  // Runs the tasks in the order given; `onDone` runs in this process as each
  // finishes, and `onTick` about ten times a second. Returns false as soon
  // as `*stop` is set (the workers are then ended).
  bool Run(const std::vector<size_t>& tasks,
           const std::function<void(size_t, const TaskOutcome&)>& onDone,
           const std::function<void()>& onTick, const volatile sig_atomic_t* stop);

  // The workers' process ids (for tests that end one).
  std::vector<pid_t> Pids() const;

 private:
  struct Worker {
    pid_t pid = -1;
    int taskFd = -1;     // coordinator writes task indices
    int resultFd = -1;   // worker writes finished indices
    bool ready = false;  // has finished starting
    // Handed out, in order: the first is running, the next waits in the
    // pipe, so that the worker never waits for this process between tasks.
    std::deque<size_t> queue;
    double started = 0;  // when the first of `queue` began
  };

  void Start(Worker& worker);
  void Retire(Worker& worker);
  void Stop(Worker& worker, bool kill);

  std::vector<Worker> workers_;
  std::vector<pid_t> retired_;  // ended, not yet reaped
  double timeout_;
  WorkerFactory factory_;
};
