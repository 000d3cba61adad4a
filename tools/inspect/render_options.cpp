/*
 * Counts a frame series and numbers its file names.
 */
#include "render_options.h"

#include <cmath>
#include <cstdio>

int FrameSeries::Count() const { return int(std::floor(double(last - first) / step)) + 1; }

std::string SeriesName(const std::string& output, int index, int count) {
  int digits = 4;
  // 10000 images end at index 9999, four digits; 10001 need five.
  for (int last = count - 1; last >= 10000; last /= 10) ++digits;
  char number[16];
  snprintf(number, sizeof number, "%0*d", digits, index);
  // Output must hold at least four characters, its extension.
  return output.substr(0, output.size() - 4) + number + output.substr(output.size() - 4);
}
