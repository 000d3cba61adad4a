// LD_PRELOAD shim that counts buffer swaps without touching the program:
// every glXSwapBuffers goes on to the real one and adds 1 to a 64-bit
// counter in the file named by YORVANE_SWAP_COUNTER, which the bench maps
// and reads while the program runs. Without that variable it only forwards.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

using SwapFunction = void (*)(Display*, GLXDrawable);

std::atomic<uint64_t>* MapCounter() {
  const char* path = getenv("YORVANE_SWAP_COUNTER");
  if (!path) return nullptr;
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* mapped = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return mapped == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(mapped);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display,
                                                                      GLXDrawable drawable) {
  // The program is single-threaded; the statics are set on its first swap.
  static SwapFunction real = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  static std::atomic<uint64_t>* counter = MapCounter();
  real(display, drawable);
  if (counter) counter->fetch_add(1, std::memory_order_relaxed);
}
