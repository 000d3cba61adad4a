// Scratch space for tests: a private directory removed with everything in
// it, and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ytest {

using Bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary folder, removed with
// everything in it by the destructor. Throws std::runtime_error when it
// cannot be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // `name` inside the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A path in a directory private to this test process, removed at exit.
std::string TempPath(const std::string& name);

// Both throw std::runtime_error naming the file when it cannot be read or
// written.
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

// Every name in `directory`, hidden temporaries included ("." and ".." not);
// empty when it cannot be listed.
std::set<std::string> FilesIn(const std::string& directory);

}  // namespace ytest
