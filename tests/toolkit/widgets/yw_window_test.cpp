// Title cutting; needs no X server.

#include <gtest/gtest.h>

#include <string>

#include "yw_internal.h"

using namespace yWidgets;

namespace {

TEST(CopyTitle, CutsTo255CharactersAndClearsTheRest) {
  char title[kTitleSize];
  std::string longTitle(300, 'x');
  longTitle[254] = 'L';
  memset(title, 0x7f, sizeof title);
  CopyTitle(title, longTitle.c_str());
  EXPECT_EQ(std::string(title), longTitle.substr(0, 255));

  CopyTitle(title, "short");
  EXPECT_STREQ(title, "short");
  for (unsigned i = 5; i < kTitleSize; ++i) ASSERT_EQ(title[i], 0) << i;

  CopyTitle(title, nullptr);
  EXPECT_STREQ(title, "");
}

TEST(Utf8PrefixLength, StopsBeforeTheFirstBrokenCharacter) {
  struct Case {
    const char* text;
    unsigned expected;
  } cases[] = {
      {"plain", 5},
      {"", 0},
      {"caf\xc3\xa9", 5},               // two-byte character
      {"caf\xc3", 3},                   // cut inside it
      {"\xe2\x82\xac!", 4},             // three bytes
      {"\xe2\x82", 0},                  // cut inside it
      {"\xf0\x9f\x98\x80", 4},          // four bytes
      {"ab\xf0\x9f\x98", 2},            // cut inside it
      {"a\xc0\xaf", 1},                 // overlong encoding
      {"a\xe0\x80\xaf", 1},             // overlong three-byte form
      {"a\xed\xa0\x80", 1},             // surrogate
      {"a\xf4\x90\x80\x80", 1},         // beyond U+10FFFF
      {"a\x80z", 1},                    // stray continuation byte
      {"a\xc3z", 1},                    // lead byte without continuation
      {"\xcf\xf0\xe8\xe2\xe5\xf2", 0},  // Windows-1251 text
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8PrefixLength(c.text, static_cast<unsigned>(strlen(c.text))), c.expected)
        << c.text;
}

}  // namespace
