// What the keys and the clock do to the shown texture.
#pragma once

#include <cstdint>

#include "yw_app.h"

class cYtxTexture;

struct cPlayback {
  bool animate = true;  // space toggles it
  yWidgets::ywFrameClock clock;
};

// A key code from the toolkit: space pauses, cursor keys step while paused,
// keypad plus and minus scale. Other keys are ignored.
void HandleViewerKey(int key, cPlayback& playback, cYtxTexture& texture);

// One pass of the frame loop's clock: plays the time since the last pass
// when animating, discards it when paused. A clock that has not moved
// forward changes nothing.
void AdvancePlayback(int32_t now, cPlayback& playback, cYtxTexture& texture);
