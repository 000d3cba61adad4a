// ymdtool sheet: a model's whole motion set on one page. One row per
// sequence, its label and frame rate at the row's start; then frames spread
// evenly from its first to its last, each cell the render of that frame with
// its number in a caption strip above it.
#pragma once

#include <vector>

#include "render_options.h"

struct SheetOptions {
  // The model, the sheet's name, the cell size and what every cell shows;
  // the sequence and frame are the sheet's to choose.
  RenderOptions render;
  int columns = 6;  // frames per row; fewer for a sequence with fewer frames
};

// Where things are on the page (pixels, origin top left), kept apart from
// the drawing so that readers of a sheet can find its cells.
struct SheetLayout {
  static constexpr int kMargin = 8;
  static constexpr int kCaption = 20;  // the strip above each cell
  int labelWidth = 0;                  // the column of sequence labels
  int cellWidth = 0, cellHeight = 0;
  int columns = 0, rows = 0;
  int CellLeft(int column) const { return labelWidth + column * (cellWidth + kMargin); }
  // Of the render; its caption lies just above.
  int CellTop(int row) const {
    return kMargin + row * (kCaption + cellHeight + kMargin) + kCaption;
  }
  int Width() const { return CellLeft(columns); }
  int Height() const { return CellTop(rows) - kCaption; }
};

// The frames of a sequence of `frameCount` frames that `columns` cells show:
// the first, the last and the rest evenly between, rounded to whole frames;
// every frame when there are no more than `columns`.
std::vector<int> SheetFrames(int frameCount, int columns);

// Throws ToolError (one line) as RenderModel does, and for a sheet over
// 32768 pixels on a side; nothing is written then.
void RenderSheet(const SheetOptions& options);
