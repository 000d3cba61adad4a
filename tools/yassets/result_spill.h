// Results waiting for their turn in path order. Each process appends its
// results to a file of its own (a worker's, the coordinator's), so that a
// result costs one write and one read instead of a file of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

// `size` bytes of the file open at `fd` from `offset`; false when it cannot
// read them all.
bool ReadFileRange(int fd, uint64_t offset, uint64_t size, std::string* text);

struct SpilledResult {
  pid_t writer = -1;  // the process whose file holds it
  uint64_t offset = 0, size = 0;
};

// Appends to `dir`/<this process's id>.
class cResultWriter {
 public:
  explicit cResultWriter(std::string dir) : dir_(std::move(dir)) {}
  ~cResultWriter();
  cResultWriter(const cResultWriter&) = delete;
  cResultWriter& operator=(const cResultWriter&) = delete;

  // Throws ToolError when it cannot be written.
  SpilledResult Append(const std::string& text);

 private:
  std::string dir_;
  int fd_ = -1;
  pid_t pid_ = -1;
  uint64_t end_ = 0;
};

// Reads results back from the files in `dir`.
class cResultReader {
 public:
  explicit cResultReader(std::string dir) : dir_(std::move(dir)) {}
  ~cResultReader();
  cResultReader(const cResultReader&) = delete;
  cResultReader& operator=(const cResultReader&) = delete;

  // Throws ToolError when it cannot be read whole.
  std::string Read(const SpilledResult& where);

 private:
  std::string dir_;
  std::map<pid_t, int> files_;
};
