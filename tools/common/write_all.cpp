#include "write_all.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // A write of something that stores nothing would loop forever.
    if (put == 0) return EIO;
    bytes += put;
    size -= size_t(put);
  }
  return 0;
}
