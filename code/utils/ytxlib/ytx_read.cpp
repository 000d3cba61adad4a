// The reader: plain calls on the library-wide state, Ex calls on a
// caller-owned YTX_Internal, and the sized begin calls of both that bound
// every read by the end of the caller's image. All forms share one
// implementation over the state block.
#define Y_SOURCE_FILE "code/utils/ytxlib/ytx_read"

#include <cstdlib>
#include <cstring>

#include "ytx_codec.h"
#include "ytx_internal.h"

namespace {

// The allocation function's count is signed; malloc(0) may give null, which
// would read as a failure for an empty plane.
void* DefaultAlloc(int32_t size) {
  return size < 0 ? nullptr : malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

}  // namespace

YTX_AllocFunc g_ytxAlloc = DefaultAlloc;
YTX_FreeFunc g_ytxFree = free;
bool g_ytxExceptions = true;

struct YTX_Internal {
  YTX_AllocFunc alloc;
  YTX_FreeFunc release;
  YTX_Header header;
  YTX_Info info;
  const uint8_t* readPosition;  // next unread byte of the caller's image; null: no read open
  int32_t framesRead;
  // End of the caller's image when the read began through a sized call;
  // null when the lengths stored in the file are trusted.
  const uint8_t* imageEnd;
};

namespace {

// The exported names and messages one form of the reader reports under.
struct ReadForm {
  const char* readFrame;
  const char* end;
  const char* endNotCalled;
  const char* beginNotCalled;
  const char* endWithoutBegin;
};

constexpr ReadForm kPlainForm = {"YTX_ReadFrame", "YTX_EndRead", "YTX_EndRead was not called",
                                 "YTX_BeginRead was not called",
                                 "YTX_EndRead was called without corresponding YTX_BeginRead call"};
constexpr ReadForm kExForm = {
    "YTX_ReadFrameEx", "YTX_EndReadEx", "YTX_EndReadEx was not called",
    "YTX_BeginReadEx was not called",
    "YTX_EndReadEx was called without corresponding YTX_BeginReadEx call"};

YTX_Internal g_plainRead;

// The plain calls always use the pair YTX_Initialize installed last.
YTX_Internal* PlainState() {
  g_plainRead.alloc = g_ytxAlloc;
  g_plainRead.release = g_ytxFree;
  return &g_plainRead;
}

// Planes are copied out of the image a piece at a time, so each piece is
// still in the first-level cache when it is unscrambled and placed. The size
// is a multiple of the key period and of both unit sizes.
constexpr int32_t kPieceSize = 3 * static_cast<int32_t>(Y_KEY_SIZE) * 128;
static_assert(kPieceSize % Y_KEY_SIZE == 0 && kPieceSize % 3 == 0, "pieces keep key and units");

// Whether `length` more bytes can be taken at the read position.
bool Remains(const YTX_Internal* s, int64_t length) {
  return length >= 0 && (!s->imageEnd || length <= s->imageEnd - s->readPosition);
}

const uint8_t* Take(YTX_Internal* s, int32_t length) {
  const uint8_t* block = s->readPosition;
  s->readPosition += length;
  return block;
}

void CopyUnscrambled(uint8_t* plane, const uint8_t* stored, int32_t length, const uint8_t* key) {
  for (int32_t done = 0; done < length; done += kPieceSize) {
    const int32_t n = length - done < kPieceSize ? length - done : kPieceSize;
    memcpy(plane + done, stored + done, static_cast<size_t>(n));
    UnscrambleBlock(plane + done, static_cast<size_t>(n), key);
  }
}

// Where a plane's units go: `unit` bytes per pixel at destination + offset,
// `stride` apart, `expected` bytes in all (counted in strides).
struct PlaneTarget {
  uint8_t* destination;
  int32_t unit;
  int32_t offset;
  int32_t stride;
  int32_t expected;
};

// A stored type-0 plane is placed piece by piece as it is unscrambled. Every
// piece goes through the start of the plane buffer, which therefore stays in
// cache; nothing needs the whole unscrambled plane at once.
void PlaceRawPlane(uint8_t* plane, const uint8_t* stored, int32_t length, const uint8_t* key,
                   const PlaneTarget& target) {
  uint8_t* out = target.destination + target.offset;
  for (int32_t done = 0; done < length; done += kPieceSize) {
    const int32_t n = length - done < kPieceSize ? length - done : kPieceSize;
    CopyUnscrambled(plane, stored + done, n, key);
    CopyComponents(out + static_cast<int64_t>(done / target.unit) * target.stride, plane,
                   target.unit, 0, n, target.unit, target.stride);
  }
}

// Reads one stored plane of `length` bytes and compression `type` at the read
// position into `target`. `rawLength` is what a type-0 plane must hold;
// `name` is the plane's name in its decompression-failure message.
bool ReadPlane(YTX_Internal* s, int32_t length, int type, int32_t rawLength,
               const PlaneTarget& target, const char* name, const char* function) {
  const bool readable =
      Remains(s, length) &&
      (type == YTX_COMPRESSION_RLE || (type == YTX_COMPRESSION_NONE && length == rawLength));
  if (!readable)
    YTX_FAIL(function, "YTX %s frame decompression failed (compression type %d)", name, type);
  YTX_ScopedBuffer plane(s->alloc, s->release, length);
  if (!plane.get()) YTX_FAIL(function, "Memory allocation failed on %d bytes", length);
  const uint8_t* stored = Take(s, length);
  if (type == YTX_COMPRESSION_NONE) {
    PlaceRawPlane(plane.get(), stored, length, s->header.key, target);
    return true;
  }
  CopyUnscrambled(plane.get(), stored, length, s->header.key);
  if (!RleDecode(type, target.unit, target.offset, length, target.stride, plane.get(),
                 target.expected, target.destination))
    YTX_FAIL(function, "YTX %s frame decompression failed (compression type %d)", name, type);
  return true;
}

bool ReadAlphaPlane(YTX_Internal* s, const YTX_FrameInfo& frame, int32_t ncomp, uint8_t* pixels,
                    const char* function) {
  const int32_t bytes = s->info.bytes;
  const int32_t pixelCount = YTX_Mul32(s->info.width, s->info.height);
  const int32_t frameLength = YTX_Mul32(pixelCount, bytes);
  if (!(s->info.flags & YTX_ONEBITALPHA)) {
    return ReadPlane(s, frame.alphaLength, frame.alphaCompression, pixelCount,
                     PlaneTarget{pixels, 1, ncomp, bytes, frameLength}, "8-bit alpha", function);
  }
  const int32_t bitLength = YTX_BitPlaneSize(pixelCount);
  YTX_ScopedBuffer bits(s->alloc, s->release, bitLength);
  if (!bits.get()) YTX_FAIL(function, "Memory allocation failed on %d bytes", bitLength);
  if (!ReadPlane(s, frame.alphaLength, frame.alphaCompression, bitLength,
                 PlaneTarget{bits.get(), 1, 0, 1, bitLength}, "1-bit alpha", function))
    return false;
  UnpackAlphaBits(pixels, bits.get(), ncomp, frameLength, bytes);
  return true;
}

// Planes of both kinds go through the cache a piece at a time and are
// interleaved into whole pixels in one pass.
void PlaceRawRgbaPlanes(YTX_Internal* s, uint8_t* colour, const uint8_t* storedColour,
                        uint8_t* alpha, const uint8_t* storedAlpha, int32_t pixelCount,
                        uint8_t* pixels) {
  constexpr int32_t kPiecePixels = kPieceSize / 3;
  static_assert(kPiecePixels % Y_KEY_SIZE == 0, "pieces of both planes start a key period");
  for (int32_t done = 0; done < pixelCount; done += kPiecePixels) {
    const int32_t n = pixelCount - done < kPiecePixels ? pixelCount - done : kPiecePixels;
    CopyUnscrambled(colour, storedColour + static_cast<int64_t>(done) * 3, n * 3, s->header.key);
    CopyUnscrambled(alpha, storedAlpha + done, n, s->header.key);
    InterleaveRgbAlpha(pixels + static_cast<int64_t>(done) * 4, colour, alpha, n);
  }
}

// The usual RGBA frame, with 8-bit alpha and both planes stored the same way:
// the two planes are decoded together into whole pixels, instead of writing
// the colour and then every fourth byte again. `*handled` is false for any
// other frame, and for one whose planes fail their length checks; the
// plane-by-plane path then reads it. Failures are reported as that path
// would report them.
bool ReadRgbaFrame(YTX_Internal* s, const YTX_FrameInfo& frame, uint8_t* pixels,
                   const char* function, bool* handled) {
  const int32_t pixelCount = YTX_Mul32(s->info.width, s->info.height);
  const int type = frame.rgbCompression;
  const bool raw = type == YTX_COMPRESSION_NONE && frame.rgbLength == YTX_Mul32(pixelCount, 3) &&
                   frame.alphaLength == pixelCount;
  *handled = s->info.bytes == 4 && !(s->info.flags & YTX_ONEBITALPHA) && pixelCount > 0 &&
             frame.alphaCompression == type && (raw || type == YTX_COMPRESSION_RLE) &&
             frame.rgbLength >= 0 && frame.alphaLength >= 0 &&
             Remains(s, static_cast<int64_t>(frame.rgbLength) + frame.alphaLength);
  if (!*handled) return true;
  const uint8_t* key = s->header.key;

  YTX_ScopedBuffer colour(s->alloc, s->release, frame.rgbLength);
  if (!colour.get()) YTX_FAIL(function, "Memory allocation failed on %d bytes", frame.rgbLength);
  const uint8_t* storedColour = Take(s, frame.rgbLength);
  if (!raw) CopyUnscrambled(colour.get(), storedColour, frame.rgbLength, key);
  // The plane-by-plane path would have decoded the colour before this.
  auto colourFails = [&] {
    return !raw && !RleStreamCovers(colour.get(), frame.rgbLength, 3, pixelCount);
  };
  YTX_ScopedBuffer alpha(s->alloc, s->release, frame.alphaLength);
  if (!alpha.get()) {
    if (colourFails())
      YTX_FAIL(function, "YTX rgb frame decompression failed (compression type %d)", type);
    YTX_FAIL(function, "Memory allocation failed on %d bytes", frame.alphaLength);
  }
  const uint8_t* storedAlpha = Take(s, frame.alphaLength);
  if (raw) {
    PlaceRawRgbaPlanes(s, colour.get(), storedColour, alpha.get(), storedAlpha, pixelCount, pixels);
    return true;
  }
  CopyUnscrambled(alpha.get(), storedAlpha, frame.alphaLength, key);
  if (!RleDecodeRgba(colour.get(), frame.rgbLength, alpha.get(), frame.alphaLength, pixelCount,
                     pixels)) {
    if (colourFails())
      YTX_FAIL(function, "YTX rgb frame decompression failed (compression type %d)", type);
    YTX_FAIL(function, "YTX 8-bit alpha frame decompression failed (compression type %d)", type);
  }
  return true;
}

// Both viewers size their pixel buffers from width x height x bytes, so the
// sized calls refuse records where that product is not a positive int32.
bool SizeIsSound(const YTX_Info& info) {
  if (info.width <= 0 || info.height <= 0) return false;
  const int64_t pixels = static_cast<int64_t>(info.width) * info.height;
  const int64_t bytes = info.bytes > 0 ? info.bytes : 1;
  return pixels <= INT32_MAX && pixels * bytes <= INT32_MAX;
}

// A begin call that fails after opening the read: with the switch off the
// read is closed again, with it on it stays open until the end call. The
// half-checked information record is dropped either way, so a frame read on
// the open state finds no frames instead of trusting it.
void AbandonBegin(YTX_Internal* s) {
  memset(&s->info, 0, sizeof s->info);
  if (!g_ytxExceptions) s->readPosition = nullptr;
}

// `size` < 0: the image size is unknown and the stored lengths are trusted.
bool BeginRead(YTX_Internal* s, const void* buffer, int64_t size, YTX_Info* info,
               const char* function, const ReadForm& form) {
  if (s->readPosition) YTX_FAIL(function, "%s", form.endNotCalled);
  if (!buffer) YTX_FAIL(function, "Buffer is NULL");
  const uint8_t* image = static_cast<const uint8_t*>(buffer);
  s->imageEnd = size >= 0 ? image + size : nullptr;
  s->readPosition = image;  // the read is open from here on

  if (!Remains(s, sizeof(YTX_Header))) {
    AbandonBegin(s);
    YTX_FAIL(function, "Bad YTX header");
  }
  memcpy(&s->header, Take(s, sizeof(YTX_Header)), sizeof(YTX_Header));
  if (memcmp(s->header.magic, YTX_MAGIC, sizeof YTX_MAGIC) != 0) {
    AbandonBegin(s);
    YTX_FAIL(function, "Bad YTX header");
  }
  if (s->header.version != YTX_VERSION) {
    AbandonBegin(s);
    YTX_FAIL(function, "Bad YTX version (%d should be %d)", s->header.version, YTX_VERSION);
  }
  if (!Remains(s, sizeof(YTX_Info))) {
    AbandonBegin(s);
    YTX_FAIL(function, "YTX info decryption failed");
  }
  memcpy(&s->info, Take(s, sizeof(YTX_Info)), sizeof(YTX_Info));
  UnscrambleBlock(reinterpret_cast<uint8_t*>(&s->info), sizeof(YTX_Info), s->header.key);
  if (s->info.check != Y_CHECK_CONSTANT) {
    AbandonBegin(s);
    YTX_FAIL(function, "YTX info decryption failed");
  }
  if (s->imageEnd && !SizeIsSound(s->info)) {
    const YTX_Info bad = s->info;
    AbandonBegin(s);
    YTX_FAIL(function, "Bad YTX size (%d x %d x %d)", bad.width, bad.height, bad.bytes);
  }
  if (info) memcpy(info, &s->info, sizeof(YTX_Info));
  s->framesRead = 0;
  return true;
}

bool ReadFrame(YTX_Internal* s, void* pixelBuffer, const ReadForm& form) {
  const char* function = form.readFrame;
  if (!s->readPosition) YTX_FAIL(function, "%s", form.beginNotCalled);
  if (s->framesRead >= s->info.frameCount) YTX_FAIL(function, "No more frames to read");
  YTX_Layout layout;
  if (!YTX_GetLayout(s->info.bytes, s->info.flags, &layout))
    YTX_FAIL(function, "Bad current info bytes (%d)", s->info.bytes);

  if (!Remains(s, sizeof(YTX_FrameInfo))) YTX_FAIL(function, "YTX frame decryption failed");
  YTX_FrameInfo frame;
  memcpy(&frame, Take(s, sizeof frame), sizeof frame);
  UnscrambleBlock(reinterpret_cast<uint8_t*>(&frame), sizeof frame, s->header.key);
  if (frame.check != Y_CHECK_CONSTANT) YTX_FAIL(function, "YTX frame decryption failed");

  uint8_t* pixels = static_cast<uint8_t*>(pixelBuffer);
  const int32_t bytes = s->info.bytes;
  const int32_t pixelCount = YTX_Mul32(s->info.width, s->info.height);
  const int32_t frameLength = YTX_Mul32(pixelCount, bytes);
  bool handled = false;
  if (!ReadRgbaFrame(s, frame, pixels, function, &handled)) return false;
  if (!handled) {
    if (!ReadPlane(s, frame.rgbLength, frame.rgbCompression, YTX_Mul32(pixelCount, layout.ncomp),
                   PlaneTarget{pixels, layout.ncomp, 0, bytes, frameLength}, "rgb", function))
      return false;
    if (layout.alphaPlane && !ReadAlphaPlane(s, frame, layout.ncomp, pixels, function))
      return false;
  }
  if (bytes == 2 && (s->info.flags & YTX_LUMINANCEALPHA))
    CopyComponents(pixels + 1, pixels, 1, 0, frameLength, 2, 2);
  ++s->framesRead;
  return true;
}

void EndRead(YTX_Internal* s, const ReadForm& form) {
  if (!s->readPosition && g_ytxExceptions) Y_THROW(form.end, "%s", form.endWithoutBegin);
  s->readPosition = nullptr;
  s->imageEnd = nullptr;
  s->framesRead = 0;
}

}  // namespace

void YTX_Initialize(YTX_AllocFunc alloc, YTX_FreeFunc release) {
  g_ytxAlloc = alloc ? alloc : DefaultAlloc;
  g_ytxFree = release ? release : free;
}

void YTX_EnableExceptions(bool enable) { g_ytxExceptions = enable; }

YTX_Internal* YTX_InitializeEx(YTX_AllocFunc alloc, YTX_FreeFunc release) {
  if (!alloc) alloc = DefaultAlloc;
  if (!release) release = free;
  auto* s = static_cast<YTX_Internal*>(alloc(static_cast<int32_t>(sizeof(YTX_Internal))));
  if (!s) return nullptr;
  memset(static_cast<void*>(s), 0, sizeof *s);
  s->alloc = alloc;
  s->release = release;
  return s;
}

void YTX_FinalizeEx(YTX_Internal* pInternal) {
  if (pInternal) pInternal->release(pInternal);
}

bool YTX_BeginRead(const void* buffer, YTX_Info* info) {
  return BeginRead(PlainState(), buffer, -1, info, "YTX_BeginRead", kPlainForm);
}

bool YTX_BeginReadSized(const void* buffer, int64_t size, YTX_Info* info) {
  return BeginRead(PlainState(), buffer, size > 0 ? size : 0, info, "YTX_BeginReadSized",
                   kPlainForm);
}

bool YTX_ReadFrame(void* pixels) { return ReadFrame(PlainState(), pixels, kPlainForm); }

void YTX_EndRead() { EndRead(PlainState(), kPlainForm); }

bool YTX_BeginReadEx(const void* buffer, YTX_Info* info, YTX_Internal* pInternal) {
  if (!pInternal) YTX_FAIL("YTX_BeginReadEx", "pInternal is NULL");
  return BeginRead(pInternal, buffer, -1, info, "YTX_BeginReadEx", kExForm);
}

bool YTX_BeginReadSizedEx(const void* buffer, int64_t size, YTX_Info* info,
                          YTX_Internal* pInternal) {
  if (!pInternal) YTX_FAIL("YTX_BeginReadSizedEx", "pInternal is NULL");
  return BeginRead(pInternal, buffer, size > 0 ? size : 0, info, "YTX_BeginReadSizedEx", kExForm);
}

bool YTX_ReadFrameEx(void* pixels, YTX_Internal* pInternal) {
  if (!pInternal) YTX_FAIL("YTX_ReadFrameEx", "pInternal is NULL");
  return ReadFrame(pInternal, pixels, kExForm);
}

void YTX_EndReadEx(YTX_Internal* pInternal) {
  if (!pInternal) {
    if (g_ytxExceptions) Y_THROW("YTX_EndReadEx", "pInternal is NULL");
    return;
  }
  EndRead(pInternal, kExForm);
}
