// .ytx files for tests: valid textures made with ytxlib's own writer, a file
// taken apart into its records and planes so that crafted ones can be put
// together with any record, and decoded frames computed independently of
// the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ytx_internal.h"

namespace ytest {

// What YTX_BeginWrite is given.
struct TextureParams {
  int flags = 0;
  int width = 8;
  int height = 8;
  int bytes = 3;  // the writer's source layout: 1, 2, 3 or 4
  float frameRate = 10.0f;

  // Bytes per pixel of the frames handed to YTX_WriteFrame: luminance-alpha
  // made from luminance takes the luminance alone.
  int SourcePixelSize() const { return bytes <= 2 && (flags & YTX_LUMINANCEALPHA) ? 1 : bytes; }
  // Bytes per pixel of a decoded frame.
  int DecodedPixelSize() const { return bytes == 1 && (flags & YTX_LUMINANCEALPHA) ? 2 : bytes; }
};

// A texture as the writer is given it: its parameters and source frames.
struct Texture {
  TextureParams params;
  std::vector<Bytes> frames;
};

// Source pixels with flat areas, gradients and noise, the kind of content
// that gives both run-length and uncompressed planes. `noise` in 0..1 is the
// share of rows filled with noise.
Bytes MakePixels(int width, int height, int pixelSize, uint32_t seed, double noise = 0.3);

// Writes the frames with YTX_BeginWrite / YTX_WriteFrame / YTX_EndWrite
// (exceptions switched on) and returns the file's bytes. Leaves the
// allocator the caller installed alone.
Bytes WriteTexture(const TextureParams& params, const std::vector<Bytes>& frames);
// The same, written to `path`.
void WriteTextureFile(const std::string& path, const Texture& texture);

// The frame the reader must produce for `source`, computed from the layout
// rules without the library's codecs.
Bytes ExpectedFrame(const TextureParams& params, const Bytes& source);

// Where the first records lie in every file.
constexpr size_t kInfoOffset = sizeof(YTX_Header);
constexpr size_t kFirstFrameOffset = kInfoOffset + sizeof(YTX_Info);
constexpr size_t kFrameRecordLength = sizeof(YTX_FrameInfo);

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
  // A file with any information record: a fixed key, and each of
  // `decodedFrames` (pixels of info.bytes bytes) stored uncompressed in the
  // planes info.bytes and info.flags call for.
  static YtxFile WithInfo(const YTX_Info& info, const std::vector<Bytes>& decodedFrames);
  Bytes Serialize() const;

  // Replaces frame `index`'s planes by uncompressed ones made from `source`.
  void StoreUncompressed(size_t index, const TextureParams& params, const Bytes& source);
};

// Byte offsets of the blocks of a serialized file, for cutting it at chosen places.
struct BlockSpan {
  std::string name;  // "header", "info", "frame 0 record", "frame 0 rgb", ...
  size_t offset;
  size_t length;
};
std::vector<BlockSpan> Blocks(const YtxFile& file);

// A texture given by its information record and decoded frames, for
// records the writer would never produce. Both may be changed before the
// file is made.
struct CraftedTexture {
  YTX_Info info;
  std::vector<Bytes> frames;

  Bytes Image() const { return YtxFile::WithInfo(info, frames).Serialize(); }
  // Writes Image(), or the first `length` bytes of it, to `path`.
  void Write(const std::string& path, size_t length = SIZE_MAX) const;
};

// `frameCount` frames of distinct, patterned pixels, with the format that
// matches `bytes`, 8-bit alpha where there is alpha, and a frame rate of 10.
CraftedTexture MakeCraftedTexture(int width, int height, int bytes, int frameCount);

// A file of under 100 bytes whose record declares one side x side frame of
// `bytes` bytes per pixel (1 or 4) and whose planes are each one run-length
// packet: a valid header over data that cannot fill the frame.
Bytes OversizedTexture(int side, int bytes);

}  // namespace ytest
