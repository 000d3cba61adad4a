// The writer: one per process. Frames are compressed and scrambled as they
// arrive; the file gets its header at YTX_BeginWrite and everything else at
// YTX_EndWrite, when the frame count is known.
#define Y_SOURCE_FILE "code/utils/ytxlib/ytx_write"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ytx_codec.h"
#include "ytx_internal.h"

namespace {

struct Writer {
  FILE* file;  // null: no writer open
  YTX_Header header;
  YTX_Info info;  // kept unscrambled; YTX_EndWrite scrambles a copy
  YTX_FrameInfo frames[YTX_MAX_FRAMES];
  uint8_t* rgbPlanes[YTX_MAX_FRAMES];
  uint8_t* alphaPlanes[YTX_MAX_FRAMES];
  int32_t rgbLengths[YTX_MAX_FRAMES];
  int32_t alphaLengths[YTX_MAX_FRAMES];
  int frameCount;
  // An earlier YTX_EndWrite failed part-way; the next one starts again right
  // after the header instead of appending to what that attempt left.
  bool rewriteAfterHeader;
};

Writer g_writer;

// Progress lines go nowhere; they document what the writer decides.
__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...) { (void)format; }

uint8_t MakeKeyByte() {
  const uint32_t t = static_cast<uint32_t>(time(nullptr));
  const uint32_t a = static_cast<uint32_t>(rand());
  const uint32_t b = static_cast<uint32_t>(rand());
  srand(a * b + t);
  return static_cast<uint8_t>(rand() & 0xFF);
}

// Gives back every kept plane and empties the frame tables.
void ReleaseFrames(Writer* w) {
  for (int i = 0; i < w->frameCount; ++i) {
    g_ytxFree(w->rgbPlanes[i]);
    if (w->alphaPlanes[i]) g_ytxFree(w->alphaPlanes[i]);
  }
  memset(w->frames, 0, sizeof w->frames);
  memset(w->rgbPlanes, 0, sizeof w->rgbPlanes);
  memset(w->alphaPlanes, 0, sizeof w->alphaPlanes);
  memset(w->rgbLengths, 0, sizeof w->rgbLengths);
  memset(w->alphaLengths, 0, sizeof w->alphaLengths);
  w->frameCount = 0;
}

// Returns whether the stream accepted everything, buffered data included.
bool CloseWriter(Writer* w) {
  ReleaseFrames(w);
  const bool closed = fclose(w->file) == 0;
  w->file = nullptr;
  w->rewriteAfterHeader = false;
  return closed;
}

bool WriteAll(FILE* file, const void* data, size_t length) {
  return length == 0 || fwrite(data, 1, length, file) == length;
}

void BuildInfo(YTX_Info* info, int flags, int width, int height, int bytes, float frameRate) {
  memset(info, 0, sizeof *info);
  info->check = Y_CHECK_CONSTANT;
  info->width = width;
  info->height = height;
  info->frameRate = frameRate;
  info->flags = static_cast<uint8_t>(flags & 0xFF);
  info->frameCount = 0;
  if (bytes == 1 && (flags & YTX_LUMINANCEALPHA)) {
    info->bytes = 2;
    info->glFormat = YTX_GL_LUMINANCE_ALPHA;
    info->glCompressedFormat = YTX_GL_COMPRESSED_LUMINANCE_ALPHA;
  } else if (bytes == 1) {
    info->bytes = 1;
    info->glFormat = YTX_GL_LUMINANCE;
    info->glCompressedFormat = YTX_GL_COMPRESSED_LUMINANCE;
  } else if (bytes == 2) {
    info->bytes = 2;
    info->glFormat = YTX_GL_LUMINANCE_ALPHA;
    info->glCompressedFormat = YTX_GL_COMPRESSED_LUMINANCE_ALPHA;
  } else if (bytes == 4) {
    info->bytes = 4;
    info->glFormat = YTX_GL_RGBA;
    info->glCompressedFormat = YTX_GL_COMPRESSED_RGBA;
  } else {
    // Any other value is stored as given; every frame then fails.
    info->bytes = static_cast<uint8_t>(bytes);
    info->glFormat = YTX_GL_RGB;
    info->glCompressedFormat = YTX_GL_COMPRESSED_RGB;
  }
}

// A stored plane on its way into a frame slot.
struct StoredPlane {
  uint8_t* data;
  int32_t length;
  uint8_t compression;
};

// Keeps the run-length stream when it is strictly shorter than the raw
// plane; otherwise gives it back and makes the raw plane with `makeRaw` in a
// fresh buffer of rawLength bytes. False when that buffer cannot be had.
template <typename MakeRaw>
bool KeepShorter(YTX_ScopedBuffer& stream, int32_t streamLength, int32_t rawLength, MakeRaw makeRaw,
                 StoredPlane* plane) {
  if (streamLength < rawLength) {
    *plane = StoredPlane{stream.release(), streamLength, YTX_COMPRESSION_RLE};
    return true;
  }
  g_ytxFree(stream.release());
  YTX_ScopedBuffer raw(g_ytxAlloc, g_ytxFree, rawLength);
  if (!raw.get()) return false;
  makeRaw(raw.get());
  *plane = StoredPlane{raw.release(), rawLength, YTX_COMPRESSION_NONE};
  return true;
}

}  // namespace

bool YTX_BeginWrite(const char* path, int flags, int width, int height, int bytes,
                    float frameRate) {
  const char* function = "YTX_BeginWrite";
  Writer* w = &g_writer;
  if (w->file) YTX_FAIL(function, "YTX_EndWrite was not called");
  if (!path) YTX_FAIL(function, "Filename is NULL");
  FILE* file = fopen(path, "wb");
  if (!file) YTX_FAIL(function, "Couldn't open file \"%s\" for writing", path);
  w->file = file;
  w->rewriteAfterHeader = false;
  // The record and the empty tables come before the header write, so a
  // writer left open by a failed header write never holds stale frames.
  BuildInfo(&w->info, flags, width, height, bytes, frameRate);
  ReleaseFrames(w);
  Trace("Framerate: %f\n", static_cast<double>(frameRate));

  memcpy(w->header.magic, YTX_MAGIC, sizeof YTX_MAGIC);
  w->header.version = YTX_VERSION;
  for (size_t i = 0; i < Y_KEY_SIZE; ++i) w->header.key[i] = MakeKeyByte();
  if (!WriteAll(file, &w->header, sizeof w->header)) {
    if (!g_ytxExceptions) CloseWriter(w);
    YTX_FAIL(function, "File write failure");
  }
  return true;
}

bool YTX_WriteFrame(const void* pixelBuffer) {
  const char* function = "YTX_WriteFrame";
  Writer* w = &g_writer;
  const int n = w->frameCount;
  if (n >= YTX_MAX_FRAMES) YTX_FAIL(function, "Too many frames (max. 255)");
  Trace("YTX_WriteFrame\n");

  const YTX_Info& info = w->info;
  YTX_Layout layout;
  if (!YTX_GetLayout(info.bytes, info.flags, &layout))
    YTX_FAIL(function, "Bad current info bytes (%d)", info.bytes);
  // Luminance-alpha made from luminance alone takes one source byte per pixel.
  const int32_t sourcePixel = info.bytes == 2 && (info.flags & YTX_LUMINANCEALPHA) ? 1 : info.bytes;
  const int32_t ncomp = layout.ncomp;
  if (layout.alphaPlane && !(info.flags & (YTX_ONEBITALPHA | YTX_EIGHTBITALPHA)))
    YTX_FAIL(function, "Alpha flag was not set for alpha-texture");
  Trace("Realbytes: %d, rgb: %d, alpha: %d\n", sourcePixel, ncomp, layout.alphaPlane ? 1 : 0);

  const uint8_t* pixels = static_cast<const uint8_t*>(pixelBuffer);
  const int32_t pixelCount = YTX_Mul32(info.width, info.height);
  const int32_t sourceLength = YTX_Mul32(pixelCount, sourcePixel);
  uint8_t* encoded = nullptr;
  int32_t encodedLength = 0;

  StoredPlane rgb{};
  const int32_t rgbRawLength = YTX_Mul32(pixelCount, ncomp);
  if (!RleEncode(YTX_COMPRESSION_RLE, ncomp, 0, sourceLength, sourcePixel, pixels, &encodedLength,
                 &encoded))
    YTX_FAIL(function, "YTX rgb frame compression failed (compression type %d)",
             YTX_COMPRESSION_RLE);
  Trace("RGB compression: %d -> %d\n", rgbRawLength, encodedLength);
  {
    YTX_ScopedBuffer stream(g_ytxFree, encoded);
    auto packColour = [&](uint8_t* raw) {
      CopyComponents(raw, pixels, ncomp, 0, sourceLength, sourcePixel, ncomp);
    };
    if (!KeepShorter(stream, encodedLength, rgbRawLength, packColour, &rgb))
      YTX_FAIL(function, "Memory allocation failed on %d bytes", rgbRawLength);
  }
  YTX_ScopedBuffer rgbKept(g_ytxFree, rgb.data);  // given back if the alpha plane fails

  StoredPlane alpha{};
  if (layout.alphaPlane && (info.flags & YTX_ONEBITALPHA)) {
    const int32_t bitLength = YTX_BitPlaneSize(pixelCount);
    YTX_ScopedBuffer bits(g_ytxAlloc, g_ytxFree, bitLength);
    if (!bits.get()) YTX_FAIL(function, "Memory allocation failed on %d bytes", bitLength);
    PackAlphaBits(bits.get(), pixels, ncomp, sourceLength, sourcePixel);
    if (!RleEncode(YTX_COMPRESSION_RLE, 1, 0, bitLength, 1, bits.get(), &encodedLength, &encoded))
      YTX_FAIL(function, "YTX 1-bit alpha frame compression failed (compression type %d)",
               YTX_COMPRESSION_RLE);
    Trace("Alpha 1-bit compression: %d -> %d\n", bitLength, encodedLength);
    YTX_ScopedBuffer stream(g_ytxFree, encoded);
    if (encodedLength < bitLength)
      alpha = StoredPlane{stream.release(), encodedLength, YTX_COMPRESSION_RLE};
    else
      alpha = StoredPlane{bits.release(), bitLength, YTX_COMPRESSION_NONE};
  } else if (layout.alphaPlane) {
    if (!RleEncode(YTX_COMPRESSION_RLE, 1, ncomp, sourceLength, sourcePixel, pixels, &encodedLength,
                   &encoded))
      YTX_FAIL(function, "YTX 8-bit alpha frame compression failed (compression type %d)",
               YTX_COMPRESSION_RLE);
    Trace("Alpha 8-bit compression: %d -> %d\n", pixelCount, encodedLength);
    YTX_ScopedBuffer stream(g_ytxFree, encoded);
    auto extractAlpha = [&](uint8_t* raw) {
      CopyComponents(raw, pixels, 1, ncomp, sourceLength, sourcePixel, 1);
    };
    if (!KeepShorter(stream, encodedLength, pixelCount, extractAlpha, &alpha))
      YTX_FAIL(function, "Memory allocation failed on %d bytes", pixelCount);
  }

  const uint8_t* key = w->header.key;
  ScrambleBlock(rgb.data, static_cast<size_t>(rgb.length), key);
  if (alpha.data) ScrambleBlock(alpha.data, static_cast<size_t>(alpha.length), key);
  w->rgbPlanes[n] = rgbKept.release();
  w->rgbLengths[n] = rgb.length;
  w->alphaPlanes[n] = alpha.data;
  w->alphaLengths[n] = alpha.length;
  YTX_FrameInfo& frame = w->frames[n];
  frame.check = Y_CHECK_CONSTANT;
  frame.rgbLength = rgb.length;
  frame.alphaLength = alpha.length;
  frame.rgbCompression = rgb.compression;
  frame.alphaCompression = alpha.compression;
  ScrambleBlock(reinterpret_cast<uint8_t*>(&frame), sizeof frame, key);
  w->frameCount = n + 1;
  return true;
}

bool YTX_EndWrite() {
  const char* function = "YTX_EndWrite";
  Writer* w = &g_writer;
  if (!w->file)
    YTX_FAIL(function, "YTX_EndWrite was called without corresponding YTX_BeginWrite call");
  if (w->frameCount == 0) {
    if (!g_ytxExceptions) CloseWriter(w);
    YTX_FAIL(function, "No frames to write");
  }

  // The kept record stays unscrambled, so a retry after a failed write
  // scrambles it afresh instead of scrambling it twice.
  w->info.frameCount = static_cast<uint8_t>(w->frameCount);
  YTX_Info stored = w->info;
  ScrambleBlock(reinterpret_cast<uint8_t*>(&stored), sizeof stored, w->header.key);

  FILE* file = w->file;
  bool written = true;
  if (w->rewriteAfterHeader) {
    clearerr(file);
    written = fseek(file, static_cast<long>(sizeof(YTX_Header)), SEEK_SET) == 0;
  }
  written = written && WriteAll(file, &stored, sizeof stored);
  for (int i = 0; written && i < w->frameCount; ++i) {
    written = WriteAll(file, &w->frames[i], sizeof w->frames[i]) &&
              WriteAll(file, w->rgbPlanes[i], static_cast<size_t>(w->rgbLengths[i])) &&
              (w->alphaLengths[i] == 0 ||
               WriteAll(file, w->alphaPlanes[i], static_cast<size_t>(w->alphaLengths[i])));
  }
  // Buffered bytes that cannot be written show up only here.
  written = written && fflush(file) == 0;
  if (!written) {
    if (g_ytxExceptions)
      w->rewriteAfterHeader = true;
    else
      CloseWriter(w);
    YTX_FAIL(function, "File write failure");
  }
  if (!CloseWriter(w)) YTX_FAIL(function, "File write failure");
  return true;
}
