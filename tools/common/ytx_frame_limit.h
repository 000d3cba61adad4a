// The largest frame ytxlib's writer takes, checked on the size an image
// declares before it is decoded (an ImageSizeCheck for ReadImage).
#pragma once

#include <cstdint>
#include <string>

#include "tool_error.h"
#include "ytxlib.h"

inline void CheckWritableFrame(const std::string& path, int width, int height) {
  if (int64_t(width) * int64_t(height) > YTX_MAX_WRITE_PIXELS)
    ToolFail("%s: %d x %d pixels; a .ytx frame holds at most %d pixels (16384 x 16383)",
             path.c_str(), width, height, YTX_MAX_WRITE_PIXELS);
}
