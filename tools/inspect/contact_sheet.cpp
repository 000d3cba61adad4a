/*
 * Lays out a model's sequences as one PNG page: a row for each, with label and rate at the left
 * and frames spread over its length beside them. RenderSheet claims the output name and commits it
 * once DrawSheet has returned. DrawSheet starts the renderer before measuring anything, because
 * the labels and frame counts come from the model's header, then draws each cell into a scratch
 * buffer and copies it into the page. SheetFrames serves the layout, the progress count and the
 * drawing alike, so the three agree.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "font.h"
#include "font_image.h"
#include "offscreen_render.h"
#include "output_files.h"
#include "png_io.h"
#include "progress_line.h"
#include "studio.h"
#include "studio_internal.h"
#include "tool_error.h"

namespace {

constexpr int kMaxSide = 32768;  // what the tools' PNG reader accepts
constexpr uint8_t kPage = 32;
constexpr uint8_t kInk[3] = {235, 235, 235};
constexpr uint8_t kRateInk[3] = {150, 200, 255};
constexpr int kLineHeight = 18;

struct SequenceRow {
  std::string label;
  int frameCount;
  float rate;
};

// A printable copy: the font has ASCII glyphs only.
std::string Printable(const char* text, size_t size) {
  std::string result(text, strnlen(text, size));
  // Bytes above 127 are replaced whether char is signed, when they fall below 32, or unsigned,
  // when they exceed 126.
  for (char& c : result)
    if (c < 32 || c > 126) c = '?';
  return result;
}

// `text` in the toolkit's font with its top-left corner at (x, y), blended
// over the page by each glyph pixel's coverage; clipped to the image.
void WriteText(PngImage& page, const std::string& text, int x, int y, const uint8_t ink[3]) {
  ForEachGlyph(text.c_str(), x, [&](unsigned char c, int left) {
    // The font image holds 16 glyph cells to a row, in character order: "A" (65) is in column 1 of
    // row 4.
    const int cellX = (c % 16) * fontCellWidth, cellY = (c / 16) * fontCellHeight;
    for (int gy = 0; gy < fontCellHeight; ++gy) {
      for (int gx = 0; gx < fontCellWidth; ++gx) {
        const int px = left + gx, py = y + gy;
        // Clipping is done per pixel, so text that crosses an edge keeps its visible part.
        if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
        const int coverage = FontCoverage(cellX + gx, cellY + gy);
        if (!coverage) continue;
        uint8_t* pixel = &page.pixels[(size_t(py) * size_t(page.width) + size_t(px)) * 3];
        // Adding 127 rounds the division: ink 235 over page 32 at coverage 128 gives 32 + (203 *
        // 128 + 127) / 255 = 134.
        for (int c3 = 0; c3 < 3; ++c3)
          pixel[c3] = uint8_t(pixel[c3] + ((ink[c3] - pixel[c3]) * coverage + 127) / 255);
      }
    }
  });
}

std::string RateText(float rate) {
  char text[32];
  snprintf(text, sizeof text, "%g fps", double(rate));
  return text;
}

}  // namespace

// Spreads the columns evenly with the first and last frame included: 31 frames in 4 columns give
// 0, 10, 20, 30. A sequence with no more frames than columns shows each of them once. A count of 1
// is handled apart because the formula would divide by zero, and a frame count of 0 gives an empty
// list.
std::vector<int> SheetFrames(int frameCount, int columns) {
  std::vector<int> frames;
  const int count = std::min(frameCount, columns);
  for (int j = 0; j < count; ++j)
    frames.push_back(count == 1 ? 0 : int(std::lround(double(j) * (frameCount - 1) / (count - 1))));
  return frames;
}

namespace {

// The page, drawn and written to `path`.
void DrawSheet(const SheetOptions& options, const std::string& path) {
  const RenderOptions& base = options.render;
  cOffscreenRenderer renderer(base.width, base.height);
  RenderOptions cell = base;
  // This first Begin makes the header available and also serves row 0, which is why the loop below
  // calls Begin only from row 1 on.
  cell.sequence = "0";
  renderer.Begin(cell);
  const YMD_Header* header = renderer.model().header;
  // Copies of what the page needs, so that the drawing loop does not go back to the header after
  // Begin has been called again.
  std::vector<SequenceRow> rows;
  SheetLayout layout;
  for (int32_t i = 0; i < header->sequenceCount; ++i) {
    const YMD_Sequence& s = StudioRecord<YMD_Sequence>(header, header->sequenceOffset, i);
    rows.push_back({Printable(s.label, sizeof s.label), s.frameCount, s.frameRate});
    layout.labelWidth = std::max({layout.labelWidth, FontTextWidth(rows.back().label.c_str()),
                                  FontTextWidth(RateText(s.frameRate).c_str())});
  }
  layout.labelWidth += 3 * SheetLayout::kMargin;
  layout.cellWidth = base.width;
  layout.cellHeight = base.height;
  layout.rows = int(rows.size());
  for (const SequenceRow& row : rows)
    layout.columns =
        std::max(layout.columns, int(SheetFrames(row.frameCount, options.columns).size()));
  // Both sides are worked out in 64 bits, so that a large column count or cell size cannot
  // overflow int before the limit is checked. The layout's own int sizes are asked for only after
  // that.
  const long long width =
      layout.labelWidth + (long long)layout.columns * (base.width + SheetLayout::kMargin);
  const long long height =
      SheetLayout::kMargin +
      (long long)layout.rows * (SheetLayout::kCaption + base.height + SheetLayout::kMargin);
  if (rows.empty() || width > kMaxSide || height > kMaxSide)
    ToolFail(
        "%s: a sheet of %lldx%lld pixels is beyond %d on a side: fewer --columns or a smaller "
        "--size",
        base.output.c_str(), width, height, kMaxSide);

  PngImage page;
  page.width = layout.Width();
  page.height = layout.Height();
  page.channels = 3;
  page.pixels.assign(size_t(page.width) * size_t(page.height) * 3, kPage);
  // Scratch space for one cell, used again for each.
  std::vector<uint8_t> rgb(size_t(base.width) * size_t(base.height) * 3);
  int cells = 0;
  for (const SequenceRow& row : rows)
    cells += int(SheetFrames(row.frameCount, options.columns).size());
  ProgressLine progress("cells", cells);
  for (int r = 0; r < layout.rows; ++r) {
    const int top = layout.CellTop(r);
    WriteText(page, rows[r].label, SheetLayout::kMargin, top, kInk);
    WriteText(page, RateText(rows[r].rate), SheetLayout::kMargin, top + kLineHeight, kRateInk);
    // Each row is drawn as `ymdtool render --sequence r --frame F` draws.
    cell.sequence = std::to_string(r);
    if (r > 0) renderer.Begin(cell);
    const std::vector<int> frames = SheetFrames(rows[r].frameCount, options.columns);
    for (size_t j = 0; j < frames.size(); ++j) {
      // The pose is chosen by frame number, not by time, so the sequence's rate plays no part
      // here.
      renderer.model().frame = float(frames[j]);
      renderer.Draw(rgb.data());
      const int left = layout.CellLeft(int(j));
      // A cell is copied line by line because its lines lie a whole page width apart in the page
      // but directly after one another in rgb.
      for (int y = 0; y < base.height; ++y)
        memcpy(&page.pixels[(size_t(top + y) * size_t(page.width) + size_t(left)) * 3],
               &rgb[size_t(y) * size_t(base.width) * 3], size_t(base.width) * 3);
      // The frame number goes into the caption strip above the cell, where the picture does not
      // cover it.
      WriteText(page, std::to_string(frames[j]), left, top - SheetLayout::kCaption + 2, kInk);
      progress.Step();
    }
  }
  renderer.End();
  WritePng(path, page, base.output, PngCompression::kFastest);
}

}  // namespace

void RenderSheet(const SheetOptions& options) {
  const RenderOptions& base = options.render;
  OutputFiles outputs;
  outputs.Prepare({base.output}, IdentifyInputs({base.model}));
  WithRenderLibraries([&] { DrawSheet(options, outputs.Temporary(0)); });
  outputs.Commit();
}
