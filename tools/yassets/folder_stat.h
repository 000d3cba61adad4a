// stat() of files through their folders, kept open: a path's lookup walks
// every component of it, and a run asks about thousands of files in a few
// folders (the tree's, the cache's). Each thread keeps its own.
#pragma once

#include <sys/stat.h>

#include <string>
#include <unordered_map>

class cFolderStat {
 public:
  cFolderStat() = default;
  ~cFolderStat();
  cFolderStat(const cFolderStat&) = delete;
  cFolderStat& operator=(const cFolderStat&) = delete;

  // As stat(path): false when it fails. The folder is the one the path
  // named when first asked about in this object's life.
  bool Stat(const std::string& path, struct stat* info);

 private:
  static constexpr size_t kMostFolders = 300;  // the cache's 256 and a few
  void CloseAll();
  std::unordered_map<std::string, int> folders_;  // -1: could not be opened
};
