#include "image_compare.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The weighted YIQ distance of red against cyan, the largest of any pair.
constexpr double kLargestSquaredDistance = 35215.0;

double SquaredDistance(const uint8_t* a, const uint8_t* b) {
  const double r = double(a[0]) - b[0], g = double(a[1]) - b[1], bl = double(a[2]) - b[2];
  const double y = r * 0.29889531 + g * 0.58662247 + bl * 0.11448223;
  const double i = r * 0.59597799 - g * 0.27417610 - bl * 0.32180189;
  const double q = r * 0.21147017 - g * 0.52261711 + bl * 0.31114694;
  return 0.5053 * y * y + 0.299 * i * i + 0.1957 * q * q;
}

double Brightness(const uint8_t* p) {
  return p[0] * 0.29889531 + p[1] * 0.58662247 + p[2] * 0.11448223;
}

// The same brightness in exact integer steps of 1e-8, for the edge test,
// where only its order and ties count. No two colours share a level (no
// steps within +-255 balance the three weights), and their gaps of at least
// 1e-8 dwarf the rounding of the floating-point sum, so levels order pixels
// exactly as Brightness does, ties included, with integer work only.
struct Levels {
  int64_t r[256], g[256], b[256];
  Levels() {
    for (int v = 0; v < 256; ++v) {
      r[v] = v * int64_t(29889531);
      g[v] = v * int64_t(58662247);
      b[v] = v * int64_t(11448223);
    }
  }
};
const Levels kLevels;

int64_t Level(const uint8_t* p) { return kLevels.r[p[0]] + kLevels.g[p[1]] + kLevels.b[p[2]]; }

bool SameColour(const uint8_t* a, const uint8_t* b) {
  uint16_t wa, wb;
  memcpy(&wa, a, 2);
  memcpy(&wb, b, 2);
  return wa == wb && a[2] == b[2];
}

uint32_t Load4(const uint8_t* p) {
  uint32_t word;
  memcpy(&word, p, 4);
  return word;
}

// Masks of a 4-byte load that keep its first three bytes, or its last three.
uint32_t MaskOf(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t bytes[4] = {b0, b1, b2, b3};
  return Load4(bytes);
}
const uint32_t kFirst3 = MaskOf(255, 255, 255, 0), kLast3 = MaskOf(0, 255, 255, 255);

bool Same24(const uint8_t* a, const uint8_t* b) {
  uint64_t wa[3], wb[3];
  memcpy(wa, a, 24);
  memcpy(wb, b, 24);
  return ((wa[0] ^ wb[0]) | (wa[1] ^ wb[1]) | (wa[2] ^ wb[2])) == 0;
}

struct Rgb {
  const uint8_t* pixels;
  int width, height;
  const uint8_t* At(int x, int y) const { return pixels + (size_t(y) * width + x) * 3; }
  bool Inside(int x, int y) const { return x > 0 && y > 0 && x < width - 1 && y < height - 1; }
};

// The 3 x 3 block around (x, y), cut at the image's border.
struct Around {
  int x0, y0, x1, y1;
  bool onBorder;
  Around(const Rgb& image, int x, int y)
      : x0(std::max(x - 1, 0)),
        y0(std::max(y - 1, 0)),
        x1(std::min(x + 1, image.width - 1)),
        y1(std::min(y + 1, image.height - 1)),
        onBorder(x0 == x || x1 == x || y0 == y || y1 == y) {}
};

// Calls visit(pixel, nx, ny) for each neighbour of (x, y) inside the image,
// column by column from the top left. Inner pixels, nearly all, take fixed
// offsets, unrolled.
template <typename Visit>
void ForEachNeighbour(const Rgb& image, int x, int y, Visit visit) {
  if (image.Inside(x, y)) {
    const uint8_t* p = image.At(x, y);
    const ptrdiff_t row = ptrdiff_t(image.width) * 3;
    visit(p - row - 3, x - 1, y - 1);
    visit(p - 3, x - 1, y);
    visit(p + row - 3, x - 1, y + 1);
    visit(p - row, x, y - 1);
    visit(p + row, x, y + 1);
    visit(p - row + 3, x + 1, y - 1);
    visit(p + 3, x + 1, y);
    visit(p + row + 3, x + 1, y + 1);
    return;
  }
  const Around around(image, x, y);
  for (int nx = around.x0; nx <= around.x1; ++nx) {
    const uint8_t* p = image.At(nx, around.y0);
    for (int ny = around.y0; ny <= around.y1; ++ny, p += size_t(image.width) * 3)
      if (nx != x || ny != y) visit(p, nx, ny);
  }
}

// Whether (x, y) lies in a flat patch: at least three neighbours of exactly
// its colour. A border pixel counts one more, its missing neighbours
// standing in for more of the same.
bool InFlatPatch(const Rgb& image, int x, int y) {
  const uint8_t* centre = image.At(x, y);
  if (!image.Inside(x, y)) {
    int same = 1;
    ForEachNeighbour(image, x, y,
                     [&](const uint8_t* p, int, int) { same += SameColour(p, centre); });
    return same > 2;
  }
  // Inner pixels compare 4-byte loads, masked to the pixel's three. Only the
  // last pixel of the image has no byte after it, and it can only be the
  // lower right neighbour: that one is loaded from the byte before.
  const ptrdiff_t row = ptrdiff_t(image.width) * 3;
  const uint32_t colour = Load4(centre) & kFirst3;
  const auto same = [&](ptrdiff_t offset) { return (Load4(centre + offset) & kFirst3) == colour; };
  const int count = same(-row - 3) + same(-3) + same(row - 3) + same(-row) + same(row) +
                    same(-row + 3) + same(3) +
                    ((Load4(centre + row + 2) & kLast3) == (Load4(centre - 1) & kLast3));
  return count > 2;
}

// Whether (x, y) of `image` is an edge pixel blended from two colours: it
// has a darker and a brighter neighbour, few of its own brightness, and one
// of those two extremes is a flat colour in both images, so the pixel can
// only be the edge between them.
bool OnAntiAliasedEdge(const Rgb& image, const Rgb& other, int x, int y) {
  int sameBrightness = image.Inside(x, y) ? 0 : 1;
  const int64_t centre = Level(image.At(x, y));
  int64_t darkest = 0, brightest = 0;
  int darkX = 0, darkY = 0, brightX = 0, brightY = 0;
  // Column by column: a tie goes to the first extreme met in that order,
  // as in the common pixel-match libraries, so counts agree with theirs.
  // Without branches on the values: they follow no pattern.
  ForEachNeighbour(image, x, y, [&](const uint8_t* p, int nx, int ny) {
    const int64_t delta = Level(p) - centre;
    sameBrightness += delta == 0;
    const bool darker = delta<darkest, brighter = delta> brightest;
    darkest = darker ? delta : darkest;
    darkX = darker ? nx : darkX;
    darkY = darker ? ny : darkY;
    brightest = brighter ? delta : brightest;
    brightX = brighter ? nx : brightX;
    brightY = brighter ? ny : brightY;
  });
  if (sameBrightness > 2 || darkest == 0 || brightest == 0) return false;
  return (InFlatPatch(image, darkX, darkY) && InFlatPatch(other, darkX, darkY)) ||
         (InFlatPatch(image, brightX, brightY) && InFlatPatch(other, brightX, brightY));
}

void Paint(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b) {
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
}

// A blue frame one pixel outside `box`, over the grey only.
void DrawFrame(const PixelBox& box, int width, int height, uint8_t* diff) {
  const auto paint = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* pixel = diff + (size_t(y) * width + x) * 3;
    if (pixel[0] == pixel[1] && pixel[1] == pixel[2]) Paint(pixel, 0, 0, 255);
  };
  for (int x = box.x0 - 1; x <= box.x1 + 1; ++x) {
    paint(x, box.y0 - 1);
    paint(x, box.y1 + 1);
  }
  for (int y = box.y0; y <= box.y1; ++y) {
    paint(box.x0 - 1, y);
    paint(box.x1 + 1, y);
  }
}

}  // namespace

ImageComparison CompareImages(const uint8_t* reference, const uint8_t* candidate, int width,
                              int height, const ImageCompareOptions& options,
                              std::vector<uint8_t>* diff) {
  assert(width > 0 && height > 0);
  assert(options.tolerance >= 0 && options.tolerance <= 1);
  assert(options.maxDiffRatio >= 0 && options.maxDiffRatio <= 1);
  ImageComparison result;
  result.width = width;
  result.height = height;
  result.pixels = int64_t(width) * height;
  result.options = options;
  const Rgb a{reference, width, height}, b{candidate, width, height};
  const size_t stride = size_t(width) * 3;
  if (diff) {
    diff->resize(stride * height);
    // Renders are mostly runs of one background colour: a pixel like the
    // one before takes its grey.
    uint8_t grey = 0;
    for (size_t i = 0; i < diff->size(); i += 3) {
      if (i == 0 || !SameColour(reference + i, reference + i - 3))
        grey = uint8_t(128.5 + Brightness(reference + i) * 0.25);
      Paint(diff->data() + i, grey, grey, grey);
    }
  }

  const double limit = kLargestSquaredDistance * options.tolerance * options.tolerance;
  const bool allowAntiAliasing = options.tolerance > 0;
  double largest = 0;
  PixelBox& box = result.changed;
  box = PixelBox{width, height, -1, -1};
  for (int y = 0; y < height; ++y) {
    // Renders mostly change in a few rows: whole equal rows cost one memcmp.
    if (memcmp(a.At(0, y), b.At(0, y), stride) == 0) continue;
    for (int x = 0; x < width; ++x) {
      const uint8_t *pa = a.At(x, y), *pb = b.At(x, y);
      // Equal runs of 8 pixels cost three 8-byte compares.
      if ((x & 7) == 0 && x + 8 <= width && Same24(pa, pb)) {
        x += 7;
        continue;
      }
      if (SameColour(pa, pb)) continue;
      const double distance = SquaredDistance(pa, pb);
      if (distance > largest) {
        largest = distance;
        result.largestX = x;
        result.largestY = y;
      }
      if (distance <= limit) continue;
      uint8_t* mark = diff ? diff->data() + (size_t(y) * width + x) * 3 : nullptr;
      if (allowAntiAliasing && (OnAntiAliasedEdge(a, b, x, y) || OnAntiAliasedEdge(b, a, x, y))) {
        ++result.antiAliased;
        if (mark) Paint(mark, 255, 255, 0);
        continue;
      }
      ++result.differing;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
      if (mark) Paint(mark, 255, 0, 0);
    }
  }
  if (box.empty()) box = PixelBox{};
  result.largestDistance = std::min(1.0, std::sqrt(largest / kLargestSquaredDistance));
  result.pass = double(result.differing) <= options.maxDiffRatio * double(result.pixels);
  if (diff && !box.empty()) DrawFrame(box, width, height, diff->data());
  return result;
}

std::string FormatComparisonLine(const ImageComparison& c) {
  char line[256];
  int length =
      snprintf(line, sizeof line, "%s: %lld of %lld pixels (%.2f %%), largest distance %.2f",
               c.pass ? "match" : "differ", static_cast<long long>(c.differing),
               static_cast<long long>(c.pixels),
               c.pixels ? 100.0 * double(c.differing) / double(c.pixels) : 0.0, c.largestDistance);
  if (c.largestX >= 0)
    length += snprintf(line + length, sizeof line - length, " at (%d, %d)", c.largestX, c.largestY);
  snprintf(line + length, sizeof line - length, "; anti-aliasing %lld",
           static_cast<long long>(c.antiAliased));
  return line;
}

InfoValue DescribeComparison(const ImageComparison& c) {
  InfoValue document = InfoValue::Object();
  document.Set("width", InfoValue::Integer(c.width));
  document.Set("height", InfoValue::Integer(c.height));
  document.Set("pixels", InfoValue::Integer(c.pixels));
  document.Set("differing", InfoValue::Integer(c.differing));
  document.Set("ratio", InfoValue::Real(c.pixels ? double(c.differing) / double(c.pixels) : 0));
  document.Set("antiAliasing", InfoValue::Integer(c.antiAliased));
  document.Set("largestDistance", InfoValue::Real(c.largestDistance));
  InfoValue at;
  if (c.largestX >= 0) {
    at = InfoValue::Array();
    at.Add(InfoValue::Integer(c.largestX));
    at.Add(InfoValue::Integer(c.largestY));
  }
  document.Set("largestAt", at);
  InfoValue region;
  if (!c.changed.empty()) {
    region = InfoValue::Object();
    region.Set("x", InfoValue::Integer(c.changed.x0));
    region.Set("y", InfoValue::Integer(c.changed.y0));
    region.Set("width", InfoValue::Integer(c.changed.x1 - c.changed.x0 + 1));
    region.Set("height", InfoValue::Integer(c.changed.y1 - c.changed.y0 + 1));
  }
  document.Set("changedRegion", region);
  document.Set("tolerance", InfoValue::Real(c.options.tolerance));
  document.Set("maxDiffRatio", InfoValue::Real(c.options.maxDiffRatio));
  document.Set("pass", InfoValue::Bool(c.pass));
  return document;
}
