#include "euler_angles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ystdlib.h"

namespace ymdconv {
namespace {

// Angles back to a quaternion through ystdlib, which the readers use.
void Quaternion(const EulerAngles& angles, float q[4]) {
  const float a[3] = {float(angles[0]), float(angles[1]), float(angles[2])};
  Y_AngleQuaternion(a, q);
}

TEST(EulerAnglesTest, GiveBackTheRotationYstdlibMadeThemFrom) {
  const EulerAngles cases[] = {
      {0, 0, 0},
      {0.3, -0.2, 1.1},
      {-2.5, 1.2, 3.0},
      {1.0, M_PI / 2, 0.4},
      {0.7, -M_PI / 2, -1.3},
      {3.1, 0.01, -3.1},
      {0, 0, M_PI},
  };
  for (const EulerAngles& angles : cases) {
    float q[4], back[4];
    Quaternion(angles, q);
    Quaternion(EulerFromQuaternion(q[0], q[1], q[2], q[3], {0, 0, 0}), back);
    const float dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-6f) << angles[0] << " " << angles[1] << " " << angles[2];
  }
}

// Consecutive frames stay close: a turn past pi continues instead of
// jumping back by 2 pi, and whole turns of `near` are kept.
TEST(EulerAnglesTest, StayNearThePreviousFrame) {
  float q[4];
  Quaternion({0.2, 0.1, M_PI + 0.1}, q);
  const EulerAngles past = EulerFromQuaternion(q[0], q[1], q[2], q[3], {0.2, 0.1, M_PI});
  EXPECT_NEAR(past[2], M_PI + 0.1, 1e-5);
  const EulerAngles turned =
      EulerFromQuaternion(q[0], q[1], q[2], q[3], {0.2 + 4 * M_PI, 0.1, M_PI + 0.1});
  EXPECT_NEAR(turned[0], 0.2 + 4 * M_PI, 1e-5);
  EXPECT_NEAR(turned[1], 0.1, 1e-5);
}

}  // namespace
}  // namespace ymdconv
