// The bare baseline for ymdtool render's start-up: the same offscreen EGL
// context, one clear, one read-back, exit.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "egl_offscreen.h"
#include "tool_error.h"
#include "program_args.h"

// Exits 0 only when the first byte read back holds the clear colour; a mismatch or a ToolError
// exits 1.
int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "egl_clear_readback",
                        "usage: egl_clear_readback [WIDTH HEIGHT]\n"
                        "  a bare EGL context cleared and read back (800 x 600)\n",
                        0, 2);
  // Both sizes are needed: a lone WIDTH is ignored and 800 x 600 stays.
  const int width = argc > 2 ? atoi(argv[1]) : 800, height = argc > 2 ? atoi(argv[2]) : 600;
  try {
    cEglOffscreen context(width, height);
    glClearColor(0.25f, 0.25f, 0.25f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Three bytes per pixel, 1,440,000 at the default size; widening before multiplying avoids int
    // overflow.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    context.ReadPixels(pixels.data());
    // 0.25 * 255 = 63.75, which rounds to 64 in an 8-bit channel.
    return pixels[0] == 64 ? 0 : 1;
  } catch (const ToolError& error) {
    fprintf(stderr, "egl_clear_readback: %s\n", error.what());
    return 1;
  }
}
