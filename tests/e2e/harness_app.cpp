// A small X program the harness is tested against: it behaves like a viewer
// in the ways the harness observes (a loading frame, then a real one; key
// presses that change the picture; close through WM_DELETE_WINDOW) without
// needing OpenGL.
//
//   e2e_harness_app [exit status] [text for stdout] [text for stderr] [--hang]
//
// Picture, 320 x 240: grey (40, 40, 40) while "loading" (the first 100 ms),
// then a dark blue (0, 0, 96) field with a white 30 x 10 bar at (10, 20) and
// the last key's keysym shown as the colour of the 20 x 20 square at
// (100, 100): red, green and blue are bits 16-23, 8-15 and 0-7 of it.
// --hang: never opens a window and never ends.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "program_args.h"

namespace {

unsigned long Pixel(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

void Draw(Display* display, Window window, GC gc, bool loading, KeySym lastKey) {
  XSetForeground(display, gc, loading ? Pixel(40, 40, 40) : Pixel(0, 0, 96));
  XFillRectangle(display, window, gc, 0, 0, 320, 240);
  if (!loading) {
    XSetForeground(display, gc, Pixel(255, 255, 255));
    XFillRectangle(display, window, gc, 10, 20, 30, 10);
    XSetForeground(display, gc, lastKey & 0xFFFFFF);
    XFillRectangle(display, window, gc, 100, 100, 20, 20);
  }
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramArguments arguments = ParseProgramArguments(
      argc, argv, "e2e_harness_app",
      "usage: e2e_harness_app [STATUS [STDOUT [STDERR]]] [--hang]\n"
      "  a small X window the test harness is tested against\n",
      0, 3, {"--hang"});
  if (arguments.Has("--hang"))
    for (;;) pause();
  const std::vector<std::string>& operands = arguments.operands;
  int status = operands.size() > 0 ? atoi(operands[0].c_str()) : 0;
  if (operands.size() > 1) printf("%s\n", operands[1].c_str());
  if (operands.size() > 2) fprintf(stderr, "%s\n", operands[2].c_str());
  fflush(stdout);

  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  // The loading grey as background: it is what the server shows between
  // mapping and the first drawing.
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 30, 40, 320, 240, 0, 0,
                                      Pixel(40, 40, 40));
  XClassHint hint{const_cast<char*>("e2e_harness_app"), const_cast<char*>("E2eHarnessApp")};
  XSetClassHint(display, window, &hint);
  long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  XStoreName(display, window, "harness app");
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteAtom, 1);
  XSelectInput(display, window, KeyPressMask | ExposureMask);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);

  const auto start = std::chrono::steady_clock::now();
  bool loading = true;
  KeySym lastKey = 0;
  Draw(display, window, gc, loading, lastKey);
  for (;;) {
    if (loading && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100)) {
      loading = false;
      Draw(display, window, gc, loading, lastKey);
    }
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == KeyPress) {
        lastKey = XLookupKeysym(&event.xkey, 0);
        Draw(display, window, gc, loading, lastKey);
      } else if (event.type == Expose) {
        Draw(display, window, gc, loading, lastKey);
      } else if (event.type == ClientMessage &&
                 static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        printf("closed\n");
        return status;
      }
    }
    usleep(2000);
  }
}
