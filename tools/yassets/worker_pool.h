// Worker processes that run one task at a time each. A worker that dies at
// any moment, or overruns its time, is ended and replaced: no single task
// can end or hang the run. A task whose worker died under it is given once
// more to a new worker before it is reported as crashed.
//
// Two kinds of trouble are told apart:
// - a worker that dies or hangs (killed from outside, a crash, stopped) is
//   this worker's trouble: it is replaced, and a start-up that fails this
//   way is simply tried again;
// - a worker that says why it cannot work (an error while it starts or
//   escaping a task: no offscreen context, a disk that cannot be written)
//   would say the same in every replacement, and so would start-ups that
//   keep failing with no worker ready in between: kMostFailedStarts in a
//   row that crash, exit or hang, or kMostKilledStarts in a row of any kind
//   (a start-up ended by SIGKILL was most likely killed from outside: a
//   person, a test, the kernel short of memory). Run then throws ToolError
//   with the reason, and the run ends.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

// What a finished task hands back with its index: where its result lies in
// its worker's own result file.
struct TaskResult {
  uint64_t offset = 0, size = 0;
};

struct TaskOutcome {
  enum class Kind { kDone, kCrashed, kTimedOut } kind = Kind::kDone;
  int signal = 0;      // kCrashed by a signal (the last of its two tries)
  int exitStatus = 0;  // kCrashed by exiting
  double seconds = 0;
  pid_t worker = -1;  // kDone: the worker that ran it
  TaskResult result;  // kDone
};

// Made in each new worker (after fork): the function that runs task `index`.
// `restartClock`, called by a task, starts its time again: for one-off
// start-up work (an OpenGL context) done during the worker's first task.
// An exception escaping either is the worker saying it cannot work.
using TaskRunner = std::function<TaskResult(size_t index)>;
using WorkerFactory = std::function<TaskRunner(const std::function<void()>& restartClock)>;

class cWorkerPool {
 public:
  // Start-ups failing this many times in a row, none ready in between, mean
  // that workers cannot start here.
  static constexpr int kMostFailedStarts = 10;
  static constexpr int kMostKilledStarts = 100;

  // `timeoutSeconds` limits each task and, on a clock of its own, each
  // worker's start-up.
  cWorkerPool(int workers, double timeoutSeconds, WorkerFactory factory);
  ~cWorkerPool();  // ends and reaps every worker
  cWorkerPool(const cWorkerPool&) = delete;
  cWorkerPool& operator=(const cWorkerPool&) = delete;

  // Runs the tasks in the order given; `onDone` runs in this process as each
  // finishes, and `onTick` about ten times a second. Returns false as soon
  // as `*stop` is set (the workers are then ended). Throws ToolError when
  // workers cannot work here.
  bool Run(const std::vector<size_t>& tasks,
           const std::function<void(size_t, const TaskOutcome&)>& onDone,
           const std::function<void()>& onTick, const volatile sig_atomic_t* stop);

  // The workers that died or were ended in the middle of their work: what
  // they had begun to write is theirs to clear away.
  const std::vector<pid_t>& LostWorkers() const { return lost_; }

 private:
  struct Worker {
    pid_t pid = -1;
    int taskFd = -1;     // coordinator writes task indices
    int resultFd = -1;   // worker writes finished indices
    bool ready = false;  // has finished starting
    // Handed out, in order: the first is running, the next waits in the
    // pipe, so that the worker never waits for this process between tasks.
    std::deque<size_t> queue;
    double started = 0;  // when its start-up, or the first of `queue`, began
  };
  // The state of one Run.
  struct Progress {
    const std::vector<size_t>* tasks;
    size_t next = 0, finished = 0;
    std::deque<size_t> again;   // taken back from a worker that was lost
    std::set<size_t> crashed;   // tasks whose worker died under them once
    // In a row, none ready in between: all, and those not ended by SIGKILL.
    int failedStarts = 0, crashedStarts = 0;
  };

  void Start(Worker& worker);
  void Retire(Worker& worker);
  int Stop(Worker& worker, bool kill);  // the wait status
  void Feed(Worker& worker, Progress& progress);
  // Reads what `worker` sent; false when it is gone (and reaped).
  bool Receive(Worker& worker, double now, Progress& progress,
               const std::function<void(size_t, const TaskOutcome&)>& onDone);
  // Reaps a worker that is gone and gives back what it held.
  void Lost(Worker& worker, double now, Progress& progress,
            const std::function<void(size_t, const TaskOutcome&)>& onDone);
  void FailedStart(Progress& progress, bool killed, const std::string& why);

  std::vector<Worker> workers_;
  std::vector<pid_t> retired_;  // ended, not yet reaped
  std::vector<pid_t> lost_;
  double timeout_;
  WorkerFactory factory_;
  // A write to a dead worker's pipe fails with EPIPE instead of ending
  // this process; the disposition before the pool is restored after it.
  struct sigaction previousPipe_;
};
