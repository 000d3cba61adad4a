#include <cmath>

#include "ymd_builder_internal.h"

namespace ymdbuild {

namespace {
constexpr int kMaxRunFrames = 255;  // `stored` and `span` are one byte each
}

std::vector<uint16_t> EncodeChannelRuns(const std::vector<int16_t>& raw) {
  std::vector<uint16_t> slots;
  const size_t frameCount = raw.size();
  size_t first = 0;
  while (first < frameCount) {
    // Store values while each differs from the one before; a repeat (or the
    // byte limit) ends the stored part and the run then holds that value.
    size_t next = first + 1;
    int stored = 1;
    while (next < frameCount && stored < kMaxRunFrames && raw[next] != raw[next - 1]) {
      ++stored;
      ++next;
    }
    int span = stored;
    const int16_t held = raw[next - 1];
    while (next < frameCount && span < kMaxRunFrames && raw[next] == held) {
      ++span;
      ++next;
    }
    slots.push_back(static_cast<uint16_t>(stored | span << 8));
    for (int i = 0; i < stored; ++i) slots.push_back(static_cast<uint16_t>(raw[first + i]));
    first = next;
  }
  return slots;
}

float ChooseChannelScale(double maxDeviation) {
  if (!(maxDeviation > 0)) return 1.0f;
  int exponent = 0;
  std::frexp(maxDeviation / 32767.0, &exponent);
  return std::ldexp(1.0f, exponent);
}

}  // namespace ymdbuild
