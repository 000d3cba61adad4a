// The reference loop for the viewer's frame rate: an 800 x 600 window with
// the viewer's visual (RGBA 8-8-8, double-buffered, nothing else), cleared
// and swapped as fast as the swap allows. It ends when the window is closed
// through WM_DELETE_WINDOW.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include "program_args.h"

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "glx_clear_swap",
                        "usage: glx_clear_swap\n  a bare GLX window cleared and swapped\n", 0, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "ERROR: cannot open the display\n");
    return 1;
  }
  // GLX_RGBA and GLX_DOUBLEBUFFER are flags that stand alone, while each size is followed by its
  // minimum in bits. None ends the list.
  int attributes[] = {GLX_RGBA, GLX_RED_SIZE,     8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                      8,        GLX_DOUBLEBUFFER, None};
  XVisualInfo* visual = glXChooseVisual(display, 0, attributes);
  if (!visual) {
    fprintf(stderr, "ERROR: no double-buffered RGB visual\n");
    return 1;
  }
  Window root = RootWindow(display, 0);
  XSetWindowAttributes windowAttributes{};
  // The chosen visual may differ from the root window's, and a window cannot inherit a colormap of
  // another visual, so it gets one of its own.
  windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  windowAttributes.event_mask = StructureNotifyMask;
  const int width = 800, height = 600;
  // Centred on the screen: on 1920 x 1080 the corner lands at x = 560, y = 240.
  int x = (DisplayWidth(display, 0) - width) / 2, y = (DisplayHeight(display, 0) - height) / 2;
  Window window = XCreateWindow(display, root, x, y, width, height, 0, visual->depth, InputOutput,
                                visual->visual, CWColormap | CWEventMask, &windowAttributes);
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so the
  // pid is widened before its address is passed.
  long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  XStoreName(display, window, "clear and swap");
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteAtom, 1);
  XMapWindow(display, window);

  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  glXMakeCurrent(display, window, context);
  glViewport(0, 0, width, height);
  glClearColor(70 / 255.0f, 70 / 255.0f, 70 / 255.0f, 0.0f);
  for (bool running = true; running;) {
    // XNextEvent blocks on an empty queue, so it is called only while events are pending and the
    // loop never waits for input. The &= keeps running false once the close message is seen,
    // whatever follows it in the queue. One more clear and swap happens before the loop ends.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      running &= !(event.type == ClientMessage &&
                   static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glXSwapBuffers(display, window);
  }
  // The context is released first, since GLX puts off destroying one that is still current.
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XFree(visual);
  XCloseDisplay(display);
  return 0;
}
