/*
 * Checks that the exception formats its message printf-style, cuts overlong text to fixed limits,
 * and reaches a handler with the place it was thrown from.
 */
#include "yexception.h"

#include <gtest/gtest.h>

#include <string>

// Y_THROW reports this as the file field, and the last test compares against it.
#define Y_SOURCE_FILE "code/common/test"

TEST(YException, FillsAllFourFields) {
  YException e("code/utils/ytxlib/ytx_read", 42, "YTX_BeginRead", "Bad YTX version (%d should be %d)", 2, 1);
  EXPECT_STREQ(e.message, "Bad YTX version (2 should be 1)");
  EXPECT_STREQ(e.file, "code/utils/ytxlib/ytx_read");
  EXPECT_STREQ(e.function, "YTX_BeginRead");
  EXPECT_EQ(e.line, 42);
}

TEST(YException, FormatWithoutConversionsIsCopiedUnchanged) {
  YException e("f", 1, "g", "Buffer is NULL");
  EXPECT_STREQ(e.message, "Buffer is NULL");
}

TEST(YException, OverlongFieldsAreCut) {
  struct Case {
    size_t length;
    size_t messageKept, nameKept;
  } cases[] = {{255, 255, 255}, {256, 256, 255}, {1023, 1023, 255}, {1024, 1023, 255}, {5000, 1023, 255}};
  // The message keeps at most 1023 characters and the two names 255, so 256 is the first length
  // here to cut a name and 1024 the first to cut the message.
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    YException e(text.c_str(), 7, text.c_str(), "%s", text.c_str());
    EXPECT_EQ(strlen(e.message), c.messageKept) << c.length;
    EXPECT_EQ(strlen(e.function), c.nameKept) << c.length;
    EXPECT_EQ(strlen(e.file), c.nameKept) << c.length;
  }
}

TEST(YException, ThrownByValueCaughtByReference) {
  try {
    // The value needs more than 32 bits, so an argument narrowed on its way to the formatter would
    // show.
    Y_THROW("Thrower", "value %ld", 123456789012L);
    FAIL();
  } catch (const YException& e) {
    EXPECT_STREQ(e.message, "value 123456789012");
    EXPECT_STREQ(e.file, "code/common/test");
    EXPECT_STREQ(e.function, "Thrower");
    EXPECT_GT(e.line, 0);
  }
}
