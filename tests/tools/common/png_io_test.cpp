// The PNG text chunks and the undecoded chunk walk that spares decoding a
// reference whose pixels are stored in the same bytes.
#include "png_io.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

PngImage Checkerboard(uint8_t shade) {
  PngImage image;
  image.width = 6;
  image.height = 4;
  image.channels = 3;
  for (int i = 0; i < 6 * 4; ++i)
    for (int c = 0; c < 3; ++c) image.pixels.push_back(i % 2 ? shade : uint8_t(c * 40));
  return image;
}

TEST(PngIo, TextChunksRoundTripAndStoredPixelsCompareUndecoded) {
  ytest::TempDir dir;
  PngImage image = Checkerboard(200);
  image.text = {{"GL renderer", "llvmpipe, 4.5"}, {"Comment", "second"}};
  WritePng(dir.File("a.png"), image, "", PngCompression::kFastest);
  image.text = {{"GL renderer", "another GPU"}};
  WritePng(dir.File("b.png"), image, "", PngCompression::kFastest);
  WritePng(dir.File("c.png"), Checkerboard(201), "", PngCompression::kFastest);

  const PngImage read = ReadPng(dir.File("a.png"));
  EXPECT_EQ(read.pixels, Checkerboard(200).pixels);
  ASSERT_EQ(read.text.size(), 2u);
  EXPECT_EQ(read.text[0], (std::pair<std::string, std::string>{"GL renderer", "llvmpipe, 4.5"}));

  PngStoredImage a, b, c;
  ASSERT_TRUE(ReadPngStored(dir.File("a.png"), &a));
  ASSERT_TRUE(ReadPngStored(dir.File("b.png"), &b));
  ASSERT_TRUE(ReadPngStored(dir.File("c.png"), &c));
  EXPECT_EQ(a.text, read.text);
  EXPECT_EQ(a.imageChunks, b.imageChunks);  // text aside, the same image
  EXPECT_NE(a.imageChunks, c.imageChunks);

  // Every truncated prefix is refused, never read past its end (an empty
  // file is refused when it is read).
  const ytest::Bytes whole = ytest::ReadFileBytes(dir.File("a.png"));
  for (size_t size = 1; size < whole.size(); ++size) {
    ytest::WriteFileBytes(dir.File("cut.png"),
                          ytest::Bytes(whole.begin(), whole.begin() + long(size)));
    PngStoredImage cut;
    EXPECT_FALSE(ReadPngStored(dir.File("cut.png"), &cut)) << size;
  }
}

}  // namespace
