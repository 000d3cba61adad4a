// Work on a new report done on a thread of its own, in the order it is
// handed over: cached images put in place (each a directory update: a link,
// or a copy where links cannot be made) and entries streamed. An unchanged
// tree is mostly that work, so it overlaps with reading the cache.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class cReportQueue {
 public:
  cReportQueue();
  // Work not yet done is dropped (the run was interrupted); the thread ends.
  ~cReportQueue();
  cReportQueue(const cReportQueue&) = delete;
  cReportQueue& operator=(const cReportQueue&) = delete;

  // Places `source` at `target` (an existing target is kept); `tag` names
  // whatever must be redone if that fails.
  void Place(std::string source, std::string target, size_t tag);
  // Runs `work` after everything handed over before it.
  void Post(std::function<void()> work);
  // Does all the work handed over and ends the thread (a process may then
  // fork safely); returns the tags of the placements that failed, each
  // once, in order. Throws what a piece of posted work threw.
  std::vector<size_t> Finish();

 private:
  void Work();
  void Hand(std::function<void()> work);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> pending_;
  std::vector<size_t> failed_;
  std::exception_ptr thrown_;
  bool finishing_ = false, dropping_ = false;
  std::thread thread_;
};
