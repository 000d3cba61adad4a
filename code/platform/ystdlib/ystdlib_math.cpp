// Vector, quaternion and matrix math. Conventions are in ystdlib.h.
#include <cmath>
#include <cstring>

#include "ystdlib.h"

namespace {

constexpr float kDegreesToRadians = float(M_PI / 180.0);

// 3 x 3 rotations, row-major, acting on column vectors.
struct Rotation {
  float m[3][3];
};

Rotation Multiply(const Rotation& a, const Rotation& b) {
  Rotation r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  return r;
}

// Right-handed rotation by `degrees` about coordinate axis `axis` (0 x, 1 y, 2 z).
Rotation AxisRotation(int axis, float degrees) {
  float s = sinf(degrees * kDegreesToRadians), c = cosf(degrees * kDegreesToRadians);
  int u = (axis + 1) % 3, v = (axis + 2) % 3;
  Rotation r = {};
  r.m[axis][axis] = 1.0f;
  r.m[u][u] = c;
  r.m[u][v] = -s;
  r.m[v][u] = s;
  r.m[v][v] = c;
  return r;
}

// OpenGL column-major 4 x 4 from a rotation and a translation.
void StoreGLMatrix(const Rotation& r, const float translation[3], float matrix[16]) {
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) matrix[col * 4 + row] = r.m[row][col];
    matrix[col * 4 + 3] = 0.0f;
  }
  for (int row = 0; row < 3; ++row) matrix[12 + row] = translation[row];
  matrix[15] = 1.0f;
}

void Rotate(const float v[3], const Rotation& r, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = r.m[i][0] * v[0] + r.m[i][1] * v[1] + r.m[i][2] * v[2];
}

}  // namespace

void Y_MathLib_Initialize(int, int, int) {}

void Y_AngleQuaternion(const float angles[3], float quaternion[4]) {
  // q = qz * qy * qx, the quaternion of R = Rz * Ry * Rx.
  float sx = sinf(angles[0] * 0.5f), cx = cosf(angles[0] * 0.5f);
  float sy = sinf(angles[1] * 0.5f), cy = cosf(angles[1] * 0.5f);
  float sz = sinf(angles[2] * 0.5f), cz = cosf(angles[2] * 0.5f);
  quaternion[0] = sx * cy * cz - cx * sy * sz;
  quaternion[1] = cx * sy * cz + sx * cy * sz;
  quaternion[2] = cx * cy * sz - sx * sy * cz;
  quaternion[3] = cx * cy * cz + sx * sy * sz;
}

void Y_QuaternionSlerp(const float p[4], const float q[4], float t, float result[4]) {
  // Callers sample the first frame with t = 0 and expect p unchanged, which
  // the renormalising branch below would not guarantee.
  if (t == 0.0f) {
    memmove(result, p, 4 * sizeof(float));
    return;
  }
  float target[4];
  float dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
  float sign = dot < 0.0f ? -1.0f : 1.0f;  // q and -q are one rotation; take the short way
  for (int i = 0; i < 4; ++i) target[i] = sign * q[i];
  dot *= sign;

  if (dot < 0.9995f) {
    float omega = acosf(dot);
    float sinOmega = sinf(omega);
    float scaleP = sinf((1.0f - t) * omega) / sinOmega;
    float scaleQ = sinf(t * omega) / sinOmega;
    for (int i = 0; i < 4; ++i) result[i] = scaleP * p[i] + scaleQ * target[i];
    return;
  }
  // Nearly parallel: sin(omega) vanishes, so blend linearly and renormalise.
  float lengthSquared = 0.0f;
  for (int i = 0; i < 4; ++i) {
    target[i] = (1.0f - t) * p[i] + t * target[i];
    lengthSquared += target[i] * target[i];
  }
  float inverse = lengthSquared > 0.0f ? 1.0f / sqrtf(lengthSquared) : 0.0f;
  for (int i = 0; i < 4; ++i) result[i] = target[i] * inverse;
}

void Y_QuaternionMatrix(const float quaternion[4], float matrix[12]) {
  float x = quaternion[0], y = quaternion[1], z = quaternion[2], w = quaternion[3];
  matrix[0] = 1.0f - 2.0f * (y * y + z * z);
  matrix[1] = 2.0f * (x * y - w * z);
  matrix[2] = 2.0f * (x * z + w * y);
  matrix[4] = 2.0f * (x * y + w * z);
  matrix[5] = 1.0f - 2.0f * (x * x + z * z);
  matrix[6] = 2.0f * (y * z - w * x);
  matrix[8] = 2.0f * (x * z - w * y);
  matrix[9] = 2.0f * (y * z + w * x);
  matrix[10] = 1.0f - 2.0f * (x * x + y * y);
}

void Y_ConcatTransforms(const float parent[12], const float local[12], float result[12]) {
  for (int row = 0; row < 3; ++row) {
    const float* p = parent + row * 4;
    for (int col = 0; col < 4; ++col) {
      result[row * 4 + col] = p[0] * local[col] + p[1] * local[4 + col] + p[2] * local[8 + col];
    }
    result[row * 4 + 3] += p[3];
  }
}

void Y_VectorTransform(const float vector[3], const float matrix[12], float result[3]) {
  float v0 = vector[0], v1 = vector[1], v2 = vector[2];  // result may alias vector
  for (int row = 0; row < 3; ++row) {
    const float* m = matrix + row * 4;
    result[row] = m[0] * v0 + m[1] * v1 + m[2] * v2 + m[3];
  }
}

void Y_VectorRotate(const float vector[3], const float matrix[12], float result[3]) {
  float v0 = vector[0], v1 = vector[1], v2 = vector[2];
  for (int row = 0; row < 3; ++row) {
    const float* m = matrix + row * 4;
    result[row] = m[0] * v0 + m[1] * v1 + m[2] * v2;
  }
}

float Y_VectorNormalize(float vector[3]) {
  float length = sqrtf(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
  if (length > 0.0f) {
    float inverse = 1.0f / length;
    for (int i = 0; i < 3; ++i) vector[i] *= inverse;
  }
  return length;
}

void Y_NormalizeAngles(float angles[3]) {
  for (int i = 0; i < 3; ++i) {
    double a = fmod(double(angles[i]) + 180.0, 360.0);
    if (a < 0.0) a += 360.0;
    float wrapped = float(a - 180.0);
    // Rounding to float can land exactly on the excluded end of the range.
    if (wrapped >= 180.0f) wrapped -= 360.0f;
    angles[i] = wrapped;
  }
}

void Y_BuildTransformMatrix(float a0, float a1, float a2, const float origin[3], float matrix[16]) {
  Rotation r = Multiply(Multiply(AxisRotation(2, a0), AxisRotation(1, a1)), AxisRotation(0, a2));
  StoreGLMatrix(r, origin, matrix);
}

void Y_BuildViewMatrix(float a0, float a1, float a2, const float origin[3], float matrix[16]) {
  // World axes (x forward, y left, z up) to OpenGL eye axes (x right, y up,
  // looking down -z): eye = (-world y, world z, -world x).
  static const Rotation kWorldToEye = {{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}};
  Rotation r = Multiply(kWorldToEye, Multiply(Multiply(AxisRotation(0, a0), AxisRotation(1, a1)),
                                              AxisRotation(2, a2)));
  float translation[3];
  Rotate(origin, r, translation);
  StoreGLMatrix(r, translation, matrix);
}
