// Which texture the command line names.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds argument lists and checks what ChooseTexturePath makes of them. Only the last argument
// within the first 32 counts, and it must contain ".ytx" in lower case, though not necessarily at
// its end.
TEST(Arguments, TheLastOfTheFirst32ArgumentsMustNameATexture) {
  std::vector<std::string> many(40, "x");
  // Index 31 is the 32nd entry; the plain "x" entries after it would give the usage text if they
  // were considered.
  many[31] = "thirty-second.ytx";  // the 33rd and later are not looked at
  // 304 characters. The copy stops at 259 plus the terminator, which cuts off the extension, yet
  // the name is still accepted.
  std::string longName = std::string(300, 'a') + ".ytx";
  struct Case {
    std::vector<std::string> args;
    std::string path;  // empty: the usage text
  } cases[] = {
      {{"ytxview"}, ""},
      {{"ytxview", "a.ytx"}, "a.ytx"},
      {{"ytxview", "a.ytx", "b.ytx"}, "b.ytx"},
      {{"ytxview", "b.ytx", "notes.txt"}, ""},
      {{"ytxview", "tex.ytx.bak"}, "tex.ytx.bak"},
      {{"ytxview", "TEX.YTX"}, ""},
      {{"/opt/viewers.ytx/ytxview"}, "/opt/viewers.ytx/ytxview"},  // the program name counts too
      {many, "thirty-second.ytx"},
      {{"ytxview", longName}, longName.substr(0, 259)},
  };
  for (const Case& k : cases) {
    std::vector<char*> argv;
    // The pointers refer to strings owned by the case, which outlive the call.
    for (const std::string& a : k.args) argv.push_back(const_cast<char*>(a.c_str()));
    char path[260];
    bool chosen = ChooseTexturePath((int)argv.size(), argv.data(), path);
    EXPECT_EQ(chosen, !k.path.empty()) << k.args.back();
    // The buffer starts uninitialized, so it is read only after a successful choice.
    if (chosen) {
      EXPECT_EQ(std::string(path), k.path);
    }
  }
}

TEST(Arguments, NoArgumentsOrANullOneGiveTheUsageText) {
  char path[260];
  char* none[] = {nullptr};
  EXPECT_FALSE(ChooseTexturePath(0, none, path));
  EXPECT_FALSE(ChooseTexturePath(-1, none, path));
  // Here the count is valid but the entry itself is null.
  EXPECT_FALSE(ChooseTexturePath(1, none, path));
  EXPECT_STREQ(kUsageText, "Usage: ytxview <filename.ytx>\n");
}

}  // namespace
