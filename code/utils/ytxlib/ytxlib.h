// ytxlib: reads .ytx textures from a memory image into caller-owned pixel
// buffers, and writes them from raw frames. Valid C99 and C++.
//
// Every failing call either throws YException (the exception switch, on at
// load) or, with the switch off, returns 0 after its clean-up. A C program
// cannot catch an exception: it calls YTX_EnableExceptions(0) first.
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "yexport.h"

#pragma pack(push, 1)
// The 27-byte information record, exactly as stored once unscrambled.
typedef struct YTX_Info {
  uint32_t check;
  int32_t width;
  int32_t height;
  int32_t glFormat;
  int32_t glCompressedFormat;
  float frameRate;
  uint8_t flags;
  uint8_t bytes;
  uint8_t frameCount;
} YTX_Info;
#pragma pack(pop)
Y_STATIC_ASSERT(sizeof(YTX_Info) == 27, "YTX_Info is 27 bytes");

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

typedef struct YTX_Internal YTX_Internal;  // caller-owned read state; opaque

Y_EXTERN_C_BEGIN
// Set-up. A null function means the C library's malloc / free. The pair is
// used by the plain reader, the writer and the encoder; it may be replaced
// between reads and writes.
Y_EXPORT void YTX_Initialize(YTX_AllocFunc alloc, YTX_FreeFunc release);
// On at load. Off: failing calls return false (or simply return) after the
// clean-up each describes, instead of throwing YException.
Y_EXPORT void YTX_EnableExceptions(bool enable);
// A caller-owned read state from `alloc` (malloc when null); null when that
// fails. Any number of Ex reads can be open at once, each on its own state.
Y_EXPORT YTX_Internal* YTX_InitializeEx(YTX_AllocFunc alloc, YTX_FreeFunc release);
// Releases the state through its own release function; null does nothing.
Y_EXPORT void YTX_FinalizeEx(YTX_Internal* pInternal);

// Plain read, one per process. `buffer` must hold the whole file: these calls
// trust the lengths stored in it. Prefer the sized calls for any file that
// did not come from this library's writer. The image must stay unchanged
// until the end call; the reader never writes into it.
// Fails with "YTX_EndRead was not called", "Buffer is NULL", "Bad YTX header",
// "Bad YTX version (%d should be %d)" or "YTX info decryption failed". After a
// failure with exceptions on, the read stays open until YTX_EndRead.
Y_EXPORT bool YTX_BeginRead(const void* buffer, YTX_Info* info);
// `pixels` must hold width x height x bytes bytes. Fails with "YTX_BeginRead
// was not called", "No more frames to read", "Bad current info bytes (%d)",
// "YTX frame decryption failed", "Memory allocation failed on %d bytes" or a
// plane's "YTX rgb|1-bit alpha|8-bit alpha frame decompression failed
// (compression type %d)"; an uncompressed plane whose stored length is not its
// exact size, or a negative length, is such a decompression failure.
Y_EXPORT bool YTX_ReadFrame(void* pixels);
// Throws "YTX_EndRead was called without corresponding YTX_BeginRead call"
// when no read is open and exceptions are on.
Y_EXPORT void YTX_EndRead();

// As the plain calls, on a caller-owned state; the messages name the Ex calls,
// and a null state fails with "pInternal is NULL".
Y_EXPORT bool YTX_BeginReadEx(const void* buffer, YTX_Info* info, YTX_Internal* pInternal);
Y_EXPORT bool YTX_ReadFrameEx(void* pixels, YTX_Internal* pInternal);
Y_EXPORT void YTX_EndReadEx(YTX_Internal* pInternal);

// Bounded read: as the begin calls above, but the image is `size` bytes long
// and nothing past it is read, by this call or by the frame reads after it.
// Every record and plane is checked against the image end before it is
// copied: a cut header is "Bad YTX header", a cut information record "YTX info
// decryption failed", a cut frame record "YTX frame decryption failed", a cut
// plane that plane's decompression failure. An information record whose width
// or height is not positive, or whose width x height x bytes does not fit in a
// signed 32-bit integer, fails with "Bad YTX size (%d x %d x %d)".
Y_EXPORT bool YTX_BeginReadSized(const void* buffer, int64_t size, YTX_Info* info);
Y_EXPORT bool YTX_BeginReadSizedEx(const void* buffer, int64_t size, YTX_Info* info,
                                   YTX_Internal* pInternal);

// The most pixels (width x height) of a frame YTX_WriteFrame can compress:
// its run table takes 8 bytes a pixel in one allocation of at most INT32_MAX
// bytes. A larger frame fails with "... frame compression failed".
#define YTX_MAX_WRITE_PIXELS 268435455

// Writer, one per process: YTX_BeginWrite, 1 to 255 YTX_WriteFrame, YTX_EndWrite.
// YTX_Initialize must have been called. `bytes` is the source layout: 1
// luminance (with YTX_LUMINANCEALPHA: stored as luminance-alpha, alpha =
// luminance), 2 luminance-alpha, 3 RGB, 4 RGBA; layouts with alpha need
// YTX_ONEBITALPHA or YTX_EIGHTBITALPHA. Fails with "YTX_EndWrite was not
// called", "Filename is NULL", "Couldn't open file \"%s\" for writing" or
// "File write failure".
Y_EXPORT bool YTX_BeginWrite(const char* path, int flags, int width, int height, int bytes,
                             float frameRate);
// `pixels` holds width x height source pixels. Fails with "Too many frames
// (max. 255)", "Bad current info bytes (%d)", "Alpha flag was not set for
// alpha-texture", "Memory allocation failed on %d bytes" or a plane's "... frame
// compression failed (compression type 1)"; a failed frame is not kept.
Y_EXPORT bool YTX_WriteFrame(const void* pixels);
// Writes the information record and every frame, then closes. Fails with
// "YTX_EndWrite was called without corresponding YTX_BeginWrite call", "No
// frames to write" or "File write failure" (a buffered write that fails when
// flushed included). With exceptions on, a failure leaves the writer open
// with its frames, and a later YTX_EndWrite writes the whole file again.
Y_EXPORT bool YTX_EndWrite();
Y_EXTERN_C_END
