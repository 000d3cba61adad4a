#include "pose_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "studio.h"
#include "studio_internal.h"

namespace {

// Skinned streams, as large as the viewer's: kept off the stack.
float gStreams[YMD_STREAM_COUNT][YMD_MAX_STREAM_ENTRIES][3];
float gBones[YMD_MAX_BONES][3][4];
// Only for the viewer's own blend and controller settings: it never loads.
// Made on first use (in a worker), not at every start: it is large.
cStudioModel& Settings() {
  static cStudioModel settings;
  return settings;
}

// The settings the viewer has after loading and selecting `sequence`.
void ViewerSettings(const YMD_Header* header, int32_t sequence, uint8_t blends[2],
                    uint8_t controllers[8]) {
  cStudioModel& settings = Settings();
  settings.header = const_cast<YMD_Header*>(header);
  settings.SelectSequence(sequence);
  for (int slot = 0; slot < YMD_CONTROLLER_SLOTS; ++slot) settings.SetControllerValue(slot, 0.0f);
  memcpy(blends, settings.blendSettings, sizeof settings.blendSettings);
  memcpy(controllers, settings.controllerSettings, sizeof settings.controllerSettings);
  settings.header = nullptr;
}

// Encoded animation is quantised, so a pose may stray slightly past a box
// computed from the source keyframes: 1% of the box's largest side.
float Slack(const YMD_Sequence& sequence) {
  float side = 0;
  for (int a = 0; a < 3; ++a) side = std::max(side, sequence.boundsMax[a] - sequence.boundsMin[a]);
  return std::isfinite(side) ? 0.01f * side + 1e-4f : 0.0f;
}

std::string Label(const YMD_Sequence& sequence, int32_t index) {
  return "sequence " + std::to_string(index) + " \"" +
         std::string(sequence.label, strnlen(sequence.label, sizeof sequence.label)) + "\"";
}

}  // namespace

std::vector<PoseProblem> CheckPoses(const YMD_Header* header) {
  std::vector<PoseProblem> problems;
  // Vertex weighting on, as the viewer starts.
  float(*const streams[YMD_STREAM_COUNT])[3] = {gStreams[0], gStreams[1], gStreams[2], gStreams[3]};
  for (int32_t s = 0; s < header->sequenceCount; ++s) {
    const YMD_Sequence& sequence = StudioSequence(header, s);
    uint8_t blends[2], controllers[8];
    ViewerSettings(header, s, blends, controllers);
    const int32_t last = std::max(sequence.frameCount - 1, 0);
    const int32_t frames[3] = {0, last / 2, last};
    const float slack = Slack(sequence);
    bool nonFinite = false, outside = false;
    for (int k = 0; k < 3; ++k) {
      if (k > 0 && frames[k] == frames[k - 1]) continue;
      int32_t posed = s;
      Studio_PoseModel(header, &posed, float(frames[k]), blends, controllers, gBones);
      for (int32_t part = 0; part < header->bodyPartCount; ++part) {
        const YMD_BodyPart& body = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, part);
        const int32_t lodSet = StudioChooseModel(header, body, 0);
        if (lodSet < 0) continue;
        const YMD_Submodel& submodel = *StudioLodSubmodel(header, lodSet, 0);
        Studio_SkinSubmodel(header, submodel, gBones, true, streams);
        for (int32_t v = 0; v < submodel.positionCount; ++v) {
          const float* p = gStreams[0][v];
          char line[256];
          if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) {
            if (nonFinite) continue;
            nonFinite = true;
            snprintf(line, sizeof line, " frame %d: body part %d position %d is not finite",
                     frames[k], part, v);
            problems.push_back({true, Label(sequence, s) + line});
            continue;
          }
          if (outside) continue;
          for (int a = 0; a < 3; ++a) {
            if (p[a] >= sequence.boundsMin[a] - slack && p[a] <= sequence.boundsMax[a] + slack)
              continue;
            outside = true;
            snprintf(line, sizeof line,
                     " frame %d: body part %d position %d (%g, %g, %g) lies outside the "
                     "sequence's bounding box (%g, %g, %g)-(%g, %g, %g)",
                     frames[k], part, v, p[0], p[1], p[2], sequence.boundsMin[0],
                     sequence.boundsMin[1], sequence.boundsMin[2], sequence.boundsMax[0],
                     sequence.boundsMax[1], sequence.boundsMax[2]);
            problems.push_back({false, Label(sequence, s) + line});
            break;
          }
        }
      }
    }
  }
  return problems;
}
