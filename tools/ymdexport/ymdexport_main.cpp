// ymdexport: a .ymd model out to glTF 2 (.glb, or .gltf with .bin and PNGs),
// so that modelling tools and web viewers can open it.
//   ymdexport [options] MODEL.ymd OUT.glb|OUT.gltf   (ymdexport --help)
// Any failure prints one line on standard error, exits non-zero and leaves
// no output file behind.
#include <cstdio>

#include "export_options.h"
#include "model_export.h"
#include "tool_main.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace {

constexpr int kExitUsage = 2;

int Run(int argc, char** argv) {
  ymdexport::ExportOptions options;
  switch (ymdexport::ParseArguments(argc, argv, options)) {
    case ymdexport::Request::kHelp:
      fputs(ymdexport::kUsage, stdout);
      return 0;
    case ymdexport::Request::kVersion:
      printf("ymdexport %s\n", YORVANE_VERSION);
      return 0;
    case ymdexport::Request::kExport:
      break;
  }
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  const ymdexport::ExportSummary summary = ymdexport::ExportToFiles(options);
  for (const std::string& warning : summary.warnings)
    fprintf(stderr, "ymdexport: warning: %s\n", warning.c_str());
  for (const std::string& note : summary.notes) printf("%s\n", note.c_str());
  printf(
      "%s: %d primitive(s), %d vertices, %d triangles, %d joint(s), %d animation(s), %d "
      "texture image(s), %d variant(s), %zu warning(s)\n",
      options.output.c_str(), summary.primitives, summary.vertices, summary.triangles,
      summary.joints, summary.animations, summary.images, summary.variants,
      summary.warnings.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("ymdexport", kExitUsage, [&] { return Run(argc, argv); });
}
