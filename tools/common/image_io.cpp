/*
 * Decodes PNG, TGA, JPEG and BMP data into one PngImage form, checking the declared size before
 * any pixels are decoded. DecodeImage takes that size from the PNG header or from stb_image, runs
 * it through CheckBounds, the caller's check and CheckContent in that order, then picks the
 * decoder. The stb route reads through callbacks that share a StbSource, whose endPassed flag
 * tells a truncated file from a complete one. Failures leave through ToolFail.
 */
#include "image_io.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "input_file.h"
#include "stb_image_config.h"
#include "tool_error.h"

const char* const kImageExtensions[5] = {".png", ".tga", ".jpg", ".jpeg", ".bmp"};

namespace {

// The casts come before the shifts because a first byte of 0x80 or more would overflow a signed
// int. Bytes 0, 0, 1, 2 give 258.
uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

struct DeclaredSize {
  uint32_t width = 0, height = 0;
  int channels = 0;  // at most what the decoded image has
};

// The size in a PNG's header chunk, which must come first.
DeclaredSize PngSize(const uint8_t* data, size_t size, const std::string& path) {
  // 33 bytes are the 8-byte signature, the chunk's length and type (4 each), its 13 data bytes and
  // a 4-byte checksum, so the reads up to offset 25 stay inside.
  if (size < 33 || memcmp(data + 12, "IHDR", 4) != 0)
    ToolFail("%s: the PNG header is missing", path.c_str());
  static const int kChannels[7] = {1, 0, 3, 4, 2, 0, 4};  // by colour type; a palette may add alpha
  const uint8_t type = data[25];
  return {BigEndian32(data + 16), BigEndian32(data + 20), type < 7 ? kChannels[type] : 1};
}

void CheckBounds(const DeclaredSize& declared, const std::string& path) {
  // Can wrap for huge declared sides, but those are refused by the side test, which therefore has
  // to come before the byte test.
  const uint64_t bytes =
      uint64_t(declared.width) * declared.height * uint64_t(std::max(declared.channels, 1));
  if (declared.width < 1 || declared.height < 1 || declared.width > kMaxImageSide ||
      declared.height > kMaxImageSide)
    ToolFail("%s: declares %u x %u pixels; images may have 1 to %d pixels a side", path.c_str(),
             declared.width, declared.height, kMaxImageSide);
  if (bytes > uint64_t(INT32_MAX))
    ToolFail("%s: %u x %u is too large an image", path.c_str(), declared.width, declared.height);
}

void CheckContent(const DeclaredSize& declared, size_t fileSize, const std::string& path) {
  // CheckBounds must have run first: with the sides limited this product cannot wrap.
  const uint64_t bytes =
      uint64_t(declared.width) * declared.height * uint64_t(std::max(declared.channels, 1));
  if (bytes > kMaxImageInflation * fileSize)
    ToolFail("%s: header declares more pixels than the file could hold", path.c_str());
}

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// stb_image reads through these so that a file which ends early is an
// error: stb itself would give zeros for the missing bytes.
struct StbSource {
  const uint8_t* data;
  size_t size;
  size_t offset;
  bool endPassed;  // the decoder wanted bytes past the end
};

int StbRead(void* user, char* out, int wanted) {
  auto* source = static_cast<StbSource*>(user);
  const size_t count = std::min(size_t(std::max(wanted, 0)), source->size - source->offset);
  // A short read is normal near the end. With 10 bytes left, a request for 128 returns 10 and sets
  // nothing; only the next request, which gets none, marks the end as passed.
  if (count == 0) {
    source->endPassed = true;
    return 0;
  }
  memcpy(out, source->data + source->offset, count);
  source->offset += count;
  return int(count);
}

void StbSkip(void* user, int count) {
  auto* source = static_cast<StbSource*>(user);
  if (count < 0) return;  // stb never skips backwards through the callbacks
  // Tested before the offset moves. The clamp below keeps offset within size, so the subtraction
  // in StbRead cannot wrap: a skip of 20 from 90 in 100 bytes sets the flag and stops at 100.
  if (size_t(count) > source->size - source->offset) source->endPassed = true;
  source->offset += std::min(size_t(count), source->size - source->offset);
}

int StbAtEnd(void* user) {
  auto* source = static_cast<StbSource*>(user);
  return source->offset >= source->size;
}

PngImage DecodeWithStb(const uint8_t* data, size_t size, const std::string& path) {
  static const stbi_io_callbacks kCallbacks = {StbRead, StbSkip, StbAtEnd};
  StbSource source{data, size, 0, false};
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_callbacks(&kCallbacks, &source, &width, &height, &channels, 0));
  // Checked before the result, because stb may return a full image with made-up bytes, or fail for
  // a reason that hides the real cause.
  if (source.endPassed) ToolFail("%s: file ends early", path.c_str());
  if (!pixels) ToolFail("%s: %s", path.c_str(), stbi_failure_reason());
  if (channels < 1 || channels > 4) ToolFail("%s: unsupported pixel format", path.c_str());
  PngImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels.assign(pixels.get(), pixels.get() + size_t(width) * height * channels);
  return image;
}

}  // namespace

PngImage ReadImage(const std::string& path, const ImageSizeCheck& checkSize) {
  FileBytes file = ReadInputFile(path);
  return DecodeImage(file.data.get(), file.size, path, checkSize);
}

PngImage DecodeImage(const uint8_t* data, size_t size, const std::string& path,
                     const ImageSizeCheck& checkSize) {
  const bool png = IsPng(data, size);
  DeclaredSize declared;
  if (png) {
    declared = PngSize(data, size, path);
  } else {
    int width = 0, height = 0, channels = 0;
    // stb takes the length as an int, so larger files are refused before the cast.
    if (size > size_t(INT_MAX) ||
        !stbi_info_from_memory(data, int(size), &width, &height, &channels))
      ToolFail("%s: not a PNG, TGA, JPEG or BMP image", path.c_str());
    // A negative size becomes 0, which CheckBounds refuses.
    declared = {uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)), channels};
  }
  // What no reader takes, then what the caller cannot hold, before what
  // only this file's length rules out.
  CheckBounds(declared, path);
  if (checkSize) checkSize(int(declared.width), int(declared.height));
  CheckContent(declared, size, path);
  return png ? DecodePng(data, size, path) : DecodeWithStb(data, size, path);
}
