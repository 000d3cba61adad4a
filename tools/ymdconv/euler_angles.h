// Rotations as the three Euler angles that Y_AngleQuaternion reads:
// R = Rz(angles[2]) * Ry(angles[1]) * Rx(angles[0]), radians.
#pragma once

#include <array>

namespace ymdconv {

using EulerAngles = std::array<double, 3>;

// The angles of the unit quaternion (x, y, z, w) closest to `near`: of the
// two angle triples that give the rotation, and their turns by whole
// multiples of 2 pi, the one with the least distance. Keeping consecutive
// frames close keeps each channel's range, and so its quantisation step,
// small.
EulerAngles EulerFromQuaternion(double x, double y, double z, double w, const EulerAngles& near);

}  // namespace ymdconv
