#include "report_queue.h"

#include <algorithm>

#include "asset_checker.h"

namespace {

// Work handed over at once: waking the thread for each piece would cost
// about as much as a link.
constexpr size_t kBatch = 32;

}  // namespace

cReportQueue::cReportQueue() : thread_(&cReportQueue::Work, this) {}

cReportQueue::~cReportQueue() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = dropping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void cReportQueue::Hand(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(work));
  if (pending_.size() >= kBatch) wake_.notify_one();
}

void cReportQueue::Place(std::string source, std::string target, size_t tag) {
  Hand([this, source = std::move(source), target = std::move(target), tag] {
    if (!LinkOrCopy(source, target)) {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_.push_back(tag);
    }
  });
}

void cReportQueue::Post(std::function<void()> work) { Hand(std::move(work)); }

std::vector<size_t> cReportQueue::Finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  if (thrown_) std::rethrow_exception(thrown_);
  std::sort(failed_.begin(), failed_.end());
  failed_.erase(std::unique(failed_.begin(), failed_.end()), failed_.end());
  return failed_;
}

void cReportQueue::Work() {
  std::deque<std::function<void()>> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return finishing_ || pending_.size() >= kBatch; });
      if (dropping_ || pending_.empty()) return;
      batch.swap(pending_);
    }
    for (std::function<void()>& work : batch) {
      // After a failure the rest is not done: the run ends with it.
      if (thrown_) break;
      try {
        work();
      } catch (...) {
        thrown_ = std::current_exception();
      }
    }
    batch.clear();
  }
}
