/*
 * Loads a regular file into one block from the caller's allocator and reports failures as a value
 * instead of throwing. ReadWholeFile opens the file, checks its type and size, allocates, and lets
 * ReadExactly fill the block; Failure builds the result of each early exit. The size is taken
 * once, after opening, so bytes appended later are not read. DescribeReadError turns a finished
 * result into words.
 */
#include "yfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace yfile {
namespace {

// Closes the descriptor on every return path; created only after open succeeded, so it never holds
// -1.
struct FdCloser {
  int fd;
  ~FdCloser() { close(fd); }
};

WholeFile Failure(ReadError error, int sysError = 0, size_t size = 0) {
  WholeFile result;
  result.error = error;
  result.sysError = sysError;
  result.size = size;
  return result;
}

// Reads exactly `size` bytes; a file that ends early is a short read.
ReadError ReadExactly(int fd, char* out, size_t size, int* sysError) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    // A signal interrupted the call before any data arrived; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *sysError = errno;
      return ReadError::kRead;
    }
    if (n == 0) return ReadError::kShortRead;
    done += (size_t)n;
  }
  return ReadError::kNone;
}

}  // namespace

WholeFile ReadWholeFile(const char* path, size_t maxSize, size_t extra, Allocate allocate,
                        void (*release)(void* block, void* context), void* context) {
  // O_NONBLOCK so that opening a FIFO with no writer returns at once; it is
  // refused below as not a regular file.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failure(ReadError::kOpen, errno);
  FdCloser closer{fd};

  struct stat status;
  if (fstat(fd, &status) != 0) return Failure(ReadError::kRead, errno);
  if (!S_ISREG(status.st_mode)) return Failure(ReadError::kNotRegularFile);
  if (status.st_size <= 0) return Failure(ReadError::kEmpty);
  // Comparing with SIZE_MAX - extra avoids computing size + extra, which could wrap to a small
  // allocation.
  if ((uint64_t)status.st_size > maxSize || (uint64_t)status.st_size > SIZE_MAX - extra)
    return Failure(ReadError::kTooLarge, 0, (size_t)status.st_size);

  size_t size = (size_t)status.st_size;
  char* block = static_cast<char*>(allocate(size + extra, context));
  if (!block) return Failure(ReadError::kNoMemory, 0, size);

  int sysError = 0;
  ReadError error = ReadExactly(fd, block, size, &sysError);
  if (error != ReadError::kNone) {
    // The block goes back to the caller's allocator here, since the failure result carries a null
    // data pointer.
    release(block, context);
    return Failure(error, sysError);
  }
  memset(block + size, 0, extra);

  WholeFile result;
  result.data = block;
  result.size = size;
  return result;
}

const char* DescribeReadError(const WholeFile& result) {
  switch (result.error) {
    case ReadError::kNone:
      return "no error";
    case ReadError::kOpen:
    case ReadError::kRead:
      return strerror(result.sysError);
    case ReadError::kNotRegularFile:
      return "not a regular file";
    case ReadError::kEmpty:
      return "empty file";
    case ReadError::kTooLarge:
      return "file too large";
    case ReadError::kNoMemory:
      return "out of memory";
    case ReadError::kShortRead:
      return "file shorter than its size (changed while being read?)";
  }
  return "unknown error";
}

}  // namespace yfile
