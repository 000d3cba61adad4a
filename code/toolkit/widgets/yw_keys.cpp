// Key translation: X keysyms and lookup text to the toolkit's key codes.
#include <X11/keysym.h>

#include <array>

#include "yw_internal.h"

namespace yWidgets {

namespace {

// Keysyms that carry their own code live in two pages: Latin-1 (0x0000 to
// 0x00FF) and the function keys (0xFF00 to 0xFFFF). One 256-entry table per
// page, 0 meaning "not in the table".
struct KeyTables {
  std::array<int, 256> latin{};
  std::array<int, 256> function{};

  void Set(KeySym keysym, int code) {
    if (keysym <= 0xFF)
      latin[keysym] = code;
    else
      function[keysym - 0xFF00] = code;
  }

  KeyTables() {
    Set(XK_Tab, YWK_TAB);
    Set(XK_Return, YWK_ENTER);
    Set(XK_Escape, YWK_ESCAPE);
    Set(XK_space, YWK_SPACE);
    Set(XK_KP_Space, YWK_SPACE);
    Set(XK_KP_Multiply, '*');
    // The shifted digit row of a US layout gives the digit itself.
    const KeySym shiftedDigits[10] = {XK_parenright, XK_exclam,   XK_at,          XK_numbersign,
                                      XK_dollar,     XK_percent,  XK_asciicircum, XK_ampersand,
                                      XK_asterisk,   XK_parenleft};
    for (int digit = 0; digit < 10; ++digit) Set(shiftedDigits[digit], '0' + digit);
    Set(XK_twosuperior, '~');
    Set(XK_BackSpace, YWK_BACKSPACE);
    Set(XK_Pause, YWK_PAUSE);
    Set(XK_Up, YWK_UP);
    Set(XK_Down, YWK_DOWN);
    Set(XK_Left, YWK_LEFT);
    Set(XK_Right, YWK_RIGHT);
    for (KeySym keysym : {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R}) Set(keysym, YWK_ALT);
    for (KeySym keysym : {XK_Control_L, XK_Control_R, XK_Execute}) Set(keysym, YWK_CTRL);
    Set(XK_Shift_L, YWK_SHIFT);
    Set(XK_Shift_R, YWK_SHIFT);
    Set(XK_Insert, YWK_INSERT);
    Set(XK_Delete, YWK_DELETE);
    Set(XK_Next, YWK_PAGEDOWN);
    Set(XK_Prior, YWK_PAGEUP);
    Set(XK_Home, YWK_HOME);
    Set(XK_End, YWK_END);
    for (int n = 0; n < 12; ++n) Set(XK_F1 + n, YWK_F1 + n);
    // Keypad keys give the same code with Num Lock on or off.
    const struct {
      KeySym withoutNumLock, withNumLock;
      int code;
    } keypad[] = {
        {XK_KP_Home, XK_KP_7, YWK_KP_HOME},     {XK_KP_Up, XK_KP_8, YWK_KP_UP},
        {XK_KP_Prior, XK_KP_9, YWK_KP_PAGEUP},  {XK_KP_Left, XK_KP_4, YWK_KP_LEFT},
        {XK_KP_Right, XK_KP_6, YWK_KP_RIGHT},   {XK_KP_End, XK_KP_1, YWK_KP_END},
        {XK_KP_Down, XK_KP_2, YWK_KP_DOWN},     {XK_KP_Next, XK_KP_3, YWK_KP_PAGEDOWN},
        {XK_KP_Insert, XK_KP_0, YWK_KP_INSERT}, {XK_KP_Delete, XK_KP_Decimal, YWK_KP_DELETE},
    };
    for (const auto& key : keypad) {
      Set(key.withoutNumLock, key.code);
      Set(key.withNumLock, key.code);
    }
    // KP_5 is left out on purpose: with Num Lock it types "5".
    Set(XK_KP_Begin, YWK_KP_5);
    Set(XK_KP_Enter, YWK_KP_ENTER);
    Set(XK_KP_Divide, YWK_KP_SLASH);
    Set(XK_KP_Subtract, YWK_KP_MINUS);
    Set(XK_KP_Add, YWK_KP_PLUS);
  }

  int Lookup(KeySym keysym) const {
    if (keysym <= 0xFF) return latin[keysym];
    if (keysym >= 0xFF00 && keysym <= 0xFFFF) return function[keysym - 0xFF00];
    return 0;
  }
};

const KeyTables& Tables() {
  static const KeyTables tables;
  return tables;
}

}  // namespace

int TranslateKeysym(KeySym keysym, const char* text, int textLength) {
  if (int code = Tables().Lookup(keysym)) return code;
  if (textLength <= 0 || !text) return 0;
  int c = static_cast<unsigned char>(text[0]);
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 1 && c <= 26) return c + 96;  // Ctrl with a letter
  return c;
}

int TranslateKey(XKeyEvent* event, const char** text, int* textLength) {
  static char buffer[64];
  KeySym keysym = NoSymbol;
  int length = XLookupString(event, buffer, sizeof buffer, &keysym, nullptr);
  if (length < 0) length = 0;
  if (length > static_cast<int>(sizeof buffer)) length = sizeof buffer;
  if (text) *text = buffer;
  if (textLength) *textLength = length;
  return TranslateKeysym(keysym, buffer, length);
}

}  // namespace yWidgets
