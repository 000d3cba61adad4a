// Test files for ytxlib: valid textures made with the library's own writer,
// a plain view of a file image for crafting bad ones, and decoded frames
// computed independently of the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ytx_internal.h"

namespace ytxtest {

using Bytes = std::vector<uint8_t>;

// What YTX_BeginWrite is given.
struct TextureSpec {
  int flags;
  int width;
  int height;
  int bytes;  // the writer's source layout: 1, 2, 3 or 4
  float frameRate;

  // Bytes per pixel of the frames handed to YTX_WriteFrame: luminance-alpha
  // made from luminance takes the luminance alone.
  int SourcePixelSize() const { return bytes <= 2 && (flags & YTX_LUMINANCEALPHA) ? 1 : bytes; }
  // Bytes per pixel of a decoded frame.
  int DecodedPixelSize() const { return bytes == 1 && (flags & YTX_LUMINANCEALPHA) ? 2 : bytes; }
};

// Source pixels with flat areas, gradients and noise, the kind of content
// that gives both run-length and uncompressed planes. `noise` in 0..1 is the
// share of rows filled with noise.
Bytes MakePixels(int width, int height, int pixelSize, uint32_t seed, double noise = 0.3);

// Writes the frames with YTX_BeginWrite / YTX_WriteFrame / YTX_EndWrite
// (exceptions switched on) and returns the file's bytes.
Bytes WriteTexture(const TextureSpec& spec, const std::vector<Bytes>& frames);

// The frame the reader must produce for `source`, computed from the layout
// rules without the library's codecs.
Bytes ExpectedFrame(const TextureSpec& spec, const Bytes& source);

Bytes ReadFileBytes(const std::string& path);
// A fresh path in a directory private to this test process.
std::string TempPath(const std::string& name);

// A file image taken apart into unscrambled records and planes. Serialize
// scrambles everything with header.key again and writes each record exactly
// as it stands, so a record may lie about the planes that follow it.
struct StoredFrame {
  YTX_FrameInfo record;
  Bytes rgb;
  Bytes alpha;
};

struct YtxFile {
  YTX_Header header;
  YTX_Info info;
  std::vector<StoredFrame> frames;

  // `image` must be a complete file as the writer makes it.
  static YtxFile Parse(const Bytes& image);
  Bytes Serialize() const;

  // Replaces frame `index`'s planes by uncompressed ones made from `source`.
  void StoreUncompressed(size_t index, const TextureSpec& spec, const Bytes& source);
};

// Byte offsets of the blocks of a serialized file, for cutting it at chosen places.
struct BlockSpan {
  std::string name;  // "header", "info", "frame 0 record", "frame 0 rgb", ...
  size_t offset;
  size_t length;
};
std::vector<BlockSpan> Blocks(const YtxFile& file);

}  // namespace ytxtest
