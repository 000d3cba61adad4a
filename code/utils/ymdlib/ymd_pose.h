// Poses as every reader of a processed image builds them: per bone a
// position and a rotation quaternion, blended block into block, then turned
// into bone-to-model matrices from the roots down. Shared by ymdlib's
// first-frame posing and the model viewer; inline, allocates nothing.
#pragma once

#include <cstdint>
#include <cstring>

#include "ymd_format.h"
#include "ystdlib.h"

struct YMD_BonePose {
  float position[3];
  float rotation[4];
};

// Blends pose b into pose a: a itself at weight 0, b at weight 1 (the weight
// is clamped to that range). Rotations slerp, positions mix linearly.
inline void YMD_BlendPoses(YMD_BonePose* a, const YMD_BonePose* b, int32_t boneCount,
                           float weight) {
  const float w = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
  for (int32_t i = 0; i < boneCount; ++i) {
    float rotation[4];
    Y_QuaternionSlerp(a[i].rotation, b[i].rotation, w, rotation);
    memcpy(a[i].rotation, rotation, sizeof rotation);
    for (int c = 0; c < 3; ++c)
      a[i].position[c] = a[i].position[c] * (1.0f - w) + b[i].position[c] * w;
  }
}

// One matrix per bone of the image's header: the bone's rotation with its
// position as translation, after its parent's finished matrix (parents
// precede their children; a processed image guarantees it).
inline void YMD_PoseMatrices(const uint8_t* image, const YMD_BonePose* pose,
                             float (*matrices)[12]) {
  const YMD_Header& header = *reinterpret_cast<const YMD_Header*>(image);
  const YMD_Bone* bones = reinterpret_cast<const YMD_Bone*>(image + header.boneOffset);
  const int32_t count = header.boneCount < YMD_MAX_BONES ? header.boneCount : YMD_MAX_BONES;
  for (int32_t i = 0; i < count; ++i) {
    float local[12];
    Y_QuaternionMatrix(pose[i].rotation, local);
    local[3] = pose[i].position[0];
    local[7] = pose[i].position[1];
    local[11] = pose[i].position[2];
    if (bones[i].parent == -1)
      memcpy(matrices[i], local, sizeof local);
    else
      Y_ConcatTransforms(matrices[bones[i].parent], local, matrices[i]);
  }
}
