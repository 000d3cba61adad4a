/*
 * Compares pixels with a background colour to count, bound and outline what was drawn. Boxes are
 * half-open, and the area probes clip to the image before they call At, which checks no range
 * itself. TextShape builds on CountDifferent, and its result is meant to be compared with that of
 * ExpectedShape.
 */
#include "harness/window_image.h"

#include <algorithm>
#include <cstdlib>

namespace e2e {

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string ToString(Rgb colour) {
  return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
         std::to_string(colour.b) + ")";
}

int WindowImage::CountDifferent(Box area, Rgb background) const {
  int count = 0;
  for (int y = std::max(area.y0, 0); y < std::min(area.y1, height_); ++y)
    for (int x = std::max(area.x0, 0); x < std::min(area.x1, width_); ++x)
      count += At(x, y) != background;
  return count;
}

Box WindowImage::InkBounds(Box area, Rgb background) const {
  // Starts inside out, so the first differing pixel sets all four sides: ink only at (3, 4) gives
  // {3, 4, 4, 5}. Without ink, x0 stays at or above x1 and the empty box is returned.
  Box bounds{area.x1, area.y1, area.x0, area.y0};
  for (int y = std::max(area.y0, 0); y < std::min(area.y1, height_); ++y)
    for (int x = std::max(area.x0, 0); x < std::min(area.x1, width_); ++x)
      if (At(x, y) != background) {
        bounds.x0 = std::min(bounds.x0, x), bounds.x1 = std::max(bounds.x1, x + 1);
        bounds.y0 = std::min(bounds.y0, y), bounds.y1 = std::max(bounds.y1, y + 1);
      }
  return bounds.x0 < bounds.x1 ? bounds : Box{area.x0, area.y0, area.x0, area.y0};
}

Box WindowImage::ExtentAround(int x, int y, Rgb background) const {
  if (At(x, y) == background) return Box{x, y, x, y};
  // Only row y and column x are walked, each until the first background pixel. The point must lie
  // inside the image.
  Box box{x, y, x + 1, y + 1};
  while (box.x0 > 0 && At(box.x0 - 1, y) != background) --box.x0;
  while (box.x1 < width_ && At(box.x1, y) != background) ++box.x1;
  while (box.y0 > 0 && At(x, box.y0 - 1) != background) --box.y0;
  while (box.y1 < height_ && At(x, box.y1) != background) ++box.y1;
  return box;
}

std::string TextShape(const WindowImage& image, int x, int y, int cells, Rgb background,
                      const TextGrid& grid) {
  std::string shape;
  for (int i = 0; i < cells; ++i) {
    int left = x + i * grid.advance;
    // The grid's limits are inclusive, hence the + 1. With the default grid and x = 20, cell 0
    // covers columns 24 to 32 and cell 1 covers 34 to 42.
    Box cell{left + grid.inkLeft, y + grid.inkTop, left + grid.inkRight + 1,
             y + grid.inkBottom + 1};
    shape += image.CountDifferent(cell, background) > 0 ? '#' : ' ';
  }
  return shape;
}

std::string ExpectedShape(const std::string& text) {
  std::string shape;
  for (char c : text) shape += (c == ' ') ? ' ' : '#';
  return shape;
}

}  // namespace e2e
