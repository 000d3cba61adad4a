// yWidgets: the small X11 window toolkit both viewers are built on. One
// shared display connection, a registry of live windows, the plain window
// ywWindow, the OpenGL window ywGLWindow, and the event pump that turns X
// events into calls of the windows' handler operations.
//
// NOTE: the X headers included here define None, Bool and Status as
// macros; a file that also uses GoogleTest includes it first.
//
// Everything runs on the main thread. Windows are created with new and
// deleted by the application; the toolkit never deletes a window.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace yWidgets {

// The toolkit's one error type: a formatted message, cut to 511 characters.
// Thrown by value, caught by reference; the viewers print `message` as
// "ERROR: %s\n".
class ywException {
 public:
  explicit ywException(const char* format, ...) __attribute__((format(printf, 2, 3)));
  char message[512];
};

// The process-wide display connection, opened on first use from DISPLAY and
// closed at process exit. Fails with ywException "DISPLAY is not set" when
// the variable is missing or empty, and "Can't open X display \"<name>\""
// when the server cannot be reached; a later call tries again.
Display* GetDisplay();

// WM_CLASS of every window created from now on. Defaults to the program's
// invocation name; null or empty restores that default.
void SetProgramName(const char* name);

// Window size and the position of its top-left corner in its parent.
struct ywRect {
  int32_t width;
  int32_t height;
  int32_t x;
  int32_t y;
};

// A rectangle of the given size centred on the default screen (GetDisplay),
// in integer arithmetic that truncates toward zero: negative x or y when the
// screen is smaller than the rectangle.
ywRect CenteredOnScreen(int32_t width, int32_t height);

// A window's background colour: one cell of screen 0's default colormap,
// freed again when the record is destroyed.
struct ywColor {
  bool allocated = false;
  XColor xcolor{};
  Colormap colormap = 0;

  ywColor() = default;
  ~ywColor();
  ywColor(const ywColor&) = delete;
  ywColor& operator=(const ywColor&) = delete;
};

class ywWindow;

// Non-owning registry of the created windows, newest first.
struct ywWindowEntry {
  ywWindow* window;
  ywWindowEntry* prev;
  ywWindowEntry* next;
};

class ywWindowList {
 public:
  ywWindowList() = default;
  ~ywWindowList();
  ywWindowList(const ywWindowList&) = delete;
  ywWindowList& operator=(const ywWindowList&) = delete;

  // Ignores null and a window already present.
  void Add(ywWindow* window);
  // Ignores null and an absent window.
  void Remove(ywWindow* window);
  ywWindowEntry* Find(const ywWindow* window) const;
  // The newest registered window whose GetHandle() is `handle`, or null.
  ywWindow* FindByHandle(Window handle) const;

  int32_t Count() const { return count; }
  const ywWindowEntry* Head() const { return head; }

 private:
  int32_t count = 0;
  ywWindowEntry* head = nullptr;
};

// The process's one registry, created empty on first use.
ywWindowList* GetWindowList();

// A plain X window. Construction allocates the background colour (and so
// needs the display) but creates nothing else; Create makes the X window and
// registers it, Show maps it, Destroy removes both.
class ywWindow {
 public:
  // Fails with ywException "Could not create the color (r, g, b)". A null
  // title gives an empty one; longer titles are cut to 255 characters.
  ywWindow(const char* title, ywWindow* parent, ywRect rect, uint8_t red, uint8_t green,
           uint8_t blue);

  // The operations below keep this order: derived windows rely on it.
  virtual Window GetHandle();
  virtual Window GetParentHandle();
  virtual void Show();
  virtual void Hide();
  // Fails with ywException "could not create the window".
  virtual void Create();
  virtual void Destroy();
  // Refresh, SetFocus, GetRect and SetTitle need a created window.
  virtual void Refresh();
  virtual void SetFocus();
  virtual ywRect GetRect();
  virtual void OnPaint();
  virtual void OnCreate();
  virtual void OnDestroy();
  virtual void OnMap();
  virtual void OnUnmap();
  virtual void OnLeftButtonDown(int x, int y);
  virtual void OnRightButtonDown(int x, int y);
  virtual void OnLeftButtonUp(int x, int y);
  virtual void OnRightButtonUp(int x, int y);
  virtual void OnKeyDown(int key);
  virtual void OnKeyUp(int key);
  virtual void OnChar(int ch);
  virtual void OnNotify();
  virtual void OnMouseMove(int x, int y);
  virtual void OnFocusIn();
  virtual void OnFocusOut();
  virtual void OnMouseEnter(int x, int y);
  virtual void OnMouseLeave(int x, int y);
  virtual ~ywWindow();
  // Size index 0..3 (14, 20, 18, 18 pixels); any other index gives 0.
  virtual Font GetFont(int sizeIndex);
  virtual ywColor* GetColor();
  // Writes nothing for a null buffer or size 0; otherwise a terminated copy
  // cut to size - 1 characters.
  virtual void GetTitle(char* buffer, unsigned size);
  virtual void SetTitle(const char* text);

  ywWindow(const ywWindow&) = delete;
  ywWindow& operator=(const ywWindow&) = delete;

 protected:
  ywColor color;
  bool isChild;
  ywRect rect;
  char title[256];
  Window handle;
  ywWindow* parent;
  Atom deleteAtom;
  Font fonts[4];
  int32_t depth;            // -1: screen 0's root depth
  XVisualInfo* visualInfo;  // null: screen 0's root visual

 private:
  void DestroyBase();
  void StoreTitle();
  void StoreDesktopProperties();
};

// Message codes: which handler of the target window a message calls.
enum : int32_t {
  YWM_CLOSE = 1,        // Destroy
  YWM_PAINT = 2,        // OnPaint
  YWM_MAP = 3,          // OnMap
  YWM_UNMAP = 4,        // OnUnmap
  YWM_FOCUSIN = 5,      // OnFocusIn
  YWM_FOCUSOUT = 6,     // OnFocusOut
  YWM_LBUTTONDOWN = 7,  // OnLeftButtonDown(a, b)
  YWM_LBUTTONUP = 8,    // OnLeftButtonUp(a, b)
  YWM_RBUTTONDOWN = 9,  // OnRightButtonDown(a, b)
  YWM_RBUTTONUP = 10,   // OnRightButtonUp(a, b)
  YWM_MOUSEENTER = 11,  // OnMouseEnter(a, b)
  YWM_MOUSELEAVE = 12,  // OnMouseLeave(a, b)
  YWM_MOUSEMOVE = 13,   // OnMouseMove(a, b)
  YWM_KEYDOWN = 14,     // OnKeyDown(a)
  YWM_KEYUP = 15,       // OnKeyUp(a)
  YWM_CHAR = 16,        // OnChar(a)
  YWM_NOTIFY = 17,      // OnNotify of the window whose id is a
};

#pragma pack(push, 1)
struct ywMessage {
  uint32_t handle;  // X window id of the target
  int32_t code;     // YWM_*
  int32_t a;        // x, key code or character
  int32_t b;        // y
};
#pragma pack(pop)
static_assert(sizeof(ywMessage) == 16, "ywMessage is four 32-bit fields");

// Key codes handed to OnKeyDown/OnKeyUp. Keys without a code of their own
// use the code of their first text character; letters arrive lower-case.
enum : int {
  YWK_TAB = 9,
  YWK_ENTER = 13,
  YWK_ESCAPE = 27,
  YWK_SPACE = 32,
  YWK_BACKSPACE = 127,
  YWK_PAUSE = 131,
  YWK_UP = 132,
  YWK_DOWN = 133,
  YWK_LEFT = 134,
  YWK_RIGHT = 135,
  YWK_ALT = 136,
  YWK_CTRL = 137,
  YWK_SHIFT = 138,
  YWK_INSERT = 139,
  YWK_DELETE = 140,
  YWK_PAGEDOWN = 141,
  YWK_PAGEUP = 142,
  YWK_HOME = 143,
  YWK_END = 144,
  YWK_F1 = 145,
  YWK_F2 = 146,
  YWK_F3 = 147,
  YWK_F4 = 148,
  YWK_F5 = 149,
  YWK_F6 = 150,
  YWK_F7 = 151,
  YWK_F8 = 152,
  YWK_F9 = 153,
  YWK_F10 = 154,
  YWK_F11 = 155,
  YWK_F12 = 156,
  YWK_KP_HOME = 160,
  YWK_KP_UP = 161,
  YWK_KP_PAGEUP = 162,
  YWK_KP_LEFT = 163,
  YWK_KP_5 = 164,
  YWK_KP_RIGHT = 165,
  YWK_KP_END = 166,
  YWK_KP_DOWN = 167,
  YWK_KP_PAGEDOWN = 168,
  YWK_KP_ENTER = 169,
  YWK_KP_INSERT = 170,
  YWK_KP_DELETE = 171,
  YWK_KP_SLASH = 172,
  YWK_KP_MINUS = 173,
  YWK_KP_PLUS = 174,
};

// Key code of a key event (0: none) and the text it types. The text lives
// in one toolkit buffer of 64 bytes, valid until the next key event; it is
// not terminated, *textLength says how long it is.
int TranslateKey(XKeyEvent* event, const char** text, int* textLength);

// Delivers one message to the registered window it names. False when no
// registered window has that id or the code is not 1..17.
bool SendMessage(ywWindowList* list, const ywMessage& message);

// Translates one X event and sends its messages; the result of the last
// send, false when the event gave none.
bool DispatchEvent(ywWindowList* list, XEvent* event);

// Dispatches every pending event of the shared display. False, reading
// nothing, once the registry is empty: the application's loop then ends.
bool PumpEvents(ywWindowList* list);

// Mode bits of ywGLWindow.
enum : uint32_t {
  YWGL_DOUBLEBUFFER = 1,  // Render swaps buffers
  YWGL_ALPHA = 2,         // 8 bits of alpha
  YWGL_DEPTH = 4,         // 24 bits of depth
  YWGL_STENCIL = 8,       // 8 bits of stencil
};

// A window with a GLX context, made current by Create and kept current on
// the main thread. Derived windows override the three hooks.
class ywGLWindow : public ywWindow {
 public:
  ywGLWindow(uint32_t modeFlags, const char* title, ywWindow* parent, ywRect rect, uint8_t red,
             uint8_t green, uint8_t blue);
  ~ywGLWindow() override;

  // Fails with ywException "glXCreateContext failed" or
  // "glXMakeCurrent failed"; the X window then stays created.
  void Create() override;
  void Destroy() override;
  void OnPaint() override;

  // Draws (OnDraw) and swaps when double-buffered, only once Create has
  // finished and until Destroy.
  virtual void Render();
  // Called once by Create with the context current, before OnResize.
  virtual void OnInitGL();
  virtual void OnDraw();
  // Called once by Create with the window's size.
  virtual void OnResize(int width, int height);

 protected:
  uint32_t modeFlags;
  int32_t ready;
  GLXContext context;

 private:
  void ReleaseGL();
};

}  // namespace yWidgets
