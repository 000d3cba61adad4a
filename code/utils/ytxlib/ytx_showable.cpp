#include "ytx_showable.h"

#include <cmath>
#include <cstdio>

#include "ytx_internal.h"

namespace {

// The OpenGL pixel format a decoded frame of `bytes` bytes per pixel has.
int32_t FormatForBytes(int bytes) {
  static const int32_t kFormats[] = {YTX_GL_LUMINANCE, YTX_GL_LUMINANCE_ALPHA, YTX_GL_RGB,
                                     YTX_GL_RGBA};
  return kFormats[bytes - 1];
}

}  // namespace

bool YtxShowProblem(const YTX_Info& info, char* why, size_t size) {
  if (info.bytes < 1 || info.bytes > 4) {
    snprintf(why, size, "has %d bytes per pixel; only 1 to 4 can be shown", info.bytes);
    return true;
  }
  // The upload reads width x height x bytes bytes in the stored format.
  if (info.glFormat != FormatForBytes(info.bytes)) {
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
