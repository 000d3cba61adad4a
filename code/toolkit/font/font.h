// cFont: the built-in bitmap font both viewers write their overlays with.
//
// Callers set up a projection in which one unit is one pixel and y grows
// downward, choose the text colour with the current OpenGL colour (or per
// text with DrawTexts) and enable 2D texturing. Each glyph is drawn twice: a
// shadow one pixel right and down that darkens what lies under it, then the
// glyph in its colour.
//
// NOTE: on llvmpipe every change of blend state between draws costs about
// a third of a millisecond, far more than the glyphs themselves. So the
// shadows are drawn in black under the same blend function as the glyphs
// (which darkens exactly as a zero source factor would), and a whole overlay
// goes out as one batch through DrawTexts.
#pragma once

#include <cstdint>
#include <cstring>

#include "font_image.h"

// Characters advance a fixed 10 pixels, narrower than the 16-pixel cell: with
// ink 8 pixels wide this leaves 2 pixels between letters.
constexpr int fontAdvance = 10;

// Width in pixels of a one-line text.
inline int FontTextWidth(const char* text) { return text ? (int)strlen(text) * fontAdvance : 0; }

// Calls place(character, left) for every character of `text` that draws a
// quad, starting at x; a space takes its place but draws nothing.
template <class Place>
void ForEachGlyph(const char* text, int x, Place place) {
  for (int i = 0; text[i] != '\0'; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c != ' ') place(c, x + fontAdvance * i);
  }
}

// The part of character c's cell that holds ink: columns x0 to x1 - 1 and
// rows y0 to y1 - 1 of the cell; x0 == x1 for a blank cell. Glyphs are drawn
// as quads over this box only: outside it the coverage is 0, which draws
// nothing, and on llvmpipe the fragments cost more than anything else.
struct FontInk {
  uint8_t x0, y0, x1, y1;
};
FontInk FontGlyphInk(unsigned char c);

// Texture coordinates of the corners of character c's ink box, in quad
// vertex order: top-left, bottom-left, bottom-right, top-right (s, t pairs).
void FontInkTexCoords(unsigned char c, const FontInk& ink, float corners[8]);

// One text of a batch: (x, y) is its top-left corner; colour is RGBA.
struct cFontText {
  const char* text;
  int x, y;
  float colour[4];
};

class cFont {
 public:
  cFont();
  ~cFont();
  cFont(const cFont&) = delete;
  cFont& operator=(const cFont&) = delete;

  // Needs a current GL context. Uploads the image; a second call (for a new
  // context) re-uploads into the same texture name. Throws YException when
  // memory for the image cannot be had.
  void BuildTexture();
  // Draw nothing before BuildTexture. (x, y) is the top-left corner.
  // In the current colour, which they leave unchanged.
  void DrawChar(unsigned char c, int x, int y);
  void DrawString(const char* text, int x, int y);
  // Every text in one batch: all shadows, then all glyphs, each text in its
  // own colour. Leaves the current colour undefined.
  void DrawTexts(const cFontText* texts, int count);

 private:
  // One batch with blending on: shadows(emit, alphaOf) then glyphs(emit, colourOf)
  // call emit(character, x, y) for their quads and set colours.
  template <class Shadows, class Glyphs>
  void DrawBatch(Shadows shadows, Glyphs glyphs);
  void EmitQuad(unsigned char c, int x, int y) const;

  unsigned int textureId;
  float* texCoords;  // 256 characters x 4 corners x (s, t) of the ink boxes
  FontInk ink[256];
};
