// Posing without OpenGL: run-length encoded channels sampled at the
// fractional frame, bone-controller adjustments, up to nine animation blocks
// blended by the two blend settings, and the hierarchy concatenated from the
// roots down. Allocates nothing: the working poses are fixed buffers for the
// program's life.
#include <cmath>
#include <cstring>

#include "studio.h"
#include "studio_internal.h"
#include "ymd_anim.h"
#include "ymd_pose.h"
#include "ystdlib.h"

namespace {

constexpr int kSlot7 = 7;
constexpr float kInverse255 = 0.003921569f;
constexpr float kDegreesToRadians = 0.017453294f;

// Shared by every call: BuildBoneTransforms serves one model at a time.
YMD_BonePose g_pose1[YMD_MAX_BONES], g_pose2[YMD_MAX_BONES], g_pose3[YMD_MAX_BONES];
float g_adjustments[YMD_MAX_CONTROLLERS];

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

float AdjustmentOf(int32_t type, float value) {
  switch (type & YMD_MOTION_MASK) {
    case YMD_ROTATE_X:
    case YMD_ROTATE_Y:
    case YMD_ROTATE_Z:
      return value * kDegreesToRadians;
    case YMD_TRANSLATE_X:
    case YMD_TRANSLATE_Y:
    case YMD_TRANSLATE_Z:
      return value;
    default:
      return 0.0f;
  }
}

void ComputeControllerAdjustments(const YMD_Header* header, const uint8_t settings[8]) {
  for (int32_t j = 0; j < header->controllerCount && j < YMD_MAX_CONTROLLERS; ++j) {
    const YMD_BoneController& record =
        StudioRecord<YMD_BoneController>(header, header->controllerOffset, j);
    // A slot outside 0..7 is outside the format; it reads as setting 0.
    const int32_t slot = record.index;
    const float v = slot >= 0 && slot < YMD_CONTROLLER_SLOTS ? float(settings[slot]) : 0.0f;
    float value;
    if (slot != kSlot7 && (record.type & YMD_MOTION_WRAPS)) {
      value = v * 1.40625f + record.start;  // 360/256 per step: a continuous turn
    } else {
      const float t = Clamp01(v * kInverse255);
      value = (1.0f - t) * record.start + t * record.end;
    }
    g_adjustments[j] = AdjustmentOf(record.type, value);
  }
}

// Adds the adjustment of controller `controller` (or nothing for -1).
float Adjusted(float value, int32_t controller) {
  return controller == -1 ? value : value + g_adjustments[controller];
}

void SampleBoneRotation(const YMD_Bone& bone, const YMD_AnimChannels& channels, int k, float s,
                        int32_t frameCount, float rotation[4]) {
  float angle1[3], angle2[3];
  for (int c = 0; c < 3; ++c) {
    const int channel = YMD_CHANNEL_ROT_X + c;
    const float base = bone.value[channel];
    float first = base, next = base;
    if (const YMD_AnimValue* data = YMD_ChannelData(&channels, channel)) {
      int a, b;
      YMD_SampleRotationRaw(data, k, frameCount, a, b);
      first = base + float(a) * bone.scale[channel];
      next = base + float(b) * bone.scale[channel];
    }
    angle1[c] = Adjusted(first, bone.controllers[channel]);
    angle2[c] = Adjusted(next, bone.controllers[channel]);
  }
  if (angle1[0] == angle2[0] && angle1[1] == angle2[1] && angle1[2] == angle2[2]) {
    Y_AngleQuaternion(angle1, rotation);
  } else {
    float q1[4], q2[4];
    Y_AngleQuaternion(angle1, q1);
    Y_AngleQuaternion(angle2, q2);
    Y_QuaternionSlerp(q1, q2, s, rotation);
  }
}

void SampleBonePosition(const YMD_Bone& bone, const YMD_AnimChannels& channels, int k, float s,
                        int32_t frameCount, float position[3]) {
  for (int c = 0; c < 3; ++c) {
    float value = bone.value[c];
    if (const YMD_AnimValue* data = YMD_ChannelData(&channels, c))
      value += YMD_SamplePositionRaw(data, k, s, frameCount) * bone.scale[c];
    position[c] = Adjusted(value, bone.controllers[c]);
  }
}

// Samples block `block` of `sequence` at `frame` into `pose`.
void SampleAnimBlock(const YMD_Header* header, const YMD_Sequence& sequence, int block, float frame,
                     const uint8_t controllerSettings[8], YMD_BonePose* pose) {
  // Whole frame k and fraction s. Beyond the last frame (or not a number)
  // the first frame is shown; a little before the first is allowed.
  int k = 0;
  float s = 0.0f;
  if (frame <= float(sequence.frameCount - 1)) {
    if (frame < -0.01f) frame = -0.01f;
    k = int(frame);
    s = frame - float(k);
  }
  ComputeControllerAdjustments(header, controllerSettings);
  const int32_t blockOffset =
      sequence.animOffset + block * header->boneCount * int32_t(sizeof(YMD_AnimChannels));
  for (int32_t i = 0; i < header->boneCount; ++i) {
    const YMD_Bone& bone = StudioRecord<YMD_Bone>(header, header->boneOffset, i);
    const YMD_AnimChannels& channels = StudioRecord<YMD_AnimChannels>(header, blockOffset, i);
    SampleBoneRotation(bone, channels, k, s, sequence.frameCount, pose[i].rotation);
    SampleBonePosition(bone, channels, k, s, sequence.frameCount, pose[i].position);
  }
  if (header->boneCount > 0) {
    for (int c = 0; c < 3; ++c)
      if (sequence.motionFlags & (1 << c)) pose[0].position[c] = 0.0f;
  }
}

// Weight of the far block along one blend axis of the 3 x 3 grid.
float GridWeight(float setting) {
  const float t = 2.0f * setting - 1.0f;
  return t >= 0.0f ? t : 2.0f * setting;
}

}  // namespace

void Studio_PoseModel(const YMD_Header* header, int32_t* sequenceIndex, float frame,
                      const uint8_t blendSettings[2], const uint8_t controllerSettings[8],
                      float (*boneTransforms)[3][4]) {
  if (*sequenceIndex < 0 || *sequenceIndex >= header->sequenceCount) *sequenceIndex = 0;
  const YMD_Sequence& sequence =
      StudioRecord<YMD_Sequence>(header, header->sequenceOffset, *sequenceIndex);
  const int32_t boneCount = header->boneCount < YMD_MAX_BONES ? header->boneCount : YMD_MAX_BONES;
  const float s0 = float(blendSettings[0]) * kInverse255;
  const float s1 = float(blendSettings[1]) * kInverse255;

  if (sequence.blendCount == YMD_BLEND_GRID) {
    // Block 3 x row + column: the column follows blend 0, the row follows
    // blend 1 downward (row 2 at setting 0).
    const int column = s0 >= 0.5f ? 1 : 0;
    const int nearRow = s1 >= 0.5f ? 1 : 2;
    const int farRow = s1 >= 0.5f ? 0 : 1;
    const float t0 = GridWeight(s0), t1 = GridWeight(s1);
    SampleAnimBlock(header, sequence, 3 * nearRow + column, frame, controllerSettings, g_pose1);
    SampleAnimBlock(header, sequence, 3 * nearRow + column + 1, frame, controllerSettings, g_pose2);
    YMD_BlendPoses(g_pose1, g_pose2, boneCount, t0);
    SampleAnimBlock(header, sequence, 3 * farRow + column, frame, controllerSettings, g_pose3);
    SampleAnimBlock(header, sequence, 3 * farRow + column + 1, frame, controllerSettings, g_pose2);
    YMD_BlendPoses(g_pose3, g_pose2, boneCount, t0);
    YMD_BlendPoses(g_pose1, g_pose3, boneCount, t1);
  } else {
    SampleAnimBlock(header, sequence, 0, frame, controllerSettings, g_pose1);
    if (sequence.blendCount > 1) {
      SampleAnimBlock(header, sequence, 1, frame, controllerSettings, g_pose2);
      YMD_BlendPoses(g_pose1, g_pose2, boneCount, s0);
    }
    if (sequence.blendCount == 4) {
      SampleAnimBlock(header, sequence, 2, frame, controllerSettings, g_pose3);
      SampleAnimBlock(header, sequence, 3, frame, controllerSettings, g_pose2);
      YMD_BlendPoses(g_pose3, g_pose2, boneCount, s0);
      YMD_BlendPoses(g_pose1, g_pose3, boneCount, s1);
    }
  }

  YMD_PoseMatrices(reinterpret_cast<const uint8_t*>(header), g_pose1,
                   reinterpret_cast<float(*)[12]>(boneTransforms));
}
