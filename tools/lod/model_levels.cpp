/*
 * Gives the choices of a model further levels of detail, either in a description or in a built
 * image. Both forms of AddLevels walk the body parts and their choices, hand level 0 and its
 * rest-pose positions to MakeLevels, and report through Summarise. The description has its level
 * list replaced, while the image only grows at its end and has its level set rewritten. Where no
 * level comes out, the choice keeps those it has.
 */
#include "model_levels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "draw_order.h"
#include "rest_pose.h"
#include "submodel_read.h"
#include "ymd_format.h"

namespace lod {

namespace {

// The offset is in bytes, the index in whole records. Copying avoids alignment trouble and leaves
// a record that stays valid when the image is resized. The range must lie inside the image; it is
// not checked here.
template <typename T>
T At(const std::vector<uint8_t>& image, int32_t offset, size_t index = 0) {
  T record;
  std::memcpy(&record, image.data() + offset + index * sizeof(T), sizeof(T));
  return record;
}

template <typename T>
void Put(std::vector<uint8_t>& image, int32_t offset, const T& record) {
  std::memcpy(image.data() + offset, &record, sizeof(T));
}

// Keeps triangles and distances the same length, with level 0 at index 0, which DescribeLevels
// relies on.
ChoiceLevels Summarise(int part, int choice, const ymdbuild::Submodel& full, const MadeLevels& made,
                       int replaced) {
  ChoiceLevels out;
  out.part = part;
  out.choice = choice;
  out.triangles.push_back(TriangleCount(full));
  out.distances.push_back(0);
  for (const ymdbuild::LodLevel& level : made.levels) {
    out.triangles.push_back(TriangleCount(level.submodel));
    out.distances.push_back(level.distance);
  }
  out.replaced = replaced;
  out.notes = made.notes;
  return out;
}

}  // namespace

// Needs at least the level 0 entry. Triangles 1280, 640 with distances 0, 12.5 give "part 0 choice
// 0: 2 level(s), 1280 triangles > 640 (from 12.5)".
std::string DescribeLevels(const ChoiceLevels& levels) {
  std::string text = "part " + std::to_string(levels.part) + " choice " +
                     std::to_string(levels.choice) + ": " + std::to_string(levels.triangles.size()) +
                     " level(s), " + std::to_string(levels.triangles[0]) + " triangles";
  for (size_t k = 1; k < levels.triangles.size(); ++k) {
    char step[64];
    snprintf(step, sizeof step, " > %d (from %.4g)", levels.triangles[k], levels.distances[k]);
    text += step;
  }
  return text;
}

std::vector<ChoiceLevels> AddLevels(ymdbuild::Model& model, const LevelOptions& options) {
  std::vector<RestBone> bones(model.bones.size());
  for (size_t b = 0; b < bones.size(); ++b) {
    const ymdbuild::Bone& bone = model.bones[b];
    bones[b].parent = bone.parent;
    bones[b].value = {bone.position.x, bone.position.y, bone.position.z,
                      bone.rotation.x, bone.rotation.y, bone.rotation.z};
  }
  std::vector<ChoiceLevels> summary;
  for (size_t p = 0; p < model.bodyParts.size(); ++p) {
    for (size_t c = 0; c < model.bodyParts[p].models.size(); ++c) {
      ymdbuild::PartModel& choice = model.bodyParts[p].models[c];
      if (!choice.drawn || options.levels < 1) continue;
      // Has to precede RestPositions: reordering renumbers the position entries, and the rest
      // positions are looked up by those numbers.
      if (options.reorder) OptimizeDrawOrder(choice.submodel);
      MadeLevels made = MakeLevels(
          choice.submodel, RestPositions(bones, choice.submodel.positions), options);
      if (made.levels.empty()) {
        summary.push_back(Summarise(int(p), int(c), choice.submodel, made, 0));
        continue;  // nothing better than the levels it has
      }
      // Summarised before the move, while made still holds its levels and choice.lods still has
      // the old count.
      summary.push_back(Summarise(int(p), int(c), choice.submodel, made, int(choice.lods.size())));
      choice.lods = std::move(made.levels);
    }
  }
  return summary;
}

void AddMadeLevels(ymdbuild::PartModel& choice, std::vector<ymdbuild::LodLevel> levels,
                   bool reorder, ChoiceLevels& summary) {
  for (ymdbuild::LodLevel& level : levels) {
    if (reorder) OptimizeDrawOrder(level.submodel);
    choice.lods.push_back(std::move(level));
  }
  // Stable, so at equal distances the choice's own levels stay ahead of the added ones, and those
  // keep their given order.
  std::stable_sort(choice.lods.begin(), choice.lods.end(),
                   [](const ymdbuild::LodLevel& a, const ymdbuild::LodLevel& b) {
                     return a.distance < b.distance;
                   });
  // Both lists are rebuilt from the sorted levels; part, choice, replaced and notes are left as
  // the caller set them.
  summary.triangles = {TriangleCount(choice.submodel)};
  summary.distances = {0};
  for (const ymdbuild::LodLevel& level : choice.lods) {
    summary.triangles.push_back(TriangleCount(level.submodel));
    summary.distances.push_back(level.distance);
  }
}

std::vector<ChoiceLevels> AddLevels(std::vector<uint8_t>& image, const LevelOptions& options) {
  const std::vector<RestBone> bones = ReadRestBones(image.data());
  const YMD_Header header = At<YMD_Header>(image, 0);
  std::vector<ChoiceLevels> summary;
  std::map<int32_t, bool> done;  // choices may share one level set
  for (int32_t p = 0; p < header.bodyPartCount; ++p) {
    const YMD_BodyPart part = At<YMD_BodyPart>(image, header.bodyPartOffset, size_t(p));
    for (int32_t c = 0; c < part.modelCount; ++c) {
      const int32_t setOffset = At<YMD_Int32>(image, part.modelOffset, size_t(c)).value;
      // A negative offset means there is no level set to work on. A set already handled is
      // skipped, or its levels would be made and appended again; a later choice sharing it gets no
      // summary.
      if (setOffset < 0 || !done.emplace(setOffset, true).second) continue;
      // A copy, changed here and written back at the end, since appending may move the image's
      // storage.
      YMD_LodSet set = At<YMD_LodSet>(image, setOffset);
      const ymdbuild::Submodel full = ReadSubmodel(image.data(), set.submodel);
      MadeLevels made = MakeLevels(full, RestPositions(bones, full.positions), options);
      // Also the way out when options.levels is below 1, as MakeLevels then makes none; the
      // summary lists level 0 alone.
      if (made.levels.empty()) {
        // Nothing better than what the choice has: its levels stay.
        summary.push_back(Summarise(p, c, full, made, 0));
        continue;
      }
      summary.push_back(Summarise(p, c, full, made, set.lodCount));
      std::vector<YMD_LodEntry> entries;
      for (const ymdbuild::LodLevel& level : made.levels)
        entries.push_back({level.distance, ymdbuild::AppendSubmodel(image, level.submodel)});
      // The entries go after the submodels, 4-byte aligned as the builder
      // lays out every section.
      image.resize((image.size() + 3) & ~size_t{3}, 0);
      // Taken after the padding and before the image grows for the entries, so it is where the
      // first entry goes. An image of 1001 bytes is padded to 1004, and the offset is 1004.
      set.lodOffset = int32_t(image.size());
      set.lodCount = int32_t(entries.size());
      image.resize(image.size() + entries.size() * sizeof(YMD_LodEntry));
      for (size_t e = 0; e < entries.size(); ++e)
        Put(image, set.lodOffset + int32_t(e * sizeof(YMD_LodEntry)), entries[e]);
      // Written once the submodels and entries are in place. setOffset still holds because data
      // was only added at the end, and set.submodel goes back unchanged.
      Put(image, setOffset, set);
    }
  }
  return summary;
}

}  // namespace lod
