// The plain window: creation, the desktop properties, title and fonts.
#include <X11/Xatom.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "yw_internal.h"

namespace yWidgets {

namespace {

// Takes a window from construction to teardown on screen 0. The constructor allocates the
// background colour and fills in the fields; Create makes the X window, gives it its hints, title
// and desktop properties, runs OnCreate and registers it; Show selects input and maps it;
// DestroyBase undoes this. The shared state is handle: 0 means there is no X window, and the
// operations test it before sending requests for one. A derived class may set visualInfo and depth
// before calling Create, which then uses them for a top-level window.
char programName[256];

const char* ProgramName() { return programName[0] ? programName : program_invocation_short_name; }

// Screen 0 is used throughout, not the display's default screen.
constexpr int kScreen = 0;

// Pixel sizes of the four font slots.
constexpr int kFontPixelSizes[4] = {14, 20, 18, 18};

}  // namespace

void SetProgramName(const char* name) {
  snprintf(programName, sizeof programName, "%s", name ? name : "");
}

void CopyTitle(char (&title)[kTitleSize], const char* text) {
  // strncpy adds no terminator when the text fills its limit; the zeroed last byte supplies it.
  memset(title, 0, sizeof title);
  if (text) strncpy(title, text, sizeof title - 1);
}

// Decodes one character per pass and advances only past complete ones. For E2 82 AC, extra is 2,
// the lead contributes 0xE2 & 0x1F = 0x02, and the two continuation bytes make it 0x82, then
// 0x20AC; valid grows by 3.
unsigned Utf8PrefixLength(const char* text, unsigned length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  unsigned valid = 0;
  while (valid < length) {
    unsigned char lead = bytes[valid];
    unsigned extra;
    uint32_t minimum;
    if (lead < 0x80) {
      extra = 0, minimum = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, minimum = 0x10000;
    } else {
      break;
    }
    // The subtraction cannot wrap, because valid is below length here. A character whose tail lies
    // beyond the end stops the scan before any byte past it is read.
    if (extra > length - valid - 1) break;
    uint32_t point = lead & (0x7F >> extra);
    unsigned i = 1;
    for (; i <= extra; ++i) {
      unsigned char next = bytes[valid + i];
      if ((next & 0xC0) != 0x80) break;
      point = (point << 6) | (next & 0x3F);
    }
    // i <= extra means the loop met a byte that is no continuation. The minimum rejects overlong
    // forms: E0 80 80 decodes to 0, below 0x800. Surrogates and values above 0x10FFFF end the
    // prefix too.
    if (i <= extra || point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      break;
    valid += extra + 1;
  }
  return valid;
}

ywWindow::ywWindow(const char* title, ywWindow* parent, ywRect rect, uint8_t red, uint8_t green,
                   uint8_t blue) {
  Display* display = GetDisplay();
  // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128
  // becomes 32896. XAllocColor then overwrites the components with those of the cell it really
  // gave.
  color.xcolor.red = static_cast<unsigned short>(red * 257);
  color.xcolor.green = static_cast<unsigned short>(green * 257);
  color.xcolor.blue = static_cast<unsigned short>(blue * 257);
  color.xcolor.flags = DoRed | DoGreen | DoBlue;
  color.colormap = DefaultColormap(display, kScreen);
  if (!XAllocColor(display, color.colormap, &color.xcolor))
    throw ywException("Could not create the color (%d, %d, %d)", red, green, blue);
  // Set only after success: when the throw above leaves the constructor, the color member is still
  // destroyed, and must not claim a cell.
  color.allocated = true;

  this->rect = rect;
  isChild = parent != nullptr;
  this->parent = parent;
  handle = 0;
  depth = -1;
  visualInfo = nullptr;
  deleteAtom = 0;
  CopyTitle(this->title, title);
  memset(fonts, 0, sizeof fonts);
}

// The derived part is already gone here, so OnDestroy reaches the empty base version. A derived
// OnDestroy runs only if Destroy is called before the delete.
ywWindow::~ywWindow() { DestroyBase(); }

Window ywWindow::GetHandle() { return handle; }

Window ywWindow::GetParentHandle() { return parent ? parent->GetHandle() : 0; }

void ywWindow::Show() {
  if (!handle) return;
  Display* display = GetDisplay();
  // Input is selected before mapping, so the first map and expose events are reported.
  XSelectInput(display, handle,
               KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   EnterWindowMask | LeaveWindowMask | PointerMotionMask | ExposureMask |
                   StructureNotifyMask | SubstructureNotifyMask | SubstructureRedirectMask |
                   FocusChangeMask);
  XMapWindow(display, handle);
  XFlush(display);
}

void ywWindow::Hide() {
  if (!handle) return;
  XUnmapWindow(GetDisplay(), handle);
  XFlush(GetDisplay());
}

void ywWindow::Create() {
  if (handle) {
    GetWindowList()->Add(this);
    return;
  }
  Display* display = GetDisplay();
  Window root = RootWindow(display, kScreen);
  unsigned long white = WhitePixel(display, kScreen);
  if (depth < 0) depth = DefaultDepth(display, kScreen);

  if (isChild) {
    Window under = parent ? parent->GetHandle() : root;
    handle = XCreateSimpleWindow(display, under, rect.x, rect.y, rect.width, rect.height, 0, white,
                                 white);
  } else {
    Visual* visual = visualInfo ? visualInfo->visual : DefaultVisual(display, kScreen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = white;
    attributes.border_pixel = white;
    // A window whose visual differs from the root's needs its own colormap and border pixel;
    // inheriting them would fail with BadMatch.
    attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
    handle =
        XCreateWindow(display, root, rect.x, rect.y, rect.width, rect.height, 0, depth, InputOutput,
                      visual, CWBackPixel | CWBorderPixel | CWColormap, &attributes);
  }
  if (!handle) throw ywException("could not create the window");

  XMoveWindow(display, handle, rect.x, rect.y);
  XSetWindowBackground(display, handle, color.xcolor.pixel);
  StoreTitle();

  // Every toolkit window has a fixed size.
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = rect.width;
  hints.min_height = hints.max_height = rect.height;
  XSetWMNormalHints(display, handle, &hints);
  if (isChild) XSetTransientForHint(display, handle, parent->GetHandle());

  // Joining this protocol makes the window manager send a close request as a client message
  // instead of cutting the connection.
  deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, handle, &deleteAtom, 1);
  StoreDesktopProperties();
  XRaiseWindow(display, handle);

  // OnCreate comes before Refresh so that the first OnPaint finds its work done. Registration is
  // last: an exception from either leaves the window unregistered.
  OnCreate();
  Refresh();
  GetWindowList()->Add(this);
}

void ywWindow::Destroy() { DestroyBase(); }

// Runs from both Destroy and the destructor. A second call finds handle 0 and only repeats the
// harmless removal, so OnDestroy runs once for each X window.
void ywWindow::DestroyBase() {
  if (handle) {
    Hide();
    Display* display = GetDisplay();
    XDestroyWindow(display, handle);
    XFlush(display);
    // Cleared before OnDestroy, so a handler calling Refresh or SetTitle there sends nothing to
    // the dead window.
    handle = 0;
    for (Font& font : fonts) {
      if (font) XUnloadFont(display, font);
      font = 0;
    }
    OnDestroy();
  }
  GetWindowList()->Remove(this);
}

// NOTE: the operations below that need a created window do nothing without
// one: a handler may run after the close message destroyed the window, and
// an X request on window 0 would end the process in Xlib's error handler.
void ywWindow::Refresh() {
  if (!handle) return;
  XClearWindow(GetDisplay(), handle);
  XFlush(GetDisplay());
  OnPaint();
}

void ywWindow::SetFocus() {
  if (!handle) return;
  XSetInputFocus(GetDisplay(), handle, RevertToParent, CurrentTime);
  Refresh();
}

ywRect ywWindow::GetRect() {
  // Before creation this is the constructor's rectangle; afterwards the server is asked each time,
  // and the rect field is not updated.
  if (!handle) return rect;
  Window root;
  int x, y;
  unsigned width, height, border, bits;
  XGetGeometry(GetDisplay(), handle, &root, &x, &y, &width, &height, &border, &bits);
  return ywRect{static_cast<int32_t>(width), static_cast<int32_t>(height), x, y};
}

void ywWindow::OnPaint() {}
void ywWindow::OnCreate() {}
void ywWindow::OnDestroy() {}
void ywWindow::OnMap() {}
void ywWindow::OnUnmap() {}
void ywWindow::OnLeftButtonDown(int, int) {}
void ywWindow::OnRightButtonDown(int, int) {}
void ywWindow::OnLeftButtonUp(int, int) {}
void ywWindow::OnRightButtonUp(int, int) {}
void ywWindow::OnKeyDown(int) {}
void ywWindow::OnKeyUp(int) {}
void ywWindow::OnChar(int) {}
void ywWindow::OnNotify() {}
void ywWindow::OnMouseMove(int, int) {}
void ywWindow::OnFocusIn() {}
void ywWindow::OnFocusOut() {}
void ywWindow::OnMouseEnter(int, int) {}
void ywWindow::OnMouseLeave(int, int) {}

// NOTE: a pattern that matches no font raises an X error that the toolkit
// leaves to Xlib's error handling.
Font ywWindow::GetFont(int sizeIndex) {
  if (sizeIndex < 0 || sizeIndex > 3) return 0;
  // Fonts load on first use, with 0 marking an empty slot. DestroyBase resets the slots, so a
  // recreated window loads them again.
  if (fonts[sizeIndex]) return fonts[sizeIndex];
  char pattern[64];
  snprintf(pattern, sizeof pattern, "-*-*-*-*-*--%d-*-*-*-*-*-koi8-r", kFontPixelSizes[sizeIndex]);
  Display* display = GetDisplay();
  fonts[sizeIndex] = XLoadFont(display, pattern);
  XFlush(display);
  return fonts[sizeIndex];
}

ywColor* ywWindow::GetColor() { return &color; }

void ywWindow::GetTitle(char* buffer, unsigned size) {
  if (!buffer || size == 0) return;
  memset(buffer, 0, size);
  strncpy(buffer, title, size - 1);
}

void ywWindow::SetTitle(const char* text) {
  CopyTitle(title, text);
  // Without an X window the text just waits in title, and Create stores it.
  if (handle) StoreTitle();
}

// The plain name for old window managers, and the same bytes as UTF-8 for
// current ones, cut back to whole characters.
void ywWindow::StoreTitle() {
  Display* display = GetDisplay();
  XStoreName(display, handle, title);
  // If the 255-byte cut leaves only the first byte of a two-byte character, length is 254.
  unsigned length = Utf8PrefixLength(title, static_cast<unsigned>(strlen(title)));
  XChangeProperty(display, handle, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(length));
}

// WM_CLASS, WM_CLIENT_MACHINE and _NET_WM_PID, which desktop tools use to group and identify
// the program's windows.
void ywWindow::StoreDesktopProperties() {
  Display* display = GetDisplay();
  char name[256];
  char className[256];
  snprintf(name, sizeof name, "%s", ProgramName());
  snprintf(className, sizeof className, "%s", name);
  // By X convention the class is the capitalised instance name: "viewer" gives "Viewer".
  if (className[0] >= 'a' && className[0] <= 'z') className[0] -= 'a' - 'A';
  XClassHint classHint{name, className};
  XSetClassHint(display, handle, &classHint);

  // _NET_WM_PID only means something together with the client's host name.
  char host[256] = "";
  // The last byte stays zero even if a long host name is cut without a terminator.
  gethostname(host, sizeof host - 1);
  char* hostList[] = {host};
  XTextProperty machine{};
  if (XStringListToTextProperty(hostList, 1, &machine)) {
    XSetWMClientMachine(display, handle, &machine);
    XFree(machine.value);
  }

  // Xlib reads format 32 data as an array of long, even where long has 64 bits, so an int would be
  // too small.
  long pid = static_cast<long>(getpid());
  XChangeProperty(display, handle, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace yWidgets
