/*
 * Looks up the last component of a path in its folder's descriptor, opened on first use and kept
 * until the table is full or the object goes.
 */
#include "folder_stat.h"

#include <fcntl.h>
#include <unistd.h>

cFolderStat::~cFolderStat() { CloseAll(); }

void cFolderStat::CloseAll() {
  for (const auto& folder : folders_)
    if (folder.second >= 0) close(folder.second);
  folders_.clear();
}

bool cFolderStat::Stat(const std::string& path, struct stat* info) {
  const size_t slash = path.rfind('/');
  // A bare name, an entry of the root or a trailing slash: the whole path is asked.
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
    return stat(path.c_str(), info) == 0;
  const std::string folder = path.substr(0, slash);
  auto known = folders_.find(folder);
  if (known == folders_.end()) {
    if (folders_.size() >= kMostFolders) CloseAll();
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    known = folders_.emplace(folder, fd).first;
  }
  if (known->second < 0) return stat(path.c_str(), info) == 0;
  return fstatat(known->second, path.c_str() + slash + 1, info, 0) == 0;
}
