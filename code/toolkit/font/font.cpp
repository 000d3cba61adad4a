/*
 * Turns a character-art image into an OpenGL texture and draws text from it as blended quads.
 * BuildTexture comes first, with a context current: it measures each cell's ink, fills the corner
 * table and uploads the pixels. Until then the draw calls return at once. Afterwards they pass
 * through DrawBatch, which emits shadows before glyphs, down to EmitQuad, which reads the ink
 * boxes and the table.
 */
#include "font.h"

#include <GL/gl.h>

#include <algorithm>

#include "sysbase.h"
#include "yexception.h"

#define Y_SOURCE_FILE "code/toolkit/font/font"

namespace {

constexpr int kCharacters = 256;
constexpr int kFloatsPerCharacter = 8;
constexpr float kCellFraction = 1.0f / 16;  // one cell's share of the texture
constexpr int kTagCoordTable = 2;
constexpr int kTagFontImage = 16;

// Levels written by tools/fontgen, lowest first.
constexpr char kLevelChars[] = " .+*#";
// Paired by index with kLevelChars, so '+' gives 127. This array bounds the search in
// FontCoverage, so both need the same number of levels.
constexpr unsigned char kLevelValues[] = {0, 63, 127, 191, 255};

void* AllocOrThrow(size_t size, int tag) {
  void* block = Plat_Alloc(size, tag);
  if (!block)
    Y_THROW("cFont :: BuildTexture", "Memory allocation failure on %ld bytes", (long)size);
  return block;
}

}  // namespace

unsigned char FontCoverage(int x, int y) {
  char level = fontImageRows[y][x];
  for (int i = 0; i < (int)sizeof kLevelValues; ++i)
    if (kLevelChars[i] == level) return kLevelValues[i];
  // A character that is not a level counts as blank.
  return 0;
}

FontInk FontGlyphInk(unsigned char c) {
  const int left = (c % 16) * fontCellWidth, top = (c / 16) * fontCellHeight;
  // Starts inside out, so the first inked pixel sets all four edges. A blank cell keeps x0 above
  // x1 and is returned as zeros.
  FontInk ink{fontCellWidth, fontCellHeight, 0, 0};
  for (int y = 0; y < fontCellHeight; ++y)
    for (int x = 0; x < fontCellWidth; ++x)
      if (FontCoverage(left + x, top + y)) {
        // The + 1 makes the far edges exclusive: ink in columns 4 to 11 gives x0 = 4 and x1 = 12.
        ink.x0 = std::min<uint8_t>(ink.x0, x), ink.x1 = std::max<uint8_t>(ink.x1, x + 1);
        ink.y0 = std::min<uint8_t>(ink.y0, y), ink.y1 = std::max<uint8_t>(ink.y1, y + 1);
      }
  return ink.x0 < ink.x1 ? ink : FontInk{0, 0, 0, 0};
}

void FontInkTexCoords(unsigned char c, const FontInk& ink, float corners[8]) {
  // Texel edges are multiples of 1/256: exact in single precision.
  const float texel = kCellFraction / fontCellWidth;
  // Character 65 is in column 1, row 4, so its cell starts at s = 0.0625, t = 0.25.
  const float left = (c % 16) * kCellFraction, top = (c / 16) * kCellFraction;
  const float s0 = left + ink.x0 * texel, s1 = left + ink.x1 * texel;
  const float t0 = top + ink.y0 * texel, t1 = top + ink.y1 * texel;
  // Must keep the corner order of xs and ys in EmitQuad, or glyphs come out turned or mirrored.
  const float table[8] = {s0, t0, s0, t1, s1, t1, s1, t0};
  memcpy(corners, table, sizeof table);
}

cFont::cFont() : textureId(0), texCoords(nullptr), ink{} {}

cFont::~cFont() {
  if (texCoords) {
    Plat_Free(texCoords);
    texCoords = nullptr;
  }
}

void cFont::BuildTexture() {
  // The table depends only on the built-in image, so a repeated call keeps it and just uploads
  // again.
  if (!texCoords) {
    float* table =
        (float*)AllocOrThrow(kCharacters * kFloatsPerCharacter * sizeof(float), kTagCoordTable);
    for (int c = 0; c < kCharacters; ++c) {
      ink[c] = FontGlyphInk((unsigned char)c);
      FontInkTexCoords((unsigned char)c, ink[c], table + c * kFloatsPerCharacter);
    }
    // Set only once the table is full; if its allocation throws, the draw calls still see null and
    // draw nothing.
    texCoords = table;
  }
  if (textureId == 0) glGenTextures(1, &textureId);

  // White everywhere, the coverage in alpha: the current colour tints it.
  const size_t pixels = (size_t)fontImageSize * fontImageSize;
  unsigned char* rgba = (unsigned char*)AllocOrThrow(pixels * 4, kTagFontImage);
  for (size_t i = 0; i < pixels; ++i) {
    unsigned char* p = rgba + i * 4;
    p[0] = p[1] = p[2] = 255;
    p[3] = FontCoverage((int)(i % fontImageSize), (int)(i / fontImageSize));
  }
  glBindTexture(GL_TEXTURE_2D, textureId);
  // GL reads rows of 16 cells from a buffer sized by fontImageSize, so the two sizes must agree.
  // The 4 asks for four colour components.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, fontCellWidth * 16, fontCellHeight * 16, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba);
  // Only level 0 is uploaded, and the default minifying filter needs mipmaps; without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // glTexImage2D has copied the pixels by the time it returns.
  Plat_Free(rgba);
}

void cFont::EmitQuad(unsigned char c, int x, int y) const {
  const FontInk& box = ink[c];
  // Blank cells are stored as all zeros, so comparing one pair of edges is enough.
  if (box.x0 == box.x1) return;
  const float* st = texCoords + c * kFloatsPerCharacter;
  // One texel covers one pixel: at x = 100, a box from 4 to 12 spans 104 to 112.
  const int xs[4] = {x + box.x0, x + box.x0, x + box.x1, x + box.x1};
  const int ys[4] = {y + box.y0, y + box.y1, y + box.y1, y + box.y0};
  for (int corner = 0; corner < 4; ++corner) {
    glTexCoord2fv(st + corner * 2);
    glVertex2s((GLshort)xs[corner], (GLshort)ys[corner]);
  }
}

template <class Shadows, class Glyphs>
void cFont::DrawBatch(Shadows shadows, Glyphs glyphs) {
  glBindTexture(GL_TEXTURE_2D, textureId);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  auto emit = [this](unsigned char c, int x, int y) { EmitQuad(c, x, y); };
  // Both passes share this one glBegin pair, so the callbacks may set colours and emit vertices
  // but not change blending or textures.
  glBegin(GL_QUADS);
  shadows([&](unsigned char c, int x, int y) { emit(c, x + 1, y + 1); });
  glyphs(emit);
  glEnd();
  glDisable(GL_BLEND);
}

namespace {

// A black shadow with the text's alpha: under (source alpha, one minus
// source alpha) it scales what lies under it by one minus the coverage.
void ShadowColour(const float colour[4]) { glColor4f(0, 0, 0, colour[3]); }

}  // namespace

void cFont::DrawChar(unsigned char c, int x, int y) {
  if (textureId == 0 || !texCoords) return;
  float colour[4];
  // Read before the batch, because glGetFloatv is not allowed between glBegin and glEnd. The glyph
  // pass sets this colour last, which restores it.
  glGetFloatv(GL_CURRENT_COLOR, colour);
  DrawBatch(
      [&](auto emit) {
        ShadowColour(colour);
        emit(c, x, y);
      },
      [&](auto emit) {
        glColor4fv(colour);
        emit(c, x, y);
      });
}

void cFont::DrawString(const char* text, int x, int y) {
  if (textureId == 0 || !texCoords || !text || text[0] == '\0') return;
  cFontText one{text, x, y, {}};
  glGetFloatv(GL_CURRENT_COLOR, one.colour);
  DrawTexts(&one, 1);
}

void cFont::DrawTexts(const cFontText* texts, int count) {
  if (textureId == 0 || !texCoords || count <= 0) return;
  // Runs once per pass, so no text's shadow falls on another text's glyphs.
  auto each = [&](auto setColour, auto emit) {
    for (int i = 0; i < count; ++i) {
      const cFontText& t = texts[i];
      if (!t.text) continue;
      setColour(t.colour);
      ForEachGlyph(t.text, t.x, [&](unsigned char c, int left) { emit(c, left, t.y); });
    }
  };
  DrawBatch([&](auto emit) { each(ShadowColour, emit); },
            [&](auto emit) { each([](const float* colour) { glColor4fv(colour); }, emit); });
}
