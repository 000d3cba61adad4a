/*
 * Builds .ytx files in memory and on disk, and the temporary directory that holds them.
 * MakeFixture fills the information record and the frames, Image turns both into the bytes of a
 * file, and Write stores all or the start of those bytes. Image reads the record as it stands at
 * the call, so a test can alter info after MakeFixture and get a file that carries the change.
 */
#include "ytx_fixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ycheck.h"
#include "yscramble.h"

namespace {

#pragma pack(push, 1)
struct FrameRecord {
  uint32_t check;
  uint32_t rgbLength;
  uint32_t alphaLength;
  uint8_t rgbCompression;
  uint8_t alphaCompression;
};
#pragma pack(pop)
static_assert(sizeof(FrameRecord) == 14, "frame record is 14 bytes");

// Scrambles a copy, so the caller's data stays as it was. Each call starts on a block of its own,
// which keeps record, colour and alpha separate in the file.
template <class T>
void AppendScrambled(std::vector<uint8_t>& out, const T* data, size_t length, const uint8_t* key) {
  std::vector<uint8_t> block((const uint8_t*)data, (const uint8_t*)data + length);
  ScrambleBlock(block.data(), block.size(), key);
  out.insert(out.end(), block.begin(), block.end());
}

}  // namespace

std::vector<uint8_t> YtxFixture::Image() const {
  uint8_t key[Y_KEY_SIZE];
  for (size_t i = 0; i < Y_KEY_SIZE; ++i) key[i] = (uint8_t)(i * 37 + 11);
  std::vector<uint8_t> out(5 + Y_KEY_SIZE);
  memcpy(out.data(), "YTEX\1", 5);  // magic and version 1
  memcpy(out.data() + 5, key, Y_KEY_SIZE);
  AppendScrambled(out, &info, sizeof info, key);

  int bytes = info.bytes;
  // A 2-byte pixel normally gives one colour and one alpha byte; with this flag only its first
  // byte is stored. For a 2 x 1 frame of 4-byte pixels the planes are 6 and 2 bytes.
  bool luminanceOnly = bytes == 2 && (info.flags & YTX_LUMINANCEALPHA);
  int ncomp = bytes >= 3 ? 3 : 1;
  bool alphaPlane = bytes == 4 || (bytes == 2 && !luminanceOnly);
  for (const std::vector<uint8_t>& pixels : frames) {
    std::vector<uint8_t> colour, alpha;
    for (size_t p = 0; p + bytes <= pixels.size(); p += bytes) {
      colour.insert(colour.end(), &pixels[p], &pixels[p] + ncomp);
      if (alphaPlane) alpha.push_back(pixels[p + bytes - 1]);
    }
    FrameRecord record = {Y_CHECK_CONSTANT, (uint32_t)colour.size(), (uint32_t)alpha.size(), 0, 0};
    AppendScrambled(out, &record, sizeof record, key);
    AppendScrambled(out, colour.data(), colour.size(), key);
    AppendScrambled(out, alpha.data(), alpha.size(), key);
  }
  return out;
}

// A failed open marks the test as failed and returns, but the caller carries on. The default
// length is cut down to the image size.
void YtxFixture::Write(const std::string& path, size_t length) const {
  std::vector<uint8_t> image = Image();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(image.data(), 1, std::min(length, image.size()), f);
  fclose(f);
}

YtxFixture MakeFixture(int width, int height, int bytes, int frameCount) {
  // Indexed by bytes, which must therefore be 0 to 4; other values have to be put into info
  // afterwards.
  static const int32_t formats[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
  YtxFixture fixture;
  fixture.info = YTX_Info{Y_CHECK_CONSTANT,
                          width,
                          height,
                          formats[bytes],
                          0,
                          10.0f,
                          (uint8_t)(bytes == 2 || bytes == 4 ? YTX_EIGHTBITALPHA : 0),
                          (uint8_t)bytes,
                          (uint8_t)frameCount};
  for (int f = 0; f < frameCount; ++f) {
    std::vector<uint8_t> pixels((size_t)width * height * bytes);
    // Frame 0 starts 1, 8, 15 and frame 1 starts 32, 39, 46, so swapped frames or shifted bytes
    // show up.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 7 + f * 31 + 1);
    fixture.frames.push_back(pixels);
  }
  return fixture;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ytxview-test-XXXXXX").string();
  // mkdtemp fills in the name within pattern. On failure dir stays empty, which tells the
  // destructor to remove nothing.
  if (mkdtemp(pattern.data())) dir = pattern;
  EXPECT_FALSE(dir.empty()) << "can't make a temporary directory";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}
