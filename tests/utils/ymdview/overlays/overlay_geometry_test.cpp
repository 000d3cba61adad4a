// The overlays' geometry, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "studio_overlay_geometry.h"

namespace {

// Used where results are rounded. Checks of values that must come out exactly pass 0 instead.
constexpr float kTolerance = 1e-5f;
// The arcs' angle step as the viewer stores it (single precision).
constexpr float kEighth = 0.39269909f;

struct Vec3 {
  float x, y, z;
};

// The expected point comes as a Vec3 so that calls can write it as a braced list.
void ExpectNear3(const float* actual, Vec3 expected, float tolerance = kTolerance) {
  EXPECT_NEAR(actual[0], expected.x, tolerance);
  EXPECT_NEAR(actual[1], expected.y, tolerance);
  EXPECT_NEAR(actual[2], expected.z, tolerance);
}

// Even corners have the maximum y and odd ones the minimum. Corners 2 to 5 have the maximum x, and
// the last four have the maximum z. The edge table refers to corners by these numbers, so a new
// order would need a new table.
TEST(BoxCorners, FollowTheDrawingOrder) {
  const float min[3] = {1, 2, 3}, max[3] = {4, 5, 6};
  float corners[8][3];
  BoxCorners(min, max, corners);
  const Vec3 expected[8] = {{1, 5, 3}, {1, 2, 3}, {4, 5, 3}, {4, 2, 3},
                            {4, 5, 6}, {4, 2, 6}, {1, 5, 6}, {1, 2, 6}};
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    ExpectNear3(corners[c], expected[c], 0);
  }
}

TEST(BoxCorners, TwelveEdgesCoverEveryEdgeOfTheBoxOnce) {
  const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
  float corners[8][3];
  BoxCorners(min, max, corners);
  std::set<std::pair<int, int>> seen;
  for (const auto& edge : kBoxEdges) {
    int differing = 0;
    // On a unit box each coordinate is exactly 0 or 1, so plain comparison works. The ends of an
    // edge differ in one coordinate; two would be a diagonal of a face and three a diagonal of the
    // box.
    for (int k = 0; k < 3; ++k) differing += corners[edge[0]][k] != corners[edge[1]][k];
    EXPECT_EQ(differing, 1) << edge[0] << "-" << edge[1] << " is not an edge of the box";
    // The smaller index goes first, so an edge listed again in the other direction does not count
    // as new. Twelve different pairs are then all the edges a box has.
    seen.insert({std::min(edge[0], edge[1]), std::max(edge[0], edge[1])});
  }
  EXPECT_EQ(seen.size(), 12u);
}

TEST(BoxCorners, PosedByTheBoneMatrix) {
  // A quarter turn about z, then a move by (10, 20, 30).
  const float bone[3][4] = {{0, -1, 0, 10}, {1, 0, 0, 20}, {0, 0, 1, 30}};
  const float min[3] = {1, 2, 3}, max[3] = {4, 5, 6};
  float corners[8][3];
  PosedBoxCorners(min, max, bone, corners);
  // The matrix takes (x, y, z) to (10 - y, 20 + x, 30 + z), so (1, 5, 3) lands on (5, 21, 33).
  ExpectNear3(corners[0], {10 - 5, 20 + 1, 30 + 3});  // c0 = (1, 5, 3)
  ExpectNear3(corners[5], {10 - 2, 20 + 4, 30 + 6});  // c5 = (4, 2, 6)

  float position[3];
  // The position is the fourth column of the matrix.
  BonePosition(bone, position);
  ExpectNear3(position, {10, 20, 30}, 0);
}

// Only a negative parent means a root, which then uses its own index. Bone 0 is a valid parent.
TEST(RagdollFrameBone, ParentOrTheRootItself) {
  EXPECT_EQ(RagdollFrameBone(3, 1), 1);
  EXPECT_EQ(RagdollFrameBone(3, 0), 0);
  EXPECT_EQ(RagdollFrameBone(0, -1), 0);
  EXPECT_EQ(RagdollFrameBone(5, -1), 5);
}

struct FrameCase {
  const char* name;
  Vec3 axis, u, v;
};

// U is the x axis crossed with the joint axis, and V is the joint axis crossed with U, both at
// unit length. For z that gives U = (0, -1, 0) and V = (1, 0, 0). The order of the factors sets
// the signs, so swapping them would fail here.
TEST(RagdollFrame, PerpendicularUnitVectors) {
  const FrameCase cases[] = {
      {"z", {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
      {"y, unnormalised", {0, 2, 0}, {0, 0, 1}, {1, 0, 0}},
      {"diagonal", {1, 1, 0}, {0, 0, 1}, {0.70710678f, -0.70710678f, 0}},
      // Along x the rule's U vanishes; y x axis takes its place.
      {"x", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"-x, unnormalised", {-3, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      // Components whose squares vanish in single precision count as zero.
      {"x with a trace of y", {1, 1e-30f, 0}, {0, 0, -1}, {0, 1, 0}},
      // Just above that, the rule's own U is still good.
      {"x with a little y", {1, 1e-10f, 0}, {0, 0, 1}, {0, -1, 0}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const float axis[3] = {c.axis.x, c.axis.y, c.axis.z};
    float u[3], v[3];
    RagdollFrame(axis, u, v);
    ExpectNear3(u, c.u);
    ExpectNear3(v, c.v);
  }
}

TEST(RagdollFrame, ZeroAxisGivesZeroVectors) {
  const float axis[3] = {0, 0, 0};
  // The nines show that both vectors are really written. A zero axis has no length to divide by,
  // and the result must be zeros and not NaN.
  float u[3] = {9, 9, 9}, v[3] = {9, 9, 9};
  RagdollFrame(axis, u, v);
  ExpectNear3(u, {0, 0, 0}, 0);
  ExpectNear3(v, {0, 0, 0}, 0);
}

// The points are taken in pairs, one pair a line, and both barbs end at the tip. The axis is used
// at its given length of 2, so the tip is 8 above the joint and the barbs start 6 above it.
TEST(RagdollArrow, ShaftOfFourAxesAndBarbsFromThree) {
  const float joint[3] = {1, 1, 1}, axis[3] = {0, 0, 2}, u[3] = {0, -1, 0};
  float lines[6][3];
  RagdollArrow(joint, axis, u, lines);
  const Vec3 expected[6] = {{1, 1, 1},    {1, 1, 9},   // shaft: P to P + 4A
                            {1, 0.5f, 7}, {1, 1, 9},   // P + 3A + U/2
                            {1, 1.5f, 7}, {1, 1, 9}};  // P + 3A - U/2
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ExpectNear3(lines[i], expected[i]);
  }
}

// angles is the full list in rising order, and throughCentre tells a sector from a full circle.
struct ArcCase {
  const char* name;
  float limit;
  bool throughCentre;
  std::vector<double> angles;
};

// Multiples of the single-precision step, exact in double precision.
double Eighths(int k) { return k * double(kEighth); }

TEST(LimitArcAngles, FullCirclesAndSectors) {
  std::vector<double> circle;
  for (int k = -8; k <= 8; ++k) circle.push_back(Eighths(k));
  std::vector<double> beyondPi = {-3.5};
  // A limit beyond pi keeps the step at -pi but leaves out the one at +pi. Between -3.5 and 3.5
  // there are thus 16 steps, from -8 to 7, and 18 angles in all.
  for (int k = -8; k <= 7; ++k) beyondPi.push_back(Eighths(k));
  beyondPi.push_back(3.5);

  // Limits below 0.001 give the whole circle, and those from 0.001 up a sector from -limit to
  // +limit. The limits themselves are the first and last angles, with the whole steps between
  // them: 0.5 adds -0.3927, 0 and 0.3927. A limit that falls on a step is listed once.
  const ArcCase cases[] = {
      {"zero", 0.0f, false, circle},
      {"just under the threshold", 0.0009f, false, circle},
      {"negative", -1.0f, false, circle},
      {"quarter turn", 0.7853982f, true, {Eighths(-2), Eighths(-1), 0, Eighths(1), Eighths(2)}},
      {"one step", kEighth, true, {Eighths(-1), 0, Eighths(1)}},
      {"at the threshold", 0.001f, true, {-double(0.001f), 0, double(0.001f)}},
      {"between steps", 0.5f, true, {-0.5, Eighths(-1), 0, Eighths(1), 0.5}},
      {"beyond pi", 3.5f, true, beyondPi},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ArcAngles arc = LimitArcAngles(c.limit);
    EXPECT_EQ(arc.throughCentre, c.throughCentre);
    ASSERT_EQ(arc.count, int(c.angles.size()));
    // Compared without tolerance, so the angles must be worked out in double precision from the
    // single-precision step.
    for (int i = 0; i < arc.count; ++i) EXPECT_EQ(arc.angles[i], c.angles[i]) << "angle " << i;
  }
}

TEST(LimitArcAngles, FullCircleHasSeventeenAnglesAndMinusPiOnce) {
  const ArcAngles arc = LimitArcAngles(0.0f);
  ASSERT_EQ(arc.count, 17);
  EXPECT_NEAR(arc.angles[0], -M_PI, 1e-6);
  EXPECT_NEAR(arc.angles[16], M_PI, 1e-6);
  // A step is about 0.3927, so a second angle close to -pi would fail here.
  EXPECT_GT(arc.angles[1], arc.angles[0] + 0.39);
}

TEST(LimitArcVertices, SectorStartsAtTheCentre) {
  const float joint[3] = {10, 20, 30}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  float vertices[kArcMaxVertices][3];
  // Five angles and the centre make six vertices. Each vertex after the centre is joint + 2 * (a *
  // cos + b * sin), so the first, at -pi/4, is 1.414 along a and -1.414 along b.
  ASSERT_EQ(LimitArcVertices(0.7853982f, joint, a, b, vertices), 6);
  const float r = 2 * 0.70710678f;
  const Vec3 expected[6] = {{10, 20, 30},
                            {10 + r, 20 - r, 30},
                            {10 + 2 * 0.92387953f, 20 - 2 * 0.38268343f, 30},
                            {12, 20, 30},
                            {10 + 2 * 0.92387953f, 20 + 2 * 0.38268343f, 30},
                            {10 + r, 20 + r, 30}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ExpectNear3(vertices[i], expected[i]);
  }
}

TEST(LimitArcVertices, FullCircleHasNoCentreAndCloses) {
  const float joint[3] = {0, 0, 0}, a[3] = {0, 0, 1}, b[3] = {0, 1, 0};
  float vertices[kArcMaxVertices][3];
  // The last vertex lies on the first, which closes the circle without a centre vertex.
  ASSERT_EQ(LimitArcVertices(0.0f, joint, a, b, vertices), 17);
  ExpectNear3(vertices[0], {0, 0, -2});
  ExpectNear3(vertices[4], {0, -2, 0});  // -pi/2
  ExpectNear3(vertices[8], {0, 0, 2});   // 0
  ExpectNear3(vertices[16], {0, 0, -2});
  for (int i = 0; i < 17; ++i) {
    const float radius = std::hypot(vertices[i][1], vertices[i][2]);
    EXPECT_NEAR(radius, 2.0f, kTolerance) << "vertex " << i;
  }
}

// One physics unit is 39.37 model units. Physics z becomes model y and physics y becomes model z,
// with no change of sign: -0.25 in z gives -9.8425 in y.
TEST(PhysicsToModel, ScalesAndSwapsTheLastTwoAxes) {
  const struct {
    Vec3 physics, model;
  } cases[] = {
      {{1, 0, 0}, {39.37f, 0, 0}},
      {{0, 1, 0}, {0, 0, 39.37f}},
      {{0, 0, 2}, {0, 78.74f, 0}},
      {{-1, 0.5f, -0.25f}, {-39.37f, -9.8425f, 19.685f}},
  };
  for (const auto& c : cases) {
    const float physics[3] = {c.physics.x, c.physics.y, c.physics.z};
    float model[3];
    PhysicsToModel(physics, model);
    ExpectNear3(model, c.model);
  }
}

struct ColourCase {
  const char* name;
  int count;
  uint8_t bones[4];
  float weights[4];
  int selected;
  bool weighting;
  Vec3 rgb;
};

TEST(WireframeColour, SelectedBoneWeights) {
  const Vec3 white{1, 1, 1}, red{1, 0, 0};
  const ColourCase cases[] = {
      {"off: first bone selected", 2, {2, 5}, {0.5f, 0.5f}, 2, false, red},
      {"off: only the first bone counts", 2, {2, 5}, {0.5f, 0.5f}, 5, false, white},
      {"on: half weight", 2, {2, 5}, {0.5f, 0.5f}, 2, true, {0.5f, 0.5f, 0}},
      {"on: second influence", 2, {2, 5}, {0.75f, 0.25f}, 5, true, {0.25f, 0.75f, 0}},
      {"on: weight used as stored", 1, {3}, {1.5f}, 3, true, {1.5f, -0.5f, 0}},
      {"on: beyond the count", 1, {2, 5}, {1, 0}, 5, true, white},
      {"on: bone not pulling", 4, {0, 1, 3, 4}, {0.25f, 0.25f, 0.25f, 0.25f}, 2, true, white},
      {"off: no influences", 0, {2}, {1}, 2, false, white},
      {"on: no influences", 0, {2}, {1}, 2, true, white},
      {"no bone selected", 1, {0}, {1}, -1, true, white},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    YMD_Weights weights{};
    weights.count = c.count;
    // All four slots are filled whatever the count, so a bone stored past the count is there to be
    // picked up by code that ignores it.
    for (int k = 0; k < 4; ++k) {
      weights.bone[k] = c.bones[k];
      weights.weight[k] = c.weights[k];
    }
    // Values no case expects, so a channel left unwritten shows up.
    float rgb[3] = {-9, -9, -9};
    WireframeColour(weights, c.selected, c.weighting, rgb);
    ExpectNear3(rgb, c.rgb, 0);
  }
}

}  // namespace
