// What the overlay of ytxview says and where: the text layout as data, so it
// can be checked without an OpenGL context.
#pragma once

#include <cstdint>

#include "ytxlib.h"

struct InfoLine {
  char text[272];  // the longest line is the 259-character path
  int x, y;        // top-left corner in window pixels
  float grey;      // text colour: 1 white, 0.5 grey
};

struct InfoLayout {
  // Path, size, frame line, eight flags and the help line.
  InfoLine lines[12];
  int count;
};

// The overlay lines of a loaded texture showing frame `shownFrame` (from 0)
// at magnification 2^scale in a window of the given size.
void LayoutInfo(const YTX_Info& info, const char* path, int shownFrame, int scale, int windowWidth,
                int windowHeight, InfoLayout* layout);
