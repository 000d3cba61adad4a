// What a program that shows a texture needs of its information record beyond
// what the reader checks: a pixel size OpenGL can upload, the OpenGL format
// that matches it, and a frame rate that playback can step by. ytxview
// refuses such records and `ytxtool info` reports them, in the same words,
// so that both agree about which files are good. Not part of the shared
// library.
#pragma once

#include <cstddef>

#include "ytxlib.h"

// False when a texture with this record can be shown; otherwise true, with
// the reason in `why`, worded to follow the file's name ("has 5 bytes per
// pixel; only 1 to 4 can be shown").
bool YtxShowProblem(const YTX_Info& info, char* why, size_t size);
