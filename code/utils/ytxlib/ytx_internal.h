// ytxlib internals shared by the reader, the writer and the codecs: the
// stored records, the pixel layouts and the library-wide state. Nothing here
// is exported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ycheck.h"
#include "yexception.h"
#include "yscramble.h"
#include "ytxlib.h"

#pragma pack(push, 1)
// The plain 37 bytes at the start of every file.
struct YTX_Header {
  char magic[4];
  uint8_t version;
  uint8_t key[Y_KEY_SIZE];
};

// One per frame, scrambled as a block of its own, followed by the frame's planes.
struct YTX_FrameInfo {
  uint32_t check;
  int32_t rgbLength;
  int32_t alphaLength;
  uint8_t rgbCompression;
  uint8_t alphaCompression;
};
#pragma pack(pop)

static_assert(sizeof(YTX_Header) == 37, "YTX_Header is 37 bytes");
static_assert(offsetof(YTX_Header, key) == 5, "key follows magic and version");
static_assert(sizeof(YTX_FrameInfo) == 14, "YTX_FrameInfo is 14 bytes");
static_assert(offsetof(YTX_FrameInfo, alphaLength) == 8, "YTX_FrameInfo layout");
static_assert(offsetof(YTX_FrameInfo, alphaCompression) == 13, "YTX_FrameInfo layout");
static_assert(offsetof(YTX_Info, width) == 4, "YTX_Info layout");
static_assert(offsetof(YTX_Info, frameRate) == 20, "YTX_Info layout");
static_assert(offsetof(YTX_Info, bytes) == 25, "YTX_Info layout");
static_assert(offsetof(YTX_Info, frameCount) == 26, "YTX_Info layout");

constexpr char YTX_MAGIC[4] = {'Y', 'T', 'E', 'X'};
constexpr uint8_t YTX_VERSION = 1;
constexpr int YTX_MAX_FRAMES = 255;

enum YTX_Compression {
  YTX_COMPRESSION_NONE = 0,
  YTX_COMPRESSION_RLE = 1,
};

// OpenGL pixel formats of a decoded frame and their ARB compressed twins.
enum YTX_GLFormat {
  YTX_GL_RGB = 0x1907,
  YTX_GL_RGBA = 0x1908,
  YTX_GL_LUMINANCE = 0x1909,
  YTX_GL_LUMINANCE_ALPHA = 0x190A,
  YTX_GL_COMPRESSED_LUMINANCE = 0x84EA,
  YTX_GL_COMPRESSED_LUMINANCE_ALPHA = 0x84EB,
  YTX_GL_COMPRESSED_RGB = 0x84ED,
  YTX_GL_COMPRESSED_RGBA = 0x84EE,
};

// What the stored `bytes` and flags say about a frame's planes.
struct YTX_Layout {
  int ncomp;        // colour components stored per pixel: 1 or 3
  bool alphaPlane;  // an alpha plane follows the colour plane
};

// False when `bytes` is not 1 to 4. Inline so that ytxtool's frame walk
// follows the very rules the reader does.
inline bool YTX_GetLayout(int bytes, int flags, YTX_Layout* layout) {
  switch (bytes) {
    case 1:
      *layout = {1, false};
      return true;
    case 2:
      *layout = {1, (flags & YTX_LUMINANCEALPHA) == 0};
      return true;
    case 3:
      *layout = {3, false};
      return true;
    case 4:
      *layout = {3, true};
      return true;
    default:
      return false;
  }
}

// Products of stored sizes, formed in 32-bit arithmetic that wraps instead of
// overflowing; the sized reader refuses sizes that would wrap before they get
// here, the plain reader and the writer trust their input.
inline int32_t YTX_Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// ceil(pixels / 8) without the overflow of (pixels + 7) / 8.
inline int32_t YTX_BitPlaneSize(int32_t pixels) { return pixels / 8 + (pixels % 8 > 0 ? 1 : 0); }

// Library-wide state: the allocation pair of the plain reader, the writer and
// the encoder, and the exception switch (on at load).
extern YTX_AllocFunc g_ytxAlloc;
extern YTX_FreeFunc g_ytxFree;
extern bool g_ytxExceptions;

// Ends the current call with a failure: throws from `function` with the
// switch on, else returns false. Clean-up that depends on the switch is done
// before this.
#define YTX_FAIL(function, ...)                          \
  do {                                                   \
    if (g_ytxExceptions) Y_THROW(function, __VA_ARGS__); \
    return false;                                        \
  } while (0)

// A temporary buffer from an allocation pair, given back when it goes out of
// scope unless release() hands it on. A size outside 0 to INT32_MAX is never
// asked for and leaves the buffer null, like a failed allocation.
class YTX_ScopedBuffer {
 public:
  YTX_ScopedBuffer(YTX_AllocFunc alloc, YTX_FreeFunc release, int64_t size)
      : release_(release),
        data_(size >= 0 && size <= INT32_MAX
                  ? static_cast<uint8_t*>(alloc(static_cast<int32_t>(size)))
                  : nullptr) {}
  // Takes over a buffer another routine obtained from the same pair.
  YTX_ScopedBuffer(YTX_FreeFunc release, uint8_t* data) : release_(release), data_(data) {}
  ~YTX_ScopedBuffer() {
    if (data_) release_(data_);
  }
  YTX_ScopedBuffer(const YTX_ScopedBuffer&) = delete;
  YTX_ScopedBuffer& operator=(const YTX_ScopedBuffer&) = delete;

  uint8_t* get() const { return data_; }
  uint8_t* release() {
    uint8_t* data = data_;
    data_ = nullptr;
    return data;
  }

 private:
  YTX_FreeFunc release_;
  uint8_t* data_;
};
