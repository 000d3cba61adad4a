#include "image_placer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "asset_checker.h"

namespace {

// Placements handed over at once: waking the thread for each would cost
// about as much as the link itself.
constexpr size_t kBatch = 32;

}  // namespace

cImagePlacer::cImagePlacer() : thread_(&cImagePlacer::Work, this) {}

cImagePlacer::~cImagePlacer() { Finish(); }

void cImagePlacer::Place(std::string source, std::string target, size_t tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back({std::move(source), std::move(target), tag});
  if (pending_.size() >= kBatch) wake_.notify_one();
}

std::vector<size_t> cImagePlacer::Finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  std::sort(failed_.begin(), failed_.end());
  failed_.erase(std::unique(failed_.begin(), failed_.end()), failed_.end());
  return failed_;
}

void cImagePlacer::Work() {
  std::deque<Placement> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return finishing_ || pending_.size() >= kBatch; });
      if (pending_.empty()) return;
      batch.swap(pending_);
    }
    for (const Placement& placement : batch) {
      // The cache replaces files by renaming, never in place: a link
      // shares nothing that changes.
      if (link(placement.source.c_str(), placement.target.c_str()) == 0 || errno == EEXIST)
        continue;
      if (!CopyFileAtomically(placement.source, placement.target)) {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_.push_back(placement.tag);
      }
    }
    batch.clear();
  }
}
