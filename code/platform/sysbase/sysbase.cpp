#include "sysbase.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

void* Plat_Alloc(size_t size, int /*tag*/) {
  // malloc(0) may return null; callers treat null as failure, so ask for 1.
  return malloc(size ? size : 1);
}

void Plat_Free(void* pointer) { free(pointer); }

namespace {

int64_t MonotonicMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int32_t Plat_Milliseconds() {
  // Counted from the first call so the 32-bit value does not wrap for ~24 days.
  static const int64_t start = MonotonicMilliseconds();
  return static_cast<int32_t>(MonotonicMilliseconds() - start);
}

char* Plat_getcwd(char* buffer, int size) {
  if (!buffer || size <= 0) return nullptr;
  if (!getcwd(buffer, static_cast<size_t>(size))) {
    buffer[0] = '\0';
    return nullptr;
  }
  return buffer;
}
