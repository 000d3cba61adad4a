// PNG files in and out of 8-bit pixel buffers (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
  int width = 0;
  int height = 0;
  int channels = 0;                // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  std::vector<uint8_t> pixels;     // rows top to bottom, no padding
  bool reducedFrom16Bits = false;  // the file had 16 bits per channel
};

// Reads any PNG as 8 bits per channel: palettes become RGB (RGBA with a
// transparency chunk), low-depth grey is widened, 16-bit channels are scaled
// down. Sides over 32768 pixels, a header that declares more pixels than the
// file's size could decompress to, and a width x height x channels beyond a
// signed 32-bit count are refused before the image is allocated. Throws
// ToolError naming `path` on any failure.
PngImage ReadPng(const std::string& path);

// kFastest trades size for time (zlib level 1, one cheap row filter): for
// images made on demand, such as renders, where a run is waited for.
enum class PngCompression { kSmallest, kFastest };

// Writes `image` to `path`; throws ToolError on any failure, naming the file
// `shownAs` (the output a temporary `path` stands in for) or else `path`.
void WritePng(const std::string& path, const PngImage& image, const std::string& shownAs = "",
              PngCompression compression = PngCompression::kSmallest);

// The PNG file of `image` in memory; throws ToolError naming `shownAs`.
std::vector<uint8_t> EncodePng(const PngImage& image, const std::string& shownAs);
