/*
 * Visits a path-sorted list of assets on one or more threads, each taking the next index from a
 * shared counter, and keeps what stat and hashing gave in one slot per asset. A state guards each
 * slot: whoever moves it from kFree to kTaken alone writes the slot, and storing kDone publishes
 * it to Get and Hashed. Hashed can also move a slot straight from kFree to kDone, which leaves
 * that asset to its caller.
 */
#include "stat_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "content_hash.h"
#include "folder_stat.h"
#include "tool_error.h"

cStatAhead::cStatAhead(const std::vector<FoundAsset>& assets,
                       std::function<bool(const FoundAsset&, const struct stat&)> wanted,
                       int threads)
    : assets_(assets),
      wanted_(std::move(wanted)),
      found_(new Found[assets.size()]()),
      state_(new std::atomic<uint8_t>[assets.size()]) {
  // Every state has to be set before the first thread starts; starting a thread makes these
  // relaxed stores visible to it.
  for (size_t i = 0; i < assets.size(); ++i) state_[i].store(kFree, std::memory_order_relaxed);
  for (int t = 0; t < std::max(threads, 1); ++t) threads_.emplace_back(&cStatAhead::Run, this);
}

cStatAhead::~cStatAhead() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) thread.join();
}

void cStatAhead::Run() {
  cFolderStat folders;
  while (!stop_.load(std::memory_order_relaxed) && VisitNext(folders)) {
  }
}

bool cStatAhead::VisitNext(cFolderStat& folders) {
  const size_t i = next_.fetch_add(1);
  if (i >= assets_.size()) return false;
  uint8_t state = kFree;
  if (!state_[i].compare_exchange_strong(state, kTaken)) return true;  // the run took it
  Visit(i, folders);
  state_[i].store(kDone);
  // The order matters: state first, then the waiting count, while Hashed raises the count before
  // testing the state, so at least one side sees the other. Taking the mutex keeps the
  // notification from falling between a waiter's test and its sleep.
  if (waiting_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.notify_all();
  }
  return true;
}

void cStatAhead::Visit(size_t index, cFolderStat& folders) {
  const FoundAsset& asset = assets_[index];
  if (asset.kind == AssetKind::kDirectory) return;
  struct stat info;
  if (!folders.Stat(asset.path, &info)) return;
  Found& found = found_[index];
  if (S_ISREG(info.st_mode) && wanted_(asset, info)) {
    // The bytes hashed are those of the file opened, described by its own
    // record.
    const int fd = open(asset.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The path may have come to name something else since the stat, hence the second type check;
    // O_NONBLOCK keeps a FIFO from holding up the open.
    struct stat opened;
    if (fd >= 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
      try {
        const std::string hash = HashOpenFile(fd, asset.path);
        memcpy(found.hash, hash.data(), sizeof found.hash);
        found.hashed = true;
        // Replaced only once the hash is there, so a failed read keeps the record stat gave.
        info = opened;
      } catch (const ToolError&) {
        // Left to the run, which says why it cannot be read.
      }
    }
    if (fd >= 0) close(fd);
  }
  found.device = info.st_dev;
  found.inode = info.st_ino;
  found.size = info.st_size;
  found.modified = info.st_mtim;
  found.changed = info.st_ctim;
  found.mode = info.st_mode;
  found.statted = true;
}

long cStatAhead::IndexOf(const std::string& path) const {
  const auto at = std::lower_bound(
      assets_.begin(), assets_.end(), path,
      [](const FoundAsset& asset, const std::string& value) { return asset.path < value; });
  if (at == assets_.end() || at->path != path) return -1;
  return long(at - assets_.begin());
}

bool cStatAhead::Get(const std::string& path, struct stat* info) const {
  const long i = IndexOf(path);
  if (i < 0 || state_[i].load() != kDone || !found_[i].statted) return false;
  Fill(size_t(i), info);
  return true;
}

void cStatAhead::Fill(size_t index, struct stat* info) const {
  const Found& found = found_[index];
  *info = {};
  info->st_dev = found.device;
  info->st_ino = found.inode;
  info->st_size = found.size;
  info->st_mtim = found.modified;
  info->st_ctim = found.changed;
  info->st_mode = found.mode;
}

bool cStatAhead::Hashed(const std::string& path, struct stat* info, std::string* hash) {
  const long i = IndexOf(path);
  if (i < 0) return false;
  // On failure the exchange writes the state it met into `state`, which the steps below test.
  uint8_t state = kFree;
  // No thread has come this far: the caller does it, and no thread will.
  if (state_[i].compare_exchange_strong(state, kDone)) return false;
  // Waiting for a thread to read it, the run reads the next files meanwhile,
  // as one of them.
  while (state == kTaken && VisitNext(folders_)) state = state_[i].load();
  if (state == kTaken) {
    waiting_.fetch_add(1);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return state_[i].load() == kDone; });
    waiting_.fetch_sub(1);
  }
  // Also false for a slot an earlier call claimed for its caller, as nothing was written there.
  if (!found_[i].hashed) return false;
  Fill(size_t(i), info);
  hash->assign(found_[i].hash, sizeof found_[i].hash);
  return true;
}
