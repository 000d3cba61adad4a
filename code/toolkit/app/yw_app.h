// What both viewer programs do alike around their window.
#pragma once

#include <cstdint>

namespace yWidgets {

// The file a viewer's command line names: the last of the first 32
// arguments (the program name itself when there are no others), which must
// contain `extension` (case-sensitive, anywhere in it); copied into `path`
// cut to 259 characters. False when the command line names no such file:
// the caller then prints its usage text.
bool ChooseFileArgument(int argc, char* const* argv, const char* extension, char (&path)[260]);

// The frame loop's clock: the reading of the previous pass, in milliseconds.
struct ywFrameClock {
  int32_t last = 0;
};

// One pass of the frame loop. Returns the seconds to play since the last
// pass, or 0 when the clock has not moved forward (that time is then played
// in a later pass). While paused the time passes unplayed, so playing
// resumes where it stopped.
float TakeElapsedSeconds(ywFrameClock& clock, int32_t now, bool paused);

}  // namespace yWidgets
