#include "stat_ahead.h"

#include <algorithm>

#include "folder_stat.h"

cStatAhead::cStatAhead(const std::vector<FoundAsset>& assets)
    : assets_(assets),
      found_(new Found[assets.size()]),
      ready_(new std::atomic<bool>[assets.size()]) {
  for (size_t i = 0; i < assets.size(); ++i) ready_[i].store(false, std::memory_order_relaxed);
  thread_ = std::thread(&cStatAhead::Run, this);
}

cStatAhead::~cStatAhead() {
  stop_.store(true, std::memory_order_relaxed);
  thread_.join();
}

void cStatAhead::Run() {
  cFolderStat folders;
  for (size_t i = 0; i < assets_.size() && !stop_.load(std::memory_order_relaxed); ++i) {
    if (assets_[i].kind == AssetKind::kDirectory) continue;
    struct stat info;
    if (!folders.Stat(assets_[i].path, &info)) continue;
    found_[i] = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, info.st_mode};
    ready_[i].store(true, std::memory_order_release);
  }
}

bool cStatAhead::Get(const std::string& path, struct stat* info) const {
  const auto at = std::lower_bound(
      assets_.begin(), assets_.end(), path,
      [](const FoundAsset& asset, const std::string& value) { return asset.path < value; });
  if (at == assets_.end() || at->path != path) return false;
  const size_t i = size_t(at - assets_.begin());
  if (!ready_[i].load(std::memory_order_acquire)) return false;
  const Found& found = found_[i];
  *info = {};
  info->st_dev = found.device;
  info->st_ino = found.inode;
  info->st_size = found.size;
  info->st_mtim = found.modified;
  info->st_ctim = found.changed;
  info->st_mode = found.mode;
  return true;
}
