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
  if (button & 2) return right;
  if (button & 1) return left;
  return 0;
}

}  // namespace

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
      if (int code = TranslateKey(&event->xkey, &text, &length)) emit(YWM_KEYDOWN, code);
      for (int i = 0; i < length; ++i) emit(YWM_CHAR, static_cast<signed char>(text[i]));
      break;
    }
    case KeyRelease:
      if (int code = TranslateKey(&event->xkey, nullptr, nullptr)) emit(YWM_KEYUP, code);
      break;
    case ButtonPress:
    case ButtonRelease: {
      bool press = event->type == ButtonPress;
      int32_t code = ButtonCode(event->xbutton.button, press ? YWM_RBUTTONDOWN : YWM_RBUTTONUP,
                                press ? YWM_LBUTTONDOWN : YWM_LBUTTONUP);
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
      emit(YWM_PAINT);
      break;
    case UnmapNotify:
      emit(YWM_UNMAP);
      break;
    case MapNotify:
      emit(YWM_MAP);
      break;
    case ClientMessage:
      if (static_cast<Atom>(event->xclient.data.l[0]) == deleteAtom) emit(YWM_CLOSE);
      break;
    default:
      break;  // toolkit windows have a fixed size: no ConfigureNotify
  }
  return count;
}

bool SendMessage(ywWindowList* list, const ywMessage& message) {
  if (message.code < YWM_CLOSE || message.code > YWM_NOTIFY) return false;
  // Unregistered targets (not yet created, destroyed, foreign) are dropped.
  ywWindow* window = list->FindByHandle(message.handle);
  if (!window) return false;
  switch (message.code) {
    case YWM_CLOSE:
      window->Destroy();
      break;
    case YWM_PAINT:
      window->OnPaint();
      break;
    case YWM_MAP:
      window->OnMap();
      break;
    case YWM_UNMAP:
      window->OnUnmap();
      break;
    case YWM_FOCUSIN:
      window->OnFocusIn();
      break;
    case YWM_FOCUSOUT:
      window->OnFocusOut();
      break;
    case YWM_LBUTTONDOWN:
      window->OnLeftButtonDown(message.a, message.b);
      break;
    case YWM_LBUTTONUP:
      window->OnLeftButtonUp(message.a, message.b);
      break;
    case YWM_RBUTTONDOWN:
      window->OnRightButtonDown(message.a, message.b);
      break;
    case YWM_RBUTTONUP:
      window->OnRightButtonUp(message.a, message.b);
      break;
    case YWM_MOUSEENTER:
      window->OnMouseEnter(message.a, message.b);
      break;
    case YWM_MOUSELEAVE:
      window->OnMouseLeave(message.a, message.b);
      break;
    case YWM_MOUSEMOVE:
      window->OnMouseMove(message.a, message.b);
      break;
    case YWM_KEYDOWN:
      window->OnKeyDown(message.a);
      break;
    case YWM_KEYUP:
      window->OnKeyUp(message.a);
      break;
    case YWM_CHAR:
      window->OnChar(message.a);
      break;
    case YWM_NOTIFY:
      if (ywWindow* notified = list->FindByHandle(static_cast<uint32_t>(message.a)))
        notified->OnNotify();
      break;
  }
  return true;
}

bool DispatchEvent(ywWindowList* list, XEvent* event) {
  Atom deleteAtom = 0;
  if (event->type == ClientMessage)
    deleteAtom = XInternAtom(GetDisplay(), "WM_DELETE_WINDOW", False);
  ywMessage messages[kMaxEventMessages];
  int count = TranslateEvent(event, deleteAtom, messages);
  bool result = false;
  for (int i = 0; i < count; ++i) result = SendMessage(list, messages[i]);
  return result;
}

bool PumpEvents(ywWindowList* list) {
  if (list->Count() == 0) return false;
  Display* display = GetDisplay();
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    DispatchEvent(list, &event);
  }
  return true;
}

}  // namespace yWidgets
