#include "report_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MakeTemporaryDirectory(const std::string& pattern) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) ToolFail("%s: %s", pattern.c_str(), strerror(errno));
  return name.data();
}

}  // namespace

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* stream = opendir(path.c_str());
  if (!stream) return names;
  while (const dirent* entry = readdir(stream))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  closedir(stream);
  return names;
}

bool IsEmptyDirectory(const std::string& path) {
  DIR* stream = opendir(path.c_str());
  if (!stream) return false;
  bool empty = true;
  while (const dirent* entry = readdir(stream))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
  closedir(stream);
  return empty;
}

namespace {

// Empties the directory open at `fd` (closed here), by names relative to it:
// no path is looked up twice and nothing is followed.
void EmptyDirectory(int fd) {
  DIR* stream = fdopendir(fd);
  if (!stream) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(stream)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (unlinkat(fd, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
    const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    EmptyDirectory(sub);
    unlinkat(fd, name, AT_REMOVEDIR);
  }
  closedir(stream);
}

}  // namespace

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  if (unlink(path.c_str()) == 0) return;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  EmptyDirectory(fd);
  rmdir(path.c_str());
}

cReportDirectory::cReportDirectory(const std::string& target) {
  target_ = target;
  while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
  struct stat info;
  if (lstat(target_.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode))
      ToolFail("--report %s: exists and is not a directory", target.c_str());
    replaces_ = !IsEmptyDirectory(target_);
    if (replaces_ && access((target_ + "/report.json").c_str(), F_OK) != 0)
      ToolFail("--report %s: a directory that holds no report.json; it is not replaced",
               target.c_str());
  } else if (errno != ENOENT) {
    ToolFail("--report %s: %s", target.c_str(), strerror(errno));
  }
  temporary_ = MakeTemporaryDirectory(Parent(target_) + "/." + Base(target_) + ".yassets-XXXXXX");
  if (mkdir((temporary_ + "/thumbs").c_str(), 0777) != 0) {
    const int error = errno;
    RemoveTree(temporary_);
    ToolFail("%s/thumbs: %s", temporary_.c_str(), strerror(error));
  }
  chmod(
      temporary_.c_str(), 0777 & ~[] {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
      }());
}

cReportDirectory::~cReportDirectory() {
  if (!committed_) RemoveTree(temporary_);
}

void cReportDirectory::Commit() {
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    committed_ = true;
    RemoveTree(temporary_);  // now the previous report
    return;
  }
  if (errno == ENOENT && rename(temporary_.c_str(), target_.c_str()) == 0) {
    committed_ = true;
    return;
  }
  ToolFail("--report %s: %s", target_.c_str(), strerror(errno));
}

bool cReportDirectory::CommitTakingPreviousThumbs(const std::unordered_set<std::string>& names,
                                                  const std::vector<std::string>& previousNames) {
  if (!replaces_ || names.empty()) return false;
  for (const std::string& name : DirectoryNames(temporary_))
    if (name != "report.json" && name != "index.html" && name != "thumbs") return false;
  const std::string thumbs = temporary_ + "/thumbs", previousThumbs = target_ + "/thumbs";
  struct stat info;
  if (!IsEmptyDirectory(thumbs) || lstat(previousThumbs.c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode))
    return false;
  // Two exchanges, microseconds apart: only a crash between them (no
  // signal is acted on there) would leave the previous report without its
  // images.
  if (renameat2(AT_FDCWD, thumbs.c_str(), AT_FDCWD, previousThumbs.c_str(), RENAME_EXCHANGE) != 0)
    return false;
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
    renameat2(AT_FDCWD, thumbs.c_str(), AT_FDCWD, previousThumbs.c_str(), RENAME_EXCHANGE);
    return false;
  }
  committed_ = true;
  RemoveTree(temporary_);  // the previous report's documents
  // The images of assets no longer in the tree go.
  for (const std::string& name : previousNames)
    if (!names.count("thumbs/" + name)) RemoveTree(previousThumbs + "/" + name);
  return true;
}

cWorkDirectory::cWorkDirectory(const std::string& parent)
    : path_(MakeTemporaryDirectory(parent + "/.yassets-work-XXXXXX")) {}
