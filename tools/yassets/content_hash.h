// SHA-256 of file contents and cache keys: a hash that two different inputs
// do not share in practice, so a cache hit can be trusted without looking at
// timestamps. The digests come from libcrypto, which uses the processor's
// own SHA instructions where it has them.
#pragma once

#include <cstddef>
#include <string>

// Lower-case hex of the digest.
std::string HashBytes(const void* data, size_t size);
// Throws ToolError naming `path` when it cannot be read.
std::string HashFile(const std::string& path);
// The same for an open file, read from its current offset to its end (left
// open); `path` names it in the error.
std::string HashOpenFile(int fd, const std::string& path);
