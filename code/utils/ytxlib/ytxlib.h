// ytxlib: reads .ytx textures from a memory image into caller-owned pixel
// buffers, and writes them from raw frames.
//
// Every failing call either throws YException (the exception switch, on at
// load) or, with the switch off, returns 0 after its clean-up.
#pragma once

#include <cstdint>

#include "yexport.h"

#pragma pack(push, 1)
// The 27-byte information record, exactly as stored once unscrambled.
struct YTX_Info {
  uint32_t check;
  int32_t width;
  int32_t height;
  int32_t glFormat;
  int32_t glCompressedFormat;
  float frameRate;
  uint8_t flags;
  uint8_t bytes;
  uint8_t frameCount;
};
#pragma pack(pop)
static_assert(sizeof(YTX_Info) == 27, "YTX_Info is 27 bytes");

enum YTX_Flags {
  YTX_NORMALMAP = 0x01,
  YTX_NOCOMPRESSION = 0x02,
  YTX_ONEBITALPHA = 0x04,
  YTX_EIGHTBITALPHA = 0x08,
  YTX_LUMINANCEALPHA = 0x10,
  YTX_CLAMP = 0x20,
  YTX_DETAILMAP = 0x40,
  YTX_CUBEMAP = 0x80,
};

typedef void* (*YTX_AllocFunc)(int32_t size);
typedef void (*YTX_FreeFunc)(void* pointer);

struct YTX_Internal;  // caller-owned read state; opaque

Y_EXTERN_C {
// Set-up. A null function means the C library's malloc / free.
Y_EXPORT void YTX_Initialize(YTX_AllocFunc alloc, YTX_FreeFunc release);
Y_EXPORT void YTX_EnableExceptions(bool enable);
Y_EXPORT YTX_Internal* YTX_InitializeEx(YTX_AllocFunc alloc, YTX_FreeFunc release);
Y_EXPORT void YTX_FinalizeEx(YTX_Internal* pInternal);

// Plain read, one per process. `buffer` must hold the whole file: these calls
// trust the lengths stored in it. Prefer the sized calls for any file that
// did not come from this library's writer.
Y_EXPORT bool YTX_BeginRead(const void* buffer, YTX_Info* info);
// `pixels` must hold width x height x bytes bytes.
Y_EXPORT bool YTX_ReadFrame(void* pixels);
Y_EXPORT void YTX_EndRead();

Y_EXPORT bool YTX_BeginReadEx(const void* buffer, YTX_Info* info, YTX_Internal* pInternal);
Y_EXPORT bool YTX_ReadFrameEx(void* pixels, YTX_Internal* pInternal);
Y_EXPORT void YTX_EndReadEx(YTX_Internal* pInternal);

// Bounded read: as the calls above, but the image is `size` bytes long and
// nothing past it is read. Every record and plane is checked against the
// image end before it is copied; an information record whose width or height
// is not positive, or whose width x height x bytes does not fit in a signed
// 32-bit integer, is refused.
Y_EXPORT bool YTX_BeginReadSized(const void* buffer, int64_t size, YTX_Info* info);
Y_EXPORT bool YTX_BeginReadSizedEx(const void* buffer, int64_t size, YTX_Info* info,
                                   YTX_Internal* pInternal);

// Writer, one per process: YTX_BeginWrite, 1 to 255 YTX_WriteFrame, YTX_EndWrite.
Y_EXPORT bool YTX_BeginWrite(const char* path, int flags, int width, int height, int bytes,
                             float frameRate);
Y_EXPORT bool YTX_WriteFrame(const void* pixels);
Y_EXPORT bool YTX_EndWrite();
}
