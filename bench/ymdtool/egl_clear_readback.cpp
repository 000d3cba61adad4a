// The bare baseline for ymdtool render's start-up: the same offscreen EGL
// context, one clear, one read-back, exit.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "egl_offscreen.h"
#include "tool_error.h"

int main(int argc, char** argv) {
  const int width = argc > 2 ? atoi(argv[1]) : 800, height = argc > 2 ? atoi(argv[2]) : 600;
  try {
    cEglOffscreen context(width, height);
    glClearColor(0.25f, 0.25f, 0.25f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    context.ReadPixels(pixels.data());
    return pixels[0] == 64 ? 0 : 1;
  } catch (const ToolError& error) {
    fprintf(stderr, "egl_clear_readback: %s\n", error.what());
    return 1;
  }
}
