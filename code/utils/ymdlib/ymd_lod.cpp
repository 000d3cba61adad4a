// YMD_GetLodInfo: the LOD switch distances a body number reaches.
#define Y_SOURCE_FILE "code/utils/ymdlib/ymd_loadmesh"

#include <cmath>
#include <cstdlib>

#include "ymd_internal.h"

namespace {

constexpr float kDuplicateDistance = 0.001f;

// The distances found so far; entry 0 is always 0 (full detail).
struct LodCache {
  float distance[YMD_LOD_CACHE_SIZE];
  int count;
};

bool IsCached(const LodCache& cache, float d) {
  for (int i = 0; i < cache.count; ++i)
    if (std::fabs(cache.distance[i] - d) < kDuplicateDistance) return true;
  return false;
}

// Appends `d`, or reports a full cache: throws with the switch on, drops the
// distance with it off.
void _CheckLodCache(LodCache& cache, float d) {
  if (cache.count < YMD_LOD_CACHE_SIZE) {
    cache.distance[cache.count++] = d;
    return;
  }
  ymd_Fail(Y_SOURCE_FILE, 790, "_CheckLodCache", "lod cache overflow");
}

// Sort key at a resolution of 1/1000, truncated toward zero. Taken in double
// so that any float (huge or not a number) gives an ordered key and qsort
// sees a consistent order.
double SortKey(float d) {
  if (std::isnan(d)) return HUGE_VAL;
  return std::trunc(static_cast<double>(d) * 1000.0);
}

int CompareDistances(const void* a, const void* b) {
  double ka = SortKey(*static_cast<const float*>(a));
  double kb = SortKey(*static_cast<const float*>(b));
  return (ka > kb) - (ka < kb);
}

void CollectPart(const void* image, const YMD_BodyPart& part, int body, LodCache& cache) {
  int32_t lodSetOffset = ymd_ChooseModel(image, part, body);
  if (lodSetOffset < 0) return;
  const YMD_LodSet* lodSet = ymd_Record<YMD_LodSet>(image, lodSetOffset);
  for (int32_t i = 0; i < lodSet->lodCount; ++i) {
    float d = ymd_Record<YMD_LodEntry>(image, lodSet->lodOffset, i)->distance;
    if (!IsCached(cache, d)) _CheckLodCache(cache, d);
  }
}

}  // namespace

int YMD_GetLodInfo(const void* buffer, int body, float* distances, int maxCount) {
  LodCache cache;
  memset(cache.distance, 0, sizeof cache.distance);
  cache.count = 1;
  if (distances)
    for (int i = 0; i < maxCount; ++i) distances[i] = 0;

  if (!buffer || !ymd_IsProcessed(buffer))
    return ymd_Fail(Y_SOURCE_FILE, 816, "YMD_GetLodInfo", "YMD buffer was not processed");
  const YMD_Header* header = ymd_Record<YMD_Header>(buffer, 0);
  if (header->bodyPartCount < 1)
    return ymd_Fail(Y_SOURCE_FILE, 824, "YMD_GetLodInfo", "YMD model is empty");

  for (int32_t p = 0; p < header->bodyPartCount; ++p)
    CollectPart(buffer, *ymd_Record<YMD_BodyPart>(buffer, header->bodyPartOffset, p), body,
                cache);

  if (cache.count != 1)
    qsort(cache.distance, cache.count, sizeof cache.distance[0], CompareDistances);
  if (distances)
    for (int i = 0; i < cache.count && i < maxCount; ++i) distances[i] = cache.distance[i];
  return cache.count;
}
