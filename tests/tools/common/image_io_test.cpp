// ReadImage on tiny files written byte by byte here (TGA, BMP), by libpng
// (PNG) and by stb's writer (JPEG): pixels top row first, sizes refused
// before decoding, and every cut-short file refused.
#include "image_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// NOTE: stb's JPEG writer shifts negative ints left (undefined, harmless on
// every compiler we use); only the fixture's encoder is exempt from UBSan.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("undefined"))), apply_to = function)
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include "support/temp_dir.h"
#include "tool_error.h"

namespace {

using ytest::Bytes;

void Put16(Bytes& bytes, int value) {
  bytes.push_back(uint8_t(value & 0xff));
  bytes.push_back(uint8_t(value >> 8));
}
void Put32(Bytes& bytes, uint32_t value) {
  Put16(bytes, int(value & 0xffff));
  Put16(bytes, int(value >> 16));
}

Bytes TgaHeader(int type, int width, int height, int bits, int descriptor) {
  Bytes bytes = {0, 0, uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(bytes, width);
  Put16(bytes, height);
  bytes.push_back(uint8_t(bits));
  bytes.push_back(uint8_t(descriptor));
  return bytes;
}

// 2 x 2: red, green over blue, white.
const std::vector<uint8_t> kQuad = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// Uncompressed 24-bit, stored bottom row first, BGR.
Bytes QuadTga() {
  Bytes bytes = TgaHeader(2, 2, 2, 24, 0);
  bytes.insert(bytes.end(), {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0});
  return bytes;
}

// Run-length coded 32-bit, top row first: one run of 3 pixels, then a
// literal packet of 1.
Bytes RunsTga() {
  Bytes bytes = TgaHeader(10, 4, 1, 32, 0x28);
  bytes.insert(bytes.end(), {0x82, 10, 20, 30, 40, 0x00, 1, 2, 3, 4});
  return bytes;
}

// 24-bit, bottom row first, BGR, rows padded to 4 bytes.
Bytes QuadBmp() {
  Bytes bytes = {'B', 'M'};
  Put32(bytes, 14 + 40 + 16);
  Put32(bytes, 0);
  Put32(bytes, 14 + 40);
  for (uint32_t field : {40u, 2u, 2u}) Put32(bytes, field);
  Put16(bytes, 1);
  Put16(bytes, 24);
  for (uint32_t field : {0u, 16u, 2835u, 2835u, 0u, 0u}) Put32(bytes, field);
  bytes.insert(bytes.end(), {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0});
  return bytes;
}

// A flat 16 x 16 colour at the best quality stb writes.
Bytes FlatJpeg() {
  std::vector<uint8_t> pixels;
  for (int p = 0; p < 256; ++p) pixels.insert(pixels.end(), {200, 100, 50});
  Bytes bytes;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &bytes, 16, 16, 3, pixels.data(), 100);
  return bytes;
}

TEST(ReadImageTest, DecodesEachFormatTopRowFirst) {
  ytest::TempDir dir;
  PngImage png;
  png.width = png.height = 2;
  png.channels = 3;
  png.pixels = kQuad;
  WritePng(dir.File("quad.png"), png);
  ytest::WriteFileBytes(dir.File("quad.tga"), QuadTga());
  ytest::WriteFileBytes(dir.File("runs.tga"), RunsTga());
  ytest::WriteFileBytes(dir.File("quad.bmp"), QuadBmp());
  ytest::WriteFileBytes(dir.File("flat.jpg"), FlatJpeg());
  struct Case {
    const char* file;
    int width, height, channels;
    std::vector<uint8_t> pixels;
    int tolerance;
  };
  std::vector<uint8_t> flat;
  for (int p = 0; p < 256; ++p) flat.insert(flat.end(), {200, 100, 50});
  const Case cases[] = {
      {"quad.png", 2, 2, 3, kQuad, 0},
      {"quad.tga", 2, 2, 3, kQuad, 0},
      {"runs.tga", 4, 1, 4, {30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40, 3, 2, 1, 4}, 0},
      {"quad.bmp", 2, 2, 3, kQuad, 0},
      {"flat.jpg", 16, 16, 3, flat, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const PngImage image = ReadImage(dir.File(c.file));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    ASSERT_EQ(image.channels, c.channels);
    ASSERT_EQ(image.pixels.size(), c.pixels.size());
    for (size_t i = 0; i < c.pixels.size(); ++i)
      ASSERT_NEAR(image.pixels[i], c.pixels[i], c.tolerance) << "byte " << i;
  }
}

TEST(ReadImageTest, RefusesBadSizesBeforeDecodingAndEveryShortFile) {
  ytest::TempDir dir;
  Bytes huge = TgaHeader(2, 20000, 20000, 24, 0);
  huge.resize(huge.size() + 64);
  Bytes wide = TgaHeader(2, 40000, 1, 24, 0);
  wide.resize(wide.size() + 120000);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a PNG, TGA, JPEG or BMP image"},
      {"a side over the limit", wide, "images may have 1 to 32768 pixels a side"},
      {"more pixels than the file holds", huge, "declares more pixels than the file could hold"},
  };
  for (const Case& c : cases) {
    ytest::WriteFileBytes(dir.File("image"), c.bytes);
    try {
      ReadImage(dir.File("image"));
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.what << ": " << error.what();
    }
  }

  // The caller's check sees the declared size and refuses before decoding.
  ytest::WriteFileBytes(dir.File("quad.tga"), QuadTga());
  int seen[2] = {0, 0};
  EXPECT_THROW(ReadImage(dir.File("quad.tga"),
                         [&](int width, int height) {
                           seen[0] = width;
                           seen[1] = height;
                           ToolFail("too big");
                         }),
               ToolError);
  EXPECT_EQ(seen[0], 2);
  EXPECT_EQ(seen[1], 2);

  // Each prefix in a buffer of its own length, so that a read past it shows
  // under AddressSanitizer.
  for (const Bytes& whole : {QuadTga(), RunsTga(), QuadBmp(), FlatJpeg()}) {
    for (size_t length = 0; length < whole.size(); ++length) {
      const std::unique_ptr<uint8_t[]> cut(new uint8_t[length]);
      std::copy(whole.begin(), whole.begin() + long(length), cut.get());
      EXPECT_THROW(DecodeImage(cut.get(), length, "cut"), ToolError)
          << length << " of " << whole.size();
    }
  }
}

}  // namespace
