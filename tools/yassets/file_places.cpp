#include "file_places.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tool_error.h"
#include "write_all.h"

namespace {

// A name beside `path` that no other process writes, on this machine or on
// another that shares the directory (the cache of a cluster run): the pid
// alone repeats across machines.
std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  for (char* c = host; *c; ++c)
    if (*c == '/') *c = '_';
  return host;
}

// Asked once: a worker writes thousands of files.
const std::string& ThisHost() {
  static const std::string host = HostName();
  return host;
}

std::string TemporarySuffix(pid_t writer) {
  return ".tmp-" + ThisHost() + "-" + std::to_string(writer);
}

std::string TemporaryBeside(const std::string& path) { return path + TemporarySuffix(getpid()); }

// 0, or the system's cause of the failure.
int WriteText(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  if (const int cause = WriteAll(fd, text.data(), text.size())) {
    close(fd);
    return cause;
  }
  return close(fd) == 0 ? 0 : errno;
}

}  // namespace

// `write` makes the file it is given; that file is then renamed into place,
// so a reader sees the old file or the whole new one. Nothing is left beside
// `path` when either step fails.
void PlaceAtomically(const std::string& path,
                     const std::function<void(const std::string&)>& write) {
  const std::string temporary = TemporaryBeside(path);
  try {
    write(temporary);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    ToolFail("%s: %s", path.c_str(), strerror(error));
  }
}

void RemoveTemporariesOf(const std::string& folder, const std::vector<pid_t>& writers) {
  if (writers.empty()) return;
  std::set<std::string> suffixes;
  for (const pid_t writer : writers) suffixes.insert(TemporarySuffix(writer));
  DIR* stream = opendir(folder.c_str());
  if (!stream) return;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    const size_t at = name.rfind(".tmp-");
    if (at != std::string::npos && suffixes.count(name.substr(at)))
      unlink((folder + "/" + name).c_str());
  }
  closedir(stream);
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  PlaceAtomically(path, [&](const std::string& temporary) {
    if (const int cause = WriteText(temporary, text))
      ToolFail("%s: %s", temporary.c_str(), strerror(cause));
  });
}

bool ReadTextFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

bool CopyFileInto(const std::string& from, const std::string& to) {
  std::string bytes;
  return ReadTextFile(from, &bytes) && WriteText(to, bytes) == 0;
}

bool CopyFileAtomically(const std::string& from, const std::string& to) {
  std::string bytes;
  if (!ReadTextFile(from, &bytes)) return false;
  try {
    WriteFileAtomically(to, bytes);
  } catch (const ToolError&) {
    return false;
  }
  return true;
}

bool LinkOrCopy(const std::string& from, const std::string& to) {
  return link(from.c_str(), to.c_str()) == 0 || errno == EEXIST || CopyFileAtomically(from, to);
}

void MakeDirectories(const std::string& path) {
  // The whole path first: it mostly exists already (a cache's folders).
  if (path.empty() || mkdir(path.c_str(), 0777) == 0 || errno != ENOENT) return;
  const size_t parent = path.find_last_of('/');
  if (parent == std::string::npos || parent == 0) return;
  MakeDirectories(path.substr(0, parent));
  mkdir(path.c_str(), 0777);
}
