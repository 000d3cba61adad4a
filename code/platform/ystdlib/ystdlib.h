// ystdlib: bounded string formatting, path splitting, and the vector,
// quaternion and matrix math of animation, skinning and the camera.
//
// Layouts: vector = 3 floats (x, y, z); quaternion = 4 floats (x, y, z, w);
// bone matrix = 3 rows of 4 floats, row-major, translation in elements 3, 7
// and 11; view/transform matrix = 16 floats in OpenGL's column-major order.
//
// Euler convention (shared with every tool that writes model files):
// angles[0] is a rotation about X, angles[1] about Y, angles[2] about Z, in
// radians; the rotation applies X first, then Y, then Z, i.e.
// R = Rz(angles[2]) * Ry(angles[1]) * Rx(angles[0]) acting on column vectors.
#pragma once

#include <cstddef>

#include "yexport.h"

Y_EXTERN_C {
// --- strings and paths (buffers are zero-terminated; `size` counts the terminator)
// Returns the length of the text written, after any cut.
Y_EXPORT int Y_Sprintf(char* destination, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats into a library-owned buffer, valid at least until the next va call.
Y_EXPORT char* va(const char* format, ...) __attribute__((format(printf, 1, 2)));
Y_EXPORT void Y_ExtractFileName(const char* path, char* destination, int size);
Y_EXPORT void Y_ExtractFileBase(const char* path, char* destination, int size);
// Directory part of `path` without a trailing separator ("" for a bare name).
Y_EXPORT void Y_ExtractFilePath(const char* path, char* destination, int size);
// Appends `extension` when the last path component has none and the whole
// extension fits in `size`; otherwise leaves `path` unchanged.
Y_EXPORT void Y_DefaultExtension(char* path, const char* extension, int size);
// Removes one pair of enclosing double quotes in place.
Y_EXPORT void Y_StripQuotes(char* string);

// --- math
Y_EXPORT void Y_MathLib_Initialize(int a, int b, int c);
Y_EXPORT void Y_AngleQuaternion(const float angles[3], float quaternion[4]);
// t = 0 gives p exactly, t = 1 gives q (or its negation, the same rotation).
Y_EXPORT void Y_QuaternionSlerp(const float p[4], const float q[4], float t, float result[4]);
// Writes the rotation part (elements 0-2, 4-6, 8-10) of a bone matrix.
Y_EXPORT void Y_QuaternionMatrix(const float quaternion[4], float matrix[12]);
// result = parent x local (local applied first). result may not alias.
// Y_VectorTransform and Y_VectorRotate accept result == vector.
Y_EXPORT void Y_ConcatTransforms(const float parent[12], const float local[12], float result[12]);
Y_EXPORT void Y_VectorTransform(const float vector[3], const float matrix[12], float result[3]);
Y_EXPORT void Y_VectorRotate(const float vector[3], const float matrix[12], float result[3]);
// Scales to unit length in place; returns the old length (a zero vector stays zero).
Y_EXPORT float Y_VectorNormalize(float vector[3]);
// Brings each of three angles in degrees into [-180, 180).
Y_EXPORT void Y_NormalizeAngles(float angles[3]);
// Model placement, angles in degrees:
//   matrix = T(origin) * Rz(a0) * Ry(a1) * Rx(a2).
// Its first 12 floats read as a bone matrix by Y_VectorRotate give the
// inverse rotation (world direction into model space).
Y_EXPORT void Y_BuildTransformMatrix(float a0, float a1, float a2, const float origin[3],
                                     float matrix[16]);
// Camera view matrix, angles in degrees:
//   matrix = E * Rx(a0) * Ry(a1) * Rz(a2) * T(origin)
// where E turns world axes (x forward, y left, z up) into OpenGL eye axes.
// The viewer passes (-roll, -pitch, -yaw, -position); a positive pitch then
// looks down and yaw 0 looks along +x.
Y_EXPORT void Y_BuildViewMatrix(float a0, float a1, float a2, const float origin[3],
                                float matrix[16]);
}
