// Builds small .ytx files for the viewer's tests, with any information
// record, including ones the writer would never produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ytxlib.h"

struct YtxFixture {
  YTX_Info info;
  // Decoded pixels of each frame, width x height x bytes.
  std::vector<std::vector<uint8_t>> frames;

  // The file image: every plane stored uncompressed, 8-bit alpha where the
  // layout has an alpha plane.
  std::vector<uint8_t> Image() const;
  // Writes Image(), or the first `length` bytes of it, to `path`.
  void Write(const std::string& path, size_t length = SIZE_MAX) const;
};

// A texture of `frameCount` frames of distinct, patterned pixels, with the
// format that matches `bytes` and a frame rate of 10.
YtxFixture MakeFixture(int width, int height, int bytes, int frameCount);

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return dir + "/" + name; }

 private:
  std::string dir;
};
