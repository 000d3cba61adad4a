// Toolkit internals that need no X server, kept apart so they can be tested
// on their own. Not part of the public interface.
#pragma once

#include "ywidgets.h"

namespace yWidgets {

// Room for the title and the terminating NUL.
constexpr unsigned kTitleSize = 256;

// Clears all of `title` and copies at most kTitleSize - 1 characters of
// `text` (none when it is null).
void CopyTitle(char (&title)[kTitleSize], const char* text);

// Length of the longest prefix of `text` (of `length` bytes) that is whole,
// valid UTF-8, so a title cut inside a character still gives a clean
// _NET_WM_NAME.
unsigned Utf8PrefixLength(const char* text, unsigned length);

// Key code of a keysym with the text its lookup wrote: the table's code for
// keysyms in the key table, otherwise the code of the first text character,
// 0 when there is none.
int TranslateKeysym(KeySym keysym, const char* text, int textLength);

// The most messages one X event can give: a key-down and one character for
// each byte of a 64-byte lookup.
constexpr int kMaxEventMessages = 1 + 64;

// Messages of one X event into `out` (kMaxEventMessages entries); returns
// how many. `deleteAtom` is the atom a close request carries. Key events
// need a live display for their lookup; all others need none.
int TranslateEvent(XEvent* event, Atom deleteAtom, ywMessage* out);

// The GLX attribute list ywGLWindow asks for in `modeFlags`, ending in None.
struct ywGLXAttributes {
  int values[16];
  int count;  // entries before the final None
};
ywGLXAttributes BuildGLXAttributes(uint32_t modeFlags);

// The clear colour of a window's background: the 16-bit components back to
// 8 bits, scaled to 0..1.
void BackgroundClearColor(const XColor& color, float rgb[3]);

}  // namespace yWidgets
