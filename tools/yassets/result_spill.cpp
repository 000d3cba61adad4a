#include "result_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

bool ReadFileRange(int fd, uint64_t offset, uint64_t size, std::string* text) {
  text->resize(size_t(size));
  size_t done = 0;
  while (done < text->size()) {
    const ssize_t got = pread(fd, &(*text)[done], text->size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

cResultWriter::~cResultWriter() {
  if (fd_ >= 0) close(fd_);
}

SpilledResult cResultWriter::Append(const std::string& text) {
  // A worker made by fork has a process id of its own: the file is opened
  // in the process that writes to it.
  if (fd_ < 0 || pid_ != getpid()) {
    if (fd_ >= 0) close(fd_);
    pid_ = getpid();
    const std::string path = dir_ + "/" + std::to_string(pid_);
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) ToolFail("%s: %s", path.c_str(), strerror(errno));
    // A process id used again in one run (a replaced worker's) goes on
    // after what the first one wrote.
    const off_t end = lseek(fd_, 0, SEEK_END);
    end_ = end > 0 ? uint64_t(end) : 0;
  }
  SpilledResult where{pid_, end_, text.size()};
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = pwrite(fd_, text.data() + done, text.size() - done, off_t(end_ + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ToolFail("%s/%d: %s", dir_.c_str(), int(pid_), strerror(errno));
    done += size_t(put);
  }
  end_ += text.size();
  return where;
}

cResultReader::~cResultReader() {
  for (const auto& file : files_) close(file.second);
}

std::string cResultReader::Read(const SpilledResult& where) {
  const std::string path = dir_ + "/" + std::to_string(where.writer);
  auto file = files_.find(where.writer);
  if (file == files_.end()) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ToolFail("%s: %s", path.c_str(), strerror(errno));
    file = files_.emplace(where.writer, fd).first;
  }
  std::string text;
  if (!ReadFileRange(file->second, where.offset, where.size, &text))
    ToolFail("%s: a result is missing", path.c_str());
  return text;
}
