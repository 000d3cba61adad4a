/*
 * Checks the path helpers, extension defaulting, quote stripping and bounded formatting against
 * literal expected strings. The path helpers share one table, so each path is split three ways and
 * the parts can be compared side by side. The remaining tests aim at the edges: output that just
 * fits or is cut, a lone quote, and a formatted result that is still needed after the next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ystdlib.h"

namespace {

// One path and its expected parts. Both kinds of slash separate, the base loses only its last
// extension, and the directory has no trailing separator, so "/rooted" yields an empty one.
struct PathCase {
  const char* path;
  const char* name;
  const char* base;
  const char* directory;
};

const PathCase kPathCases[] = {
    {"models/props/crate.ymd", "crate.ymd", "crate", "models/props"},
    {"crate.ymd", "crate.ymd", "crate", ""},
    {"textures\\wood\\oak.ytx", "oak.ytx", "oak", "textures\\wood"},
    {"mixed/dir\\file.tar.gz", "file.tar.gz", "file.tar", "mixed/dir"},
    {"dir.d/noext", "noext", "noext", "dir.d"},
    {"/rooted", "rooted", "rooted", ""},
    {"trailing/", "", "", "trailing"},
    {"", "", "", ""},
};

TEST(YstdlibPaths, SplitsEveryPathIntoNameBaseAndDirectory) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.path);
    char out[260];
    // Refilled before each call, so that a missing terminator or an untouched buffer cannot match
    // by way of zero bytes or the previous result.
    memset(out, 'x', sizeof out);
    Y_ExtractFileName(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.name);
    memset(out, 'x', sizeof out);
    Y_ExtractFileBase(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.base);
    memset(out, 'x', sizeof out);
    Y_ExtractFilePath(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.directory);
  }
}

TEST(YstdlibPaths, ResultsAreCutToTheDestination) {
  // Room for four characters and the terminator.
  char out[5];
  memset(out, 'x', sizeof out);
  Y_ExtractFileName("dir/longname.ytx", out, sizeof out);
  EXPECT_STREQ(out, "long");
  Y_ExtractFilePath("longdirectory/a", out, sizeof out);
  EXPECT_STREQ(out, "long");
}

TEST(YstdlibPaths, DefaultExtensionAppendsOnlyWhenMissingAndWhole) {
  // `size` is the capacity the function is told; the real buffer stays at 260 bytes, so ignoring a
  // small `size` shows as a wrong string, not as an overrun.
  struct Case {
    const char* path;
    int size;
    const char* expected;
  } cases[] = {
      {"textures/oak", 260, "textures/oak.ytx"},
      {"textures/oak.ytx", 260, "textures/oak.ytx"},
      {"textures/oak.tga", 260, "textures/oak.tga"},
      {"dir.d/oak", 260, "dir.d/oak.ytx"},
      {"abcd", 9, "abcd.ytx"},  // exactly fits with its terminator
      {"abcd", 8, "abcd"},      // would be cut: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char path[260] = {};
    strcpy(path, c.path);
    Y_DefaultExtension(path, ".ytx", c.size);
    EXPECT_STREQ(path, c.expected);
  }
}

// A lone quote is both the first and the last character but not a pair, so it stays.
TEST(YstdlibStrings, StripQuotesRemovesOneEnclosingPair) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\"a b.ytx\"", "a b.ytx"}, {"\"\"", ""},       {"\"", "\""},
      {"\"open", "\"open"},       {"plain", "plain"}, {"\"\"x\"\"", "\"x\""},
  };
  for (const Case& c : cases) {
    char buffer[32];
    strcpy(buffer, c.in);
    Y_StripQuotes(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST(YstdlibStrings, SprintfCutsAndAlwaysTerminates) {
  char out[8];
  memset(out, 'x', sizeof out);
  // The return value counts the characters stored, unlike snprintf's full length: "frame-12345"
  // has 11, of which 7 fit beside the terminator.
  EXPECT_EQ(Y_Sprintf(out, sizeof out, "%s-%d", "frame", 12345), 7);
  EXPECT_STREQ(out, "frame-1");
  EXPECT_EQ(Y_Sprintf(out, sizeof out, "%05d", 42), 5);
  EXPECT_STREQ(out, "00042");
}

TEST(YstdlibStrings, VaResultSurvivesTheNextCall) {
  const char* first = va("%s [%s]", "crate.ymd", "Yorvane Model Viewer");
  // Called before `first` is read: with a single shared buffer, `first` would now read "7".
  const char* second = va("%d", 7);
  EXPECT_STREQ(first, "crate.ymd [Yorvane Model Viewer]");
  EXPECT_STREQ(second, "7");
  std::string longText(5000, 'a');
  EXPECT_LT(strlen(va("%s", longText.c_str())), longText.size());  // cut, not overrun
}

}  // namespace
