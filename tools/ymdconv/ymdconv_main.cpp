// ymdconv: converts skinned, animated models from the formats modelling
// packages write into .ymd models with .ytx textures.
//   ymdconv [options] IN OUT.ymd     (ymdconv --help lists the options)
// Any failure prints one line on standard error, exits non-zero and leaves
// no output file behind.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "convert.h"
#include "convert_options.h"
#include "tool_main.h"
#include "ytxlib.h"

namespace {

constexpr int kExitUsage = 2;

int Run(int argc, char** argv) {
  ymdconv::ConvertOptions options;
  switch (ymdconv::ParseArguments(argc, argv, options)) {
    case ymdconv::Request::kHelp:
      fputs(ymdconv::kUsage, stdout);
      return 0;
    case ymdconv::Request::kVersion:
      printf("ymdconv %s\n", YORVANE_VERSION);
      return 0;
    case ymdconv::Request::kConvert:
      break;
  }
  options.progress = isatty(STDERR_FILENO);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  const ymdconv::ConversionSummary summary = ymdconv::Convert(options);
  for (const std::string& note : summary.notes)
    fprintf(stderr, "ymdconv: warning: %s\n", note.c_str());
  const std::string parts =
      summary.bodyParts > 1 ? " in " + std::to_string(summary.bodyParts) + " body parts" : "";
  printf(
      "%s: %d bone(s), %d sequence(s), %d positions%s (%d vertex references), %d texture "
      "file(s); largest quantisation error %.3g units, %.3g degrees\n",
      options.output.c_str(), summary.bones, summary.sequences, summary.positions, parts.c_str(),
      summary.vertices, summary.textures, summary.largestPositionError, summary.largestAngleError);
  for (const lod::ChoiceLevels& levels : summary.levels) {
    for (const std::string& note : levels.notes)
      fprintf(stderr, "ymdconv: note: %s\n", note.c_str());
    printf("%s: %s\n", options.output.c_str(), lod::DescribeLevels(levels).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("ymdconv", kExitUsage, [&] { return Run(argc, argv); });
}
