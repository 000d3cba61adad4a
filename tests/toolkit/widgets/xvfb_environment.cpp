#include "xvfb_environment.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/sanitized_build.h"
#include "support/xvfb_server.h"

namespace yWidgetsTest {

namespace {

ytest::XvfbServer* server = nullptr;
void StopServer() {
  delete server;
  server = nullptr;
}

int PinIfDriver(dl_phdr_info* info, size_t, void*) {
  std::string path = info->dlpi_name ? info->dlpi_name : "";
  if (path.size() > 7 && path.compare(path.size() - 7, 7, "_dri.so") == 0)
    dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

// NOTE: closing the last display unloads Mesa's DRI driver, and LeakSanitizer
// then cannot name the driver's frames, so the suppressions for it stop
// matching. Loading the driver once through a throwaway context and marking
// it never-unload keeps its frames nameable.
void PinGLDriver() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  int attributes[] = {GLX_RGBA, None};
  if (XVisualInfo* visual = glXChooseVisual(display, 0, attributes)) {
    if (GLXContext context = glXCreateContext(display, visual, nullptr, True))
      glXDestroyContext(display, context);
    XFree(visual);
  }
  dl_iterate_phdr(PinIfDriver, nullptr);
  XCloseDisplay(display);
}

}  // namespace

// Registered before the toolkit's display holder exists, so it runs after
// the holder's destructor.
void XvfbEnvironment::SetUp() {
  // Software GL, so the tests see the same llvmpipe on every machine.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  try {
    server = new ytest::XvfbServer();
  } catch (const std::exception& error) {
    fprintf(stderr, "%s\n", error.what());
    exit(1);
  }
  setenv("DISPLAY", server->DisplayName().c_str(), 1);
  atexit(StopServer);
  if (ytest::kAddressSanitized) PinGLDriver();
}

}  // namespace yWidgetsTest
