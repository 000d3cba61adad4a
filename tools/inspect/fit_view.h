// The camera of `--view fit`: the box of what is shown, seen from a raised
// three-quarter view through the viewer's own projection, filling the
// picture whatever the model's size or shape.
#pragma once

// Camera position and angles (pitch, yaw, roll in degrees, as the viewer's
// camera takes them) that show the box `mins`..`maxs` from 30 degrees round
// from the viewer's side and 30 degrees above it, with every corner inside
// the view of the viewer's projection (horizontal half angle 45 degrees,
// vertical `fovHalfAngle` radians) and the box's picture centred. A box of
// no size is framed as a small one about its centre.
void FitView(const float mins[3], const float maxs[3], float fovHalfAngle, float origin[3],
             float angles[3]);
