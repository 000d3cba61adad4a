/*
 * Builds texture files through the library's writer and takes the resulting bytes apart, so that
 * tests can alter single records or planes. WriteTexture turns pixels into a file image,
 * YtxFile::Parse unscrambles that image block by block with the key held in its header, and
 * Serialize scrambles the blocks again in the same order. Blocks follows this order too, so the
 * three must change together. ExpectedFrame works out decoded pixels from the source alone and
 * shares its layout helpers with StoreUncompressed.
 */
#include "ytx_fixture.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ytxtest {

namespace {

uint32_t NextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
  // periods.
  return *state >> 24;
}

uint8_t DecodedAlpha(const TextureSpec& spec, uint8_t alpha) {
  // The cut lies between 127 (gives 0) and 128 (gives 255); StoreUncompressed must use the same
  // one.
  if (spec.flags & YTX_ONEBITALPHA) return alpha >= 128 ? 255 : 0;
  return alpha;
}

bool HasAlphaPlane(const TextureSpec& spec) {
  // With YTX_LUMINANCEALPHA a 2-byte texture stores no alpha, since its alpha is a copy of the
  // luminance.
  return spec.bytes == 4 || (spec.bytes == 2 && !(spec.flags & YTX_LUMINANCEALPHA));
}

// Also the index of the alpha byte within a source pixel that has one: 1 for two bytes, 3 for
// four.
int ColourComponents(const TextureSpec& spec) { return spec.bytes >= 3 ? 3 : 1; }

void Scrambled(Bytes* out, const void* block, size_t length, const uint8_t* key) {
  // Kept as an index, not a pointer, because the insert may move the buffer.
  const size_t at = out->size();
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  out->insert(out->end(), bytes, bytes + length);
  ScrambleBlock(out->data() + at, length, key);
}

Bytes Unscrambled(const Bytes& image, size_t* offset, size_t length, const uint8_t* key) {
  // Written as a subtraction so that a huge length cannot wrap: a record length of -48 cast to
  // size_t is refused here. It relies on *offset staying within the image, which holds because the
  // offset only advances after this check.
  if (length > image.size() - *offset) throw std::runtime_error("fixture: file is cut short");
  Bytes block(image.begin() + static_cast<long>(*offset),
              image.begin() + static_cast<long>(*offset + length));
  UnscrambleBlock(block.data(), block.size(), key);
  *offset += length;
  return block;
}

}  // namespace

Bytes MakePixels(int width, int height, int pixelSize, uint32_t seed, double noise) {
  Bytes pixels(static_cast<size_t>(width) * height * pixelSize);
  uint32_t state = seed * 2654435761u + 1;
  // Rounds to the nearest row and splits the rest between flat tiles and ramps. Height 10 with
  // noise 0.3 gives 3 flat rows, 4 ramp rows and 3 noise rows; noise 1.0 leaves noise alone.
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

Bytes WriteTexture(const TextureSpec& spec, const std::vector<Bytes>& frames) {
  const std::string path = TempPath("written.ytx");
  // The switch stays on after the return, so a test that wants it off must set it after calling
  // this.
  YTX_EnableExceptions(true);
  YTX_BeginWrite(path.c_str(), spec.flags, spec.width, spec.height, spec.bytes, spec.frameRate);
  // No size is passed, so each frame must hold width * height * SourcePixelSize() bytes.
  for (const Bytes& frame : frames) YTX_WriteFrame(frame.data());
  YTX_EndWrite();
  Bytes image = ReadFileBytes(path);
  std::filesystem::remove(path);
  return image;
}

Bytes ExpectedFrame(const TextureSpec& spec, const Bytes& source) {
  const size_t pixels = static_cast<size_t>(spec.width) * spec.height;
  const int decoded = spec.DecodedPixelSize();
  const int ncomp = ColourComponents(spec);
  Bytes frame(pixels * decoded);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* in = &source[i * spec.SourcePixelSize()];
    uint8_t* out = &frame[i * decoded];
    for (int c = 0; c < ncomp; ++c) out[c] = in[c];
    // Tested before the alpha plane, so the copied luminance is not cut to 0 or 255 even when
    // YTX_ONEBITALPHA is set as well.
    if (decoded == 2 && (spec.flags & YTX_LUMINANCEALPHA))
      out[1] = in[0];
    else if (HasAlphaPlane(spec))
      out[ncomp] = DecodedAlpha(spec, in[ncomp]);
  }
  return frame;
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("fixture: cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name) {
  // Made once, on the first call; mkdtemp replaces the X characters in place, hence the writable
  // string. The same name gives the same path for the life of the process.
  static const std::filesystem::path directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ytxlib-test.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("fixture: mkdtemp failed");
    return std::filesystem::path(pattern);
  }();
  // Declared after the directory, so it is destroyed first and can still use the path. The
  // error_code overload keeps remove_all from throwing out of a destructor.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    }
  } cleanup;
  return (directory / name).string();
}

YtxFile YtxFile::Parse(const Bytes& image) {
  YtxFile file{};
  if (image.size() < sizeof file.header) throw std::runtime_error("fixture: no header");
  memcpy(&file.header, image.data(), sizeof file.header);
  const uint8_t* key = file.header.key;
  // The header is stored in the clear, since its key is needed to unscramble all that follows.
  size_t offset = sizeof file.header;
  Bytes info = Unscrambled(image, &offset, sizeof file.info, key);
  memcpy(&file.info, info.data(), sizeof file.info);
  for (int i = 0; i < file.info.frameCount; ++i) {
    StoredFrame frame;
    Bytes record = Unscrambled(image, &offset, sizeof frame.record, key);
    memcpy(&frame.record, record.data(), sizeof frame.record);
    // The plane lengths come from the record just read, so the record has to be unscrambled first.
    frame.rgb = Unscrambled(image, &offset, static_cast<size_t>(frame.record.rgbLength), key);
    frame.alpha = Unscrambled(image, &offset, static_cast<size_t>(frame.record.alphaLength), key);
    file.frames.push_back(frame);
  }
  return file;
}

Bytes YtxFile::Serialize() const {
  const uint8_t* key = header.key;
  Bytes image(reinterpret_cast<const uint8_t*>(&header),
              reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  Scrambled(&image, &info, sizeof info, key);
  // Writes the frames present in the vector, whatever info.frameCount says.
  for (const StoredFrame& frame : frames) {
    Scrambled(&image, &frame.record, sizeof frame.record, key);
    Scrambled(&image, frame.rgb.data(), frame.rgb.size(), key);
    Scrambled(&image, frame.alpha.data(), frame.alpha.size(), key);
  }
  return image;
}

void YtxFile::StoreUncompressed(size_t index, const TextureSpec& spec, const Bytes& source) {
  const size_t pixels = static_cast<size_t>(spec.width) * spec.height;
  const int ncomp = ColourComponents(spec);
  StoredFrame& frame = frames.at(index);
  frame.rgb.clear();
  frame.alpha.clear();
  const int stride = spec.SourcePixelSize();
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < ncomp; ++c) frame.rgb.push_back(source[i * stride + c]);
  if (HasAlphaPlane(spec) && (spec.flags & YTX_ONEBITALPHA)) {
    // One bit per pixel, lowest bit first, rounded up to whole bytes: 33 pixels take 5 bytes, and
    // pixel 10 is bit 2 of byte 1.
    frame.alpha.assign((pixels + 7) / 8, 0);
    for (size_t i = 0; i < pixels; ++i)
      if (source[i * stride + ncomp] >= 128) frame.alpha[i / 8] |= 1 << (i % 8);
  } else if (HasAlphaPlane(spec)) {
    for (size_t i = 0; i < pixels; ++i) frame.alpha.push_back(source[i * stride + ncomp]);
  }
  // Only lengths and compression types are updated; the record's other fields keep their values.
  frame.record.rgbLength = static_cast<int32_t>(frame.rgb.size());
  frame.record.alphaLength = static_cast<int32_t>(frame.alpha.size());
  frame.record.rgbCompression = YTX_COMPRESSION_NONE;
  frame.record.alphaCompression = YTX_COMPRESSION_NONE;
}

std::vector<BlockSpan> Blocks(const YtxFile& file) {
  std::vector<BlockSpan> blocks;
  size_t offset = 0;
  // Scrambling works in place and keeps lengths, so adding up the plain sizes gives the offsets in
  // the serialized file.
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
    // An empty alpha plane gets no span, because a cut could not fall inside it.
    if (!file.frames[i].alpha.empty()) add(frame + " alpha", file.frames[i].alpha.size());
  }
  return blocks;
}

}  // namespace ytxtest
