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

TEST_F(FontTest, StringIsAShadowBatchThenAGlyphBatchAdvancingTenPixels) {
  Build();
  font.DrawString("A B", 100, 50);

  EXPECT_EQ(std::count(fakeGl.calls.begin(), fakeGl.calls.end(), "glBindTexture"), 1);
  ASSERT_EQ(fakeGl.batches.size(), 2u);
  const FakeBatch& shadow = fakeGl.batches[0];
  const FakeBatch& glyph = fakeGl.batches[1];
  EXPECT_TRUE(shadow.blend && glyph.blend);
  EXPECT_EQ(shadow.blendSrc, (GLenum)GL_ZERO);
  EXPECT_EQ(shadow.blendDst, (GLenum)GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(glyph.blendSrc, (GLenum)GL_SRC_ALPHA);
  EXPECT_EQ(glyph.blendDst, (GLenum)GL_ONE_MINUS_SRC_ALPHA);
  // The space at 110 takes its place but draws nothing.
  using C = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Corners(shadow), (C{{101, 51}, {121, 51}}));
  EXPECT_EQ(Corners(glyph), (C{{100, 50}, {120, 50}}));

  // Left behind: blending off, the glyph blend function, the font bound.
  EXPECT_EQ(fakeGl.enabled.count(GL_BLEND), 0u);
  EXPECT_EQ(fakeGl.blendSrc, (GLenum)GL_SRC_ALPHA);
  EXPECT_EQ(fakeGl.blendDst, (GLenum)GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(fakeGl.bound, glyph.texture);
  EXPECT_NE(glyph.texture, 0u);
}

TEST_F(FontTest, ControlCharactersDrawTheirEmptyCells) {
  Build();
  font.DrawString("a\nb", 0, 7);
  using C = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Corners(fakeGl.batches.at(1)), (C{{0, 7}, {10, 7}, {20, 7}}));
  EXPECT_FLOAT_EQ(fakeGl.batches[1].quads[1].s[0], ('\n' % 16) / 16.0f);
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
    ASSERT_EQ(fakeGl.batches.size(), 2u);
    EXPECT_EQ(Corners(fakeGl.batches[0]), (std::vector<std::pair<int, int>>{{-2, 10}}));
    const FakeQuad& q = fakeGl.batches[1].quads.at(0);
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
