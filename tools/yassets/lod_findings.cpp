/*
 * Two independent checks that append findings to an asset's entry. The order check reads only the
 * model's records, comparing each level with the one before; the pop check has the levels drawn
 * and reports those whose comparison failed. Neither stops at the first bad level.
 */
#include "lod_findings.h"

#include <cstdio>

#include "lod_check.h"
#include "offscreen_render.h"
#include "studio_internal.h"
#include "tool_error.h"

namespace {

// True at the first choice with a level beyond its base submodel; spares models without levels the
// rendering.
bool HasLevels(const YMD_Header* header) {
  for (int32_t p = 0; p < header->bodyPartCount; ++p) {
    const YMD_BodyPart& part = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, p);
    for (int32_t c = 0; c < part.modelCount; ++c) {
      const int32_t set = StudioRecord<YMD_Int32>(header, part.modelOffset, c).value;
      if (set >= 0 && StudioRecord<YMD_LodSet>(header, set).lodCount > 0) return true;
    }
  }
  return false;
}

}  // namespace

void AddLevelOrderFindings(const YMD_Header* header, Json& entry) {
  for (int32_t p = 0; p < header->bodyPartCount; ++p) {
    const YMD_BodyPart& part = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, p);
    for (int32_t c = 0; c < part.modelCount; ++c) {
      const int32_t setOffset = StudioRecord<YMD_Int32>(header, part.modelOffset, c).value;
      // A negative offset marks a choice without a level set, so there is nothing to compare.
      if (setOffset < 0) continue;
      const YMD_LodSet& set = StudioRecord<YMD_LodSet>(header, setOffset);
      // Level 0 is the set's own submodel, starting at distance 0; entry k of the list is
      // therefore level k + 1.
      int previous = SubmodelTriangles(header, set.submodel);
      float distance = 0;
      for (int32_t k = 0; k < set.lodCount; ++k) {
        const YMD_LodEntry& level = StudioRecord<YMD_LodEntry>(header, set.lodOffset, k);
        const int triangles = SubmodelTriangles(header, level.submodel);
        char message[200];
        if (triangles >= previous) {
          snprintf(message, sizeof message,
                   "body part %d choice %d: level %d has %d triangles, not fewer than level %d's %d",
                   p, c, k + 1, triangles, k, previous);
          AddFinding(entry, Level::kError, "lod.order", message);
        }
        // Negated so that a NaN distance is reported too; an equal distance also fails.
        if (!(level.distance > distance)) {
          snprintf(message, sizeof message,
                   "body part %d choice %d: level %d starts at distance %g, not past level %d's %g",
                   p, c, k + 1, double(level.distance), k, double(distance));
          AddFinding(entry, Level::kError, "lod.order", message);
        }
        // Updated even after a finding, so each level is judged against its neighbour: with 500,
        // 600 and 550 triangles only level 1 is reported.
        previous = triangles;
        distance = level.distance;
      }
    }
  }
}

void AddLevelPopFindings(cOffscreenRenderer& renderer, const std::string& path,
                         const YMD_Header* header, bool strict, Json& entry) {
  if (!HasLevels(header)) return;
  LodCheck check;
  try {
    check = CheckLevels(renderer, path, {});
  } catch (const ToolError& error) {
    // The exception may have left a model begun; ending it frees the renderer for its next use.
    renderer.End();
    AddFinding(entry, Level::kError, "render.failed", std::string("levels: ") + error.what());
    return;
  }
  for (const LevelCheck& level : check.levels) {
    if (level.comparison.pass) continue;
    char message[240];
    // Ratios are printed as percentages: 150 differing of 10000 pixels gives 1.50 %, and a
    // maxDiffRatio of 0.01 gives 1.00 %.
    snprintf(message, sizeof message,
             "level %d (%d triangles, from distance %g) differs from level 0 there: %lld of %lld "
             "pixels (%.2f %%, at most %.2f %% allowed), largest distance %.2f",
             level.level, level.triangles, double(level.distance),
             static_cast<long long>(level.comparison.differing),
             static_cast<long long>(level.comparison.pixels),
             100.0 * double(level.comparison.differing) / double(level.comparison.pixels),
             100.0 * level.comparison.options.maxDiffRatio, level.comparison.largestDistance);
    AddFinding(entry, strict ? Level::kError : Level::kWarning, "lod.pops", message);
  }
}
