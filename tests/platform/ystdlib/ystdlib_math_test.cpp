/*
 * Checks the quaternion, bone-matrix, vector, angle and OpenGL matrix functions against rotations
 * done by hand in double or positions simple enough to work out on paper. Two layouts appear: a
 * bone is 12 floats in three rows of four, with the translation at 3, 7 and 11, while an OpenGL
 * matrix is 16 floats stored by columns, with the translation at 12 to 14. Many tests chain angles
 * to a quaternion, the quaternion to a matrix and the matrix to probe vectors, so a fault in an
 * early step also fails the later ones. Quaternion angles are radians; the transform, view and
 * angle-wrapping functions take degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ystdlib.h"

namespace {

// Absolute error allowed per component. Neighbouring floats near 64 are already about 7.6e-6
// apart, so the view test passes a looser 1e-4.
constexpr float kTolerance = 1e-5f;
constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
  float v[3];
};

void ExpectNear3(const float* actual, float x, float y, float z, float tolerance = kTolerance) {
  EXPECT_NEAR(actual[0], x, tolerance);
  EXPECT_NEAR(actual[1], y, tolerance);
  EXPECT_NEAR(actual[2], z, tolerance);
}

// Right-handed rotation of `v` about one coordinate axis, done in double by
// hand, independent of the library.
Vec3 RotateAboutAxis(Vec3 v, int axis, double radians) {
  // The turned pair is (y, z) for axis 0, (z, x) for 1 and (x, y) for 2. This cyclic order keeps a
  // positive angle right-handed about each axis: a quarter turn about axis 2 takes x to y.
  int u = (axis + 1) % 3, w = (axis + 2) % 3;
  double c = cos(radians), s = sin(radians);
  // The copy keeps the component along the axis. The sums below read `v`, not `r`, so the second
  // does not pick up the already turned first component.
  Vec3 r = v;
  r.v[u] = float(c * v.v[u] - s * v.v[w]);
  r.v[w] = float(s * v.v[u] + c * v.v[w]);
  return r;
}

// Applies an OpenGL column-major matrix to a point.
Vec3 ApplyGL(const float m[16], Vec3 p) {
  Vec3 r;
  for (int row = 0; row < 3; ++row) {
    // The last column is added unscaled because the point's w is taken as 1.
    r.v[row] = m[row] * p.v[0] + m[4 + row] * p.v[1] + m[8 + row] * p.v[2] + m[12 + row];
  }
  return r;
}

void BoneFromAngles(float x, float y, float z, float tx, float ty, float tz, float bone[12]) {
  float angles[3] = {x, y, z}, q[4];
  Y_AngleQuaternion(angles, q);
  Y_QuaternionMatrix(q, bone);
  // A quaternion carries no translation, so the fourth element of each row must be filled in
  // before the bone can serve Y_VectorTransform or Y_ConcatTransforms.
  bone[3] = tx;
  bone[7] = ty;
  bone[11] = tz;
}

// Radians about x, y and z. The first three rows turn about a single axis and pin down each sign;
// the others mix all three, which exposes a wrong order.
const float kAngleCases[][3] = {
    {0.3f, 0.0f, 0.0f},  {0.0f, -1.1f, 0.0f}, {0.0f, 0.0f, 2.5f},
    {0.4f, 0.7f, -1.9f}, {-2.8f, 1.2f, 0.6f}, {3.1f, -0.2f, 3.0f},
};

TEST(YstdlibMath, AngleQuaternionAppliesXThenYThenZ) {
  const Vec3 probes[] = {{{1, 0, 0}}, {{0, 1, 0}}, {{0.3f, -0.5f, 0.8f}}};
  for (const auto& angles : kAngleCases) {
    float q[4], bone[12];
    Y_AngleQuaternion(angles, q);
    Y_QuaternionMatrix(q, bone);
    for (Vec3 probe : probes) {
      // Each turn is about a fixed axis and acts on the previous result, so the matrix under test
      // has to equal Rz * Ry * Rx.
      Vec3 expected = RotateAboutAxis(probe, 0, angles[0]);
      expected = RotateAboutAxis(expected, 1, angles[1]);
      expected = RotateAboutAxis(expected, 2, angles[2]);
      float actual[3];
      Y_VectorRotate(probe.v, bone, actual);
      ExpectNear3(actual, expected.v[0], expected.v[1], expected.v[2]);
    }
  }
}

TEST(YstdlibMath, QuaternionMatrixIsOrthonormalWithDeterminantOne) {
  for (const auto& angles : kAngleCases) {
    float q[4], m[12];
    Y_AngleQuaternion(angles, q);
    Y_QuaternionMatrix(q, m);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Dot product of rows i and j of the 3x3 part; the fourth element of each row is left out.
        float dot = m[i * 4] * m[j * 4] + m[i * 4 + 1] * m[j * 4 + 1] + m[i * 4 + 2] * m[j * 4 + 2];
        EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, kTolerance);
      }
    }
    // Orthonormal rows alone would also admit a reflection, whose determinant is -1.
    float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                m[2] * (m[4] * m[9] - m[5] * m[8]);
    EXPECT_NEAR(det, 1.0f, kTolerance);
  }
}

TEST(YstdlibMath, SlerpGivesPExactlyAtZeroAndTheTargetRotationAtOne) {
  // Unit length: 0.01 + 0.04 + 0.09 + 0.86 = 1.
  const float p[4] = {0.1f, 0.2f, 0.3f, 0.9273618f};
  const float cases[][4] = {
      {0.0f, 0.0f, 0.7071068f, 0.7071068f},  // far apart
      {0.1f, 0.2f, 0.3f, 0.9273619f},        // nearly parallel: the blended branch
      {-0.1f, -0.2f, -0.3f, -0.9273618f},    // the same rotation negated
  };
  for (const auto& q : cases) {
    float result[4];
    Y_QuaternionSlerp(p, q, 0.0f, result);
    // Compared byte by byte: at 0 the result must be p itself, neither negated nor off by a
    // rounding step, even when q is -p.
    EXPECT_EQ(0, memcmp(result, p, sizeof result));

    Y_QuaternionSlerp(p, q, 1.0f, result);
    // A quaternion and its negation are the same rotation, so a dot product of -1 is as good as 1.
    float dot = result[0] * q[0] + result[1] * q[1] + result[2] * q[2] + result[3] * q[3];
    EXPECT_NEAR(fabsf(dot), 1.0f, kTolerance);
  }
}

TEST(YstdlibMath, SlerpTakesTheShortWayAndKeepsConstantSpeed) {
  const float identity[4] = {0, 0, 0, 1};
  const float s = float(sin(kPi / 4)), c = float(cos(kPi / 4));
  const float quarterTurnZ[4] = {0, 0, s, c};
  const float negatedQuarterTurnZ[4] = {0, 0, -s, -c};
  // A quarter turn has the half angle pi/4, so a quarter of the way is pi/16. Blending the
  // components and normalizing would give about 0.1885 instead of 0.1963 and fail.
  const float expectedAtQuarter[4] = {0, 0, float(sin(kPi / 16)), float(cos(kPi / 16))};
  // The negated form has a dot product of about -0.707 with the identity; unless its sign is
  // flipped first, the path goes the long way round.
  for (const float* q : {quarterTurnZ, negatedQuarterTurnZ}) {
    float result[4];
    Y_QuaternionSlerp(identity, q, 0.25f, result);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(result[i], expectedAtQuarter[i], kTolerance);
  }
}

TEST(YstdlibMath, ConcatAppliesLocalFirstThenParent) {
  float parent[12], local[12], combined[12];
  BoneFromAngles(0, 0, float(kPi / 2), 10, 0, 0, parent);  // quarter turn about z, then +10 x
  BoneFromAngles(0, 0, 0, 1, 0, 0, local);
  Y_ConcatTransforms(parent, local, combined);

  const float origin[3] = {0, 0, 0};
  float out[3];
  Y_VectorTransform(origin, combined, out);
  ExpectNear3(out, 10, 1, 0);  // parent(local(0)); the other order gives (11, 0, 0)
  const float probe[3] = {0, 2, 0};
  Y_VectorTransform(probe, combined, out);
  // Local makes (0, 2, 0) into (1, 2, 0), the quarter turn gives (-2, 1, 0), and the parent's
  // shift gives (8, 1, 0).
  ExpectNear3(out, 8, 1, 0);
}

TEST(YstdlibMath, TransformAddsTranslationAndRotateDoesNot) {
  float bone[12];
  BoneFromAngles(0, 0, float(kPi / 2), 5, 6, 7, bone);
  float v[3] = {1, 0, 0}, out[3];
  Y_VectorTransform(v, bone, out);
  ExpectNear3(out, 5, 7, 7);
  Y_VectorRotate(v, bone, out);
  ExpectNear3(out, 0, 1, 0);
  // Were x stored before y is computed, y would come out as 5 + 6 = 11 instead of 7.
  Y_VectorTransform(v, bone, v);  // in place
  ExpectNear3(v, 5, 7, 7);
}

TEST(YstdlibMath, NormalizeReturnsTheLengthAndLeavesZeroAlone) {
  float v[3] = {3, 0, -4};
  EXPECT_FLOAT_EQ(Y_VectorNormalize(v), 5.0f);
  ExpectNear3(v, 0.6f, 0, -0.8f);
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(Y_VectorNormalize(zero), 0.0f);
  // Tolerance 0 demands exact zeros; a division by the zero length would give NaN, which fails
  // too.
  ExpectNear3(zero, 0, 0, 0, 0);
}

TEST(YstdlibMath, NormalizeAnglesWrapsIntoHalfOpenRange) {
  // The range is [-180, 180), so 180 itself becomes -180, and 540 - 720 gives -180 as well.
  const struct {
    float in, out;
  } cases[] = {
      {0, 0},      {179.5f, 179.5f}, {180, -180}, {-180, -180},     {540, -180},
      {190, -170}, {-190, 170},      {725, 5},    {-1e-7f, -1e-7f}, {-725, -5},
  };
  for (const auto& c : cases) {
    float angles[3] = {c.in, c.in, c.in};
    Y_NormalizeAngles(angles);
    for (float a : angles) EXPECT_NEAR(a, c.out, 1e-4f) << c.in;
  }
  // Floats near 1e9 are 64 apart, so no exact angle is expected, only the range. The third value
  // is one float step below 360.
  float extreme[3] = {1e9f, -1e9f, 359.99997f};
  Y_NormalizeAngles(extreme);
  for (float a : extreme) {
    EXPECT_GE(a, -180.0f);
    EXPECT_LT(a, 180.0f);
  }
}

TEST(YstdlibMath, TransformMatrixIsTranslateYawPitchRoll) {
  const float origin[3] = {1, 2, 3};
  float m[16];
  // a0 about z applied last, a2 about x first.
  Y_BuildTransformMatrix(90, 90, 0, origin, m);
  Vec3 out = ApplyGL(m, {{0, 0, 1}});
  ExpectNear3(out.v, 1, 3, 3);  // Ry takes z to x, then Rz takes x to y
  Y_BuildTransformMatrix(0, 0, 90, origin, m);
  // Only the x turn is set: y goes to z, and (0, 0, 1) plus the origin is (1, 2, 4).
  out = ApplyGL(m, {{0, 1, 0}});
  ExpectNear3(out.v, 1, 2, 4);
  // ApplyGL skips the bottom row, so its elements are checked directly.
  EXPECT_EQ(m[3], 0.0f);
  EXPECT_EQ(m[15], 1.0f);

  // The model viewer reads the first 12 floats as a bone matrix to bring
  // world directions into model space: that is the inverse rotation.
  Y_BuildTransformMatrix(90, 0, 0, origin, m);
  float world[3] = {0, 1, 0}, local[3];
  // Read as rows, the column-stored matrix appears transposed, and the transpose of a rotation is
  // its inverse: y goes back to x.
  Y_VectorRotate(world, m, local);
  ExpectNear3(local, 1, 0, 0);
}

TEST(YstdlibMath, ViewMatrixLooksAlongTheCameraAngles) {
  // The model viewer's initial camera for a box (-10,-10,0)-(10,10,60):
  // at (60, 0, 52.5), pitched down atan2(22.5, 60), turned 180 degrees, so
  // its line of sight passes through (0, 0, 30).
  const float pitch = float(atan2(22.5, 60) * 180 / kPi), yaw = 180, roll = 0;
  const float negatedPosition[3] = {-60, 0, -52.5f};
  float m[16];
  // Angles and position are all negated because a view matrix undoes the camera's placement.
  Y_BuildViewMatrix(-roll, -pitch, -yaw, negatedPosition, m);

  const float distance = float(sqrt(60.0 * 60.0 + 22.5 * 22.5));
  Vec3 centre = ApplyGL(m, {{0, 0, 30}});
  // The view looks down -z, so the point aimed at lands on the axis at minus its distance, about
  // 64.08.
  ExpectNear3(centre.v, 0, 0, -distance, 1e-4f);
  Vec3 toTheRight = ApplyGL(m, {{0, 5, 30}});  // facing -x, +y is on the right
  ExpectNear3(toTheRight.v, 5, 0, -distance, 1e-4f);
  Vec3 eye = ApplyGL(m, {{60, 0, 52.5f}});
  ExpectNear3(eye.v, 0, 0, 0, 1e-4f);
  Vec3 up = ApplyGL(m, {{60, 0, 53.5f}});  // straight up tilts back toward the viewer
  EXPECT_GT(up.v[1], 0.9f);
  EXPECT_GT(up.v[2], 0.0f);
}

}  // namespace
