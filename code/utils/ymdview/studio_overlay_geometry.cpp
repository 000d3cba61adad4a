#include "studio_overlay_geometry.h"

#include <cmath>

#include "studio.h"
#include "ystdlib.h"

namespace {

void Set(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// out = p + s * a + t * b
void Combine(const float p[3], float s, const float a[3], float t, const float b[3], float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = p[k] + s * a[k] + t * b[k];
}

// The joint arcs' radius and the arrow's length and barbs, in model units.
constexpr float kArcRadius = 2.0f;
constexpr float kArrowLength = 4.0f;
constexpr float kBarbStart = 3.0f;
constexpr float kBarbHalfWidth = 0.5f;

// Below this a limit means "no limit drawn as a sector": a full circle.
constexpr float kSmallestSectorLimit = 0.001f;
// Arcs step in eighths of a half turn; the step is the single-precision
// value, and whole multiples of it are exact in double precision, so
// -8 steps meets -pi exactly and is not added twice.
constexpr float kArcStep = 0.39269909f;
constexpr float kPi = 3.14159265f;

}  // namespace

const int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 0}, {7, 1}};

void BoxCorners(const float min[3], const float max[3], float corners[8][3]) {
  Set(corners[0], min[0], max[1], min[2]);
  Set(corners[1], min[0], min[1], min[2]);
  Set(corners[2], max[0], max[1], min[2]);
  Set(corners[3], max[0], min[1], min[2]);
  Set(corners[4], max[0], max[1], max[2]);
  Set(corners[5], max[0], min[1], max[2]);
  Set(corners[6], min[0], max[1], max[2]);
  Set(corners[7], min[0], min[1], max[2]);
}

void PosedBoxCorners(const float min[3], const float max[3], const float bone[3][4],
                     float corners[8][3]) {
  BoxCorners(min, max, corners);
  for (int c = 0; c < 8; ++c) Y_VectorTransform(corners[c], bone[0], corners[c]);
}

void BonePosition(const float bone[3][4], float position[3]) {
  Set(position, bone[0][3], bone[1][3], bone[2][3]);
}

int RagdollFrameBone(int bone, int parent) { return parent >= 0 ? parent : bone; }

void RagdollFrame(const float axis[3], float u[3], float v[3]) {
  Set(u, 0.0f, -axis[2], axis[1]);
  // NOTE: a zero length also covers components so small that their squares
  // vanish in single precision; such a U could not be normalised either.
  if (Y_VectorNormalize(u) == 0.0f) {
    Set(u, axis[2], 0.0f, -axis[0]);
    Y_VectorNormalize(u);
  }
  Set(v, axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2],
      axis[0] * u[1] - axis[1] * u[0]);
  Y_VectorNormalize(v);
}

void RagdollArrow(const float joint[3], const float axis[3], const float u[3], float lines[6][3]) {
  float tip[3];
  Combine(joint, kArrowLength, axis, 0.0f, u, tip);
  Combine(joint, 0.0f, axis, 0.0f, u, lines[0]);
  Combine(joint, kBarbStart, axis, kBarbHalfWidth, u, lines[2]);
  Combine(joint, kBarbStart, axis, -kBarbHalfWidth, u, lines[4]);
  for (int k = 1; k < 6; k += 2) Set(lines[k], tip[0], tip[1], tip[2]);
}

ArcAngles LimitArcAngles(float limit) {
  ArcAngles arc{};
  arc.throughCentre = !(limit < kSmallestSectorLimit);
  const double end = arc.throughCentre ? double(limit) : double(kPi);
  arc.angles[arc.count++] = -end;
  for (int j = 0; j < 16; ++j) {
    const double theta = (j - 8) * double(kArcStep);
    if (theta >= end) break;
    if (theta > -end) arc.angles[arc.count++] = theta;
  }
  arc.angles[arc.count++] = end;
  return arc;
}

int LimitArcVertices(float limit, const float joint[3], const float a[3], const float b[3],
                     float vertices[kArcMaxVertices][3]) {
  const ArcAngles arc = LimitArcAngles(limit);
  int count = 0;
  if (arc.throughCentre) Set(vertices[count++], joint[0], joint[1], joint[2]);
  for (int i = 0; i < arc.count; ++i) {
    const float c = float(kArcRadius * std::cos(arc.angles[i]));
    const float s = float(kArcRadius * std::sin(arc.angles[i]));
    Combine(joint, c, a, s, b, vertices[count++]);
  }
  return count;
}

void PhysicsToModel(const float physics[3], float model[3]) {
  Set(model, physics[0] * kModelUnitsPerPhysicsUnit, physics[2] * kModelUnitsPerPhysicsUnit,
      physics[1] * kModelUnitsPerPhysicsUnit);
}

void WireframeColour(const YMD_Weights& weights, int selectedBone, bool weighting, float rgb[3]) {
  // The same search and colours as the selected bone's marks; an entry
  // without influences stays white here even where its first bone matches.
  if (weights.count < 1 || !Studio_BoneMark(weights, selectedBone, weighting, rgb))
    Set(rgb, 1.0f, 1.0f, 1.0f);
}
