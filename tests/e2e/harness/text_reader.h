// Reads overlay text back from window pixels. The viewers draw the built-in
// font at whole-pixel positions with texels on pixel centres, so a glyph's
// ink is exactly its coverage image (and its shadow one pixel right and
// down) wherever the alpha test lets it through: every cell can be matched
// against the font's own image.
#pragma once

#include <optional>
#include <string>

#include "harness/window_image.h"

namespace e2e {

struct TextStyle {
  Rgb background;
  // Fragments pass when coverage x alpha is above this (the viewer's alpha
  // test): 0.25 for ymdview, next to 0 for ytxview.
  float alphaTest = 0.25f;
  float alpha = 1.0f;  // the text colour's alpha
};

// The printable characters of `cells` cells of a line drawn with its
// top-left corner at (x, y): for each cell the character whose ink matches
// best, '?' when none matches closely.
std::string ReadText(const WindowImage& image, int x, int y, int cells, const TextStyle& style);

// The colour of the text in the cell at (x, y): that of the first pixel the
// glyph covers fully. Empty for a cell with no such pixel.
std::optional<Rgb> TextColour(const WindowImage& image, int x, int y, char glyph);

}  // namespace e2e
