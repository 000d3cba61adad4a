// The escape names are written with: reversible, one line, and two names
// that differ on disk never read the same.
#include "asset_entry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(PathText, EscapesWhatIsNotPlainTextAndGivesTheNameBack) {
  const struct {
    std::string name, text;
  } cases[] = {
      {"models/walker.ymd", "models/walker.ymd"},
      {"caf\xc3\xa9/\xf0\x9d\x84\x9e.ytx", "caf\xc3\xa9/\xf0\x9d\x84\x9e.ytx"},  // é, U+1D11E
      {"n\xff.ytx", "n\\xff.ytx"},
      {"n\xfe.ytx", "n\\xfe.ytx"},
      {"n\\xff.ytx", "n\\\\xff.ytx"},  // a name that spells the escape itself
      {"a\\b", "a\\\\b"},
      {std::string("line\nbreak\x7f\x1b[0m\0", 16), "line\\x0abreak\\x7f\\x1b[0m\\x00"},
      {"\xc0\xaf", "\\xc0\\xaf"},                  // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},         // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe2\x82", "\\xe2\\x82"},                  // cut short
      {"\xe2\x82\xac\x80", "\xe2\x82\xac\\x80"},   // €, then a stray continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathText(c.name), c.text);
    EXPECT_EQ(PathFromText(c.text), c.name);
  }
  // Every byte alone, and each after a backslash, reads differently and back.
  std::set<std::string> texts;
  for (int byte = 0; byte < 256; ++byte)
    for (const std::string& name : {std::string(1, char(byte)), "\\" + std::string(1, char(byte))}) {
      EXPECT_EQ(PathFromText(PathText(name)), name);
      EXPECT_TRUE(texts.insert(PathText(name)).second);
    }
}

}  // namespace
