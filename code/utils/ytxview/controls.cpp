/*
 * Turns key codes and clock readings into changes to the playback state and the texture; the
 * animate flag decides whether time or the cursor keys move the frame.
 */
#include "controls.h"

#include "texture.h"
#include "ywidgets.h"

using namespace yWidgets;

void HandleViewerKey(int key, cPlayback& playback, cYtxTexture& texture) {
  switch (key) {
    case YWK_SPACE:
      playback.animate = !playback.animate;
      break;
    case YWK_LEFT:
    case YWK_UP:
      if (!playback.animate) texture.StepFrame(-1);
      break;
    case YWK_RIGHT:
    case YWK_DOWN:
      if (!playback.animate) texture.StepFrame(+1);
      break;
    case YWK_KP_PLUS:
      texture.ChangeScale(true);
      break;
    case YWK_KP_MINUS:
      texture.ChangeScale(false);
      break;
  }
}

void AdvancePlayback(int32_t now, cPlayback& playback, cYtxTexture& texture) {
  // Called even while paused, so paused time is not played in one jump on resuming.
  float seconds = TakeElapsedSeconds(playback.clock, now, !playback.animate);
  if (seconds > 0.0f) texture.Update(seconds);
}
