/*
 * Builds the column-major projection matrix without any OpenGL call.
 */
#include <cmath>
#include <cstring>

#include "viewer_window.h"

namespace {

float FromBits(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

float BuildProjection(int32_t width, int32_t height, float matrix[16]) {
  const float fovHalfAngle = (float)atan2((double)height, (double)width);
  memset(matrix, 0, 16 * sizeof(float));
  matrix[0] = 1.0f;
  // The tangent of the half angle is height / width, so 800 x 600 gives 1 / 0.75, about 1.333.
  matrix[5] = 1.0f / tanf(fovHalfAngle);
  matrix[10] = FromBits(0xBF800CCD);  // -(far + near) / (far - near), near 0.1, far 512
  matrix[11] = -1.0f;
  matrix[14] = FromBits(0xBE4CD70B);  // -2 far near / (far - near)
  return fovHalfAngle;
}
