// GLX attribute lists and the clear colour; needs no X server.

#include <gtest/gtest.h>

#include <vector>

#include "yw_internal.h"

using namespace yWidgets;

namespace {

// Copies the GLX attribute list built from the mode bits into a vector the tests can compare
// whole. The count leaves out the closing None, so count + 1 values are copied and the terminator
// is compared too.
std::vector<int> Attributes(uint32_t modeFlags) {
  ywGLXAttributes list = BuildGLXAttributes(modeFlags);
  EXPECT_EQ(list.values[list.count], None);
  return std::vector<int>(list.values, list.values + list.count + 1);
}

TEST(BuildGLXAttributes, ListsTheModeBitsInOrder) {
  const std::vector<int> rgb = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8};
  auto with = [&rgb](std::vector<int> tail) {
    std::vector<int> list = rgb;
    list.insert(list.end(), tail.begin(), tail.end());
    return list;
  };
  EXPECT_EQ(Attributes(0), with({None}));
  EXPECT_EQ(Attributes(YWGL_DOUBLEBUFFER | YWGL_DEPTH),
            with({GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, None}));
  EXPECT_EQ(Attributes(15), with({GLX_DOUBLEBUFFER, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24,
                                  GLX_STENCIL_SIZE, 8, None}));
  // The mask sets bits 4 to 31, which must add nothing to the list.
  EXPECT_EQ(Attributes(YWGL_STENCIL | 0xFFFFFFF0u), with({GLX_STENCIL_SIZE, 8, None}));
}

TEST(BackgroundClearColor, GivesBackTheEightBitComponents) {
  XColor color{};
  // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 70 becomes 17990, and 17990 /
  // 65535 equals 70 / 255.
  color.red = 70 * 257, color.green = 255 * 257, color.blue = 0;
  float rgb[3];
  BackgroundClearColor(color, rgb);
  EXPECT_FLOAT_EQ(rgb[0], 70.0f / 255.0f);
  EXPECT_FLOAT_EQ(rgb[1], 1.0f);
  EXPECT_FLOAT_EQ(rgb[2], 0.0f);
}

}  // namespace
