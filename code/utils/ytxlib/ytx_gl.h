// What a viewer needs between ytxlib's plain read and OpenGL: the pixel
// format a decoded frame is uploaded in, and the end of the read on every
// path. Header-only; the values are OpenGL's, so no GL header is needed.
#pragma once

#include <cstdint>

#include "ytxlib.h"

// The OpenGL pixel format of a decoded frame of `bytes` bytes per pixel:
// luminance, luminance-alpha, RGB or RGBA. Only this format makes the upload
// read exactly width x height x bytes bytes.
inline int32_t YTX_GLFormatForBytes(int bytes) {
  switch (bytes) {
    case 1:
      return 0x1909;  // GL_LUMINANCE
    case 2:
      return 0x190A;  // GL_LUMINANCE_ALPHA
    case 3:
      return 0x1907;  // GL_RGB
    default:
      return 0x1908;  // GL_RGBA
  }
}

// Ends the plain read when the scope ends, whatever happened in it. A failed
// begin call can leave the read open, and ending a read that is not open
// throws while exceptions are on, so the switch is off for this one call
// and on again after it (the viewers keep it on).
struct YTX_PlainReadScope {
  YTX_PlainReadScope() = default;
  YTX_PlainReadScope(const YTX_PlainReadScope&) = delete;
  YTX_PlainReadScope& operator=(const YTX_PlainReadScope&) = delete;
  ~YTX_PlainReadScope() {
    YTX_EnableExceptions(false);
    YTX_EndRead();
    YTX_EnableExceptions(true);
  }
};
