// One whole conversion: import, bones, sequences, meshes, textures, and the
// output files, which appear only when everything has worked.
#pragma once

#include <string>
#include <vector>

#include "convert_options.h"
#include "model_levels.h"

namespace ymdconv {

struct ConversionSummary {
  int bones = 0;
  int sequences = 0;
  int bodyParts = 0;                // more than 1 where the geometry was cut for the stream limit
  int positions = 0;                // distinct positions, as ymdtool info and the HUD count
  int vertices = 0;                 // vertex references of all meshes
  int textures = 0;                 // .ytx files written
  double largestPositionError = 0;  // model units
  double largestAngleError = 0;     // degrees
  std::vector<std::string> notes;   // what was dropped or approximated
  std::vector<lod::ChoiceLevels> levels;  // levels of detail made, with their notes
};

// A path's file name without its last extension.
std::string BaseNameOf(const std::string& path);

// Throws ToolError (one line naming the file at fault) on anything it cannot
// convert; no output file is left behind then.
ConversionSummary Convert(const ConvertOptions& options);

}  // namespace ymdconv
