/*
 * Reads text by comparing a cell's pixels with the ink each printable character would leave and
 * taking the closest. ReadText scores candidates through Mismatches, which asks ExpectedInk about
 * single pixels, and that looks up glyph and shadow with Coverage. TextColour uses the same lookup
 * to choose the pixel it samples.
 */
#include "harness/text_reader.h"

#include <limits>

#include "font.h"
#include "font_image.h"

namespace e2e {

namespace {

constexpr int kCell = 16;
constexpr int kSpan = kCell + 1;  // the shadow reaches one pixel further

unsigned Coverage(unsigned char c, int x, int y) {
  // Outside the cell the answer is 0, so a shadow lookup at x - 1 = -1 cannot pick up the glyph
  // next door in the font image.
  if (x < 0 || y < 0 || x >= kCell || y >= kCell) return 0;
  return FontCoverage((c % 16) * kCell + x, (c / 16) * kCell + y);
}

bool ExpectedInk(unsigned char c, int x, int y, const TextStyle& style) {
  // With alphaTest 0.25 the limit is 63.75: coverage 64 passes at alpha 1, but alpha 0.5 needs
  // 128.
  const float limit = style.alphaTest * 255.0f;
  return Coverage(c, x, y) * style.alpha > limit || Coverage(c, x - 1, y - 1) * style.alpha > limit;
}

int Mismatches(const WindowImage& image, int left, int top, unsigned char c,
               const TextStyle& style) {
  int count = 0;
  for (int y = 0; y < kSpan; ++y)
    for (int x = 0; x < kSpan; ++x) {
      int px = left + x, py = top + y;
      if (px < 0 || py < 0 || px >= image.Width() || py >= image.Height()) continue;
      // Only the part of the cell no neighbour reaches: neighbours' ink
      // starts fontAdvance pixels away.
      if (x >= fontAdvance + 4 || x < 4) continue;
      bool ink = image.At(px, py) != style.background;
      count += ink != ExpectedInk(c, x, y, style);
    }
  return count;
}

}  // namespace

std::string ReadText(const WindowImage& image, int x, int y, int cells, const TextStyle& style) {
  std::string text;
  for (int i = 0; i < cells; ++i) {
    int left = x + i * fontAdvance;
    char best = '?';
    int bestScore = std::numeric_limits<int>::max();
    for (int c = 32; c < 127; ++c) {
      int score = Mismatches(image, left, y, (unsigned char)c, style);
      // The strict comparison leaves a tie with the lower character code.
      if (score < bestScore) bestScore = score, best = (char)c;
    }
    text += bestScore <= 3 ? best : '?';
  }
  return text;
}

std::optional<Rgb> TextColour(const WindowImage& image, int x, int y, char glyph) {
  for (int j = 0; j < kCell; ++j)
    for (int i = 0; i < kCell; ++i)
      if (Coverage((unsigned char)glyph, i, j) == 255 && x + i < image.Width() &&
          y + j < image.Height())
        return image.At(x + i, y + j);
  return std::nullopt;
}

}  // namespace e2e
