/*
 * Builds raw pixel frames and textures whose colours tell frames and quadrants apart.
 * NumberedFrames fills each frame with the colour FrameColour gives its index; SolidFrame passes
 * four equal colours to QuadrantFrame, which writes all the pixels.
 */
#include "ytx_fixtures.h"

namespace e2e {

std::vector<uint8_t> SolidFrame(int width, int height, int bytes, Rgba colour) {
  const Rgba quadrants[4] = {colour, colour, colour, colour};
  return QuadrantFrame(width, height, bytes, quadrants);
}

// Pixels go row by row; `bytes` must be 1 (red), 2 (red, alpha), 3 or 4.
std::vector<uint8_t> QuadrantFrame(int width, int height, int bytes, const Rgba quadrants[4]) {
  std::vector<uint8_t> frame;
  frame.reserve(size_t(width) * height * bytes);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Halves round down: at width 5, columns 0 and 1 are left, 2 to 4 right.
      const Rgba& c = quadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      const uint8_t all[4] = {c.r, c.g, c.b, c.a};
      if (bytes == 1)
        frame.push_back(c.r);
      else if (bytes == 2)
        frame.insert(frame.end(), {c.r, c.a});
      else
        frame.insert(frame.end(), all, all + bytes);
    }
  return frame;
}

Rgba FrameColour(int index) {
  // Far apart for the first frames, where the checks look; still distinct
  // for up to 255 frames.
  static const Rgba first[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
  if (index < 5) return first[index];
  // Index 5 gives (5, 250, 128).
  return Rgba{uint8_t(index), uint8_t(255 - index), 128};
}

Texture NumberedFrames(int width, int height, int count, float frameRate, int flags, int bytes) {
  Texture texture{{flags, width, height, bytes, frameRate}, {}};
  for (int i = 0; i < count; ++i)
    texture.frames.push_back(SolidFrame(width, height, bytes, FrameColour(i)));
  return texture;
}

}  // namespace e2e
