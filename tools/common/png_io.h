// PNG files in and out of 8-bit pixel buffers (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PngImage {
  int width = 0;
  int height = 0;
  int channels = 0;                // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  std::vector<uint8_t> pixels;     // rows top to bottom, no padding
  bool reducedFrom16Bits = false;  // the file had 16 bits per channel
  // Text chunks (tEXt, zTXt, iTXt) as keyword and text, in file order.
  std::vector<std::pair<std::string, std::string>> text;
};

// Bounds of every image reader, checked on the size a header declares before
// the pixels are allocated. The largest side is wider than any texture a
// graphics driver takes (GL_MAX_TEXTURE_SIZE is 16384 on most, 32768 on the
// largest).
constexpr int kMaxImageSide = 32768;
// No file byte decodes to more than this many pixel bytes: deflate codes a
// 258-byte match in 2 bits at best (1032 bytes a byte), and the run-length
// and JPEG codings of the other formats expand less.
constexpr uint64_t kMaxImageInflation = 1032;

// Reads any PNG as 8 bits per channel: palettes become RGB (RGBA with a
// transparency chunk), low-depth grey is widened, 16-bit channels are scaled
// down. Sides over 32768 pixels, a header that declares more pixels than the
// file's size could decompress to, and a width x height x channels beyond a
// signed 32-bit count are refused before the image is allocated. Throws
// ToolError naming `path` on any failure.
PngImage ReadPng(const std::string& path);
// The same into `image`, whose pixel buffer is reused: for loops over many
// images of one size.
void ReadPng(const std::string& path, PngImage* image);
// As ReadPng, from the `size` bytes of a file read whole, named `path`.
PngImage DecodePng(const uint8_t* data, size_t size, const std::string& path);
// Whether `data` starts with the PNG signature.
bool IsPng(const uint8_t* data, size_t size);

// kFastest trades size for time (zlib level 1, one cheap row filter): for
// images made on demand, such as renders, where a run is waited for.
enum class PngCompression { kSmallest, kFastest };

// A PNG file's chunks as stored, nothing decoded: enough to tell cheaply
// that two files hold the same pixels.
struct PngStoredImage {
  std::string imageChunks;  // IHDR, PLTE, tRNS and IDAT, each type then data, in file order
  std::vector<std::pair<std::string, std::string>> text;  // tEXt chunks only
};

// Fills `stored` from the file at `path`. False when the file is not a
// sequence of whole PNG chunks from the signature to IEND; throws ToolError
// naming `path` when it cannot be read or is empty. Equal imageChunks mean
// equal pixels; unequal ones mean nothing until both are decoded.
bool ReadPngStored(const std::string& path, PngStoredImage* stored);

// Makes `image` 3-channel RGB: grey is widened and alpha composited over
// black (each channel times alpha / 255, rounded). RGB is left as it is.
void FlattenToRgb(PngImage* image);

// Writes `image`, its text chunks included, to `path`; throws ToolError on any failure, naming the
// file `shownAs` (the output a temporary `path` stands in for) or else `path`.
void WritePng(const std::string& path, const PngImage& image, const std::string& shownAs = "",
              PngCompression compression = PngCompression::kSmallest);

// The PNG file of `image` in memory; throws ToolError naming `shownAs`.
std::vector<uint8_t> EncodePng(const PngImage& image, const std::string& shownAs,
                               PngCompression compression = PngCompression::kSmallest);
