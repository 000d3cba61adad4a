#include "sample_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "ytxlib.h"

namespace ymdbuild {

namespace {

constexpr int kSize = 32;
constexpr float kPi = 3.14159265f;

// Repeatable grain for the hide; no generator state involved.
int Grain(int x, int y) {
  return static_cast<int>((x * 73856093u ^ y * 19349663u) * 2654435761u >> 27);
}

using Pixels = std::vector<uint8_t>;
using Height = float (*)(int x, int y);

struct Rgb {
  int r, g, b;
};

void Put(Pixels& pixels, int x, int y, Rgb c) {
  uint8_t* p = &pixels[(y * kSize + x) * 3];
  p[0] = static_cast<uint8_t>(std::clamp(c.r, 0, 255));
  p[1] = static_cast<uint8_t>(std::clamp(c.g, 0, 255));
  p[2] = static_cast<uint8_t>(std::clamp(c.b, 0, 255));
}

// Tangent-space normals from a height field (x with s, y with t, z out of
// the surface), packed as 128 + 127 n.
Pixels NormalMap(Height height) {
  Pixels pixels(kSize * kSize * 3);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = height((x + 1) % kSize, y) - height((x + kSize - 1) % kSize, y);
      const float dy = height(x, (y + 1) % kSize) - height(x, (y + kSize - 1) % kSize);
      const float n[3] = {-dx, -dy, 1};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      Put(pixels, x, y,
          {static_cast<int>(128 + 127 * n[0] / length), static_cast<int>(128 + 127 * n[1] / length),
           static_cast<int>(128 + 127 * n[2] / length)});
    }
  }
  return pixels;
}

// Quilted hide: 8 x 8 cushions.
float HideHeight(int x, int y) {
  return 2 * std::sin(kPi * (x % 8) / 8) * std::sin(kPi * (y % 8) / 8);
}

// Plates: 16 x 16 tiles with grooves between them and a rivet near each corner.
float PlateHeight(int x, int y) {
  const int u = x % 16, v = y % 16;
  if (u == 0 || v == 0) return 0;
  const bool rivet = (u == 3 || u == 13) && (v == 3 || v == 13);
  return rivet ? 3 : 2;
}

Pixels Hide() {
  Pixels pixels(kSize * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int shade = Grain(x, y) - 16 + static_cast<int>(12 * HideHeight(x, y));
      Put(pixels, x, y, {120 + shade, 84 + shade, 52 + shade / 2});
    }
  return pixels;
}

Pixels HideGloss() {
  Pixels pixels(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) pixels[y * kSize + x] = static_cast<uint8_t>(40 + Grain(x, y));
  return pixels;
}

Pixels Plates() {
  Pixels pixels(kSize * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float h = PlateHeight(x, y);
      const int tone = h == 0 ? 40 : h > 2 ? 200 : 120 + (x / 16 + y / 16) % 2 * 16;
      Put(pixels, x, y, {tone - 10, tone, tone + 25});
    }
  return pixels;
}

// Two frames: eyes open, then shut (the renderer plays them as a blink).
Pixels Face(bool shut) {
  Pixels pixels(kSize * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      Rgb c{222, 182, 150};
      const bool eyeRow = shut ? y == 20 : y >= 19 && y <= 22;
      if (eyeRow && ((x >= 8 && x <= 11) || (x >= 20 && x <= 23))) c = {30, 30, 40};
      if (y == 9 && x >= 11 && x <= 20) c = {140, 60, 60};
      Put(pixels, x, y, c);
    }
  return pixels;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The writer draws a fresh key for every file, so a rewritten texture differs
// in every byte even when nothing changed; keep a file that already decodes to
// the same frames. (Every sample layout decodes to its source pixel size.)
bool AlreadyHolds(const std::string& path, int flags, int bytes, float frameRate,
                  const std::vector<Pixels>& frames) {
  const std::vector<uint8_t> file = ReadWhole(path);
  YTX_Info info{};
  YTX_EnableExceptions(false);
  bool same =
      !file.empty() && YTX_BeginReadSized(file.data(), static_cast<int64_t>(file.size()), &info);
  if (same) {
    same = info.width == kSize && info.height == kSize && info.flags == flags &&
           info.bytes == bytes && info.frameRate == frameRate && info.frameCount == frames.size();
    Pixels decoded(kSize * kSize * bytes);
    for (size_t f = 0; same && f < frames.size(); ++f)
      same = YTX_ReadFrame(decoded.data()) && decoded == frames[f];
    YTX_EndRead();
  }
  YTX_EnableExceptions(true);
  return same;
}

void Write(const std::string& path, int flags, int bytes, float frameRate,
           const std::vector<Pixels>& frames) {
  if (AlreadyHolds(path, flags, bytes, frameRate, frames)) return;
  YTX_BeginWrite(path.c_str(), flags, kSize, kSize, bytes, frameRate);
  for (const Pixels& frame : frames) YTX_WriteFrame(frame.data());
  YTX_EndWrite();
}

}  // namespace

void WriteWalkerTextures(const std::string& directory) {
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  const std::string base = directory + "/";
  Write(base + "walker_hide.ytx", 0, 3, 0, {Hide()});
  Write(base + "walker_hide_n.ytx", YTX_NORMALMAP, 3, 0, {NormalMap(HideHeight)});
  Write(base + "walker_hide_g.ytx", 0, 1, 0, {HideGloss()});
  Write(base + "walker_plates.ytx", 0, 3, 0, {Plates()});
  Write(base + "walker_plates_n.ytx", YTX_NORMALMAP, 3, 0, {NormalMap(PlateHeight)});
  Write(base + "walker_face.ytx", YTX_CLAMP, 3, 2,
        {Face(false), Face(false), Face(false), Face(true)});
}

}  // namespace ymdbuild
