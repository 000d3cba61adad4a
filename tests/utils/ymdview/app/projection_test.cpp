// The projection's exact numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "viewer_window.h"

namespace {

// Copies the bytes to get at the exact pattern, as a cast between pointer types would break the
// aliasing rules.
uint32_t Bits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(Projection, PerspectiveWithTheFixedBitPatterns) {
  float m[16];
  memset(m, 0x7f, sizeof m);  // poison: every element must be written
  // The returned angle is atan(height / width), here atan(0.75), while m[5] is width / height.
  const float fov = BuildProjection(800, 600, m);
  EXPECT_NEAR(fov, 0.6435011, 1e-6);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_NEAR(m[5], 4.0 / 3.0, 1e-6);
  EXPECT_EQ(Bits(m[10]), 0xBF800CCDu);
  EXPECT_EQ(m[11], -1.0f);
  EXPECT_EQ(Bits(m[14]), 0xBE4CD70Bu);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(m[i], 0.0f) << i;

  // The bit patterns are those of near 0.1 and far 512.
  const double n = 0.1, f = 512;
  // Ties the exact patterns above to the usual perspective formulas, within rounding.
  EXPECT_NEAR(m[10], -(f + n) / (f - n), 1e-6);
  EXPECT_NEAR(m[14], -2 * f * n / (f - n), 1e-6);
}

TEST(Projection, YScaleFollowsTheAspect) {
  float m[16];
  EXPECT_NEAR(BuildProjection(600, 600, m), M_PI / 4, 1e-6);
  EXPECT_NEAR(m[5], 1.0, 1e-6);
  // 1024 / 256 gives a scale of 4.
  BuildProjection(1024, 256, m);
  EXPECT_NEAR(m[5], 4.0, 1e-5);
}

}  // namespace
