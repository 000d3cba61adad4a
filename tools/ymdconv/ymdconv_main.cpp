// ymdconv: converts skinned, animated models from the formats modelling
// packages write into .ymd models with .ytx textures.
//   ymdconv [options] IN OUT.ymd     (ymdconv --help lists the options)
// Any failure prints one line on standard error, exits non-zero and leaves
// no output file behind.
#include <cstdio>
#include <new>

#include "convert.h"
#include "convert_options.h"
#include "tool_error.h"
#include "yexception.h"
#include "ytxlib.h"

namespace {

constexpr int kExitFailure = 1;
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
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  const ymdconv::ConversionSummary summary = ymdconv::Convert(options);
  for (const std::string& note : summary.notes)
    fprintf(stderr, "ymdconv: warning: %s\n", note.c_str());
  printf(
      "%s: %d bone(s), %d sequence(s), %d positions (%d vertex references), %d texture "
      "file(s); largest quantisation error %.3g units, %.3g degrees\n",
      options.output.c_str(), summary.bones, summary.sequences, summary.positions, summary.vertices,
      summary.textures, summary.largestPositionError, summary.largestAngleError);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    fprintf(stderr, "ymdconv: %s (ymdconv --help for usage)\n", error.what());
    return kExitUsage;
  } catch (const ToolError& error) {
    fprintf(stderr, "ymdconv: %s\n", error.what());
  } catch (const YException& error) {
    fprintf(stderr, "ymdconv: %s\n", error.message);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "ymdconv: out of memory\n");
  }
  return kExitFailure;
}
