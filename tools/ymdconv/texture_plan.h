// The texture side of a converted model: one texture record per image,
// named after it, the skin table (row 0 from the materials, one row per
// --skin family) and the .ytx files to write from the images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion_notes.h"
#include "convert_options.h"
#include "png_io.h"
#include "source_scene.h"

namespace ymdconv {

struct TextureFile {
  std::string image;                       // the file read, or for an image inside the model "*N"
  std::string output;                      // the .ytx written
  int flags = 0;                           // ytxlib flags besides the alpha layout
  std::shared_ptr<const PngImage> pixels;  // decoded while planning: a bad image is known early
};

struct TexturePlan {
  std::vector<std::string> names;              // texture records
  std::vector<std::vector<int16_t>> families;  // rows of texture indices, one column per mesh
  std::vector<TextureFile> files;              // empty with --no-textures
  std::vector<std::string> images;             // every image file read, for the output checks
};

// A material's name, or "material<index>" for one without.
std::string MaterialName(const aiMaterial& material, unsigned index);

// `materials` are the source materials of the meshes in skin-column order.
// A material that names no image, or whose image is not found or cannot be
// decoded, is noted and gets a texture record without a file (the viewer
// shows its default); images inside the model (GLB, FBX) are decoded as
// files are; with --no-textures no image is looked for or read. Throws
// ToolError for a --texture naming no material, a --skin with more images
// than the model has materials, an image given on the command line that
// cannot be read, or any image too large for a .ytx frame.
TexturePlan PlanTextures(const SourceScene& source, const std::vector<unsigned>& materials,
                         const ConvertOptions& options, ConversionNotes& notes);

}  // namespace ymdconv
