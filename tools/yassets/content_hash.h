// SHA-256 of file contents and cache keys: a hash that two different inputs
// do not share in practice, so a cache hit can be trusted without looking at
// timestamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cContentHash {
 public:
  cContentHash();
  void Add(const void* data, size_t size);
  void Add(const std::string& text) { Add(text.data(), text.size()); }
  // Lower-case hex of the digest; the hash must not be added to afterwards.
  std::string Hex();

 private:
  void Block(const uint8_t* block);
  void Blocks(const uint8_t* data, size_t count);

  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t total_ = 0;
};

// Whether the processor's SHA extensions do the work (when it has them);
// the tests compare both ways.
bool ContentHashUsesShaExtensions();
void AllowShaExtensions(bool allowed);

std::string HashBytes(const void* data, size_t size);
// Throws ToolError naming `path` when it cannot be read.
std::string HashFile(const std::string& path);
// The same for an open file, read from its current offset to its end (left
// open); `path` names it in the error.
std::string HashOpenFile(int fd, const std::string& path);
