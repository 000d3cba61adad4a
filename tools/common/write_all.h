// Writes to a file descriptor (a file or a pipe) that a single write() may
// take only in part.
#pragma once

#include <cstddef>

// Writes all `size` bytes of `data` to `fd`, again after an interruption or
// a short write. 0, or the errno of the failure (EPIPE: the reader is gone).
int WriteAll(int fd, const void* data, size_t size);
