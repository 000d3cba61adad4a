// What the overlay says and where.
#include "info_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs LayoutInfo for an 800 x 600 window and compares the text, position and grey level of the
// lines it produces. Info builds a texture record, Layout copies the result into a vector of Line,
// and the tests compare whole lines or single entries. The path and size lines come first, then
// the frame line if there are several frames, then the flags, and last the help line if a key has
// any use.
struct Line {
  std::string text;
  int x, y;
  float grey;
  bool operator==(const Line& o) const {
    return text == o.text && x == o.x && y == o.y && grey == o.grey;
  }
};

// GoogleTest uses this to print a Line when a comparison fails. It finds it through the namespace
// of Line, so both must stay in the same one.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "\"" << l.text << "\" at (" << l.x << ", " << l.y << ") grey " << l.grey;
}

YTX_Info Info(int width, int height, int bytes, int frames, uint8_t flags = 0) {
  // The frame rate is fixed at 10, which the expected frame lines rely on. The frame count is
  // narrowed to a byte, so it must not exceed 255.
  return YTX_Info{0, width, height, 0, 0, 10.0f, flags, (uint8_t)bytes, (uint8_t)frames};
}

std::vector<Line> Layout(const YTX_Info& info, int frame = 0, int scale = 0) {
  InfoLayout layout;
  memset(&layout, 0x5A, sizeof layout);  // poison: every line must be written
  LayoutInfo(info, "dir/pic.ytx", frame, scale, 800, 600, &layout);
  std::vector<Line> lines;
  for (int i = 0; i < layout.count; ++i)
    lines.push_back(
        {layout.lines[i].text, layout.lines[i].x, layout.lines[i].y, layout.lines[i].grey});
  return lines;
}

const Line kPath = {"dir/pic.ytx", 4, 4, 1};
const char kFullHelp[] = "[SPACE] toggle animation   [ARROWS] cycle frames   [+/-] scale image";
const char kFrameHelp[] = "[SPACE] toggle animation   [ARROWS] cycle frames";

TEST(InfoLines, OneFrameShowsSizeFlagsAndTheScaleHelp) {
  // Flags start 22 pixels below the size line and follow every 16. The help text is centred at 10
  // pixels a character: 17 characters give (800 - 170) / 2 = 315.
  EXPECT_EQ(Layout(Info(256, 256, 4, 1, YTX_EIGHTBITALPHA | YTX_CLAMP)),
            (std::vector<Line>{kPath,
                               {"Texture: 256 x 256 x 4", 4, 26, 1},
                               {"EIGHTBITALPHA", 4, 48, 1},
                               {"CLAMP", 4, 64, 1},
                               {"[+/-] scale image", 315, 578, 0.5f}}));
}

TEST(InfoLines, ScaledSizeNamesTheMagnification) {
  // The scale is a power of two: 3 means 2 to the 3rd, shown as 8x.
  EXPECT_EQ(Layout(Info(16, 8, 3, 1), 0, 3).at(1),
            (Line{"Texture: 16 x 8 x 3 (8x scale)", 4, 26, 1}));
}

TEST(InfoLines, FrameLinePadsToTheFrameCountAndMovesTheFlagsDown) {
  struct Case {
    int frames, shown;
    const char* text;
  } cases[] = {
      {5, 0, "Frame: 1/5, framerate: 10"},
      {10, 9, "Frame: 10/10, framerate: 10"},
      {12, 2, "Frame:  3/12, framerate: 10"},
      {100, 6, "Frame:  7/100, framerate: 10"},  // 100 is still in the two-digit band
      {150, 6, "Frame:   7/150, framerate: 10"},
  };
  for (const auto& k : cases) {
    std::vector<Line> lines = Layout(Info(2, 2, 1, k.frames, YTX_NORMALMAP), k.shown);
    // Path, size, frame, one flag and help. Fatal because the checks below use fixed indexes.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], (Line{k.text, 4, 42, 1}));
    EXPECT_EQ(lines[3], (Line{"NORMALMAP", 4, 64, 1}));
    EXPECT_EQ(lines[4], (Line{kFullHelp, 60, 578, 0.5f}));
  }
}

TEST(InfoLines, FlagsAreListedInFixedOrder) {
  std::vector<Line> lines = Layout(Info(2, 2, 1, 1, 0xFF));
  std::vector<std::string> names;
  // Skips the path and size lines in front and the help line at the end. Writing i + 1 avoids
  // subtracting from an unsigned size.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    names.push_back(lines[i].text);
    EXPECT_EQ(lines[i].y, 48 + 16 * (int)(i - 2));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"EIGHTBITALPHA", "ONEBITALPHA", "LUMINANCEALPHA", "NORMALMAP",
                                      "DETAILMAP", "CUBEMAP", "NOCOMPRESSION", "CLAMP"}));
}

TEST(InfoLines, HelpLineNamesOnlyTheKeysThatDoSomething) {
  struct Case {
    int width, height, frames;
    const char* help;  // null: no help line
    // Centred as above: 68 characters start at 60, 48 at 160 and 17 at 315. Scaling is offered
    // only while both sides are below 512, and the frame keys only with more than one frame.
    int x;
  } cases[] = {
      {511, 511, 2, kFullHelp, 60},     {511, 511, 1, "[+/-] scale image", 315},
      {1024, 1024, 2, kFrameHelp, 160}, {512, 16, 2, kFrameHelp, 160},
      {16, 512, 1, nullptr, 0},         {1024, 1024, 1, nullptr, 0},
  };
  for (const auto& k : cases) {
    std::vector<Line> lines = Layout(Info(k.width, k.height, 1, k.frames));
    const Line& last = lines.back();
    if (!k.help) {
      // With no help the last line is an ordinary one at full brightness, while help lines are at
      // 0.5. The continue also avoids building a string from a null pointer.
      EXPECT_EQ(last.grey, 1) << k.width << " x " << k.height;
      continue;
    }
    EXPECT_EQ(last, (Line{k.help, k.x, 578, 0.5f})) << k.width << " x " << k.height;
  }
}

}  // namespace
