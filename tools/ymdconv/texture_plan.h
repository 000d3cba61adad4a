// The texture side of a converted model: one texture record per image,
// named after it, the skin table (row 0 from the materials, one row per
// --skin family) and the .ytx files to write from the images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion_notes.h"
#include "convert_options.h"
#include "source_scene.h"

namespace ymdconv {

struct TextureFile {
  std::string image;   // the PNG read
  std::string output;  // the .ytx written
  int flags = 0;       // ytxlib flags besides the alpha layout
};

struct TexturePlan {
  std::vector<std::string> names;              // texture records
  std::vector<std::vector<int16_t>> families;  // rows of texture indices, one column per mesh
  std::vector<TextureFile> files;              // empty with --no-textures
  std::vector<std::string> images;             // every image read, for the output checks
};

// `materials` are the source materials of the meshes in skin-column order.
// A material that names no image, or whose image is not found, is noted and
// gets a texture record without a file (the viewer shows its default); with
// --no-textures no image is looked for or read. Throws ToolError for a
// --texture naming no material or a --skin with more images than the model
// has materials.
TexturePlan PlanTextures(const SourceScene& source, const std::vector<unsigned>& materials,
                         const ConvertOptions& options, ConversionNotes& notes);

}  // namespace ymdconv
