// A material's maps as the viewer finds them: each map's file by the
// viewer's own search, its first frame read by ytxlib and kept as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png_io.h"

namespace ymdexport {

struct ExportedMap {
  bool found = false;
  std::string path;  // the .ytx read
  PngImage image;    // frame 0, rows as stored
  int frames = 0;
  float frameRate = 0;
  bool clamp = false;  // the texture asks for clamped coordinates
};

// Map `map` (0 diffuse, 1 normal, 2 gloss) of texture record name `name`
// for the model at `modelPath`, searched as the viewer searches from the
// current directory. Not found: `found` is false. A file ytxlib refuses
// throws ToolError naming it.
ExportedMap ReadMap(const std::string& modelPath, const char* name, int map);

}  // namespace ymdexport
