// A read-back of window pixels and the probes the checks are written with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(const Rgb& other) const { return !(*this == other); }
};

// Every component within `tolerance` of the other's.
bool Near(Rgb a, Rgb b, int tolerance = 2);
std::string ToString(Rgb colour);

struct Box {
  int x0 = 0, y0 = 0;  // first column and row inside
  int x1 = 0, y1 = 0;  // one past the last
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};

// Pixels of a rectangle of a window; (0, 0) is the rectangle's top-left.
class WindowImage {
 public:
  WindowImage(int width, int height)
      : width_(width), height_(height), pixels_(size_t(width) * height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  void Set(int x, int y, Rgb colour) { pixels_[size_t(y) * width_ + x] = colour; }
  bool SamePixels(const WindowImage& other) const {
    return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
  }

  // Pixels inside `area` (clipped to the image) that differ from `background`.
  int CountDifferent(Box area, Rgb background) const;
  // The smallest box holding every pixel inside `area` that differs from
  // `background`; an empty box at area's corner when there is none.
  Box InkBounds(Box area, Rgb background) const;
  // The run of pixels around (x, y) that differ from `background`, followed
  // left, right, up and down from that point only: the extent of a drawn
  // rectangle that other drawings elsewhere cannot disturb. Empty box when
  // (x, y) itself is background.
  Box ExtentAround(int x, int y, Rgb background) const;

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// Text in a fixed-advance font leaves ink in the cell of every character
// that is not a space. For a line drawn with its top-left corner at (x, y)
// this returns one character per cell, '#' for a cell with ink and ' ' for
// one without: the text's shape, which tells lines of different content,
// padding or position apart without a golden image.
struct TextGrid {
  int advance = 10;                // pixels from one character to the next
  int inkLeft = 4, inkRight = 12;  // columns of a cell that can hold ink (shadow included)
  int inkTop = 1, inkBottom = 15;  // rows likewise, both inclusive
};
std::string TextShape(const WindowImage& image, int x, int y, int cells, Rgb background,
                      const TextGrid& grid = TextGrid());
// What TextShape returns for `text` drawn in that font.
std::string ExpectedShape(const std::string& text);

}  // namespace e2e
