// Texture files for viewer runs, made with ytxlib's own writer at test
// time, and the controlled damage done to them afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One texture as the writer is given it: `bytes` is the writer's source
// layout (1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA).
struct TextureSpec {
  int width = 8;
  int height = 8;
  int bytes = 3;
  int flags = 0;
  float frameRate = 10.0f;
  std::vector<std::vector<uint8_t>> frames;
};

// A frame of one colour (components beyond `bytes` are dropped).
std::vector<uint8_t> SolidFrame(int width, int height, int bytes, Rgba colour);
// A frame whose four quadrants (top-left, top-right, bottom-left,
// bottom-right) have the given colours; the top half is height / 2 rows.
std::vector<uint8_t> QuadrantFrame(int width, int height, int bytes, const Rgba quadrants[4]);
// `count` frames of one colour each, every frame's colour distinct and
// known through FrameColour.
TextureSpec NumberedFrames(int width, int height, int count, float frameRate, int flags = 0,
                           int bytes = 3);
Rgba FrameColour(int index);

// Writes `spec` with YTX_BeginWrite / YTX_WriteFrame / YTX_EndWrite.
// Throws std::runtime_error with ytxlib's message on failure.
void WriteTexture(const std::string& path, const TextureSpec& spec);

// Byte-level damage to a written file.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Rewrites `length` bytes at `offset` inside the scrambled block that starts
// at `blockOffset` and is `blockLength` long, keeping the rest of the block
// and the file's key, so that only the value changes.
void PatchScrambledBlock(std::vector<uint8_t>& file, size_t blockOffset, size_t blockLength,
                         size_t offset, const void* value, size_t length);

// Where the first records lie in every file.
constexpr size_t kInfoOffset = 37;
constexpr size_t kInfoLength = 27;
constexpr size_t kFirstFrameOffset = 64;
constexpr size_t kFrameRecordLength = 14;
// Fields of the information record and of a frame record, by offset.
constexpr size_t kInfoWidth = 4, kInfoHeight = 8, kInfoBytes = 25, kInfoFrameCount = 26;
constexpr size_t kFrameRgbLength = 4;

// A directory under /tmp removed with everything in it by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace e2e
