// PNGs read back as 8-bit RGB with libpng's simplified API, independent of
// the tool's own writer.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ymdtool_test {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

inline RgbImage ReadRgbPng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  RgbImage result;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return result;
  }
  image.format = PNG_FORMAT_RGB;
  result.width = int(image.width);
  result.height = int(image.height);
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) << path;
  return result;
}

}  // namespace ymdtool_test
