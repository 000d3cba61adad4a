/*
 * Measures how much a model's picture changes when a reduced level of detail replaces the full
 * one. CheckLevels loads the model once, then for each level moves the camera to the distance
 * Measure found, draws level 0 and the reduced level from there, and compares the two images.
 * Begin has to come before any use of the renderer's model, and End follows the last draw.
 * FormatLodCheck and DescribeLodCheck turn the collected result into text or an InfoValue.
 */
#include "lod_check.h"

#include <algorithm>
#include <cstdio>

#include "studio_internal.h"

int SubmodelTriangles(const YMD_Header* header, int32_t submodelOffset) {
  const YMD_Submodel& submodel = StudioRecord<YMD_Submodel>(header, submodelOffset);
  int triangles = 0;
  for (int32_t m = 0; m < submodel.meshCount; ++m)
    triangles += StudioRecord<YMD_Mesh>(header, submodel.meshOffset, m).triangleCount;
  return triangles;
}

namespace {

// Triangles of body 0 at `level`, and the distance from which every part
// that has levels shows it (or its last).
void Measure(const YMD_Header* header, int32_t level, int& triangles, float& distance) {
  triangles = 0;
  distance = 0;
  for (int32_t p = 0; p < header->bodyPartCount; ++p) {
    const YMD_BodyPart& part = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, p);
    const int32_t set = StudioChooseModel(header, part, 0);
    // A negative offset means this part draws nothing for the body, so it adds neither triangles
    // nor distance.
    if (set < 0) continue;
    const YMD_Submodel* shown = StudioLodSubmodel(header, set, level);
    // SubmodelTriangles wants an offset from the header, so the pointer is turned back into one.
    triangles += SubmodelTriangles(
        header, int32_t(reinterpret_cast<const uint8_t*>(shown) -
                        reinterpret_cast<const uint8_t*>(header)));
    const YMD_LodSet& lods = StudioRecord<YMD_LodSet>(header, set);
    // A part with fewer levels stays at its last. For level 2, a part with one entry uses entry 0
    // and a part with three uses entry 1; the larger distance wins. Level 0 has no entry, hence
    // last - 1.
    const int32_t last = std::min(level, lods.lodCount);
    if (last > 0)
      distance =
          std::max(distance, StudioRecord<YMD_LodEntry>(header, lods.lodOffset, last - 1).distance);
  }
}

}  // namespace

LodCheck CheckLevels(cOffscreenRenderer& renderer, const std::string& model,
                     const ImageCompareOptions& compare) {
  RenderOptions options;
  options.model = model;
  options.hasFrame = true;
  options.width = renderer.width();
  options.height = renderer.height();
  renderer.Begin(options);
  cStudioModel& studio = renderer.model();
  LodCheck check;
  float unused = 0;
  Measure(studio.header, 0, check.triangles, unused);
  const int levels = studio.lodCount;
  // Three bytes per pixel, so 800 x 600 takes 1,440,000 bytes. Both buffers are reused for each
  // level.
  std::vector<uint8_t> full(size_t(options.width) * size_t(options.height) * 3);
  std::vector<uint8_t> reduced(full.size());
  // studio.lodCount includes level 0. A count of 1 skips the loop and leaves `pass` true.
  for (int32_t level = 1; level < levels; ++level) {
    LevelCheck result;
    result.level = level;
    Measure(studio.header, level, result.triangles, result.distance);
    // The move comes before both draws, so the two images differ in level and not in viewpoint.
    // With a distance of 0 the camera stays where it was.
    if (result.distance > 0) renderer.MoveCameraTo(result.distance);
    // Needed on each pass, because the previous one left a reduced level selected.
    studio.SelectLod(0);
    renderer.Draw(full.data());
    studio.SelectLod(level);
    renderer.Draw(reduced.data());
    result.comparison =
        CompareImages(full.data(), reduced.data(), options.width, options.height, compare);
    check.pass = check.pass && result.comparison.pass;
    check.levels.push_back(result);
  }
  renderer.End();
  return check;
}

std::string FormatLodCheck(const LodCheck& check) {
  std::string text = "level 0: " + std::to_string(check.triangles) + " triangles\n";
  for (const LevelCheck& level : check.levels) {
    char head[96];
    snprintf(head, sizeof head, "level %d: %d triangles from %.4g: ", level.level, level.triangles,
             double(level.distance));
    text += head + FormatComparisonLine(level.comparison) + "\n";
  }
  if (check.levels.empty()) text += "no further levels\n";
  return text;
}

InfoValue DescribeLodCheck(const std::string& model, const LodCheck& check) {
  InfoValue document = InfoValue::Object();
  document.Set("model", InfoValue::String(model));
  document.Set("triangles", InfoValue::Integer(check.triangles));
  // This reference points into the document's members, so "pass" may be set only after the loop
  // has finished with it.
  InfoValue& levels = document.Set("levels", InfoValue::Array());
  for (const LevelCheck& level : check.levels) {
    InfoValue entry = InfoValue::Object();
    entry.Set("level", InfoValue::Integer(level.level));
    entry.Set("triangles", InfoValue::Integer(level.triangles));
    entry.Set("distance", InfoValue::Real(level.distance));
    const InfoValue figures = DescribeComparison(level.comparison);
    // The comparison's members are put directly into the entry beside "level" and "triangles", not
    // nested. Set does not look for duplicates, so their names must differ from the three above.
    for (const auto& member : figures.members()) entry.Set(member.first, member.second);
    levels.Add(std::move(entry));
  }
  document.Set("pass", InfoValue::Bool(check.pass));
  return document;
}
