// An OpenGL context with a width x height framebuffer and no window and no
// X server: EGL on Mesa's surfaceless platform with a pbuffer in the format
// the viewer's window gets (RGB 8 bits per channel, the deepest depth buffer).
#pragma once

#include <cstdint>

class cEglOffscreen {
 public:
  // Makes the context current. Throws ToolError saying what is missing (no
  // surfaceless platform, no display, no matching configuration, no OpenGL
  // context, no pbuffer of that size).
  cEglOffscreen(int width, int height);
  ~cEglOffscreen();
  cEglOffscreen(const cEglOffscreen&) = delete;
  cEglOffscreen& operator=(const cEglOffscreen&) = delete;

  // The framebuffer as RGB bytes, top row first, after all drawing finished,
  // into `rgb`, which holds width x height x 3 bytes.
  void ReadPixels(uint8_t* rgb) const;

 private:
  void Release();  // everything made so far; harmless twice

  int width_;
  int height_;
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
};
