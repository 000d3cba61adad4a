/*
 * Gives tests scratch directories, whole-file reads and writes, and directory listings. A TempDir
 * owns its directory from construction to destruction, and TempPath hands out names inside one
 * that the whole process shares.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ytest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ytest-XXXXXX").string();
  // mkdtemp writes the final name into `pattern`, so the path is taken only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempPath(const std::string& name) {
  // Made on the first call and removed at normal exit, so equal names give the same path
  // throughout the process.
  static const TempDir directory;
  return directory.File(name);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* entry = readdir(d)) names.insert(entry->d_name);
    closedir(d);
  }
  names.erase(".");
  names.erase("..");
  return names;
}

}  // namespace ytest
