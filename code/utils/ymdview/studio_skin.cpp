// Skinning of the current submodel and the choice of each body part's
// submodel. Needs no OpenGL: the fuzz target and the benchmarks run it too.
#include <cmath>

#include "studio.h"
#include "studio_internal.h"
#include "ymd_skin.h"

namespace {

// Both types describe the same twelve consecutive floats, three rows of four, so the cast changes
// only how they are indexed and copies nothing.
const float (*Rows(const float (*boneTransforms)[3][4]))[12] {
  return reinterpret_cast<const float(*)[12]>(boneTransforms);
}

// One entry with the bones of the model's current pose.
template <bool kPoint>
const YMD_Vector* SkinOneEntry(const float (*boneTransforms)[3][4], uint32_t flags,
                               const YMD_Weights& weights, const YMD_Vector* source, float out[3]) {
  // Only the entry's own bones are put in column form.
  YMD_SkinBones bones;
  // Clamped to 0..4 because it bounds the reads of the bone list: a count of 6 prepares four
  // bones, a negative one none.
  const int32_t n = weights.count < 1 ? 0 : (weights.count > 4 ? 4 : weights.count);
  for (int32_t i = 0; i < n; ++i)
    YMD_PrepareSkinBone(Rows(boneTransforms)[weights.bone[i]], bones, weights.bone[i]);
  const YMD_SkinMode mode = (flags & STUDIO_WEIGHTING) ? YMD_SKIN_WEIGHTED : YMD_SKIN_FIRST_BONE;
  return YMD_SkinEntry<kPoint>(bones, weights, source, mode, out);
}

}  // namespace

// Converts all the header's bones once and then skins the whole submodel, where SkinOneEntry
// converts just the bones of one entry. The transforms must already hold the wanted pose, since
// nothing is posed here.
void Studio_SkinSubmodel(const YMD_Header* header, const YMD_Submodel& submodel,
                         const float (*boneTransforms)[3][4], bool weighting,
                         float (*const streams[YMD_STREAM_COUNT])[3]) {
  YMD_SkinBones bones;
  YMD_PrepareSkinBones(Rows(boneTransforms), header->boneCount, bones);
  YMD_SkinSubmodel(reinterpret_cast<const uint8_t*>(header), submodel, bones,
                   weighting ? YMD_SKIN_WEIGHTED : YMD_SKIN_FIRST_BONE, streams);
}

const YMD_Vector* cStudioModel::SkinPoint(const YMD_Vector* source, const YMD_Weights& weights,
                                          float out[3]) const {
  return SkinOneEntry<true>(boneTransforms, flags, weights, source, out);
}

const YMD_Vector* cStudioModel::SkinVector(const YMD_Vector* source, const YMD_Weights& weights,
                                           float out[3]) const {
  return SkinOneEntry<false>(boneTransforms, flags, weights, source, out);
}

void cStudioModel::SetupSubmodel(int bodyPart) {
  // Cleared first, so that every early return leaves no submodel selected instead of the one from
  // an earlier call. Callers have to test for null.
  currentSubmodel = nullptr;
  if (!header || header->bodyPartCount <= 0) return;
  // Out of range reads body part 0.
  if (bodyPart < 0 || bodyPart >= header->bodyPartCount) bodyPart = 0;
  const YMD_BodyPart& part = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, bodyPart);
  const int32_t lodSet = StudioChooseModel(header, part, body);
  if (lodSet < 0) return;
  currentSubmodel = StudioLodSubmodel(header, lodSet, lod);
}

// Tells whether the bone influences an entry and how strongly, following the skinning mode.
// Without weighting only the first bone counts, and a match is pure red. With weighting, red is
// the bone's weight and green the rest: 0.75 gives (0.75, 0.25, 0). If a bone is listed twice, the
// first listing decides. On false the colour is left untouched.
bool Studio_BoneMark(const YMD_Weights& weights, int32_t bone, bool weighting, float colour[3]) {
  if (!weighting) {
    if (weights.bone[0] != bone) return false;
    colour[0] = 1.0f;
    colour[1] = colour[2] = 0.0f;
    return true;
  }
  const int32_t count = weights.count < YMD_MAX_INFLUENCES ? weights.count : YMD_MAX_INFLUENCES;
  for (int32_t k = 0; k < count; ++k) {
    if (weights.bone[k] != bone) continue;
    colour[0] = weights.weight[k];
    colour[1] = 1.0f - weights.weight[k];
    colour[2] = 0.0f;
    return true;
  }
  return false;
}

// Measures the sequence by really posing and skinning it at up to maxFrames moments, with the
// current blend and controller settings. This overwrites the model's bone transforms and skinned
// streams and leaves no current submodel, so a caller that draws afterwards must pose again. The
// outputs are written only when true is returned.
bool cStudioModel::GetPosedBounds(int maxFrames, float mins[3], float maxs[3]) {
  if (!header || header->sequenceCount <= 0 || maxFrames < 1) return false;
  int32_t shown = sequence;
  if (shown < 0 || shown >= header->sequenceCount) shown = 0;
  const YMD_Sequence& seq = StudioRecord<YMD_Sequence>(header, header->sequenceOffset, shown);
  const int32_t last = seq.frameCount > 1 ? seq.frameCount - 1 : 0;
  const int32_t samples = last + 1 < maxFrames ? last + 1 : maxFrames;
  const bool weighting = (flags & STUDIO_WEIGHTING) != 0;
  float(*const streams[YMD_STREAM_COUNT])[3] = {xformVerts, xformNormals, xformTangents,
                                                xformBinormals};
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  bool found = false;
  for (int32_t k = 0; k < samples; ++k) {
    // Spreads the samples evenly, both ends included: 31 frames and maxFrames 4 give frames 0, 10,
    // 20 and 30. A single sample takes frame 0, which also avoids dividing by zero.
    const float at = samples > 1 ? float(last) * float(k) / float(samples - 1) : 0.0f;
    // Studio_PoseModel may write to the index it is given, so it gets a copy and the model's own
    // sequence stays as it was.
    int32_t posed = shown;
    Studio_PoseModel(header, &posed, at, blendSettings, controllerSettings, boneTransforms);
    for (int32_t part = 0; part < header->bodyPartCount; ++part) {
      SetupSubmodel(part);
      if (!currentSubmodel) continue;
      Studio_SkinSubmodel(header, *currentSubmodel, boneTransforms, weighting, streams);
      for (int32_t v = 0; v < currentSubmodel->positionCount; ++v) {
        const float* p = xformVerts[v];
        // An infinite coordinate would stretch the box without limit, so a vertex with any
        // non-finite component is skipped whole.
        if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) continue;
        found = true;
        for (int a = 0; a < 3; ++a) {
          lo[a] = p[a] < lo[a] ? p[a] : lo[a];
          hi[a] = p[a] > hi[a] ? p[a] : hi[a];
        }
      }
    }
  }
  currentSubmodel = nullptr;
  if (!found) return false;
  for (int a = 0; a < 3; ++a) mins[a] = lo[a], maxs[a] = hi[a];
  return true;
}
