// cFont's OpenGL output, recorded by the OpenGL stand-in.
#include "font.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// The left edges and tops of a batch's quads, which must all be 16 x 16.
std::vector<std::pair<int, int>> Corners(const FakeBatch& batch) {
  std::vector<std::pair<int, int>> corners;
  for (const FakeQuad& q : batch.quads) {
    EXPECT_EQ(q.x[1], q.x[0]);
    EXPECT_EQ(q.x[2], q.x[0] + 16);
    EXPECT_EQ(q.x[3], q.x[0] + 16);
    EXPECT_EQ(q.y[1], q.y[0] + 16);
    EXPECT_EQ(q.y[2], q.y[0] + 16);
    EXPECT_EQ(q.y[3], q.y[0]);
    corners.push_back({q.x[0], q.y[0]});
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
  EXPECT_EQ(Corners(Part(batch, 0, 2)), (C{{101, 51}, {121, 51}}));
  EXPECT_EQ(Corners(Part(batch, 2, 2)), (C{{100, 50}, {120, 50}}));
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
  EXPECT_EQ(Corners(Part(batch, 0, 3)), (C{{5, 11}, {15, 11}, {41, 27}}));
  EXPECT_EQ(Corners(Part(batch, 3, 3)), (C{{4, 10}, {14, 10}, {40, 26}}));
  const Colour expected[6] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0.2f},
                              {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 0.25f, 0.2f}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ColourOf(batch.quads[i]), expected[i]) << "quad " << i;
  EXPECT_EQ(fakeGl.enabled.count(GL_BLEND), 0u);

  fakeGl.batches.clear();
  font.DrawTexts(texts, 0);
  EXPECT_TRUE(fakeGl.batches.empty());
}

TEST_F(FontTest, ControlCharactersDrawTheirEmptyCells) {
  Build();
  font.DrawString("a\nb", 0, 7);
  EXPECT_EQ(Corners(Part(fakeGl.batches.at(0), 3, 3)), (C{{0, 7}, {10, 7}, {20, 7}}));
  EXPECT_FLOAT_EQ(fakeGl.batches[0].quads[4].s[0], ('\n' % 16) / 16.0f);
}

TEST_F(FontTest, CharacterUsesItsCellCornersInVertexOrder) {
  struct Case {
    unsigned char c;
    float s0, t0;  // top-left of the cell, worked out by hand
  } cases[] = {
      {193, 0.0625f, 0.75f},  // upper half: column 1, row 12
      {'A', 0.0625f, 0.25f},  // 65: column 1, row 4
      {' ', 0.0f, 0.125f},    // a single character is drawn even when blank
      {0, 0.0f, 0.0f},       {255, 0.9375f, 0.9375f},
  };
  Build();
  for (const Case& k : cases) {
    fakeGl.batches.clear();
    font.DrawChar(k.c, -3, 9);
    ASSERT_EQ(fakeGl.batches.size(), 1u);
    ASSERT_EQ(fakeGl.batches[0].quads.size(), 2u);
    EXPECT_EQ(Corners(Part(fakeGl.batches[0], 0, 1)), (C{{-2, 10}}));
    const FakeQuad& q = fakeGl.batches[0].quads.at(1);
    EXPECT_EQ(q.x[0], -3);
    EXPECT_EQ(q.y[0], 9);
    const float s[4] = {k.s0, k.s0, k.s0 + 0.0625f, k.s0 + 0.0625f};
    const float t[4] = {k.t0, k.t0 + 0.0625f, k.t0 + 0.0625f, k.t0};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(q.s[i], s[i]) << "character " << (int)k.c << " corner " << i;
      EXPECT_FLOAT_EQ(q.t[i], t[i]) << "character " << (int)k.c << " corner " << i;
    }
  }
}

}  // namespace
