/*
 * Reads the shared level-of-detail options into a LevelOptions. A tool passes each getopt_long id
 * to ParseLevelOption, and a false return leaves that id for the tool itself to handle.
 */
#include "lod_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tool_error.h"

namespace lod {

namespace {

// Must stay in the range the header reserves, 3000 to 3003, clear of short option letters.
enum { kLods = kFirstLevelOption, kRatio, kPixels, kNoDrawOrder };

// The error message and the usage text spell out 16, so they change with it.
constexpr int kMostLevels = 16;

float ParseNumber(const char* option, const std::string& text, const char* wanted,
                  bool (*fits)(float)) {
  char* end = nullptr;
  // strtof sets errno on a range error but never clears it. "0.5x" fails on the end pointer and
  // "1e99" on errno.
  errno = 0;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || !fits(value))
    throw UsageError(std::string("--") + option + " needs " + wanted + ", not \"" + text + "\"");
  return value;
}

}  // namespace

const option kLevelOptions[kLevelOptionCount] = {
    {"lods", required_argument, nullptr, kLods},
    {"lod-ratio", required_argument, nullptr, kRatio},
    {"lod-pixels", required_argument, nullptr, kPixels},
    {"no-draw-order", no_argument, nullptr, kNoDrawOrder},
};

bool ParseLevelOption(int id, const std::string& value, LevelOptions& options) {
  switch (id) {
    case kLods:
      // The length and digit tests come before atoi, so it cannot overflow; "+4" is refused, "08"
      // is taken as 8.
      if (value.empty() || value.size() > 2 ||
          value.find_first_not_of("0123456789") != std::string::npos ||
          std::atoi(value.c_str()) < 1 || std::atoi(value.c_str()) > kMostLevels)
        throw UsageError("--lods needs a count from 1 to 16, not \"" + value + "\"");
      options.levels = std::atoi(value.c_str());
      return true;
    case kRatio:
      options.ratio = ParseNumber("lod-ratio", value, "a number above 0 and below 1",
                                  [](float r) { return r > 0 && r < 1; });
      return true;
    case kPixels:
      options.pixels =
          ParseNumber("lod-pixels", value, "a number above 0", [](float p) { return p > 0; });
      return true;
    case kNoDrawOrder:
      options.reorder = false;
      return true;
    default:
      return false;
  }
}

}  // namespace lod
