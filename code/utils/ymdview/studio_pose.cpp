// Sequence playback and bone setup of the loaded model.
#include <cmath>

#include "studio.h"
#include "studio_internal.h"

void cStudioModel::AdvanceAnimation(float seconds) {
  if (!header) return;
  if (sequence < 0 || sequence >= header->sequenceCount) sequence = 0;
  const YMD_Sequence& seq = StudioRecord<YMD_Sequence>(header, header->sequenceOffset, sequence);
  if (seq.frameCount < 2) {
    frame = 0;
    return;
  }
  frame += seconds * seq.frameRate;
  // Frame n = frameCount - 1 coincides with frame 0 of the next loop.
  const float n = float(seq.frameCount - 1);
  frame -= n * truncf(frame / n);
  // A rate or a step that is not a finite number would stop playback for
  // good; it starts again from the first frame instead.
  if (!std::isfinite(frame)) frame = 0;
  if (textures) {
    for (int32_t i = 0; i < header->textureCount; ++i) textures[i].AdvanceFrames(seconds);
  }
}

void cStudioModel::BuildBoneTransforms() {
  if (!header) return;
  Studio_PoseModel(header, &sequence, frame, blendSettings, controllerSettings, boneTransforms);
}
