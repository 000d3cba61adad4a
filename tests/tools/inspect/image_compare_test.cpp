// The render comparison on small made images. Expected distances come from
// the published YIQ weights worked by hand: a grey step of d gives
// distance d x sqrt(0.5053 / 35215), so the 0.1 tolerance lies between a
// step of 26 (0.0985) and 27 (0.1023).
#include "image_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Image {
  int width, height;
  std::vector<uint8_t> rgb;
  Image(int w, int h, uint8_t grey) : width(w), height(h), rgb(size_t(w) * h * 3, grey) {}
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  // A vertical edge: black left of `column`, white right of it, and the
  // column itself grey as an anti-aliased renderer blends it.
  static Image Edge(int w, int h, int column) {
    Image image(w, h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = column; x < w; ++x) {
        const uint8_t v = x == column ? 128 : 255;
        image.Set(x, y, v, v, v);
      }
    }
    return image;
  }
};

ImageComparison Compare(const Image& a, const Image& b, double tolerance = 0.1,
                        double ratio = 0.001, std::vector<uint8_t>* diff = nullptr) {
  return CompareImages(a.rgb.data(), b.rgb.data(), a.width, a.height, {tolerance, ratio}, diff);
}

TEST(ImageCompare, CountsDifferingAndAntiAliasedPixels) {
  const Image flat(16, 12, 100);
  const auto changed = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    Image image = flat;
    image.Set(x, y, r, g, b);
    return image;
  };
  const struct {
    const char* what;
    Image a, b;
    double tolerance;
    int64_t differing, antiAliased;
  } kCases[] = {
      {"identical", flat, flat, 0.1, 0, 0},
      {"one pixel", flat, changed(5, 4, 250, 20, 20), 0.1, 1, 0},
      {"one corner pixel", flat, changed(0, 0, 0, 0, 0), 0.1, 1, 0},
      {"grey step just below the tolerance", flat, changed(5, 4, 126, 126, 126), 0.1, 0, 0},
      {"grey step just above the tolerance", flat, changed(5, 4, 127, 127, 127), 0.1, 1, 0},
      {"a step of one at tolerance 0", flat, changed(5, 4, 100, 100, 101), 0, 1, 0},
      {"edge moved one pixel", Image::Edge(16, 12, 7), Image::Edge(16, 12, 8), 0.1, 0, 24},
      // Its flat-patch checks reach the last pixel, which has no byte after it.
      {"edge moved near the corner", Image::Edge(16, 12, 12), Image::Edge(16, 12, 13), 0.1, 0, 24},
      // Tolerance 0 means byte-identical: no allowance for edges.
      {"edge moved, tolerance 0", Image::Edge(16, 12, 7), Image::Edge(16, 12, 8), 0, 24, 0},
      // Black to white across a flat patch is no edge, whatever its neighbours.
      {"a block changed", flat,
       [&] {
         Image image = flat;
         for (int y = 3; y < 6; ++y)
           for (int x = 3; x < 6; ++x) image.Set(x, y, 255, 255, 255);
         return image;
       }(),
       0.1, 9, 0},
  };
  for (const auto& c : kCases) {
    const ImageComparison result = Compare(c.a, c.b, c.tolerance);
    EXPECT_EQ(result.differing, c.differing) << c.what;
    EXPECT_EQ(result.antiAliased, c.antiAliased) << c.what;
    EXPECT_EQ(result.pixels, 16 * 12) << c.what;
  }
}

TEST(ImageCompare, LargestDistanceAndChangedBox) {
  Image a(20, 10, 0), b(20, 10, 0);
  b.Set(3, 2, 255, 255, 255);  // 255 x sqrt(0.5053 / 35215) = 0.9659
  b.Set(15, 7, 0, 0, 100);
  const ImageComparison result = Compare(a, b);
  EXPECT_NEAR(result.largestDistance, 0.9659, 1e-4);
  EXPECT_EQ(result.largestX, 3);
  EXPECT_EQ(result.largestY, 2);
  EXPECT_EQ(result.changed.x0, 3);
  EXPECT_EQ(result.changed.y0, 2);
  EXPECT_EQ(result.changed.x1, 15);
  EXPECT_EQ(result.changed.y1, 7);
  EXPECT_EQ(FormatComparisonLine(result),
            "differ: 2 of 200 pixels (1.00 %), largest distance 0.97 at (3, 2); anti-aliasing 0");

  const ImageComparison same = Compare(a, a);
  EXPECT_TRUE(same.changed.empty());
  EXPECT_EQ(same.largestX, -1);
  EXPECT_EQ(FormatComparisonLine(same),
            "match: 0 of 200 pixels (0.00 %), largest distance 0.00; anti-aliasing 0");
}

TEST(ImageCompare, PassesUpToTheRatio) {
  const Image a(10, 10, 50);
  Image one = a, two = a;
  one.Set(1, 1, 255, 0, 0);
  two.Set(1, 1, 255, 0, 0);
  two.Set(8, 8, 255, 0, 0);
  EXPECT_TRUE(Compare(a, one, 0.1, 0.01).pass);
  EXPECT_FALSE(Compare(a, two, 0.1, 0.01).pass);
  EXPECT_FALSE(Compare(a, one, 0, 0).pass);
  EXPECT_TRUE(Compare(a, a, 0, 0).pass);
}

TEST(ImageCompare, DiffImageMarksPixelsAndFramesTheChange) {
  Image a = Image::Edge(16, 12, 7), b = Image::Edge(16, 12, 8);
  b.Set(2, 5, 255, 0, 255);  // in the black half: differs
  b.Set(4, 6, 255, 0, 255);
  std::vector<uint8_t> diff(3, 7);  // poisoned: must be resized and filled
  const ImageComparison result = Compare(a, b, 0.1, 0.001, &diff);
  ASSERT_EQ(diff.size(), a.rgb.size());
  const auto at = [&](int x, int y) {
    const uint8_t* p = &diff[(size_t(y) * 16 + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(result.differing, 2);
  EXPECT_EQ(at(2, 5), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(4, 6), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(7, 0), (std::vector<int>{255, 255, 0}));  // the moved edge
  EXPECT_EQ(at(8, 11), (std::vector<int>{255, 255, 0}));
  // Blue one pixel outside the box (2..4, 5..6), on every side.
  for (const auto& p : {std::pair<int, int>{1, 4}, {5, 4}, {1, 7}, {5, 7}, {3, 4}, {1, 6}})
    EXPECT_EQ(at(p.first, p.second), (std::vector<int>{0, 0, 255})) << p.first << "," << p.second;
  // Elsewhere the reference, faded: black and white become two greys.
  const std::vector<int> dark = at(0, 0), light = at(15, 0);
  EXPECT_EQ(dark[0], dark[1]);
  EXPECT_EQ(dark[1], dark[2]);
  EXPECT_EQ(light[0], light[2]);
  EXPECT_LT(dark[0], light[0]);
  EXPECT_EQ(at(3, 5), dark);  // inside the box, unchanged
}

}  // namespace
