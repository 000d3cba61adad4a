/*
 * Stages a command's outputs under hidden names and renames them into place together. Add records
 * each temporary and final name in entries_, which Commit walks in order and empties once every
 * rename has worked. The destructor unlinks each temporary that entries_ still lists, so an entry
 * may leave the list only when its temporary is gone.
 */
#include "pending_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool_error.h"

PendingOutputs::~PendingOutputs() {
  for (const Entry& entry : entries_) unlink(entry.temporary.c_str());
}

std::string PendingOutputs::Add(const std::string& finalPath) {
  size_t slash = finalPath.rfind('/');
  std::string directory = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  if (name.empty()) ToolFail("%s: not a file name", finalPath.c_str());

  std::string temporary = directory + "." + name + ".XXXXXX";
  int fd = mkstemp(&temporary[0]);
  if (fd < 0) ToolFail("%s: cannot create: %s", finalPath.c_str(), strerror(errno));
  // mkstemp makes the file private; give it the mode a plain new file gets.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  entries_.push_back({temporary, finalPath});
  return temporary;
}

void PendingOutputs::Commit() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (rename(entries_[i].temporary.c_str(), entries_[i].final.c_str()) != 0) {
      int error = errno;
      for (size_t done = 0; done < i; ++done) unlink(entries_[done].final.c_str());
      // Renamed entries have no temporary left to unlink. Dropping them puts the failed entry at
      // index 0 for the message and leaves the rest to the destructor.
      entries_.erase(entries_.begin(), entries_.begin() + long(i));
      ToolFail("%s: cannot rename into place: %s", entries_[0].final.c_str(), strerror(error));
    }
  }
  entries_.clear();
}
