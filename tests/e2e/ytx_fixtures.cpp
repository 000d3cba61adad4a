#include "ytx_fixtures.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "yexception.h"
#include "yscramble.h"
#include "ytxlib.h"

namespace e2e {

std::vector<uint8_t> SolidFrame(int width, int height, int bytes, Rgba colour) {
  const Rgba quadrants[4] = {colour, colour, colour, colour};
  return QuadrantFrame(width, height, bytes, quadrants);
}

std::vector<uint8_t> QuadrantFrame(int width, int height, int bytes, const Rgba quadrants[4]) {
  std::vector<uint8_t> frame;
  frame.reserve(size_t(width) * height * bytes);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgba& c = quadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      const uint8_t all[4] = {c.r, c.g, c.b, c.a};
      if (bytes == 1)
        frame.push_back(c.r);
      else if (bytes == 2)
        frame.insert(frame.end(), {c.r, c.a});
      else
        frame.insert(frame.end(), all, all + bytes);
    }
  return frame;
}

Rgba FrameColour(int index) {
  // Far apart for the first frames, where the checks look; still distinct
  // for up to 255 frames.
  static const Rgba first[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
  if (index < 5) return first[index];
  return Rgba{uint8_t(index), uint8_t(255 - index), 128};
}

TextureSpec NumberedFrames(int width, int height, int count, float frameRate, int flags,
                           int bytes) {
  TextureSpec spec{width, height, bytes, flags, frameRate, {}};
  for (int i = 0; i < count; ++i)
    spec.frames.push_back(SolidFrame(width, height, bytes, FrameColour(i)));
  return spec;
}

void WriteTexture(const std::string& path, const TextureSpec& spec) {
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  try {
    YTX_BeginWrite(path.c_str(), spec.flags, spec.width, spec.height, spec.bytes, spec.frameRate);
    for (const auto& frame : spec.frames) YTX_WriteFrame(frame.data());
    YTX_EndWrite();
  } catch (const YException& error) {
    throw std::runtime_error("writing " + path + ": " + error.message);
  }
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void PatchScrambledBlock(std::vector<uint8_t>& file, size_t blockOffset, size_t blockLength,
                         size_t offset, const void* value, size_t length) {
  if (blockOffset > file.size() || blockLength > file.size() - blockOffset ||
      offset > blockLength || length > blockLength - offset || file.size() < 5 + Y_KEY_SIZE)
    throw std::runtime_error("patch outside the file");
  const uint8_t* key = file.data() + 5;
  uint8_t* block = file.data() + blockOffset;
  UnscrambleBlock(block, blockLength, key);
  std::memcpy(block + offset, value, length);
  ScrambleBlock(block, blockLength, key);
}

TempDir::TempDir() {
  char pattern[] = "/tmp/ytxe2e_XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace e2e
