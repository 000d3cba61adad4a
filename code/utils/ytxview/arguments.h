// ytxview's command line.
#pragma once

constexpr const char* kUsageText = "Usage: ytxview <filename.ytx>\n";

// The texture path from the command line: the last of the first 32
// arguments, which must contain ".ytx"; copied into `path` cut to 259
// characters. False when the command line names no texture (the caller then
// prints the usage text).
bool ChooseTexturePath(int argc, char* const* argv, char (&path)[260]);
