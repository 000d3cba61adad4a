#include "size_option.h"

#include <cstring>
#include <string>

#include "tool_error.h"

namespace {

constexpr long kLargestSide = 1L << 30;


// A side's digits, or -1 when there are none or anything else stands among
// them. Long runs of digits stop growing past any side there can be.
long ParseSide(const char* begin, const char* end) {
  if (begin == end) return -1;
  long value = 0;
  for (const char* c = begin; c < end; ++c) {
    if (*c < '0' || *c > '9') return -1;
    if (value < kLargestSide) value = value * 10 + (*c - '0');
  }
  return value;
}

}  // namespace

PixelSize ParsePixelSize(const char* text, const char* option, int maxSide) {
  const char* x = strchr(text, 'x');
  const long width = x ? ParseSide(text, x) : -1;
  const long height = x ? ParseSide(x + 1, x + strlen(x)) : -1;
  if (width < 0 || height < 0)
    throw UsageError(std::string(option) + " needs WIDTHxHEIGHT, not \"" + text + "\"");
  if (width < 1 || height < 1 || width > maxSide || height > maxSide)
    throw UsageError(std::string(option) + ": each side must be 1 to " +
                     std::to_string(maxSide) + " pixels, not \"" + text + "\"");
  return {int(width), int(height)};
}
