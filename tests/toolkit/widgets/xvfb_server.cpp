#include "xvfb_server.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace yWidgetsTest {

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool DisplayInUse(int number) {
  return Exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
         Exists("/tmp/.X" + std::to_string(number) + "-lock");
}

}  // namespace

int FreeDisplayNumber() {
  std::mt19937 random(
      static_cast<unsigned>(getpid()) ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> pick(50, 250);
  for (int attempt = 0; attempt < 200; ++attempt) {
    int number = pick(random);
    if (!DisplayInUse(number)) return number;
  }
  return -1;
}

void XvfbServer::Start() {
  // Software GL, so the tests see the same llvmpipe on every machine.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // Another program may take the same free number at the same moment; the
  // loser's server exits and the next number is tried.
  for (int attempt = 0; attempt < 10; ++attempt) {
    int candidate = FreeDisplayNumber();
    if (candidate >= 0 && TryStart(candidate)) return;
  }
  fprintf(stderr, "could not start Xvfb\n");
  exit(1);
}

bool XvfbServer::TryStart(int candidate) {
  std::string name = ":" + std::to_string(candidate);
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The server goes with the test program even when that one crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (waitpid(child, &status, WNOHANG) == child) return false;  // it gave up
    if (Display* display = XOpenDisplay(name.c_str())) {
      XCloseDisplay(display);
      pid = child;
      number = candidate;
      setenv("DISPLAY", name.c_str(), 1);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

void XvfbServer::Stop() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
constexpr bool kLeakChecked = __has_feature(address_sanitizer);
#else
constexpr bool kLeakChecked = false;
#endif

XvfbServer server;
void StopServer() { server.Stop(); }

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
  server.Start();
  atexit(StopServer);
  if (kLeakChecked) PinGLDriver();
}

}  // namespace yWidgetsTest
