// Key translation from keysyms and lookup text; needs no X server.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "yw_internal.h"

using namespace yWidgets;

namespace {

struct KeysymCase {
  KeySym keysym;
  int code;
};

// Every keysym with a code of its own, written out from the key table and
// not from the code under test. A text is passed with each one to show the
// keysym wins over it.
const KeysymCase kTableKeys[] = {
    {XK_Tab, 9},           {XK_Return, 13},       {XK_Escape, 27},     {XK_space, 32},
    {XK_KP_Space, 32},     {XK_KP_Multiply, 42},  {XK_parenright, 48}, {XK_exclam, 49},
    {XK_at, 50},           {XK_numbersign, 51},   {XK_dollar, 52},     {XK_percent, 53},
    {XK_asciicircum, 54},  {XK_ampersand, 55},    {XK_asterisk, 56},   {XK_parenleft, 57},
    {XK_twosuperior, 126}, {XK_BackSpace, 127},   {XK_Pause, 131},     {XK_Up, 132},
    {XK_Down, 133},        {XK_Left, 134},        {XK_Right, 135},     {XK_Alt_L, 136},
    {XK_Alt_R, 136},       {XK_Meta_L, 136},      {XK_Meta_R, 136},    {XK_Control_L, 137},
    {XK_Control_R, 137},   {XK_Execute, 137},     {XK_Shift_L, 138},   {XK_Shift_R, 138},
    {XK_Insert, 139},      {XK_Delete, 140},      {XK_Next, 141},      {XK_Prior, 142},
    {XK_Home, 143},        {XK_End, 144},         {XK_F1, 145},        {XK_F2, 146},
    {XK_F3, 147},          {XK_F4, 148},          {XK_F5, 149},        {XK_F6, 150},
    {XK_F7, 151},          {XK_F8, 152},          {XK_F9, 153},        {XK_F10, 154},
    {XK_F11, 155},         {XK_F12, 156},         {XK_KP_Home, 160},   {XK_KP_7, 160},
    {XK_KP_Up, 161},       {XK_KP_8, 161},        {XK_KP_Prior, 162},  {XK_KP_9, 162},
    {XK_KP_Left, 163},     {XK_KP_4, 163},        {XK_KP_Begin, 164},  {XK_KP_Right, 165},
    {XK_KP_6, 165},        {XK_KP_End, 166},      {XK_KP_1, 166},      {XK_KP_Down, 167},
    {XK_KP_2, 167},        {XK_KP_Next, 168},     {XK_KP_3, 168},      {XK_KP_Enter, 169},
    {XK_KP_Insert, 170},   {XK_KP_0, 170},        {XK_KP_Delete, 171}, {XK_KP_Decimal, 171},
    {XK_KP_Divide, 172},   {XK_KP_Subtract, 173}, {XK_KP_Add, 174},
};

TEST(TranslateKeysym, TableKeysIgnoreTheirText) {
  for (const KeysymCase& key : kTableKeys) {
    EXPECT_EQ(TranslateKeysym(key.keysym, "Q", 1), key.code)
        << "keysym 0x" << std::hex << key.keysym;
    EXPECT_EQ(TranslateKeysym(key.keysym, nullptr, 0), key.code)
        << "keysym 0x" << std::hex << key.keysym;
  }
}

TEST(TranslateKeysym, OtherKeysTakeTheirFirstCharacter) {
  struct Case {
    KeySym keysym;
    const char* text;
    int length;
    int code;
  } cases[] = {
      {XK_a, "a", 1, 'a'},
      {XK_A, "A", 1, 'a'},              // Shift
      {XK_c, "\x03", 1, 'c'},           // Ctrl+C
      {XK_a, "\x01", 1, 'a'},           // first control letter
      {XK_z, "\x1a", 1, 'z'},           // last control letter
      {XK_bracketleft, "\x1b", 1, 27},  // Ctrl+[ is not a letter
      {XK_Z, "Z", 1, 'z'},
      {XK_at, "@", 1, 50},  // table entry, not the text
      {XK_5, "5", 1, '5'},
      {XK_KP_5, "5", 1, 53},  // keypad 5 with Num Lock types "5"
      {XK_bracketright, "]", 1, ']'},
      {XK_Cyrillic_ya, "\xd1", 1, 0xd1},  // high byte, unsigned
      {XK_Cyrillic_ya, "\x8a", 1, 0x8a},  // same number as a key code
      {XK_a, "ab", 2, 'a'},               // only the first character counts
      {0x1000e9, "\xc3\xa9", 2, 0xc3},    // Unicode keysym beyond both pages
  };
  for (const Case& c : cases)
    EXPECT_EQ(TranslateKeysym(c.keysym, c.text, c.length), c.code) << c.text;
}

TEST(TranslateKeysym, KeysWithoutTableEntryOrTextHaveNoCode) {
  for (KeySym keysym :
       {KeySym(NoSymbol), KeySym(XK_Caps_Lock), KeySym(XK_Num_Lock), KeySym(XK_KP_5),
        KeySym(XK_Super_L), KeySym(0xFFFFFF), KeySym(0x1000e9), KeySym(XK_Cyrillic_ya)})
    EXPECT_EQ(TranslateKeysym(keysym, "x", 0), 0) << std::hex << keysym;
}

}  // namespace
