// Event dispatch: X events to toolkit messages to window operations.
#include "yw_internal.h"

namespace yWidgets {

namespace {

ywMessage Message(Window window, int32_t code, int32_t a = 0, int32_t b = 0) {
  // X window ids are 29-bit values, so the 32-bit field holds them whole.
  return ywMessage{static_cast<uint32_t>(window), code, a, b};
}

// Buttons are told apart by bits, not by value: 2 and 3 act as the right
// button, 1 and 5 as the left, 4 gives nothing.
int32_t ButtonCode(unsigned button, int32_t right, int32_t left) {
  // Tested first because button 3 has both bits set.
  if (button & 2) return right;
  if (button & 1) return left;
  return 0;
}

}  // namespace

// Writes the messages to out in the order they are to be sent and returns how many. The array must
// have room for a key-down plus one YWM_CHAR for each byte of text that a single key press yields.
int TranslateEvent(XEvent* event, Atom deleteAtom, ywMessage* out) {
  Window window = event->xany.window;
  int count = 0;
  auto emit = [&](int32_t code, int32_t a = 0, int32_t b = 0) {
    out[count++] = Message(window, code, a, b);
  };
  switch (event->type) {
    case KeyPress: {
      const char* text;
      int length;
      // Key-down goes before the characters. A key with code 0 sends no key-down, but its text is
      // still sent, so TranslateKey has to set text and length in that case too.
      if (int code = TranslateKey(&event->xkey, &text, &length)) emit(YWM_KEYDOWN, code);
      // Bytes above 127 arrive negative: 0xE9 is sent as -23.
      for (int i = 0; i < length; ++i) emit(YWM_CHAR, static_cast<signed char>(text[i]));
      break;
    }
    case KeyRelease:
      // A release sends no characters, so no text is asked for.
      if (int code = TranslateKey(&event->xkey, nullptr, nullptr)) emit(YWM_KEYUP, code);
      break;
    case ButtonPress:
    case ButtonRelease: {
      bool press = event->type == ButtonPress;
      int32_t code = ButtonCode(event->xbutton.button, press ? YWM_RBUTTONDOWN : YWM_RBUTTONUP,
                                press ? YWM_LBUTTONDOWN : YWM_LBUTTONUP);
      // Code 0 means a button with neither bit set, such as 4, and sends nothing.
      if (code) emit(code, event->xbutton.x, event->xbutton.y);
      break;
    }
    case MotionNotify:
      emit(YWM_MOUSEMOVE, event->xmotion.x, event->xmotion.y);
      break;
    case EnterNotify:
      emit(YWM_MOUSEENTER, event->xcrossing.x, event->xcrossing.y);
      break;
    case LeaveNotify:
      emit(YWM_MOUSELEAVE, event->xcrossing.x, event->xcrossing.y);
      break;
    case FocusIn:
      emit(YWM_FOCUSIN);
      break;
    case FocusOut:
      emit(YWM_FOCUSOUT);
      break;
    case Expose:
      // The event's count of further exposures is not consulted, so an exposure split into several
      // events paints several times.
      emit(YWM_PAINT);
      break;
    case UnmapNotify:
      emit(YWM_UNMAP);
      break;
    case MapNotify:
      emit(YWM_MAP);
      break;
    case ClientMessage:
      // Window managers put the protocol atom in the first data item; client messages with any
      // other value there give no message.
      if (static_cast<Atom>(event->xclient.data.l[0]) == deleteAtom) emit(YWM_CLOSE);
      break;
    default:
      break;  // toolkit windows have a fixed size: no ConfigureNotify
  }
  return count;
}

namespace {

// The operation each message code calls, indexed by code.
using Handler = void (*)(ywWindowList& list, ywWindow& window, const ywMessage& m);
// Entries must stay in the numeric order of the YWM_ codes. A new code needs its handler at the
// matching index, since an entry left out at the end would be a null pointer.
const Handler kHandlers[YWM_NOTIFY + 1] = {
    nullptr,
    [](ywWindowList&, ywWindow& w, const ywMessage&) { w.Destroy(); },
    [](ywWindowList&, ywWindow& w, const ywMessage&) { w.OnPaint(); },
    [](ywWindowList&, ywWindow& w, const ywMessage&) { w.OnMap(); },
    [](ywWindowList&, ywWindow& w, const ywMessage&) { w.OnUnmap(); },
    [](ywWindowList&, ywWindow& w, const ywMessage&) { w.OnFocusIn(); },
    [](ywWindowList&, ywWindow& w, const ywMessage&) { w.OnFocusOut(); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnLeftButtonDown(m.a, m.b); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnLeftButtonUp(m.a, m.b); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnRightButtonDown(m.a, m.b); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnRightButtonUp(m.a, m.b); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnMouseEnter(m.a, m.b); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnMouseLeave(m.a, m.b); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnMouseMove(m.a, m.b); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnKeyDown(m.a); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnKeyUp(m.a); },
    [](ywWindowList&, ywWindow& w, const ywMessage& m) { w.OnChar(m.a); },
    // The window named in a is told; the sender only has to be registered.
    [](ywWindowList& list, ywWindow&, const ywMessage& m) {
      // The handle travels in a signed field and is cast back for the lookup. If it is not
      // registered nothing happens, yet SendMessage still returns true.
      if (ywWindow* notified = list.FindByHandle(static_cast<uint32_t>(m.a))) notified->OnNotify();
    },
};

}  // namespace

// True means a handler was called, not that the window did anything with the message.
bool SendMessage(ywWindowList* list, const ywMessage& message) {
  // This must come before the table lookup: it keeps the index within bounds and away from the
  // null first entry.
  if (message.code < YWM_CLOSE || message.code > YWM_NOTIFY) return false;
  // Unregistered targets (not yet created, destroyed, foreign) are dropped.
  ywWindow* window = list->FindByHandle(message.handle);
  if (!window) return false;
  // Nothing may use window after this call, because the handler for a close message runs Destroy
  // on it.
  kHandlers[message.code](*list, *window, message);
  return true;
}

bool DispatchEvent(ywWindowList* list, XEvent* event) {
  // Stays 0 for other event types, where TranslateEvent never reads it; this spares an atom lookup
  // on every mouse move.
  Atom deleteAtom = 0;
  if (event->type == ClientMessage)
    deleteAtom = XInternAtom(GetDisplay(), "WM_DELETE_WINDOW", False);
  ywMessage messages[kMaxEventMessages];
  int count = TranslateEvent(event, deleteAtom, messages);
  bool result = false;
  // Each message looks its window up afresh, so if a key-down handler destroys the window, the
  // characters behind it are dropped. The result is that of the last message, and false when the
  // event gave none.
  for (int i = 0; i < count; ++i) result = SendMessage(list, messages[i]);
  return result;
}

bool PumpEvents(ywWindowList* list) {
  // Checked only on entry: when the last window closes during this pass the call still returns
  // true, and the next one returns false.
  if (list->Count() == 0) return false;
  Display* display = GetDisplay();
  // XNextEvent blocks on an empty queue, so XPending is asked before each read. The loop also
  // takes events that arrive while earlier ones are being handled.
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    DispatchEvent(list, &event);
  }
  return true;
}

}  // namespace yWidgets
