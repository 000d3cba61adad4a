// Skinning for YMD_LoadMeshes: each of a submodel's four vertex streams is
// turned into model-space vectors with the posed bone matrices.
#include <cstring>

#include "ymd_loadmesh.h"
#include "ystdlib.h"

namespace {

typedef void (*VectorApply)(const float vector[3], const float matrix[12], float result[3]);

// Entry i of a stream is the sum over its influences of weight x (the
// influence's vector moved by its bone). Entries own consecutive runs of the
// vector array, one vector per influence, so the walk keeps its own cursor
// (an entry without influences takes no vector and comes out as zero).
void SkinStream(const void* image, int32_t weightsOffset, const YMD_Stream& stream,
                const YMD_BoneMatrix* bones, VectorApply apply, YMD_Vec3* out) {
  int32_t cursor = 0;
  for (int32_t i = 0; i < stream.count; ++i) {
    uint16_t w = ymd_Record<YMD_UInt16>(image, stream.weightsOffset, i)->value;
    const YMD_Weights& weights = *ymd_Record<YMD_Weights>(image, weightsOffset, w);
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t n = 0; n < weights.count; ++n) {
      const YMD_Vector& stored = *ymd_Record<YMD_Vector>(image, stream.vectorOffset, cursor++);
      const float vector[3] = {stored.x, stored.y, stored.z};
      const float weight = weights.weight[n];
      float moved[3];
      apply(vector, bones[weights.bone[n]], moved);
      for (int c = 0; c < 3; ++c) sum[c] += weight * moved[c];
    }
    memcpy(out[i], sum, sizeof sum);
  }
}

}  // namespace

void ymd_SkinSubmodel(const void* image, const YMD_Submodel& submodel, const YMD_BoneMatrix* bones,
                      YMD_Vec3* const streams[YMD_STREAM_COUNT]) {
  for (int kind = 0; kind < YMD_STREAM_COUNT; ++kind) {
    // Positions move with the whole bone transform, directions only turn.
    VectorApply apply = kind == YMD_STREAM_POSITION ? Y_VectorTransform : Y_VectorRotate;
    SkinStream(image, submodel.weightsOffset, YMD_GetStream(submodel, kind), bones, apply,
               streams[kind]);
  }
}
