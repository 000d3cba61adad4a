// A model that puts every debug overlay at a known place on ymdview's
// screen, and where that place is.
//
// The current sequence's box is flat (z from 0 to 0) and runs in x from -28
// to 4, so the viewer's first camera sits level at (20, 0, 0) looking down -x, with
// +y to the right and +z up. At 800 x 600 a point at depth d = 20 - x is then
// 400 / d pixels per unit from the window's centre in both directions: 20
// pixels per unit in the plane x = 0, where every overlay item lies.
//
// A quad at x = 5 (in front of that plane) crosses the screen as a band from
// y = 247 to 353 and x = 80 to 720; the overlays are placed to cross it, so
// depth-tested items vanish behind it and the others show through. Items
// keep clear of the HUD's text (the left column above y = 240, the right
// column above y = 175, the bottom line).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "harness/window_image.h"
#include "harness/x_session.h"
#include "ymd_builder.h"
#include "ymdview_driver.h"

namespace e2e {

struct ScreenPoint {
  double x, y;
};

// Where the viewer's first camera shows model point (x, y, z).
ScreenPoint Project(float x, float y, float z);

// Bones: 0 the root at (0, -5, -5), 1 its child at (0, -5, 5), 2 the child's
// child at (0, 0, 5), at rest (one frame, nothing animated).
// Quad corners (positions 0 to 3, counter-clockwise from the lower left as
// seen): 0 on bone 0 alone; 1 half bone 0, half bone 1; 2 on bone 1 alone;
// 3 first on bone 1 (0.75), then bone 0 (0.25).
// Hitbox on bone 0: the rectangle y 3..7, z -5..5.
// Attachment on bone 0: origin (0, -14, -5), axis ends (0, -14, -2),
// (0, -11, -5) and (3, -14, -5).
// Ragdoll joints: bone 0 (axis y, box y -6..-4, z -2..2 behind the quad,
// swing pi/4, twist 0) and bone 1 (axis z, box y -4..-2, z 4..6, swing 0,
// twist pi/4); bone 2 has none.
// Bounding boxes: the model's y -17..17, z -13..13 at x = 0; the
// sequence's x -28..4, y -19..19 at z = 0 (a line at the eye's height,
// hidden where the quad is in front).
// Collision: the square y 11..15, z -5..5, when `withCollision`.
ymdbuild::Model OverlayModel(bool withCollision);

// Pixels in which two frames of the window differ.
int DifferentPixels(const WindowImage& a, const WindowImage& b);

// A ymdview run on one model whose frames are read once they stop
// changing: the model stands still, so a frame that two captures agree on
// shows everything the last key asked for. `patience` bounds every wait
// (long under valgrind).
class SteadyViewer {
 public:
  SteadyViewer(const XvfbServer& server, XSession& session, const std::string& model,
               const std::vector<std::string>& wrapper = {}, const Environment& extraEnv = {},
               Milliseconds patience = Milliseconds(20000));
  ~SteadyViewer();  // closes the window unless Close did

  // Waits for the window and a settled frame with the HUD.
  bool WaitUntilShown();
  // Types the keys and returns the first settled frame that differs from
  // the one before (the viewer may take them all in one frame).
  WindowImage Press(std::initializer_list<KeySym> keysyms);
  WindowImage Press(KeySym keysym) { return Press({keysym}); }
  // The current settled frame.
  WindowImage Current();
  ProcessResult Close();
  ChildProcess& Process() { return run_.Process(); }

 private:
  bool Settle();

  XSession& session_;
  ModelViewerRun run_;
  Milliseconds patience_;
  Window window_ = 0;
  bool closed_ = false;
  WindowImage last_{kViewerWidth, kViewerHeight};
};

}  // namespace e2e
