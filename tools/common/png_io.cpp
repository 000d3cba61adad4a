#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "input_file.h"
#include "output_files.h"
#include "tool_error.h"

namespace {

// libpng reports errors by longjmp. The functions that call setjmp below hold
// only plain locals, so jumping out of libpng skips no destructor; every
// C++ object they touch belongs to their caller.
struct PngErrorState {
  char message[256];
  char warning[128];  // the last warning
  jmp_buf jump;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  // libpng gives the reason a header is refused (a side over the limit, ...)
  // as a warning just before this error.
  if (strcmp(message, "Invalid IHDR data") == 0 && state->warning[0])
    snprintf(state->message, sizeof state->message, "%s: %s", message, state->warning);
  else
    snprintf(state->message, sizeof state->message, "%s", message);
  longjmp(state->jump, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  snprintf(state->warning, sizeof state->warning, "%s", message);
}

constexpr png_uint_32 kMaxSide = kMaxImageSide;

bool SizeFitsInt32(png_uint_32 width, png_uint_32 height, int channels) {
  uint64_t bytes = uint64_t(width) * height * uint64_t(channels);
  return width > 0 && height > 0 && bytes <= uint64_t(INT32_MAX);
}

// Whether a file of `fileSize` bytes could hold the pixel data the header
// declares, however well it compresses: a damaged or hostile header is then
// refused before a buffer of its size is asked for.
bool FileCouldHoldPixels(png_structp png, png_infop info, size_t fileSize) {
  uint64_t bits = uint64_t(png_get_image_width(png, info)) * png_get_image_height(png, info) *
                  png_get_channels(png, info) * png_get_bit_depth(png, info);
  return bits / 8 <= kMaxImageInflation * fileSize;
}

bool ResizeBuffers(PngImage* image, std::vector<png_bytep>* rows) {
  try {
    image->pixels.resize(size_t(image->width) * image->height * image->channels);
    rows->resize(size_t(image->height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t stride = size_t(image->width) * image->channels;
  for (int y = 0; y < image->height; ++y) (*rows)[y] = image->pixels.data() + y * stride;
  return true;
}

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > source->size - source->offset) png_error(png, "file ends early");
  memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

// Outside libpng's error handling: an allocation failure is returned, not
// thrown through the setjmp frame.
bool CopyText(png_const_textp text, int count, PngImage* image) {
  try {
    for (int i = 0; i < count; ++i)
      image->text.emplace_back(
          text[i].key, std::string(text[i].text, text[i].itxt_length ? text[i].itxt_length
                                                                     : text[i].text_length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Reads the PNG in `source` after its signature. False with state->message
// set on failure.
bool ReadPngBody(MemorySource* source, PngErrorState* state, PngImage* image,
                 std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    snprintf(state->message, sizeof state->message, "out of memory");
    return false;
  }
  if (setjmp(state->jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, source, ReadFromMemory);
  // The chunks' CRCs, still checked, already cover every compressed byte:
  // zlib's own checksum of the inflated data would cost a quarter of the
  // decoding again for nothing more.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  if (!FileCouldHoldPixels(png, info, source->size))
    png_error(png, "header declares more pixels than the file could hold");
  image->reducedFrom16Bits = png_get_bit_depth(png, info) == 16;
  png_set_expand(png);    // palette to RGB, low-depth grey to 8 bits, tRNS to alpha
  png_set_scale_16(png);  // 16-bit channels to 8 bits
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  int channels = png_get_channels(png, info);
  if (png_get_bit_depth(png, info) != 8 || channels < 1 || channels > 4) {
    png_error(png, "unsupported pixel format");
  }
  if (!SizeFitsInt32(width, height, channels)) png_error(png, "image too large");
  image->width = int(width);
  image->height = int(height);
  image->channels = channels;
  if (!ResizeBuffers(image, rows)) png_error(png, "out of memory");
  png_read_image(png, rows->data());
  png_read_end(png, info);  // text after the pixels joins the text before them
  png_textp text = nullptr;
  const int textCount = png_get_text(png, info, &text, nullptr);
  const bool copied = CopyText(text, textCount, image);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!copied) snprintf(state->message, sizeof state->message, "out of memory");
  return copied;
}

bool WritePngBody(FILE* file, PngErrorState* state, const PngImage* image,
                  std::vector<png_bytep>* rows, std::vector<png_text>* text,
                  PngCompression compression) {
  static const int kColorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                    PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    snprintf(state->message, sizeof state->message, "out of memory");
    return false;
  }
  if (setjmp(state->jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  if (compression == PngCompression::kFastest) {
    png_set_compression_level(png, 1);
    // Up rather than Sub: on renders and diff images it gives files a tenth
    // smaller and undoes in half the time (a whole row at once, not byte
    // after byte).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  }
  png_set_IHDR(png, info, png_uint_32(image->width), png_uint_32(image->height), 8,
               kColorTypes[image->channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!text->empty()) png_set_text(png, info, text->data(), int(text->size()));
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool IsPng(const uint8_t* data, size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

namespace {

void DecodePngInto(const uint8_t* data, size_t size, const std::string& path, PngImage* image) {
  if (!IsPng(data, size)) ToolFail("%s: not a PNG file", path.c_str());
  MemorySource source{data, size, 8};
  PngErrorState state = {};
  image->text.clear();
  std::vector<png_bytep> rows;
  if (!ReadPngBody(&source, &state, image, &rows)) ToolFail("%s: %s", path.c_str(), state.message);
}

}  // namespace

PngImage ReadPng(const std::string& path) {
  PngImage image;
  ReadPng(path, &image);
  return image;
}

void ReadPng(const std::string& path, PngImage* image) {
  FileBytes file = ReadInputFile(path);
  DecodePngInto(file.data.get(), file.size, path, image);
}

PngImage DecodePng(const uint8_t* data, size_t size, const std::string& path) {
  PngImage image;
  DecodePngInto(data, size, path, &image);
  return image;
}

bool ReadPngStored(const std::string& path, PngStoredImage* stored) {
  static const uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  const FileBytes file = ReadInputFile(path);
  const uint8_t* bytes = file.data.get();
  if (file.size < 8 || memcmp(bytes, kSignature, 8) != 0) return false;
  stored->imageChunks.clear();
  stored->text.clear();
  for (size_t at = 8;;) {
    if (file.size - at < 12) return false;  // length, type and CRC at least
    const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                            uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length > file.size - at - 12) return false;
    const char* type = reinterpret_cast<const char*>(bytes + at + 4);
    const char* data = type + 4;
    if (memcmp(type, "IEND", 4) == 0) return true;
    if (memcmp(type, "IHDR", 4) == 0 || memcmp(type, "PLTE", 4) == 0 ||
        memcmp(type, "tRNS", 4) == 0 || memcmp(type, "IDAT", 4) == 0) {
      stored->imageChunks.append(type, 4 + size_t(length));
    } else if (memcmp(type, "tEXt", 4) == 0) {
      const size_t keyword = strnlen(data, length);
      if (keyword < length)
        stored->text.emplace_back(std::string(data, keyword),
                                  std::string(data + keyword + 1, length - keyword - 1));
    }
    at += 12 + size_t(length);
  }
}

namespace {

// Row pointers of `image`, after checking that it is one that can be written.
std::vector<png_bytep> RowsToWrite(const PngImage& image, const char* name) {
  if (image.channels < 1 || image.channels > 4 || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t(image.width) * image.height * image.channels) {
    ToolFail("%s: bad image to write", name);
  }
  std::vector<png_bytep> rows(size_t(image.height));
  size_t stride = size_t(image.width) * image.channels;
  // libpng takes non-const row pointers but only reads them when writing.
  auto* pixels = const_cast<uint8_t*>(image.pixels.data());
  for (int y = 0; y < image.height; ++y) rows[y] = pixels + y * stride;
  return rows;
}

// libpng takes non-const strings but copies them.
std::vector<png_text> TextToWrite(const PngImage& image) {
  std::vector<png_text> text(image.text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    text[i].compression = PNG_TEXT_COMPRESSION_NONE;
    text[i].key = const_cast<char*>(image.text[i].first.c_str());
    text[i].text = const_cast<char*>(image.text[i].second.c_str());
    text[i].text_length = image.text[i].second.size();
  }
  return text;
}

}  // namespace

void WritePng(const std::string& path, const PngImage& image, const std::string& shownAs,
              PngCompression compression) {
  const char* name = shownAs.empty() ? path.c_str() : shownAs.c_str();
  std::vector<png_bytep> rows = RowsToWrite(image, name);
  std::vector<png_text> text = TextToWrite(image);
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) ToolFail("%s: %s", name, strerror(errno));
  PngErrorState state = {};
  errno = 0;
  bool ok = WritePngBody(file, &state, &image, &rows, &text, compression);
  const int writeError = errno;  // libpng says only "Write Error"
  bool closed = fclose(file) == 0;
  if (!ok) FailWrite(name, state.message, writeError);
  if (!closed) FailWrite(name, "write failure", errno);
}

void FlattenToRgb(PngImage* image) {
  if (image->channels == 3) return;
  const size_t count = size_t(image->width) * image->height;
  std::vector<uint8_t> rgb(count * 3);
  const int channels = image->channels;
  const int colours = channels >= 3 ? 3 : 1;
  const bool alpha = channels == 2 || channels == 4;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = &image->pixels[i * channels];
    const unsigned a = alpha ? in[colours] : 255;
    for (int c = 0; c < 3; ++c)
      rgb[i * 3 + c] = uint8_t((in[colours == 3 ? c : 0] * a + 127) / 255);
  }
  image->pixels.swap(rgb);
  image->channels = 3;
}

std::vector<uint8_t> EncodePng(const PngImage& image, const std::string& shownAs,
                               PngCompression compression) {
  std::vector<png_bytep> rows = RowsToWrite(image, shownAs.c_str());
  char* memory = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&memory, &size);
  if (!file) ToolFail("%s: %s", shownAs.c_str(), strerror(errno));
  PngErrorState state = {};
  std::vector<png_text> text = TextToWrite(image);
  bool ok = WritePngBody(file, &state, &image, &rows, &text, compression);
  bool closed = fclose(file) == 0;
  std::vector<uint8_t> bytes;
  if (ok && closed) bytes.assign(memory, memory + size);
  free(memory);
  if (!ok) ToolFail("%s: %s", shownAs.c_str(), state.message);
  if (!closed) ToolFail("%s: out of memory", shownAs.c_str());
  return bytes;
}
