// Image sizes on command lines, as every tool reads them.
#include "size_option.h"

#include <gtest/gtest.h>

#include "tool_error.h"

namespace {

// Runs ParsePixelSize with a limit of 4096 over texts it must accept, comparing both sides, and
// over texts it must refuse with a UsageError.
TEST(PixelSize, TakesWidthByHeightWithinTheLimit) {
  const struct {
    const char* text;
    // Leading zeros are allowed: 0004096 is judged by its value, not by its number of digits.
    int width, height;
  } kGood[] = {{"800x600", 800, 600}, {"1x1", 1, 1}, {"4096x0004096", 4096, 4096}};
  for (const auto& good : kGood) {
    const PixelSize size = ParsePixelSize(good.text, "--size", 4096);
    EXPECT_EQ(size.width, good.width) << good.text;
    EXPECT_EQ(size.height, good.height) << good.text;
  }
}

TEST(PixelSize, RefusesAnythingElseNamingTheOption) {
  const struct {
    const char* text;
    // Matched as a part of the error text. A well-formed size out of range gets the range message,
    // even with twenty nines, which overflow 64 bits; a malformed one gets the WIDTHxHEIGHT
    // message.
    const char* message;
  } kBad[] = {
      {"0x600", "--size: each side must be 1 to 4096 pixels, not \"0x600\""},
      {"4097x1", "--size: each side must be 1 to 4096 pixels, not \"4097x1\""},
      {"1x99999999999999999999", "--size: each side must be 1 to 4096 pixels"},
      {"800", "--size needs WIDTHxHEIGHT, not \"800\""},
      {"", "--size needs WIDTHxHEIGHT"},
      {"x600", "--size needs WIDTHxHEIGHT"},
      {"800x", "--size needs WIDTHxHEIGHT"},
      {"800X600", "--size needs WIDTHxHEIGHT"},
      {"+8x6", "--size needs WIDTHxHEIGHT"},
      {"-8x6", "--size needs WIDTHxHEIGHT"},
      {" 8x6", "--size needs WIDTHxHEIGHT"},
      {"8x6x2", "--size needs WIDTHxHEIGHT"},
  };
  for (const auto& bad : kBad) {
    try {
      ParsePixelSize(bad.text, "--size", 4096);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining texts
      // still run.
      ADD_FAILURE() << "accepted \"" << bad.text << "\"";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
          << bad.text << ": " << error.what();
    }
  }
}

}  // namespace
