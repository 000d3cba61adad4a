// The document behind ymdtool info: JSON that any parser reads, whatever
// bytes a model's names hold, and the same facts as text.
#include "info_document.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

// Checks that the document ends in a newline and strips it, so the cases below compare the value's
// text alone.
std::string JsonOf(const InfoValue& value) {
  std::string text = FormatJson(value);
  EXPECT_EQ(text.back(), '\n');
  text.pop_back();
  return text;
}

TEST(InfoDocument, StringsBecomeValidJsonWhateverTheirBytes) {
  const struct {
    std::string bytes, json;
  } kCases[] = {
      {"walker", "\"walker\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {std::string("a\x01\n\x7f", 4), "\"a\\u0001\\u000a\\u007f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},             // UTF-8 passes through
      {"\xff", "\"\\ufffd\""},                        // not UTF-8 at all
      {"\xc0\x80", "\"\\ufffd\\ufffd\""},             // overlong zero
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"\xe2\x82", "\"\\ufffd\\ufffd\""},             // cut short
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},   // four bytes
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    const std::string json = JsonOf(InfoValue::String(c.bytes));
    EXPECT_EQ(json, c.json);
    // A second opinion from another parser, so a mistake in the expected text itself would show.
    EXPECT_TRUE(nlohmann::json::accept(json));
  }
}

TEST(InfoDocument, FieldsEndAtTheirFirstZeroOrTheirSize) {
  // The letters after the zero must not appear; the second array has no zero, so only its size can
  // end the read.
  const char padded[8] = {'h', 'e', 'a', 'd', 0, 'x', 'y', 'z'};
  const char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(InfoValue::Field(padded, sizeof padded).string(), "head");
  EXPECT_EQ(InfoValue::Field(full, sizeof full).string(), "abcd");
}

// Each finite value is a float widened to double. Printed with a double's digits, 0.1f would be
// 0.10000000149011612; the digits must be chosen for the float, which gives 0.1.
TEST(InfoDocument, RealsAreTheShortestTextOfTheirFloat) {
  const struct {
    double value;
    const char* json;
  } kCases[] = {{0.1f, "0.1"},
                {-30.0f, "-30"},
                {1.0f / 3.0f, "0.33333334"},
                {1e-7f, "1e-07"},
                {16777216.0f, "16777216"},
                {std::numeric_limits<double>::quiet_NaN(), "null"},
                {-std::numeric_limits<double>::infinity(), "null"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    const std::string json = JsonOf(InfoValue::Real(c.value));
    EXPECT_EQ(json, c.json);
    // NaN and infinity have no JSON number and are written as null, which get<double>() would
    // throw on.
    if (std::isfinite(c.value)) {
      // Compared as floats, because "0.1" parses to a different double than 0.1f widens to.
      EXPECT_EQ(float(nlohmann::json::parse(json).get<double>()), float(c.value));
    }
  }
}

TEST(InfoDocument, TextPutsEachRecordOnOneLineAndNestsItsParts) {
  InfoValue document = InfoValue::Object();
  document.Set("file", InfoValue::String("a model.ymd"));
  // Set and Add return a reference to the value inside the document, so nested parts are filled in
  // place. Each reference is last used before its container gains another value.
  InfoValue& header = document.Set("header", InfoValue::Object());
  header.Set("weighted", InfoValue::Bool(true));
  header.Set("boundsMin", InfoValue::Vector(std::array<float, 3>{-1, 0, 2.5f}.data()));
  InfoValue& parts = document.Set("parts", InfoValue::Array());
  InfoValue& part = parts.Add(InfoValue::Object());
  part.Set("name", InfoValue::String("left arm"));
  // A default value stands for nothing: "-" in the text, null in the JSON.
  part.Set("parent", InfoValue());
  InfoValue& levels = part.Set("levels", InfoValue::Array());
  levels.Add(InfoValue::Object()).Set("level", InfoValue::Integer(0));
  document.Set("empty", InfoValue::Array());
  document.Set("rows", InfoValue::Array()).Add(InfoValue::Array()).Add(InfoValue::Integer(7));

  EXPECT_EQ(FormatText(document),
            "file: a model.ymd\n"
            "header:\n"
            "  weighted: yes\n"
            "  boundsMin: (-1, 0, 2.5)\n"
            "parts (1):\n"
            "  - name \"left arm\"  parent -\n"
            "      levels (1):\n"
            "        - level 0\n"
            "empty: none\n"
            "rows (1):\n"
            "  (7)\n");
  const nlohmann::json json = nlohmann::json::parse(FormatJson(document));
  EXPECT_EQ(json["parts"][0]["levels"][0]["level"], 0);
  EXPECT_TRUE(json["parts"][0]["parent"].is_null());
}

}  // namespace
