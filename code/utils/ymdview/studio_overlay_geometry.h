// The geometry of the debug overlays as plain data: box corners and edges,
// the ragdoll joints' axis frames, arrows and limit arcs, the physics-to-model
// conversion and the wireframe's weight colours. Nothing here touches
// OpenGL, so all of it can be checked without a context.
#pragma once

#include "ymd_format.h"

// --- boxes

// Corner c0..c7 of the box from `min` to `max`, in the order every overlay
// box is drawn with: the four corners at min.z, then the four at max.z,
// walking around the box.
void BoxCorners(const float min[3], const float max[3], float corners[8][3]);

// The same corners, each placed by a bone matrix (rotation and translation).
void PosedBoxCorners(const float min[3], const float max[3], const float bone[3][4],
                     float corners[8][3]);

// The twelve edges as pairs of corner numbers, in drawing order.
extern const int kBoxEdges[12][2];

// --- bones

// Translation of a bone matrix: where the bone sits in model space.
void BonePosition(const float bone[3][4], float position[3]);

// --- ragdoll joints

// The bone whose rotation orients a joint's axis: its parent, or the bone
// itself for a root.
int RagdollFrameBone(int bone, int parent);

// Two unit vectors perpendicular to the (posed, unnormalised) joint axis
// `axis` and to each other: U = x × axis and V = axis × U, both normalised.
// An axis along x would make U zero; then U = y × axis instead, so the
// arcs of such joints stay visible. A zero axis gives zero vectors.
void RagdollFrame(const float axis[3], float u[3], float v[3]);

// The red arrow along the axis: three segments (shaft and two barbs), as
// six line end points.
void RagdollArrow(const float joint[3], const float axis[3], const float u[3], float lines[6][3]);

// Angles of one limit arc. A limit below 0.001 rad is a full circle from -pi
// to pi (first and last vertex coincide); otherwise a sector from -limit to
// limit that the line loop closes through the joint's centre.
enum { kArcMaxAngles = 18, kArcMaxVertices = kArcMaxAngles + 1 };
struct ArcAngles {
  bool throughCentre;
  int count;
  double angles[kArcMaxAngles];  // radians
};
ArcAngles LimitArcAngles(float limit);

// The line-loop vertices of a limit arc of radius 2 around `joint` in the
// plane of `a` (angle 0) and `b` (angle pi/2): the centre first for a
// sector. Returns the vertex count.
int LimitArcVertices(float limit, const float joint[3], const float a[3], const float b[3],
                     float vertices[kArcMaxVertices][3]);

// --- collision

// Physics length units per model unit.
constexpr float kModelUnitsPerPhysicsUnit = 39.37f;

// A physics vertex in model space: scaled to model units, second and third
// coordinates exchanged.
void PhysicsToModel(const float physics[3], float model[3]);

// --- wireframe

// Colour of a wireframe corner whose position entry has weights `weights`:
// where `selectedBone` pulls on it, (w, 1 - w, 0) with weighting on and red
// with it off (only the first influence counts then); white otherwise.
void WireframeColour(const YMD_Weights& weights, int selectedBone, bool weighting, float rgb[3]);
