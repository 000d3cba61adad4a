// An image size given on a command line, "WIDTHxHEIGHT", as every tool takes
// it.
#pragma once

struct PixelSize {
  int width = 0;
  int height = 0;
};

// `text` as two whole numbers of decimal digits joined by "x", each side 1
// to `maxSide`. Throws UsageError naming `option` otherwise.
PixelSize ParsePixelSize(const char* text, const char* option, int maxSide);
