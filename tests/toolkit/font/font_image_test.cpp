// Properties of the generated coverage image that the drawing relies on.
#include "font_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Bounds of the inked pixels in a cell, both ends inclusive. They start inside out, so the first
// inked pixel sets all four.
struct Ink {
  bool any = false;
  int left = 16, right = -1, top = 16, bottom = -1;
};

// Cells are 16 x 16 pixels, 16 to a row: character 65 is column 1, row 4, so its pixels start at
// (16, 64).
Ink CellInk(int c) {
  Ink ink;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (FontCoverage((c % 16) * 16 + x, (c / 16) * 16 + y) != 0) {
        ink.any = true;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

TEST(FontImage, InkStaysInsideColumns4To11AndRows1To14) {
  for (int c = 0; c < 256; ++c) {
    Ink ink = CellInk(c);
    // A blank cell has no real bounds to compare.
    if (!ink.any) continue;
    EXPECT_GE(ink.left, 4) << "character " << c;
    EXPECT_LE(ink.right, 11) << "character " << c;
    EXPECT_GE(ink.top, 1) << "character " << c;
    EXPECT_LE(ink.bottom, 14) << "character " << c;
  }
}

TEST(FontImage, ControlCharactersSpaceAndDeleteAreEmpty) {
  for (int c = 0; c <= 32; ++c) EXPECT_FALSE(CellInk(c).any) << "character " << c;
  EXPECT_FALSE(CellInk(127).any);
}

TEST(FontImage, PrintableAsciiAndCyrillicHaveGlyphs) {
  for (int c = 33; c <= 126; ++c) EXPECT_TRUE(CellInk(c).any) << "character " << c;
  // Windows-1251: 0xC0-0xFF are А to я, 0xA8 Ё, 0xB8 ё, 0xB9 the numero sign.
  for (int c = 0xC0; c <= 0xFF; ++c) EXPECT_TRUE(CellInk(c).any) << "character " << c;
  for (int c : {0xA8, 0xB8, 0xB9}) EXPECT_TRUE(CellInk(c).any) << "character " << c;
}

// Comparing whole sets fails on a missing level as well as on an extra one. The levels are 0, 255
// and the quarters between them, rounded down.
TEST(FontImage, CoverageIsAntiAliasedWithAHandfulOfLevels) {
  std::set<int> levels;
  for (int y = 0; y < fontImageSize; ++y)
    for (int x = 0; x < fontImageSize; ++x) levels.insert(FontCoverage(x, y));
  EXPECT_EQ(levels, (std::set<int>{0, 63, 127, 191, 255}));
}

}  // namespace
