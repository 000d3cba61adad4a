#include "fit_view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadians = 3.14159265358979323846 / 180.0;
// The viewer looks from +x (yaw 180); this view turns 30 degrees round the
// model toward -y and looks down 30 degrees. Not 45: crossed quads on the
// diagonals (plants, torches) would stand edge-on to it.
constexpr double kAzimuth = -30.0;
constexpr double kElevation = 30.0;
// Share of the half view the box's picture may take: a thin border.
constexpr double kFill = 0.92;
// Nearest any corner may come: the viewer's near plane is 0.1.
constexpr double kNearest = 0.15;
// The smallest box side framed: a point or a flat line still gets a size.
constexpr double kSmallestSide = 1e-3;

struct Vec {
  double x, y, z;
};
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void FitView(const float mins[3], const float maxs[3], float fovHalfAngle, float origin[3],
             float angles[3]) {
  const double yaw = (kAzimuth + 180.0) * kRadians, pitch = kElevation * kRadians;
  // The camera's axes: forward f (pitch down is positive), right r = f x up, up u = r x f.
  const Vec f = {cos(pitch) * cos(yaw), cos(pitch) * sin(yaw), -sin(pitch)};
  const Vec r = {sin(yaw), -cos(yaw), 0.0};
  const Vec u = {r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
  const double tanX = 1.0, tanY = tan(double(fovHalfAngle));

  Vec centre = {}, half = {};
  double* c = &centre.x;
  double* h = &half.x;
  for (int a = 0; a < 3; ++a) {
    c[a] = (double(mins[a]) + double(maxs[a])) / 2;
    h[a] = std::max((double(maxs[a]) - double(mins[a])) / 2, kSmallestSide / 2);
  }
  // The point looked at, moved across the view until the picture is centred
  // (perspective draws the near corners larger), and the distance that fits
  // every corner: a corner p from the point looked at lies at depth D + p.f
  // and needs |p.r| <= kFill tanX (D + p.f), |p.u| likewise with tanY.
  double right = 0, up = 0, distance = 0;
  for (int pass = 0;; ++pass) {
    distance = 0;
    Vec corners[8];
    for (int k = 0; k < 8; ++k) {
      const Vec p = {(k & 1 ? half.x : -half.x), (k & 2 ? half.y : -half.y),
                     (k & 4 ? half.z : -half.z)};
      corners[k] = p;
      const double x = Dot(p, r) - right, y = Dot(p, u) - up, depth = Dot(p, f);
      distance = std::max({distance, fabs(x) / (kFill * tanX) - depth,
                           fabs(y) / (kFill * tanY) - depth, kNearest - depth});
    }
    if (pass == 3) break;
    double lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY;
    for (const Vec& p : corners) {
      const double depth = distance + Dot(p, f);
      const double x = (Dot(p, r) - right) / depth, y = (Dot(p, u) - up) / depth;
      lowX = std::min(lowX, x), highX = std::max(highX, x);
      lowY = std::min(lowY, y), highY = std::max(highY, y);
    }
    right += (lowX + highX) / 2 * distance;
    up += (lowY + highY) / 2 * distance;
  }
  const Vec at = {centre.x + right * r.x + up * u.x, centre.y + right * r.y + up * u.y,
                  centre.z + right * r.z + up * u.z};
  origin[0] = float(at.x - distance * f.x);
  origin[1] = float(at.y - distance * f.y);
  origin[2] = float(at.z - distance * f.z);
  angles[0] = float(kElevation);
  angles[1] = float(kAzimuth + 180.0);
  angles[2] = 0.0f;
}
