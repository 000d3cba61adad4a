// Bounding boxes for sequences, posed straight from the description's float
// keyframes (not from the encoded runs), with ystdlib's Euler convention.
#include <algorithm>
#include <array>

#include "ymd_builder_internal.h"
#include "ystdlib.h"

namespace ymdbuild {

namespace {

using Matrix = std::array<float, 12>;

float ChannelValue(const Bone& bone, const AnimBlock& block, int boneIndex, int channel,
                   int frame) {
  const float base = BaseValue(bone, channel);
  if (boneIndex >= static_cast<int>(block.bones.size())) return base;
  const std::vector<float>& frames = block.bones[boneIndex][channel].frames;
  if (frames.empty()) return base;
  return frames.size() == 1 ? frames[0] : frames[std::min<size_t>(frame, frames.size() - 1)];
}

// Bone-to-model transforms for one frame of one block. A parent that does not
// precede its child is treated as no parent here; such a model is for
// refusal tests and its bounds do not matter.
std::vector<Matrix> PoseFrame(const Model& model, const Sequence& sequence, const AnimBlock& block,
                              int frame) {
  std::vector<Matrix> world(model.bones.size());
  for (size_t i = 0; i < model.bones.size(); ++i) {
    const Bone& bone = model.bones[i];
    float value[6];
    for (int c = 0; c < 6; ++c) value[c] = ChannelValue(bone, block, static_cast<int>(i), c, frame);
    // The sequence's own movement is taken out of the root, as the players do.
    if (i == 0)
      for (int c = 0; c < 3; ++c)
        if (sequence.motionFlags & (1 << c)) value[c] = 0;
    float quaternion[4];
    Matrix local{};
    Y_AngleQuaternion(value + 3, quaternion);
    Y_QuaternionMatrix(quaternion, local.data());
    local[3] = value[0];
    local[7] = value[1];
    local[11] = value[2];
    if (bone.parent >= 0 && bone.parent < static_cast<int>(i))
      Y_ConcatTransforms(world[bone.parent].data(), local.data(), world[i].data());
    else
      world[i] = local;
  }
  return world;
}

void Include(Box& box, const float point[3], bool& empty) {
  const Vec3 p{point[0], point[1], point[2]};
  if (empty) {
    box.min = box.max = p;
    empty = false;
    return;
  }
  Grow(box, p);
}

void IncludeSubmodel(Box& box, bool& empty, const Submodel& submodel,
                     const std::vector<Matrix>& world) {
  for (const StreamEntry& entry : submodel.positions) {
    float sum[3] = {0, 0, 0};
    for (const Influence& influence : entry) {
      if (influence.bone < 0 || influence.bone >= static_cast<int>(world.size())) continue;
      float moved[3];
      Y_VectorTransform(&influence.vector.x, world[influence.bone].data(), moved);
      for (int k = 0; k < 3; ++k) sum[k] += influence.weight * moved[k];
    }
    Include(box, sum, empty);
  }
}

}  // namespace

Box PoseBounds(const Model& model, const Sequence& sequence) {
  Box box;
  bool empty = true;
  const std::vector<AnimBlock> still(1);
  const std::vector<AnimBlock>& blocks = sequence.blocks.empty() ? still : sequence.blocks;
  for (const AnimBlock& block : blocks) {
    for (int frame = 0; frame < std::max(sequence.frameCount, 1); ++frame) {
      const std::vector<Matrix> world = PoseFrame(model, sequence, block, frame);
      for (const BodyPart& part : model.bodyParts) {
        for (const PartModel& choice : part.models) {
          if (!choice.drawn) continue;
          IncludeSubmodel(box, empty, choice.submodel, world);
          for (const LodLevel& level : choice.lods)
            IncludeSubmodel(box, empty, level.submodel, world);
        }
      }
    }
  }
  return box;
}

}  // namespace ymdbuild
