// The one whole-file reader of the viewers and the tools. Only a regular file
// is read: a directory, device or pipe fails at once (opening never waits on a
// FIFO), and a file that turns out shorter than its size is a failure, not a
// buffer with an uninitialised tail.
#pragma once

#include <cstddef>

namespace yfile {

enum class ReadError {
  kNone,
  kOpen,            // open(2) failed; `sysError` holds errno
  kNotRegularFile,  // a directory, device, FIFO or socket
  kEmpty,           // a regular file of 0 bytes
  kTooLarge,        // larger than the caller's limit, or size + extra overflows
  kNoMemory,        // the allocator returned null
  kRead,            // read(2) failed; `sysError` holds errno
  kShortRead,       // the file ended before the size it had when opened
};

struct WholeFile {
  void* data = nullptr;  // from the caller's allocator; the caller releases it
  size_t size = 0;       // bytes of file; `extra` zero bytes follow them. Also
                         // set for kTooLarge and kNoMemory, to say how large.
  ReadError error = ReadError::kNone;
  int sysError = 0;
};

// Allocator the reader calls once with the whole buffer size.
using Allocate = void* (*)(size_t bytes, void* context);

// Reads all of `path` into one block of size + `extra` bytes whose last
// `extra` bytes are zero. Files over `maxSize` bytes are refused before
// anything is allocated. On failure nothing stays allocated and `data` is null.
WholeFile ReadWholeFile(const char* path, size_t maxSize, size_t extra, Allocate allocate,
                        void (*release)(void* block, void* context), void* context);

// The cause in words, for "<file>: <cause>" messages: strerror for the system
// errors, a plain phrase for the others ("not a regular file", "empty file", ...).
const char* DescribeReadError(const WholeFile& result);

}  // namespace yfile
