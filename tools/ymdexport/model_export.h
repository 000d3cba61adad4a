// A checked .ymd turned into a glTF 2 document: skeleton, skin, meshes,
// materials with their variants, one animation per sequence posed by the
// viewer's own posing code, and everything else of the model in extras.
#pragma once

#include <string>
#include <vector>

#include "export_options.h"
#include "gltf_document.h"

namespace ymdexport {

struct ExportSummary {
  int primitives = 0;
  int vertices = 0;
  int triangles = 0;
  int joints = 0;
  int animations = 0;
  int images = 0;
  int variants = 0;
  float largestDisagreement = 0;      // between the influences of one stream entry, model units
  std::vector<std::string> notes;     // said on standard output (blend settings, ...)
  std::vector<std::string> warnings;  // said on standard error
};

struct ExportResult {
  std::vector<OutputFile> files;
  std::vector<std::string> inputs;  // every file read: the model and its textures
  ExportSummary summary;
};

// Reads, checks and exports the model of `options`; nothing is written.
// Throws ToolError naming the file and the cause (ymdlib's message for a
// refused model), or a value outside the model.
ExportResult ExportModel(const ExportOptions& options);

// ExportModel, then its files through the tools' all-or-nothing outputs
// (never over an input).
ExportSummary ExportToFiles(const ExportOptions& options);

}  // namespace ymdexport
