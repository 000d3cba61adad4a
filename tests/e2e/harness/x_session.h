// The test's own connection to the X server: finds a program's window,
// reads its pixels, types keys into it and closes it the way a window
// manager does.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness/processes.h"
#include "harness/window_image.h"

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

class XSession {
 public:
  // Throws std::runtime_error when the display cannot be opened or lacks
  // the XTEST extension.
  explicit XSession(const std::string& displayName);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Display* Raw() const { return display_; }

  // A top-level window whose _NET_WM_PID is `pid`, or whose WM_CLASS
  // instance or class name is `wmClass`; 0 when there is none.
  Window FindWindowByPid(pid_t pid);
  Window FindWindowByClass(const std::string& wmClass);
  // Waits until `program` has a mapped window (found by its pid); 0 when the
  // program ends or the time runs out first.
  Window WaitForWindow(ChildProcess& program, Milliseconds timeout);

  // The title as the window manager would show it: _NET_WM_NAME, else WM_NAME.
  std::string Title(Window window);

  // Reads the pixels of a rectangle of the window (the whole window when
  // width or height is 0). Empty when the window is gone or unmapped.
  std::optional<WindowImage> Capture(Window window, int x = 0, int y = 0, int width = 0,
                                     int height = 0);
  // Captures the window until `accept` is true for an image; returns that
  // image, or empty when the window went away or the time ran out.
  std::optional<WindowImage> WaitForImage(Window window,
                                          const std::function<bool(const WindowImage&)>& accept,
                                          Milliseconds timeout);

  // The state an action leads to, not a frame on the way there: captures the
  // window until an image for which `accept` is true has stayed the same for
  // `quiet` (the viewer draws continuously, so by then the events it was
  // sent have all been handled). Empty when the window went away or the time
  // ran out. For still scenes only: an animation never settles.
  std::optional<WindowImage> WaitForSettledImage(
      Window window, const std::function<bool(const WindowImage&)>& accept, Milliseconds timeout,
      Milliseconds quiet = kSettleTime);
  static constexpr Milliseconds kSettleTime{400};

  // Presses and releases the key that produces `keysym` (no modifiers), with
  // the input focus on `window`. False when no key of the keyboard map
  // produces it.
  bool PressKey(Window window, KeySym keysym);
  // A drag inside `window`: the pointer goes to (x0, y0), `buttons` (1 left,
  // 3 right) go down, the pointer moves to (x1, y1) in `steps` equal steps
  // and the buttons come up. False when the window is gone.
  bool Drag(Window window, const std::vector<unsigned>& buttons, int x0, int y0, int x1, int y1,
            int steps = 8);
  // Sends WM_DELETE_WINDOW as the window manager's close button does.
  void Close(Window window);

 private:
  std::optional<Window> SearchTopLevel(const std::function<bool(Window)>& match);
  bool IsShown(Window window);

  Display* display_ = nullptr;
};

}  // namespace e2e
