// Posing for YMD_LoadMeshes: frame 0 of one sequence, with every bone
// controller held at the setting that the value 0 has in its range, and the
// blend weights that the value 0 has in the first sequence's blend ranges.
#include <cmath>
#include <cstring>

#include "ymd_anim.h"
#include "ymd_loadmesh.h"
#include "ymd_pose.h"
#include "ystdlib.h"

namespace {

constexpr int kSlot7 = 7;
constexpr float kDegreesToRadians = float(M_PI / 180.0);

bool IsRotationType(int type) {
  int motion = type & YMD_MOTION_MASK;
  return motion == YMD_ROTATE_X || motion == YMD_ROTATE_Y || motion == YMD_ROTATE_Z;
}

bool IsTranslationType(int type) {
  int motion = type & YMD_MOTION_MASK;
  return motion == YMD_TRANSLATE_X || motion == YMD_TRANSLATE_Y || motion == YMD_TRANSLATE_Z;
}

// The value 0 moved by a whole turn toward the middle of a rotation range
// shorter than a turn, so that a range such as 300..420 degrees still holds it.
float NeutralValue(float start, float end, int type) {
  float value = 0.0f;
  if ((type & YMD_ROTATE_ANY) && start + 359.0f >= end) {
    float mid = (start + end) * 0.5f;
    if (0.0f > mid + 180.0f) value = -360.0f;
    if (value < mid - 180.0f) value += 360.0f;
  }
  return value;
}

// trunc(x) limited to [low, high]. Clamping before the conversion keeps an
// empty range (start == end, a division by zero) from converting an infinity
// or NaN to int; NaN counts as 0.
int TruncClamped(float x, int low, int high) {
  if (std::isnan(x)) x = 0.0f;
  if (x < float(low)) return low;
  if (x > float(high)) return high;
  return int(x);
}

// Setting (0..steps) that the value 0 has in the range start..end.
// `low`/`high` bound the result; the 64-step rule needs to see values just
// outside 0..64, the 255-step rule clamps to 0..255.
int SettingOfZero(float start, float end, int type, float steps, int low, int high) {
  float value = NeutralValue(start, end, type);
  return TruncClamped((value - start) * steps / (end - start), low, high);
}

float Lerp(float start, float end, float t) { return (1.0f - t) * start + t * end; }

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

float SlotValue(const YMD_BoneController& record, int setting) {
  if (record.type & YMD_MOTION_WRAPS) return float(setting) * 1.40625f + record.start;
  return Lerp(record.start, record.end, Clamp01(float(setting) / 255.0f));
}

// Slot 7 steps through 64 settings and holds the range's ends beyond them.
float Slot7Value(const YMD_BoneController& record, int setting) {
  if (setting < 0) return record.start;
  if (setting > 64) return record.end;
  return Lerp(record.start, record.end, float(setting) / 64.0f);
}

float AdjustmentOf(int type, float value) {
  if (IsRotationType(type)) return value * kDegreesToRadians;
  if (IsTranslationType(type)) return value;
  return 0.0f;
}

// Rotation angles (angle1 at frame 0, angle2 at frame 1) and position of
// one bone at frame 0 of one block, controller adjustments included.
void SampleBone(const YMD_Bone& bone, const YMD_AnimChannels& channels, int frameCount,
                const float* adjustments, YMD_BonePose& pose) {
  float angle1[3], angle2[3];
  for (int c = 0; c < YMD_CHANNEL_COUNT; ++c) {
    float first = bone.value[c], next = bone.value[c];
    if (const YMD_AnimValue* data = YMD_ChannelData(&channels, c)) {
      int a, b;
      YMD_SampleRotationRaw(data, 0, frameCount, a, b);
      first += float(a) * bone.scale[c];
      next += float(b) * bone.scale[c];
    }
    if (bone.controllers[c] != -1) {
      first += adjustments[bone.controllers[c]];
      next += adjustments[bone.controllers[c]];
    }
    if (c < YMD_CHANNEL_ROT_X) {
      pose.position[c] = first;
    } else {
      angle1[c - YMD_CHANNEL_ROT_X] = first;
      angle2[c - YMD_CHANNEL_ROT_X] = next;
    }
  }
  if (angle1[0] == angle2[0] && angle1[1] == angle2[1] && angle1[2] == angle2[2]) {
    Y_AngleQuaternion(angle1, pose.rotation);
  } else {
    float q1[4], q2[4];
    Y_AngleQuaternion(angle1, q1);
    Y_AngleQuaternion(angle2, q2);
    Y_QuaternionSlerp(q1, q2, 0.0f, pose.rotation);
  }
}

void SampleBlock(const void* image, const YMD_Header& header, const YMD_Sequence& sequence,
                 int block, const float* adjustments, YMD_BonePose* pose) {
  int32_t blockOffset =
      sequence.animOffset + block * header.boneCount * int32_t(sizeof(YMD_AnimChannels));
  for (int32_t i = 0; i < header.boneCount; ++i) {
    SampleBone(*ymd_Record<YMD_Bone>(image, header.boneOffset, i),
               *ymd_Record<YMD_AnimChannels>(image, blockOffset, i), sequence.frameCount,
               adjustments, pose[i]);
  }
  if (header.boneCount > 0) {
    for (int c = 0; c < 3; ++c) {
      if (sequence.motionFlags & (1 << c)) pose[0].position[c] = 0.0f;
    }
  }
}

float BlendWeightOfZero(const YMD_Sequence& first, int blend) {
  int type = first.blendType[blend];
  if (type == 0) return 0.0f;
  int setting = SettingOfZero(first.blendStart[blend], first.blendEnd[blend], type, 255.0f, 0, 255);
  return float(setting) / 255.0f;
}

void ComputeNeutralAdjustments(const void* image, const YMD_Header& header, float* adjustments) {
  const YMD_BoneController* records =
      ymd_Record<YMD_BoneController>(image, header.controllerOffset);
  int32_t count = header.controllerCount;

  // The first record of each slot gives that slot's setting.
  const YMD_BoneController* firstOfSlot[YMD_CONTROLLER_SLOTS] = {};
  for (int32_t j = count - 1; j >= 0; --j) {
    int32_t slot = records[j].index;
    if (slot >= 0 && slot < YMD_CONTROLLER_SLOTS) firstOfSlot[slot] = &records[j];
  }
  // Without a slot-7 record, records of higher slots use the setting 0.
  int slot7Setting = 0;
  if (const YMD_BoneController* slot7 = firstOfSlot[kSlot7])
    slot7Setting = SettingOfZero(slot7->start, slot7->end, slot7->type, 64.0f, -1, 65);

  for (int32_t j = 0; j < count; ++j) {
    const YMD_BoneController& record = records[j];
    float value;
    if (record.index >= kSlot7) {
      value = Slot7Value(record, slot7Setting);
    } else {
      // YMD_Process refuses negative slots; such a record would use its own range.
      const YMD_BoneController* first = record.index >= 0 ? firstOfSlot[record.index] : &record;
      value =
          SlotValue(record, SettingOfZero(first->start, first->end, first->type, 255.0f, 0, 255));
    }
    adjustments[j] = AdjustmentOf(record.type, value);
  }
}

}  // namespace

void ymd_PoseFirstFrame(const void* image, int sequenceIndex, float* adjustments,
                        YMD_BoneMatrix* bones) {
  const YMD_Header& header = *ymd_Record<YMD_Header>(image, 0);
  if (sequenceIndex < 0 || sequenceIndex >= header.sequenceCount) sequenceIndex = 0;
  const YMD_Sequence& sequence =
      *ymd_Record<YMD_Sequence>(image, header.sequenceOffset, sequenceIndex);
  const YMD_Sequence& first = *ymd_Record<YMD_Sequence>(image, header.sequenceOffset, 0);
  int32_t boneCount = header.boneCount;

  ComputeNeutralAdjustments(image, header, adjustments);
  // The blend weights come from the first sequence whichever one is posed.
  float w0 = BlendWeightOfZero(first, 0);
  float w1 = BlendWeightOfZero(first, 1);

  YMD_BonePose pose1[YMD_MAX_BONES], pose2[YMD_MAX_BONES], pose3[YMD_MAX_BONES];
  SampleBlock(image, header, sequence, 0, adjustments, pose1);
  if (sequence.blendCount > 1) {
    SampleBlock(image, header, sequence, 1, adjustments, pose2);
    YMD_BlendPoses(pose1, pose2, boneCount, w0);
  }
  if (sequence.blendCount == 4) {
    SampleBlock(image, header, sequence, 2, adjustments, pose3);
    SampleBlock(image, header, sequence, 3, adjustments, pose2);
    YMD_BlendPoses(pose3, pose2, boneCount, w0);
    YMD_BlendPoses(pose1, pose3, boneCount, w1);
  }
  YMD_PoseMatrices(static_cast<const uint8_t*>(image), pose1, bones);
}
