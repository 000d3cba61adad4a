#include "huge_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void ReserveHeapOnHugePages(size_t bytes) {
#ifdef __GLIBC__
  constexpr uintptr_t kHugePage = 2 << 20;
  constexpr int kDefaultTopPad = 128 << 10;
  // The free top of the heap, and what a request just beyond it adds.
  const size_t topFree = mallinfo2().keepcost;
  const uintptr_t topStart = reinterpret_cast<uintptr_t>(sbrk(0)) - topFree;
  if (topFree < bytes) {
    mallopt(M_TOP_PAD, int(bytes));
    // Volatile: a compiler may drop a malloc that is freed unused.
    void* volatile grow = malloc(topFree + kHugePage);
    free(grow);
    mallopt(M_TOP_PAD, kDefaultTopPad);
  }
  const uintptr_t from = (topStart + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)bytes;
#endif
}
