// Frame contents for viewer runs: solid colours, quadrants and numbered
// frames whose colour tells which one is shown. The files themselves come
// from the shared .ytx builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/ytx_builder.h"

namespace e2e {

using ytest::kFirstFrameOffset;
using ytest::kFrameRecordLength;
using ytest::kInfoOffset;
using ytest::ReadFileBytes;
using ytest::TempDir;
using ytest::Texture;
using ytest::WriteFileBytes;
using ytest::WriteTextureFile;
using ytest::YtxFile;

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A frame of one colour (components beyond `bytes` are dropped).
std::vector<uint8_t> SolidFrame(int width, int height, int bytes, Rgba colour);
// A frame whose four quadrants (top-left, top-right, bottom-left,
// bottom-right) have the given colours; the top half is height / 2 rows.
std::vector<uint8_t> QuadrantFrame(int width, int height, int bytes, const Rgba quadrants[4]);
// `count` frames of one colour each, every frame's colour distinct and
// known through FrameColour.
Texture NumberedFrames(int width, int height, int count, float frameRate, int flags = 0,
                       int bytes = 3);
Rgba FrameColour(int index);

}  // namespace e2e
