// The tree's files stat-ed ahead of the run, on a thread of their own and
// in the order the run asks about them: a rerun from the cache is mostly
// one stat per asset (has it changed?) and the reading of its entry, and
// the two then overlap.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asset_walk.h"

class cStatAhead {
 public:
  // `assets` sorted by path, as the walk gives them, and kept as they are
  // while this lives.
  explicit cStatAhead(const std::vector<FoundAsset>& assets);
  ~cStatAhead();  // stops and waits for the thread
  cStatAhead(const cStatAhead&) = delete;
  cStatAhead& operator=(const cStatAhead&) = delete;

  // What stat(path) gave (device, inode, size, times, mode) when the thread
  // has been there and it succeeded; false otherwise, and the caller asks
  // itself.
  bool Get(const std::string& path, struct stat* info) const;

 private:
  struct Found {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    mode_t mode;
  };
  void Run();

  const std::vector<FoundAsset>& assets_;
  std::unique_ptr<Found[]> found_;
  std::unique_ptr<std::atomic<bool>[]> ready_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
