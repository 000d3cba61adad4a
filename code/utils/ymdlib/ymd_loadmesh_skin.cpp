// Skinning for YMD_LoadMeshes: each of a submodel's four vertex streams is
// turned into model-space vectors with the posed bone matrices, by the rule
// the model viewer shares (ymd_skin.h), every influence weighted.
#include "ymd_loadmesh.h"
#include "ymd_skin.h"

void ymd_SkinSubmodel(const void* image, const YMD_Submodel& submodel, const YMD_BoneMatrix* bones,
                      YMD_Vec3* const streams[YMD_STREAM_COUNT]) {
  const YMD_Header& header = *ymd_Record<YMD_Header>(image, 0);
  YMD_SkinBones columns;
  YMD_PrepareSkinBones(bones, header.boneCount, columns);
  YMD_SkinSubmodel(static_cast<const uint8_t*>(image), submodel, columns, YMD_SKIN_WEIGHTED,
                   streams);
}
