/*
 * Reads a whole file through yfile with malloc and free as its memory hooks, then gives the block
 * to FileBytes, whose deleter also uses free; a null block becomes a ToolError.
 */
#include "input_file.h"

#include <cstdint>

#include "tool_error.h"
#include "yfile.h"

namespace {

void* Allocate(size_t bytes, void*) { return malloc(bytes); }
void Release(void* block, void*) { free(block); }

}  // namespace

FileBytes ReadInputFile(const std::string& path) {
  yfile::WholeFile file =
      yfile::ReadWholeFile(path.c_str(), SIZE_MAX, 0, Allocate, Release, nullptr);
  if (!file.data) ToolFail("%s: %s", path.c_str(), yfile::DescribeReadError(file));
  FileBytes bytes;
  bytes.data.reset(static_cast<uint8_t*>(file.data));
  bytes.size = file.size;
  return bytes;
}
