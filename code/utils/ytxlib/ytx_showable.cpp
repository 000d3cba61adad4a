#include "ytx_showable.h"

#include <cmath>
#include <cstdio>

#include "ytx_gl.h"

bool YtxShowProblem(const YTX_Info& info, char* why, size_t size) {
  if (info.bytes < 1 || info.bytes > 4) {
    snprintf(why, size, "has %d bytes per pixel; only 1 to 4 can be shown", info.bytes);
    return true;
  }
  // The upload reads width x height x bytes bytes in the stored format.
  if (info.glFormat != YTX_GLFormatForBytes(info.bytes)) {
    snprintf(why, size, "has pixel format 0x%X, which does not match %d bytes per pixel",
             static_cast<unsigned>(info.glFormat), info.bytes);
    return true;
  }
  // The frame shown is found from the frame rate.
  if (info.frameCount > 1 && (!std::isfinite(info.frameRate) || info.frameRate < 0)) {
    snprintf(why, size, "has frame rate %g; it must be a finite number, 0 or more",
             static_cast<double>(info.frameRate));
    return true;
  }
  return false;
}
