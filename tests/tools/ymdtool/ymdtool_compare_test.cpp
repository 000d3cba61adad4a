// ymdtool compare on small PNGs written here with libpng in each stored
// form (palette, grey, 16-bit, alpha): what it reads, what it says, its
// exit status.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "rgb_png.h"
#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

// A PNG of `colorType` and `bitDepth` whose rows are `samples` as the file
// stores them (16-bit samples big-endian), with `palette` for palette images.
void WriteRawPng(const std::string& path, int width, int height, int colorType, int bitDepth,
                 const std::vector<uint8_t>& samples, const std::vector<png_color>& palette = {}) {
  // An ASSERT returns from this void function only, so after a failed open the calling test still
  // runs on.
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_TRUE(file) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, with setjmp then returning non-zero. The error
  // branch writes nothing more and falls through to the shared cleanup below, so the struct and
  // the file are released on both paths.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng failed writing " << path;
  } else {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    // The row length comes from the data, so samples must hold whole rows and height must not be
    // 0. The 12 bytes of a 2 x 2 RGB image give 6 per row; the same image at 16 bits has 24 bytes
    // and gives 12.
    const size_t stride = samples.size() / size_t(height);
    for (int y = 0; y < height; ++y)
      png_write_row(png, const_cast<uint8_t*>(samples.data() + stride * size_t(y)));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

// 2 x 2 RGB: the colours every other form below stands for.
const std::vector<uint8_t> kRgb = {10, 20, 30, 200, 100, 50, 255, 255, 255, 0, 0, 0};

// GoogleTest builds a new fixture object for each test, so each has its own directory and the file
// names of one test cannot meet those of another.
class YmdToolCompare : public testing::Test {
 protected:
  std::string Out(const std::string& name) const { return dir_.File(name); }
  ytest::TempDir dir_;
};

TEST_F(YmdToolCompare, EveryStoredFormComparesByItsEightBitColours) {
  const std::string rgb = Out("rgb.png");
  WriteRawPng(rgb, 2, 2, PNG_COLOR_TYPE_RGB, 8, kRgb);
  std::vector<uint8_t> wide;  // each 8-bit value v as the 16-bit v x 257
  // The two bytes are the high and low half of one sample: 200 is 0xC8 and becomes 0xC8C8 = 51400
  // = 200 x 257. As both halves are equal, the byte order cannot affect the result.
  for (uint8_t v : kRgb) wide.insert(wide.end(), {v, v});
  // Alpha 128 over black: 200 x 128 / 255 = 100.4, 100 x 128 / 255 = 50.2.
  const std::vector<uint8_t> halfRgb = {10, 20, 30, 100, 50, 25, 255, 255, 255, 0, 0, 0};
  // Alpha takes both extremes and the middle: 255 keeps the colour, 128 halves it, and 0 must turn
  // the stored 7 7 7 into black.
  const std::vector<uint8_t> rgba = {10,  20,  30,  255, 200, 100, 50, 128,
                                     255, 255, 255, 255, 7,   7,   7,  0};
  const struct {
    const char* name;
    std::function<void(const std::string&)> write;
    std::vector<uint8_t> sameAs;  // the RGB it must equal exactly
  } kCases[] = {
      {"palette.png",
       [](const std::string& path) {
         // The indices 3, 1, 2, 0 run in another order than the palette, so the colours come out
         // right only if each index is looked up: 3 gives 10 20 30, the first pixel of kRgb.
         WriteRawPng(path, 2, 2, PNG_COLOR_TYPE_PALETTE, 8, {3, 1, 2, 0},
                     {{0, 0, 0}, {200, 100, 50}, {255, 255, 255}, {10, 20, 30}});
       },
       kRgb},
      {"sixteen.png",
       [&](const std::string& path) { WriteRawPng(path, 2, 2, PNG_COLOR_TYPE_RGB, 16, wide); },
       kRgb},
      {"alpha.png",
       [&](const std::string& path) { WriteRawPng(path, 2, 2, PNG_COLOR_TYPE_RGBA, 8, rgba); },
       halfRgb},
      {"grey-alpha.png",
       [](const std::string& path) {
         // Pairs of grey and alpha: 100 at 255 stays 100, 100 at 51 becomes 100 x 51 / 255 = 20, 0
         // at 0 is black, and 9 at 255 stays 9.
         WriteRawPng(path, 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 255, 100, 51, 0, 0, 9, 255});
       },
       {100, 100, 100, 20, 20, 20, 0, 0, 0, 9, 9, 9}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The expected image gets its own name, such as rgb-palette.png, so it never overwrites the
    // file under test.
    const std::string path = Out(c.name), expected = Out(std::string("rgb-") + c.name);
    c.write(path);
    WriteRawPng(expected, 2, 2, PNG_COLOR_TYPE_RGB, 8, c.sameAs);
    // Tolerance 0 and ratio 0: byte-identical after reading, or exit 1.
    const Result same =
        RunTool({"compare", path, expected, "--tolerance", "0", "--max-diff-ratio", "0"});
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // line is left open.
    EXPECT_EQ(same.out.rfind("match: 0 of 4 pixels", 0), 0u) << same.out;
  }
  // Not composited over white: the half-transparent pixel would then be light.
  const Result overWhite = RunTool({"compare", Out("alpha.png"), rgb, "--tolerance", "0"});
  // Over black the second pixel is 100 50 25 against 200 100 50 here, while the last is black in
  // both. One pixel of 4 is a ratio of 0.25, far above the default limit.
  EXPECT_EQ(overWhite.exitCode, 1) << overWhite.out << overWhite.err;
}

TEST_F(YmdToolCompare, OneChangedPixelInJsonAndTheDiffImage) {
  std::vector<uint8_t> flat(8 * 6 * 3, 90), changed = flat;
  // Row 3 of 8 pixels plus column 5 is pixel 29, so byte 87 is its red sample. Green and blue stay
  // 90.
  changed[(3 * 8 + 5) * 3] = 250;  // (5, 3) turns red
  WriteRawPng(Out("a.png"), 8, 6, PNG_COLOR_TYPE_RGB, 8, flat);
  WriteRawPng(Out("b.png"), 8, 6, PNG_COLOR_TYPE_RGB, 8, changed);
  const Result result =
      RunTool({"compare", Out("a.png"), Out("b.png"), "--json", "--diff", Out("diff.png")});
  // With --json the figures still go to standard output and the exit status still tells the
  // verdict: 1 / 48 is about 0.021.
  EXPECT_EQ(result.exitCode, 1) << result.err;  // 1 of 48 is above the default 0.001
  const nlohmann::json document = nlohmann::json::parse(result.out);
  EXPECT_EQ(document["differing"], 1);
  EXPECT_EQ(document["pixels"], 48);
  // A lone changed pixel on a flat ground has to count as a difference, not as anti-aliasing, or
  // the differing count above would be 0.
  EXPECT_EQ(document["antiAliasing"], 0);
  EXPECT_EQ(document["largestAt"], nlohmann::json::parse("[5, 3]"));
  // One pixel makes a region of width and height 1, so both edges of the region are inside it.
  EXPECT_EQ(document["changedRegion"],
            nlohmann::json::parse(R"({"x":5,"y":3,"width":1,"height":1})"));
  EXPECT_EQ(document["pass"], false);
  // No --tolerance was given, so this pins the default that the JSON reports.
  EXPECT_EQ(document["tolerance"], 0.1);
  const RgbImage diff = ReadRgbPng(Out("diff.png"));
  // An ASSERT, because At(5, 3) below needs an image at least that wide.
  ASSERT_EQ(diff.width, 8);
  EXPECT_EQ(std::vector<uint8_t>(diff.At(5, 3), diff.At(5, 3) + 3),
            (std::vector<uint8_t>{255, 0, 0}));
  // A generous ratio lets it pass.
  const Result loose = RunTool({"compare", Out("a.png"), Out("b.png"), "--max-diff-ratio", "0.05"});
  // 1 / 48 = 0.0208 is under 0.05: the same differing pixel is still counted and printed, but no
  // longer fails the run.
  EXPECT_EQ(loose.exitCode, 0);
  EXPECT_EQ(loose.out.rfind("match: 1 of 48 pixels (2.08 %)", 0), 0u) << loose.out;
}

TEST_F(YmdToolCompare, WhatCannotBeComparedExitsTwoWithOneLine) {
  WriteRawPng(Out("small.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, kRgb);
  // The same 12 bytes as one row of 4 pixels: the pixel counts agree, so only the check of width
  // and height can refuse the pair.
  WriteRawPng(Out("wide.png"), 4, 1, PNG_COLOR_TYPE_RGB, 8, kRgb);
  // Nine bytes, one more than the 8-byte PNG signature, so the file is refused for its content and
  // not for being too short.
  ytest::WriteFileBytes(Out("text.png"), {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0});
  ytest::Bytes truncated = ytest::ReadFileBytes(Out("small.png"));
  // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 bytes of the
  // image data chunk, its 4-byte checksum among them.
  truncated.resize(truncated.size() - 20);
  ytest::WriteFileBytes(Out("truncated.png"), truncated);
  const std::string small = Out("small.png");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } kCases[] = {
      {{"compare", small, Out("wide.png")}, "different sizes: " + small + " is 2x2"},
      {{"compare", small, Out("text.png")}, "text.png: not a PNG file"},
      {{"compare", Out("missing.png"), small}, "missing.png: No such file or directory"},
      {{"compare", small, Out("truncated.png")}, "truncated.png: file ends early"},
      {{"compare", small}, "compare takes two images"},
      {{"compare", small, small, "--tolerance", "1.5"}, "--tolerance takes 0 to 1"},
      {{"compare", small, small, "--diff", small}, "small.png"},  // never onto an input
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const Result result = RunTool(c.args);
    // Status 2 keeps "could not compare" apart from 1, "compared and differs".
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The first newline must also be the last character. With empty output both sides would be
    // npos and agree; the message check above is what rules that out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

}  // namespace
}  // namespace ymdtool_test
