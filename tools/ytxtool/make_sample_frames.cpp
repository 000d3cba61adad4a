// Draws the frames of the bundled sample texture: 8 RGBA frames of 128 x 128
// in which a colour ring turns and a disc orbits over a half-transparent
// centre; the corners outside the ring are fully transparent. The output is
// the same on every run, so make_sample.sh regenerates the same pixels.
//   make_sample_frames OUTDIR   writes OUTDIR/frame00.png ... frame07.png
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "png_io.h"
#include "tool_error.h"
#include "program_args.h"

namespace {

constexpr int kSize = 128;
constexpr int kFrames = 8;
constexpr double kPi = 3.14159265358979323846;

// Fully saturated colour for a hue in turns (0 to 1).
void Hue(double turns, uint8_t rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    double phase = fmod(turns + c / 3.0, 1.0) * 6.0;  // 0..6 around the wheel
    double level = phase < 1 ? phase : phase < 3 ? 1 : phase < 4 ? 4 - phase : 0;
    rgb[c] = uint8_t(lround(level * 255.0));
  }
}

void DrawPixel(int frame, int x, int y, uint8_t* out) {
  double dx = x - 63.5, dy = y - 63.5;
  double radius = sqrt(dx * dx + dy * dy);
  double spin = frame / double(kFrames);
  if (radius > 62.0) {  // corners: fully transparent
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  if (radius >= 40.0) {  // the turning colour ring
    double sector = floor((atan2(dy, dx) / (2 * kPi) + 0.5) * 12.0) / 12.0;  // 12 flat sectors
    Hue(sector + spin, out);
    out[3] = 255;
    return;
  }
  double discX = 63.5 + 22.0 * cos(2 * kPi * spin), discY = 63.5 + 22.0 * sin(2 * kPi * spin);
  if ((x - discX) * (x - discX) + (y - discY) * (y - discY) <= 100.0) {  // the orbiting disc
    out[0] = out[1] = out[2] = out[3] = 255;
    return;
  }
  out[0] = uint8_t(x / 16 * 32);  // half-transparent stepped gradient
  out[1] = uint8_t(y / 16 * 32);
  out[2] = 160;
  out[3] = 128;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string outDir = ParseProgramArguments(
      argc, argv, "make_sample_frames",
      "usage: make_sample_frames OUTDIR\n  writes the sample animation's frames into OUTDIR\n", 1,
      1).operands[0];
  try {
    PngImage image;
    image.width = image.height = kSize;
    image.channels = 4;
    image.pixels.resize(kSize * kSize * 4);
    for (int frame = 0; frame < kFrames; ++frame) {
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) DrawPixel(frame, x, y, &image.pixels[(y * kSize + x) * 4]);
      }
      char path[4096];
      snprintf(path, sizeof path, "%s/frame%02d.png", outDir.c_str(), frame);
      WritePng(path, image);
    }
  } catch (const ToolError& error) {
    fprintf(stderr, "make_sample_frames: %s\n", error.what());
    return 1;
  }
  return 0;
}
