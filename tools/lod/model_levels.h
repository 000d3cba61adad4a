// Levels of detail for every drawn choice of every body part of a model:
// in a description before it is built (ymdconv), or added to a model image
// that is already built (ymdlod).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lod_levels.h"
#include "ymd_builder.h"

namespace lod {

// What was made for one body-part choice.
struct ChoiceLevels {
  int part = 0, choice = 0;
  std::vector<int> triangles;    // level 0 first
  std::vector<float> distances;  // level 0 (0) first
  int replaced = 0;              // levels the choice had before
  std::vector<std::string> notes;
};

// "part 0 choice 0: 3 levels, 1280 > 640 (from 12.5) > 320 (from 31)".
std::string DescribeLevels(const ChoiceLevels& levels);

// Makes the levels of every drawn choice of `model` from its submodel, with
// the bones at rest, replacing any it has (unless none could be made); with
// `options.reorder` level 0 is put in draw order too. Nothing is changed
// when no level is asked for.
std::vector<ChoiceLevels> AddLevels(ymdbuild::Model& model, const LevelOptions& options);

// Adds levels made elsewhere (by hand) to a choice's own, each in draw order
// when `reorder`, all in increasing distance, and describes the result in
// `summary` (notes kept).
void AddMadeLevels(ymdbuild::PartModel& choice, std::vector<ymdbuild::LodLevel> levels,
                   bool reorder, ChoiceLevels& summary);

// The same for a processed model image (YMD_Process has checked it): the new
// levels are laid out at its end and each choice's level set is pointed at
// them; level 0 and everything else stay as they are, byte for byte (levels
// the choice had before stay in the file, unused). The image stays plain.
std::vector<ChoiceLevels> AddLevels(std::vector<uint8_t>& image, const LevelOptions& options);

}  // namespace lod
