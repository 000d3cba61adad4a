// Whether a model's levels of detail pop: each level k and level 0 drawn by
// the viewer's code from the viewer's camera moved to level k's switch
// distance, and compared with the tools' image comparison. Shared by
// ymdtool lods and yassets.
#pragma once

#include <string>
#include <vector>

#include "image_compare.h"
#include "info_document.h"
#include "offscreen_render.h"
#include "ymd_format.h"

struct LevelCheck {
  int level = 0;
  int triangles = 0;   // body 0, every part at this level (or its last)
  float distance = 0;  // from where every part shows this level
  ImageComparison comparison;  // against level 0 at that distance
};

struct LodCheck {
  int triangles = 0;  // level 0
  std::vector<LevelCheck> levels;  // level 1 up
  bool pass = true;  // every level within the comparison's ratio
};

// Triangles of all meshes of the submodel at `submodelOffset` of a
// processed image.
int SubmodelTriangles(const YMD_Header* header, int32_t submodelOffset);

// Loads `model` into `renderer` and checks every level of body 0 at frame 0
// of sequence 0, in the renderer's size with the viewer's projection for it
// (ymdtool lods: 800 x 600, the viewer's window). Throws ToolError as Begin
// does.
LodCheck CheckLevels(cOffscreenRenderer& renderer, const std::string& model,
                     const ImageCompareOptions& compare);

// "level 1: 640 triangles from 12.5: match: 12 of 480000 pixels ..." per
// level, after "level 0: 1280 triangles".
std::string FormatLodCheck(const LodCheck& check);
// {model, triangles, levels[] {level, triangles, distance, comparison...}, pass}.
InfoValue DescribeLodCheck(const std::string& model, const LodCheck& check);
