// The tree's files stat-ed ahead of the run, on threads of their own and in
// the order the run asks about them: a rerun from the cache is mostly one
// stat per asset (has it changed?) and the reading of its entry, and the
// two then overlap. A file whose record the run does not know yet is hashed
// there too: a first run hashes the whole tree before any worker starts,
// and that takes as many cores as there are.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asset_walk.h"
#include "folder_stat.h"

class cStatAhead {
 public:
  // `assets` sorted by path, as the walk gives them, and kept as they are
  // while this lives; `wanted` says whether the run will ask for the hash
  // of a regular file with this record (not when it is known already; only
  // those files are read; called from the threads).
  cStatAhead(const std::vector<FoundAsset>& assets,
             std::function<bool(const FoundAsset&, const struct stat&)> wanted, int threads);
  ~cStatAhead();  // stops and waits for the threads
  cStatAhead(const cStatAhead&) = delete;
  cStatAhead& operator=(const cStatAhead&) = delete;

  // What stat(path) gave (device, inode, size, times, mode) when a thread
  // has been there and it succeeded; false otherwise, and the caller asks
  // itself.
  bool Get(const std::string& path, struct stat* info) const;
  // The hash of the file at `path` as a thread read it, with the record of
  // the file it opened; waits while a thread is reading it. False when no
  // thread has read it (it was not wanted, it could not be read, or no
  // thread got there: it is then left to the caller, who reads it itself).
  bool Hashed(const std::string& path, struct stat* info, std::string* hash);

 private:
  enum State : uint8_t { kFree, kTaken, kDone };
  struct Found {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    mode_t mode;
    bool statted, hashed;
    char hash[64];  // hex, when hashed
  };
  void Run();
  // Takes the next asset no one has taken and visits it; false when none is
  // left.
  bool VisitNext(cFolderStat& folders);
  // The asset's index, or -1 when `path` is not one.
  long IndexOf(const std::string& path) const;
  void Visit(size_t index, cFolderStat& folders);
  // The record a visit found (when it found one).
  void Fill(size_t index, struct stat* info) const;

  const std::vector<FoundAsset>& assets_;
  std::function<bool(const FoundAsset&, const struct stat&)> wanted_;
  std::unique_ptr<Found[]> found_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::atomic<size_t> next_{0};  // the next asset a thread takes
  std::atomic<bool> stop_{false};
  // Waking whoever waits for an asset being read.
  std::atomic<int> waiting_{0};
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  cFolderStat folders_;  // the run's own, when it helps
};
