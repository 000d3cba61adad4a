// The level-of-detail options ymdconv and ymdlod share:
//   --lods N  --lod-ratio R  --lod-pixels P  --no-draw-order
#pragma once

#include <getopt.h>

#include <string>

#include "lod_levels.h"

namespace lod {

// Their lines of a --help text, a literal so that it joins a tool's own.
#define LOD_LEVEL_OPTIONS_USAGE                                                     \
  "  --lods N           make N further levels of detail (1 to 16) from level 0,\n" \
  "                     each with about --lod-ratio of the triangles of the one\n" \
  "                     before; a level that cannot drop 10 % more ends them\n"    \
  "  --lod-ratio R      triangles kept per level, above 0 and below 1 (default\n"  \
  "                     0.5)\n"                                                     \
  "  --lod-pixels P     a level applies from the distance where its error shows\n" \
  "                     as P pixels in the viewer's 800 x 600 view (default 1)\n"  \
  "  --no-draw-order    keep triangles and vertices in their order (by default\n"  \
  "                     every level is put in vertex cache and fetch order)\n"

// getopt_long entries, ids from kFirstLevelOption on; append them to a tool's
// table (they end with no terminator of their own).
constexpr int kFirstLevelOption = 3000;
constexpr int kLevelOptionCount = 4;
extern const option kLevelOptions[kLevelOptionCount];

// Applies option `id` with `value`; false when `id` is none of them. Throws
// UsageError for a value the option cannot take: N from 1 to 16, R above 0
// and below 1, P above 0.
bool ParseLevelOption(int id, const std::string& value, LevelOptions& options);

}  // namespace lod
