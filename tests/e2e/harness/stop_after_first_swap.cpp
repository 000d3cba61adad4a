// Preloaded into a viewer to look at its first frame: the first
// glXSwapBuffers goes on to the real one, then the process stops itself
// (SIGSTOP) until the test has read the window and sends SIGCONT.
#include <GL/glx.h>
#include <dlfcn.h>
#include <signal.h>

namespace {
using SwapFunction = void (*)(Display*, GLXDrawable);
}

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display,
                                                                      GLXDrawable drawable) {
  static SwapFunction real = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  static bool stopped = false;
  real(display, drawable);
  if (stopped) return;
  stopped = true;
  // The image must be on the server before the process stops.
  XSync(display, False);
  raise(SIGSTOP);
}
