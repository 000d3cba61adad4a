#include "font.h"

#include <GL/gl.h>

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
  return 0;
}

void FontCellTexCoords(unsigned char c, float corners[8]) {
  float s0 = (c % 16) * kCellFraction, t0 = (c / 16) * kCellFraction;
  float s1 = s0 + kCellFraction, t1 = t0 + kCellFraction;
  const float table[8] = {s0, t0, s0, t1, s1, t1, s1, t0};
  memcpy(corners, table, sizeof table);
}

cFont::cFont() : textureId(0), texCoords(nullptr) {}

cFont::~cFont() {
  if (texCoords) {
    Plat_Free(texCoords);
    texCoords = nullptr;
  }
}

void cFont::BuildTexture() {
  if (!texCoords) {
    float* table =
        (float*)AllocOrThrow(kCharacters * kFloatsPerCharacter * sizeof(float), kTagCoordTable);
    for (int c = 0; c < kCharacters; ++c)
      FontCellTexCoords((unsigned char)c, table + c * kFloatsPerCharacter);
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
  glTexImage2D(GL_TEXTURE_2D, 0, 4, fontCellWidth * 16, fontCellHeight * 16, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  Plat_Free(rgba);
}

void cFont::EmitQuad(unsigned char c, int x, int y) const {
  const float* st = texCoords + c * kFloatsPerCharacter;
  const int xs[4] = {x, x, x + fontCellWidth, x + fontCellWidth};
  const int ys[4] = {y, y + fontCellHeight, y + fontCellHeight, y};
  for (int corner = 0; corner < 4; ++corner) {
    glTexCoord2fv(st + corner * 2);
    glVertex2s((GLshort)xs[corner], (GLshort)ys[corner]);
  }
}

template <class EachGlyph>
void cFont::DrawTwoPasses(EachGlyph eachGlyph) {
  glBindTexture(GL_TEXTURE_2D, textureId);
  glEnable(GL_BLEND);

  // The shadow darkens the framebuffer by the glyph's coverage; the current
  // colour does not show in it.
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  eachGlyph([this](unsigned char c, int x, int y) { EmitQuad(c, x + 1, y + 1); });
  glEnd();

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  eachGlyph([this](unsigned char c, int x, int y) { EmitQuad(c, x, y); });
  glEnd();

  glDisable(GL_BLEND);
}

void cFont::DrawChar(unsigned char c, int x, int y) {
  if (textureId == 0 || !texCoords) return;
  DrawTwoPasses([&](auto emit) { emit(c, x, y); });
}

void cFont::DrawString(const char* text, int x, int y) {
  if (textureId == 0 || !texCoords || !text || text[0] == '\0') return;
  DrawTwoPasses([&](auto emit) {
    ForEachGlyph(text, x, [&](unsigned char c, int left) { emit(c, left, y); });
  });
}
