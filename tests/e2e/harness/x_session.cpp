/*
 * Finds, reads and drives other programs' windows over one X connection. Lookups walk the root
 * window's children, and the waits poll a lookup or Capture until their condition holds or time
 * runs out. Xlib reports many errors only later, so the methods put an ErrorTrap around such
 * requests and ask it afterwards whether one failed. All traps share lastXError and the handler
 * the constructor installs, so this code must be used from one thread at a time.
 */
#include "harness/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "harness/processes.h"

namespace e2e {
namespace {

// The windows under test come and go on their own schedule; a request on
// one that has just been destroyed must fail quietly instead of ending the
// test program through Xlib's default handler.
int lastXError = 0;
int RecordXError(Display*, XErrorEvent* event) {
  lastXError = event->error_code;
  return 0;
}

// Tells whether requests made since its construction failed. The first XSync lets errors of
// earlier requests arrive before the flag is cleared, so they are not blamed on the new ones.
// Failed syncs again because an error for a request without a reply may still be on its way. A
// later trap clears the flag for an earlier one too, so ask before starting another.
struct ErrorTrap {
  explicit ErrorTrap(Display* display) : display(display) {
    XSync(display, False);
    lastXError = 0;
  }
  bool Failed() {
    XSync(display, False);
    return lastXError != 0;
  }
  Display* display;
};

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. An empty mask gives 0
// instead of looping forever.
int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Scales a channel of any width to 0-255. For mask 0xF800 the top value is 31, so a stored 16
// becomes 16 * 255 / 31 = 131. An empty mask yields 0 and avoids dividing by zero.
uint8_t Component(unsigned long pixel, unsigned long mask) {
  unsigned long value = (pixel & mask) >> ShiftOf(mask);
  unsigned long top = mask >> ShiftOf(mask);
  return top ? static_cast<uint8_t>(value * 255 / top) : 0;
}

}  // namespace

XSession::XSession(const std::string& displayName) {
  display_ = XOpenDisplay(displayName.c_str());
  if (!display_) throw std::runtime_error("cannot open display " + displayName);
  int event, error, major, minor;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    // The destructor does not run when a constructor throws, so the connection is closed here.
    XCloseDisplay(display_);
    throw std::runtime_error("display " + displayName + " has no XTEST extension");
  }
  // Xlib keeps one error handler for the whole process, so this also covers other connections in
  // the test program.
  XSetErrorHandler(RecordXError);
}

XSession::~XSession() { XCloseDisplay(display_); }

// Returns the first child of the root window that `match` accepts. Only direct children are tried,
// which is where top-level windows sit when no window manager puts them into frames. A window can
// vanish between the query and `match`; its requests then fail and the search goes on.
std::optional<Window> XSession::SearchTopLevel(const std::function<bool(Window)>& match) {
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned count = 0;
  ErrorTrap trap(display_);
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i)
    if (match(children[i])) found = children[i];
  if (children) XFree(children);
  return found;
}

Window XSession::FindWindowByPid(pid_t pid) {
  Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
  auto found = SearchTopLevel([&](Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool match = false;
    if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
      // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the value must
      // be read as a long.
      match =
          format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
      XFree(data);
    }
    return match;
  });
  return found.value_or(0);
}

Window XSession::FindWindowByClass(const std::string& wmClass) {
  auto found = SearchTopLevel([&](Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return false;
    bool match = (hint.res_name && wmClass == hint.res_name) ||
                 (hint.res_class && wmClass == hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return match;
  });
  return found.value_or(0);
}

bool XSession::IsShown(Window window) {
  XWindowAttributes attributes{};
  ErrorTrap trap(display_);
  Status ok = XGetWindowAttributes(display_, window, &attributes);
  // Failed comes first because it syncs. IsViewable also requires that the window's ancestors are
  // mapped.
  return !trap.Failed() && ok && attributes.map_state == IsViewable;
}

Window XSession::WaitForWindow(ChildProcess& program, Milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Checking Running on each round ends the wait early when the program quits without a window.
  while (program.Running() && std::chrono::steady_clock::now() < deadline) {
    Window window = FindWindowByPid(program.Pid());
    if (window && IsShown(window)) return window;
    std::this_thread::sleep_for(Milliseconds(2));
  }
  return 0;
}

std::string XSession::Title(Window window) {
  Atom utf8Name = XInternAtom(display_, "_NET_WM_NAME", False);
  Atom utf8String = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  ErrorTrap trap(display_);
  if (XGetWindowProperty(display_, window, utf8Name, 0, 1024, False, utf8String, &type, &format,
                         &items, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
    return title;
  }
  // Reached when _NET_WM_NAME gave no data, as for a program that only calls XStoreName.
  char* name = nullptr;
  if (XFetchName(display_, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

std::optional<WindowImage> XSession::Capture(Window window, int x, int y, int width, int height) {
  ErrorTrap trap(display_);
  if (width == 0 || height == 0) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || trap.Failed()) return std::nullopt;
    width = attributes.width;
    height = attributes.height;
  }
  XImage* ximage = XGetImage(display_, window, x, y, width, height, AllPlanes, ZPixmap);
  // XGetImage raises an error for an unmapped window or a rectangle that reaches outside it, and
  // that becomes an empty result here.
  if (trap.Failed() || !ximage) {
    if (ximage) XDestroyImage(ximage);
    return std::nullopt;
  }
  WindowImage image(width, height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      unsigned long pixel = XGetPixel(ximage, column, row);
      image.Set(column, row,
                Rgb{Component(pixel, ximage->red_mask), Component(pixel, ximage->green_mask),
                    Component(pixel, ximage->blue_mask)});
    }
  XDestroyImage(ximage);
  return image;
}

std::optional<WindowImage> XSession::WaitForImage(
    Window window, const std::function<bool(const WindowImage&)>& accept, Milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The body runs before the clock is checked, so a timeout of 0 still gets one capture.
  do {
    std::optional<WindowImage> image = Capture(window);
    if (!image) return std::nullopt;
    if (accept(*image)) return image;
    std::this_thread::sleep_for(Milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<WindowImage> XSession::WaitForSettledImage(
    Window window, const std::function<bool(const WindowImage&)>& accept, Milliseconds timeout,
    Milliseconds quiet) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<WindowImage> candidate;
  auto since = std::chrono::steady_clock::now();
  do {
    std::optional<WindowImage> image = Capture(window);
    if (!image) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    // Any changed pixel starts the quiet period afresh. `accept` is asked only once the picture
    // has held still for `quiet`, so a matching frame in passing is not returned. A still picture
    // it rejects is kept under watch until the deadline.
    if (!candidate || !image->SamePixels(*candidate)) {
      candidate = std::move(image);
      since = now;
    } else if (now - since >= quiet && accept(*candidate)) {
      return candidate;
    }
    std::this_thread::sleep_for(Milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool XSession::PressKey(Window window, KeySym keysym) {
  KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) return false;
  // NOTE: Xvfb runs without a window manager, so nobody hands the focus to
  // a new window; without this the key would go where the pointer is.
  ErrorTrap trap(display_);
  // Focusing a destroyed or unviewable window is an X error, and that is what makes this method
  // return false for one.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  return !trap.Failed();
}

bool XSession::Drag(Window window, const std::vector<unsigned>& buttons, int x0, int y0, int x1,
                    int y1, int steps) {
  ErrorTrap trap(display_);
  auto moveTo = [&](int x, int y) {
    // XTEST moves the pointer in root coordinates, so the window's position is added on every
    // move.
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
  };
  moveTo(x0, y0);
  for (unsigned button : buttons) XTestFakeButtonEvent(display_, button, True, CurrentTime);
  // Multiplying before dividing makes the last step land exactly on the end point. From 10 to 50
  // in 8 steps x goes 15, 20, 25 and so on up to 50.
  for (int i = 1; i <= steps; ++i) moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  // The buttons are released whether or not the window survived, so none stays down for the next
  // test.
  for (unsigned button : buttons) XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
  return !trap.Failed();
}

void XSession::Close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  ErrorTrap trap(display_);
  // With no event mask the server delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  // Called for its sync: the message is sent, and any error arrives, before Close returns. The
  // result is dropped because the window may already be gone.
  trap.Failed();
}

}  // namespace e2e
