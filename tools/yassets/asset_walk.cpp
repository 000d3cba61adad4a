#include "asset_walk.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "tool_error.h"

namespace {

bool HasExtension(const std::string& name, const char* extension) {
  const size_t length = strlen(extension);
  return name.size() > length && strcasecmp(name.c_str() + name.size() - length, extension) == 0;
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

class cTreeWalker {
 public:
  std::vector<FoundAsset> found;

  // Walks `root` (as normalised; `given` as the user wrote it, for
  // messages). A root that gives nothing to check is an error: a mistyped
  // root must not pass a CI gate as "0 assets".
  void Root(const std::string& root, const std::string& given) {
    struct stat info;
    if (stat(root.c_str(), &info) != 0) ToolFail("%s: %s", given.c_str(), strerror(errno));
    const size_t before = found.size();
    if (!S_ISDIR(info.st_mode)) {
      AddFile(root);
      if (found.size() == before) ToolFail("%s: not a .ytx or .ymd file", given.c_str());
      return;
    }
    metVisited_ = false;
    Walk(root, info);
    // A folder already walked from another root holds assets counted there.
    if (found.size() == before && !metVisited_) ToolFail("no assets under %s", given.c_str());
  }

 private:
  void AddFile(const std::string& path) {
    if (HasExtension(path, ".ytx")) found.push_back({path, AssetKind::kTexture, ""});
    if (HasExtension(path, ".ymd")) found.push_back({path, AssetKind::kModel, ""});
  }

  // An explicit stack: a deep tree cannot exhaust the call stack. Entry
  // types come from the listing itself where the file system gives them, so
  // a file costs no system call of its own.
  void Walk(const std::string& root, const struct stat& rootInfo) {
    std::vector<std::pair<std::string, struct stat>> pending{{root, rootInfo}};
    while (!pending.empty()) {
      const std::string directory = pending.back().first;
      const struct stat info = pending.back().second;
      pending.pop_back();
      if (!visited_.insert({info.st_dev, info.st_ino}).second) {
        metVisited_ = true;
        continue;
      }
      DIR* stream = opendir(directory.c_str());
      if (!stream) {
        found.push_back({directory, AssetKind::kDirectory, strerror(errno)});
        continue;
      }
      std::vector<std::pair<std::string, unsigned char>> names;
      errno = 0;
      while (const dirent* entry = readdir(stream)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
          names.emplace_back(entry->d_name, entry->d_type);
        errno = 0;
      }
      if (errno != 0) found.push_back({directory, AssetKind::kDirectory, strerror(errno)});
      closedir(stream);
      for (const auto& name : names) {
        const std::string path = Join(directory, name.first);
        if (name.second != DT_DIR && name.second != DT_LNK && name.second != DT_UNKNOWN) {
          AddFile(path);
          continue;
        }
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0) continue;  // gone while we looked
        if (S_ISDIR(entry.st_mode)) {
          pending.push_back({path, entry});
        } else if (S_ISLNK(entry.st_mode)) {
          // A link to a file is checked as that file (a dangling one is then
          // reported unreadable); links to directories stay unfollowed.
          struct stat target;
          if (stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) AddFile(path);
        } else {
          AddFile(path);
        }
      }
    }
  }

  std::set<std::pair<dev_t, ino_t>> visited_;
  bool metVisited_ = false;  // the current root reached a folder walked before
};

}  // namespace

const char* KindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::kTexture:
      return "ytx";
    case AssetKind::kModel:
      return "ymd";
    case AssetKind::kDirectory:
      return "dir";
  }
  return "?";
}

std::string NormalizePath(const std::string& path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    const std::string part = path.substr(i, next - i);
    if (part.empty() || part == ".") {
      if (i == 0 && part.empty()) out = "/";
    } else {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    i = next + 1;
  }
  return out.empty() ? "." : out;
}

std::vector<FoundAsset> WalkRoots(const std::vector<std::string>& roots) {
  cTreeWalker walker;
  for (const std::string& root : roots) walker.Root(NormalizePath(root), root);
  std::vector<FoundAsset>& found = walker.found;
  std::sort(found.begin(), found.end(),
            [](const FoundAsset& a, const FoundAsset& b) { return a.path < b.path; });
  found.erase(
      std::unique(found.begin(), found.end(),
                  [](const FoundAsset& a, const FoundAsset& b) { return a.path == b.path; }),
      found.end());
  return found;
}
