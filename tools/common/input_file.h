// Input files read whole through the shared reader: regular files only (a
// FIFO or device is refused at once, never waited on), and every failure
// names the file and its cause.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct FreeBlock {
  void operator()(uint8_t* block) const { free(block); }
};

struct FileBytes {
  std::unique_ptr<uint8_t, FreeBlock> data;
  size_t size = 0;
};

// Throws ToolError "path: cause" ("empty file", "not a regular file", the
// system's reason, ...).
FileBytes ReadInputFile(const std::string& path);
