#include "euler_angles.h"

#include <algorithm>
#include <cmath>

namespace ymdconv {

namespace {

// `angle` moved by whole turns to lie within half a turn of `near`.
double NearestTurn(double angle, double near) {
  return angle - 2 * M_PI * std::round((angle - near) / (2 * M_PI));
}

EulerAngles NearestTurns(const EulerAngles& angles, const EulerAngles& near) {
  return {NearestTurn(angles[0], near[0]), NearestTurn(angles[1], near[1]),
          NearestTurn(angles[2], near[2])};
}

double Distance(const EulerAngles& a, const EulerAngles& b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

}  // namespace

EulerAngles EulerFromQuaternion(double x, double y, double z, double w, const EulerAngles& near) {
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  x /= length, y /= length, z /= length, w /= length;
  // Elements of R = Rz(c) Ry(b) Rx(a): R20 = -sin b, R21 = cos b sin a,
  // R22 = cos b cos a, R10 = cos b sin c, R00 = cos b cos c.
  const double r00 = 1 - 2 * (y * y + z * z), r10 = 2 * (x * y + w * z);
  const double r20 = 2 * (x * z - w * y), r21 = 2 * (y * z + w * x);
  const double r22 = 1 - 2 * (x * x + y * y);
  const double r01 = 2 * (x * y - w * z), r11 = 1 - 2 * (x * x + z * z);
  EulerAngles first;
  first[1] = std::asin(std::clamp(-r20, -1.0, 1.0));
  if (std::fabs(r20) < 1 - 1e-9) {
    first[0] = std::atan2(r21, r22);
    first[2] = std::atan2(r10, r00);
  } else {
    // Gimbal lock: only a - c (b = +90 degrees) or a + c (b = -90) is fixed;
    // keep a where it was and put the rest into c.
    first[0] = near[0];
    const double combined = std::atan2(-r01, r11);  // c - a sin b
    first[2] = combined + first[0] * std::copysign(1.0, -r20);
  }
  const EulerAngles second{first[0] + M_PI, M_PI - first[1], first[2] + M_PI};
  const EulerAngles a = NearestTurns(first, near), b = NearestTurns(second, near);
  return Distance(a, near) <= Distance(b, near) ? a : b;
}

}  // namespace ymdconv
