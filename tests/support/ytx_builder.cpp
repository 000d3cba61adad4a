/*
 * Makes texture file images along two routes: WriteTexture drives the library's writer through a
 * temporary file, while YtxFile puts an image together in memory from a header, an information
 * record and the planes of each frame. Parse, Serialize and Blocks walk the same order of blocks,
 * so a change to one must be made to the others. The header stays in the clear because it carries
 * the key; every later block is scrambled on its own with that key. ExpectedFrame works from
 * source pixels alone and shares only the small layout helpers with the crafted route.
 */
#include "support/ytx_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "ycheck.h"
#include "yscramble.h"

namespace ytest {

namespace {

// Advances a linear congruential generator modulo 2^32 and returns its top byte, because the low
// bits of such a generator repeat quickly: the lowest one merely alternates.
uint32_t NextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 24;
}

// With YTX_LUMINANCEALPHA a two-byte pixel has no plane of its own for alpha, since the second
// byte is a copy of the luminance. Four-byte pixels keep their plane whatever that flag says.
bool HasAlphaPlane(int bytes, int flags) {
  return bytes == 4 || (bytes == 2 && !(flags & YTX_LUMINANCEALPHA));
}

// Also the index of the alpha byte within a pixel: 1 for two-byte pixels, 3 for four-byte ones.
int ColourComponents(int bytes) { return bytes >= 3 ? 3 : 1; }

// The threshold must agree with the one in StorePlanes: 127 becomes 0 and 128 becomes 255.
uint8_t DecodedAlpha(const TextureParams& params, uint8_t alpha) {
  if (params.flags & YTX_ONEBITALPHA) return alpha >= 128 ? 255 : 0;
  return alpha;
}

// Appends the block and scrambles the copy in place, leaving the caller's data as it was. `block`
// must not point into `out`, whose storage may move during the insert.
void Scrambled(Bytes* out, const void* block, size_t length, const uint8_t* key) {
  const size_t at = out->size();
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  out->insert(out->end(), bytes, bytes + length);
  ScrambleBlock(out->data() + at, length, key);
}

Bytes Unscrambled(const Bytes& image, size_t* offset, size_t length, const uint8_t* key) {
  // Comparing with what is left, instead of adding to the offset, cannot wrap. A negative record
  // length turned into size_t is huge and ends here too. The offset moves only after this check,
  // so it never passes the end of the image.
  if (length > image.size() - *offset) throw std::runtime_error("fixture: file is cut short");
  Bytes block(image.begin() + static_cast<long>(*offset),
              image.begin() + static_cast<long>(*offset + length));
  UnscrambleBlock(block.data(), block.size(), key);
  *offset += length;
  return block;
}

// The uncompressed planes a file of this layout stores for `source`, whose
// pixels are `stride` bytes apart; alpha is taken from the byte after the
// colour components.
void StorePlanes(int bytes, int flags, const Bytes& source, int stride, StoredFrame* frame) {
  // A crafted information record may give 0 bytes per pixel; that counts as no pixels instead of
  // dividing by zero.
  const size_t pixels = stride > 0 ? source.size() / static_cast<size_t>(stride) : 0;
  const int ncomp = ColourComponents(bytes);
  frame->rgb.clear();
  frame->alpha.clear();
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < ncomp; ++c) frame->rgb.push_back(source[i * stride + c]);
  if (HasAlphaPlane(bytes, flags) && (flags & YTX_ONEBITALPHA)) {
    // One bit per pixel, lowest bit first, rounded up to whole bytes: 9 pixels take 2 bytes, and
    // pixel 8 is bit 0 of the second.
    frame->alpha.assign((pixels + 7) / 8, 0);
    for (size_t i = 0; i < pixels; ++i)
      if (source[i * stride + ncomp] >= 128) frame->alpha[i / 8] |= 1 << (i % 8);
  } else if (HasAlphaPlane(bytes, flags)) {
    for (size_t i = 0; i < pixels; ++i) frame->alpha.push_back(source[i * stride + ncomp]);
  }
  // The rest of the record, its check value included, is left as the caller set it.
  frame->record.rgbLength = static_cast<int32_t>(frame->rgb.size());
  frame->record.alphaLength = static_cast<int32_t>(frame->alpha.size());
  frame->record.rgbCompression = YTX_COMPRESSION_NONE;
  frame->record.alphaCompression = YTX_COMPRESSION_NONE;
}

}  // namespace

Bytes MakePixels(int width, int height, int pixelSize, uint32_t seed, double noise) {
  Bytes pixels(static_cast<size_t>(width) * height * pixelSize);
  uint32_t state = seed * 2654435761u + 1;
  // The noise share is rounded to whole rows and the rest is halved: 8 rows at 0.3 give 2 of noise
  // at the bottom, 3 flat at the top and 3 of ramps between.
  const int noiseRows = static_cast<int>(height * noise + 0.5);
  const int flatRows = (height - noiseRows) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * pixelSize];
      for (int c = 0; c < pixelSize; ++c) {
        if (y < flatRows)  // tiles of one colour
          p[c] = static_cast<uint8_t>(((x / 16 + y / 16) % 4) * 60 + c * 7 + seed);
        else if (y < height - noiseRows)  // smooth ramps across the row
          p[c] = static_cast<uint8_t>(x * 256 / width + c * 40 + seed);
        else
          p[c] = static_cast<uint8_t>(NextRandom(&state));
      }
    }
  }
  return pixels;
}

// The writer receives bare pointers, so each frame must hold width * height * SourcePixelSize()
// bytes.
Bytes WriteTexture(const TextureParams& params, const std::vector<Bytes>& frames) {
  const std::string path = TempPath("written.ytx");
  YTX_EnableExceptions(true);
  YTX_BeginWrite(path.c_str(), params.flags, params.width, params.height, params.bytes,
                 params.frameRate);
  for (const Bytes& frame : frames) YTX_WriteFrame(frame.data());
  YTX_EndWrite();
  Bytes image = ReadFileBytes(path);
  std::filesystem::remove(path);
  return image;
}

void WriteTextureFile(const std::string& path, const Texture& texture) {
  WriteFileBytes(path, WriteTexture(texture.params, texture.frames));
}

Bytes ExpectedFrame(const TextureParams& params, const Bytes& source) {
  const size_t pixels = static_cast<size_t>(params.width) * params.height;
  const int decoded = params.DecodedPixelSize();
  const int ncomp = ColourComponents(params.bytes);
  Bytes frame(pixels * decoded);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* in = &source[i * params.SourcePixelSize()];
    uint8_t* out = &frame[i * decoded];
    for (int c = 0; c < ncomp; ++c) out[c] = in[c];
    // Luminance-alpha repeats the luminance, so a source byte of 40 decodes to 40, 40. This case
    // comes first because a source of one byte per pixel has no second byte to read.
    if (decoded == 2 && (params.flags & YTX_LUMINANCEALPHA))
      out[1] = in[0];
    else if (HasAlphaPlane(params.bytes, params.flags))
      out[ncomp] = DecodedAlpha(params, in[ncomp]);
  }
  return frame;
}

// Each record has to be unscrambled before its planes, as it alone tells how long they are. Bytes
// after the last frame are ignored.
YtxFile YtxFile::Parse(const Bytes& image) {
  YtxFile file{};
  if (image.size() < sizeof file.header) throw std::runtime_error("fixture: no header");
  memcpy(&file.header, image.data(), sizeof file.header);
  const uint8_t* key = file.header.key;
  size_t offset = sizeof file.header;
  Bytes info = Unscrambled(image, &offset, sizeof file.info, key);
  memcpy(&file.info, info.data(), sizeof file.info);
  for (int i = 0; i < file.info.frameCount; ++i) {
    StoredFrame frame;
    Bytes record = Unscrambled(image, &offset, sizeof frame.record, key);
    memcpy(&frame.record, record.data(), sizeof frame.record);
    frame.rgb = Unscrambled(image, &offset, static_cast<size_t>(frame.record.rgbLength), key);
    frame.alpha = Unscrambled(image, &offset, static_cast<size_t>(frame.record.alphaLength), key);
    file.frames.push_back(frame);
  }
  return file;
}

YtxFile YtxFile::WithInfo(const YTX_Info& info, const std::vector<Bytes>& decodedFrames) {
  YtxFile file{};
  memcpy(file.header.magic, YTX_MAGIC, sizeof file.header.magic);
  file.header.version = YTX_VERSION;
  // A fixed key makes equal input give equal bytes. The values run 11, 48, 85 and so on, wrapping
  // at 256.
  for (size_t i = 0; i < Y_KEY_SIZE; ++i) file.header.key[i] = static_cast<uint8_t>(i * 37 + 11);
  file.info = info;
  for (const Bytes& pixels : decodedFrames) {
    StoredFrame frame{};
    frame.record.check = Y_CHECK_CONSTANT;
    // The stride is info.bytes because these are decoded pixels; with YTX_LUMINANCEALPHA the
    // second byte of each is skipped.
    StorePlanes(info.bytes, info.flags, pixels, info.bytes, &frame);
    file.frames.push_back(frame);
  }
  return file;
}

Bytes YtxFile::Serialize() const {
  const uint8_t* key = header.key;
  Bytes image(reinterpret_cast<const uint8_t*>(&header),
              reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  Scrambled(&image, &info, sizeof info, key);
  for (const StoredFrame& frame : frames) {
    Scrambled(&image, &frame.record, sizeof frame.record, key);
    Scrambled(&image, frame.rgb.data(), frame.rgb.size(), key);
    Scrambled(&image, frame.alpha.data(), frame.alpha.size(), key);
  }
  return image;
}

// Takes source pixels, so the stride can be 1 where WithInfo would use 2. An index out of range
// throws std::out_of_range.
void YtxFile::StoreUncompressed(size_t index, const TextureParams& params, const Bytes& source) {
  StorePlanes(params.bytes, params.flags, source, params.SourcePixelSize(), &frames.at(index));
}

// Lengths come from the planes themselves, not from the records, so offsets stay right when a
// record lies. An empty alpha plane gets no entry, while an empty rgb plane does.
std::vector<BlockSpan> Blocks(const YtxFile& file) {
  std::vector<BlockSpan> blocks;
  size_t offset = 0;
  auto add = [&](const std::string& name, size_t length) {
    blocks.push_back(BlockSpan{name, offset, length});
    offset += length;
  };
  add("header", sizeof file.header);
  add("info", sizeof file.info);
  for (size_t i = 0; i < file.frames.size(); ++i) {
    const std::string frame = "frame " + std::to_string(i);
    add(frame + " record", sizeof(YTX_FrameInfo));
    add(frame + " rgb", file.frames[i].rgb.size());
    if (!file.frames[i].alpha.empty()) add(frame + " alpha", file.frames[i].alpha.size());
  }
  return blocks;
}

void CraftedTexture::Write(const std::string& path, size_t length) const {
  Bytes image = Image();
  // Without the minimum, a length beyond the image would pad it with zeros, and the default
  // SIZE_MAX would make resize throw.
  image.resize(std::min(length, image.size()));
  WriteFileBytes(path, image);
}

CraftedTexture MakeCraftedTexture(int width, int height, int bytes, int frameCount) {
  // Indexed by bytes per pixel, so `bytes` must lie in 0..4.
  static const int32_t formats[] = {0, YTX_GL_LUMINANCE, YTX_GL_LUMINANCE_ALPHA, YTX_GL_RGB,
                                    YTX_GL_RGBA};
  CraftedTexture texture;
  texture.info = YTX_Info{Y_CHECK_CONSTANT,
                          width,
                          height,
                          formats[bytes],
                          0,
                          10.0f,
                          static_cast<uint8_t>(bytes == 2 || bytes == 4 ? YTX_EIGHTBITALPHA : 0),
                          static_cast<uint8_t>(bytes),
                          static_cast<uint8_t>(frameCount)};
  for (int f = 0; f < frameCount; ++f) {
    Bytes pixels(static_cast<size_t>(width) * height * bytes);
    // Frames are shifted by 31 against each other: the first byte is 1 in frame 0 and 32 in frame
    // 1.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + f * 31 + 1);
    texture.frames.push_back(pixels);
  }
  return texture;
}

Bytes OversizedTexture(int side, int bytes) {
  const CraftedTexture texture = MakeCraftedTexture(1, 1, bytes, 1);
  YtxFile file = YtxFile::WithInfo(texture.info, texture.frames);
  // The size is changed only after the planes were made from a single pixel, so a huge `side`
  // costs no memory here.
  file.info.width = file.info.height = side;
  StoredFrame& frame = file.frames[0];
  // One packet: a header byte, then one unit (3 colour bytes with alpha).
  frame.rgb = bytes == 4 ? Bytes{0xFF, 7, 7, 7} : Bytes{0xFF, 7};
  frame.alpha = bytes == 4 ? Bytes{0xFF, 7} : Bytes{};
  // The lengths match the short planes exactly; only the width and height promise more than the
  // data holds.
  frame.record = {frame.record.check, int32_t(frame.rgb.size()), int32_t(frame.alpha.size()), 1,
                  uint8_t(bytes == 4 ? 1 : 0)};
  return file.Serialize();
}

}  // namespace ytest
