// cFont's OpenGL output, recorded by the OpenGL stand-in.
#include "font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fake_gl.h"

namespace {

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFakeGl(); }

  // A font whose texture has been built, with the recording cleared.
  void Build() {
    font.BuildTexture();
    fakeGl.calls.clear();
  }

  cFont font;
};

// The cell origins of a batch's quads, quad k drawing glyphs[k]: each quad
// must cover exactly that glyph's ink box, one texel per pixel.
std::vector<std::pair<int, int>> Corners(const FakeBatch& batch, const std::string& glyphs) {
  std::vector<std::pair<int, int>> corners;
  EXPECT_EQ(batch.quads.size(), glyphs.size());
  for (size_t k = 0; k < batch.quads.size() && k < glyphs.size(); ++k) {
    const FakeQuad& q = batch.quads[k];
    const FontInk ink = FontGlyphInk((unsigned char)glyphs[k]);
    const int x = q.x[0] - ink.x0, y = q.y[0] - ink.y0;
    EXPECT_EQ(q.x[1], x + ink.x0);
    EXPECT_EQ(q.x[2], x + ink.x1);
    EXPECT_EQ(q.x[3], x + ink.x1);
    EXPECT_EQ(q.y[1], y + ink.y1);
    EXPECT_EQ(q.y[2], y + ink.y1);
    EXPECT_EQ(q.y[3], y + ink.y0);
    EXPECT_FLOAT_EQ((q.s[2] - q.s[0]) * 256, float(ink.x1 - ink.x0));
    EXPECT_FLOAT_EQ((q.t[1] - q.t[0]) * 256, float(ink.y1 - ink.y0));
    corners.push_back({x, y});
  }
  return corners;
}

TEST_F(FontTest, NothingIsDrawnBeforeBuildOrForNoText) {
  font.DrawChar('A', 0, 0);
  font.DrawString("A", 0, 0);
  EXPECT_TRUE(fakeGl.calls.empty());

  Build();
  font.DrawString(nullptr, 0, 0);
  font.DrawString("", 0, 0);
  EXPECT_TRUE(fakeGl.calls.empty());
}

TEST_F(FontTest, BuildUploadsWhiteWithCoverageInAlphaAndKeepsItsNameOnRebuild) {
  font.BuildTexture();
  font.BuildTexture();
  EXPECT_EQ(std::count(fakeGl.calls.begin(), fakeGl.calls.end(), "glGenTextures"), 1);
  EXPECT_EQ(std::count(fakeGl.calls.begin(), fakeGl.calls.end(), "glTexImage2D"), 2);
  ASSERT_EQ(fakeGl.textures.size(), 1u);

  const FakeTexture& texture = fakeGl.textures.begin()->second;
  EXPECT_EQ(texture.internalFormat, 4);
  EXPECT_EQ(texture.width, 256);
  EXPECT_EQ(texture.height, 256);
  EXPECT_EQ(texture.format, (GLenum)GL_RGBA);
  ASSERT_EQ(texture.pixels.size(), 256u * 256 * 4);
  for (int i = 0; i < 256 * 256; ++i) {
    const unsigned char* p = &texture.pixels[i * 4];
    ASSERT_EQ(p[0] & p[1] & p[2], 255) << "pixel " << i;
    ASSERT_EQ(p[3], FontCoverage(i % 256, i / 256)) << "pixel " << i;
  }
  for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
    EXPECT_EQ(texture.parameters.at(filter), GL_LINEAR);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
    EXPECT_EQ(texture.parameters.at(wrap), GL_CLAMP);
}

using C = std::vector<std::pair<int, int>>;
using Colour = std::vector<float>;

Colour ColourOf(const FakeQuad& quad) { return Colour(quad.color, quad.color + 4); }

// The first `count` quads of a batch, then the rest.
FakeBatch Part(const FakeBatch& batch, size_t first, size_t count) {
  FakeBatch part = batch;
  part.quads.assign(batch.quads.begin() + first, batch.quads.begin() + first + count);
  return part;
}

// One batch under the glyphs' blend function: the shadows first, in black
// with the text's alpha (under that function they darken exactly as a zero
// source factor would), then the glyphs in the current colour.
TEST_F(FontTest, StringIsOneBatchOfBlackShadowsThenGlyphsAdvancingTenPixels) {
  Build();
  glColor4f(1, 1, 0.25f, 0.6f);
  font.DrawString("A B", 100, 50);

  EXPECT_EQ(std::count(fakeGl.calls.begin(), fakeGl.calls.end(), "glBindTexture"), 1);
  ASSERT_EQ(fakeGl.batches.size(), 1u);
  const FakeBatch& batch = fakeGl.batches[0];
  EXPECT_TRUE(batch.blend);
  EXPECT_EQ(batch.blendSrc, (GLenum)GL_SRC_ALPHA);
  EXPECT_EQ(batch.blendDst, (GLenum)GL_ONE_MINUS_SRC_ALPHA);
  ASSERT_EQ(batch.quads.size(), 4u);
  // The space at 110 takes its place but draws nothing.
  EXPECT_EQ(Corners(Part(batch, 0, 2), "AB"), (C{{101, 51}, {121, 51}}));
  EXPECT_EQ(Corners(Part(batch, 2, 2), "AB"), (C{{100, 50}, {120, 50}}));
  for (int i : {0, 1}) EXPECT_EQ(ColourOf(batch.quads[i]), (Colour{0, 0, 0, 0.6f}));
  for (int i : {2, 3}) EXPECT_EQ(ColourOf(batch.quads[i]), (Colour{1, 1, 0.25f, 0.6f}));

  // Left behind: blending off, the glyph blend function, the font bound and
  // the caller's colour.
  EXPECT_EQ(fakeGl.enabled.count(GL_BLEND), 0u);
  EXPECT_EQ(fakeGl.blendSrc, (GLenum)GL_SRC_ALPHA);
  EXPECT_EQ(fakeGl.blendDst, (GLenum)GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(fakeGl.bound, batch.texture);
  EXPECT_NE(batch.texture, 0u);
  EXPECT_EQ(Colour(fakeGl.color, fakeGl.color + 4), (Colour{1, 1, 0.25f, 0.6f}));
}

TEST_F(FontTest, TextsShareOneBatchEachInItsColour) {
  Build();
  const cFontText texts[] = {
      {"ab", 4, 10, {1, 1, 1, 1}},
      {nullptr, 0, 0, {0, 0, 0, 0}},  // skipped
      {"c", 40, 26, {1, 1, 0.25f, 0.2f}},
  };
  font.DrawTexts(texts, 3);
  ASSERT_EQ(fakeGl.batches.size(), 1u);
  const FakeBatch& batch = fakeGl.batches[0];
  ASSERT_EQ(batch.quads.size(), 6u);
  EXPECT_EQ(Corners(Part(batch, 0, 3), "abc"), (C{{5, 11}, {15, 11}, {41, 27}}));
  EXPECT_EQ(Corners(Part(batch, 3, 3), "abc"), (C{{4, 10}, {14, 10}, {40, 26}}));
  const Colour expected[6] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0.2f},
                              {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 0.25f, 0.2f}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ColourOf(batch.quads[i]), expected[i]) << "quad " << i;
  EXPECT_EQ(fakeGl.enabled.count(GL_BLEND), 0u);

  fakeGl.batches.clear();
  font.DrawTexts(texts, 0);
  EXPECT_TRUE(fakeGl.batches.empty());
}

// A blank cell (a control character, a space through DrawChar) has no ink
// and draws no quad, but still takes its place.
TEST_F(FontTest, BlankCellsDrawNothingButTakeTheirPlace) {
  Build();
  font.DrawString("a\nb", 0, 7);
  EXPECT_EQ(Corners(Part(fakeGl.batches.at(0), 2, 2), "ab"), (C{{0, 7}, {20, 7}}));
  for (unsigned char blank : {' ', '\n', '\0'}) {
    fakeGl.batches.clear();
    font.DrawChar(blank, 0, 0);
    ASSERT_EQ(fakeGl.batches.size(), 1u);
    EXPECT_TRUE(fakeGl.batches[0].quads.empty()) << int(blank);
  }
}

// Every inked pixel of every cell lies inside the glyph's box, and the box
// has ink on each of its four edges.
TEST(FontInk, BoxesHoldAllInkAndNoMore) {
  for (int c = 0; c < 256; ++c) {
    const FontInk ink = FontGlyphInk((unsigned char)c);
    bool edges[4] = {false, false, false, false};
    int inked = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        if (!FontCoverage((c % 16) * 16 + x, (c / 16) * 16 + y)) continue;
        ++inked;
        EXPECT_TRUE(x >= ink.x0 && x < ink.x1 && y >= ink.y0 && y < ink.y1) << c;
        edges[0] |= x == ink.x0, edges[1] |= x == ink.x1 - 1;
        edges[2] |= y == ink.y0, edges[3] |= y == ink.y1 - 1;
      }
    if (inked) {
      EXPECT_TRUE(edges[0] && edges[1] && edges[2] && edges[3]) << c;
    } else {
      EXPECT_EQ(ink.x0, ink.x1) << c;
    }
  }
}

TEST_F(FontTest, CharacterUsesItsInkBoxInItsCellInVertexOrder) {
  struct Case {
    unsigned char c;
    float s0, t0;  // top-left of the cell, worked out by hand
  } cases[] = {
      {193, 0.0625f, 0.75f},   // upper half: column 1, row 12
      {'A', 0.0625f, 0.25f},   // 65: column 1, row 4
      {'~', 0.875f, 0.4375f},  // 126: column 14, row 7
  };
  Build();
  for (const Case& k : cases) {
    fakeGl.batches.clear();
    font.DrawChar(k.c, -3, 9);
    ASSERT_EQ(fakeGl.batches.size(), 1u);
    ASSERT_EQ(fakeGl.batches[0].quads.size(), 2u);
    const std::string glyph(1, (char)k.c);
    EXPECT_EQ(Corners(Part(fakeGl.batches[0], 0, 1), glyph), (C{{-2, 10}}));
    EXPECT_EQ(Corners(Part(fakeGl.batches[0], 1, 1), glyph), (C{{-3, 9}}));
    const FakeQuad& q = fakeGl.batches[0].quads.at(1);
    const FontInk ink = FontGlyphInk(k.c);
    const float s0 = k.s0 + ink.x0 / 256.0f, s1 = k.s0 + ink.x1 / 256.0f;
    const float t0 = k.t0 + ink.y0 / 256.0f, t1 = k.t0 + ink.y1 / 256.0f;
    const float s[4] = {s0, s0, s1, s1};
    const float t[4] = {t0, t1, t1, t0};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(q.s[i], s[i]) << "character " << (int)k.c << " corner " << i;
      EXPECT_FLOAT_EQ(q.t[i], t[i]) << "character " << (int)k.c << " corner " << i;
    }
  }
}

}  // namespace
