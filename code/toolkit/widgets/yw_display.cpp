// The shared display connection, the toolkit's exception and the colour
// record.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ywidgets.h"

namespace yWidgets {

ywException::ywException(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts at 511 characters and always terminates.
  if (vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
  va_end(args);
}

namespace {

// Opens the connection when first asked for and closes it at process exit.
// A failed open throws out of the constructor, so the next call retries.
class DisplayHolder {
 public:
  DisplayHolder() {
    const char* name = getenv("DISPLAY");
    if (!name || !*name) throw ywException("DISPLAY is not set");
    display = XOpenDisplay(nullptr);
    if (!display) throw ywException("Can't open X display \"%s\"", name);
  }
  ~DisplayHolder() { XCloseDisplay(display); }
  DisplayHolder(const DisplayHolder&) = delete;
  DisplayHolder& operator=(const DisplayHolder&) = delete;

  Display* display;
};

}  // namespace

Display* GetDisplay() {
  static DisplayHolder holder;
  return holder.display;
}

ywRect CenteredOnScreen(int32_t width, int32_t height) {
  Screen* screen = DefaultScreenOfDisplay(GetDisplay());
  return {width, height, (WidthOfScreen(screen) - width) / 2,
          (HeightOfScreen(screen) - height) / 2};
}

ywColor::~ywColor() {
  if (allocated) XFreeColors(GetDisplay(), colormap, &xcolor.pixel, 1, 0);
  allocated = false;
}

}  // namespace yWidgets
