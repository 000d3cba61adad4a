/*
 * Picks the file a command line names and turns millisecond readings into seconds to play; the two
 * functions are independent, and the only state is the caller's clock.
 */
#include "yw_app.h"

#include <cstring>

#include "ystdlib.h"

namespace yWidgets {

namespace {
constexpr int kMaxArguments = 32;
}

bool ChooseFileArgument(int argc, char* const* argv, const char* extension, char (&path)[260]) {
  if (argc <= 0 || !argv) return false;
  // With 40 arguments this is argv[31].
  const char* candidate = argv[(argc < kMaxArguments ? argc : kMaxArguments) - 1];
  if (!candidate || !strstr(candidate, extension)) return false;
  Y_Sprintf(path, sizeof path, "%s", candidate);
  return true;
}

float TakeElapsedSeconds(ywFrameClock& clock, int32_t now, bool paused) {
  if (clock.last >= now) return 0.0f;
  float seconds = paused ? 0.0f : (float)(now - clock.last) * 0.001f;
  clock.last = now;
  return seconds;
}

}  // namespace yWidgets
