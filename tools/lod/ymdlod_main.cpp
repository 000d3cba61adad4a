// ymdlod: adds levels of detail to a model that is already a .ymd.
//   ymdlod MODEL.ymd OUT.ymd --lods N [--lod-ratio R] [--lod-pixels P] [--no-draw-order]
// Any failure prints one line on standard error, exits non-zero and writes
// nothing; OUT.ymd is never the input.
#include <getopt.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "input_file.h"
#include "lod_options.h"
#include "model_levels.h"
#include "output_files.h"
#include "tool_error.h"
#include "tool_main.h"
#include "ymd_builder.h"
#include "ymd_format.h"
#include "ymdlib.h"

namespace {

// Handed to RunTool as the exit code for usage errors.
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: ymdlod MODEL.ymd OUT.ymd --lods N [options]\n"
    "  Writes MODEL.ymd with levels of detail 1..N made from each body part's\n"
    "  level 0 as OUT.ymd (levels it had are replaced). Everything else is kept\n"
    "  as it is.\n"
    "options:\n" LOD_LEVEL_OPTIONS_USAGE "  --help, --version\n";

// Starts above every character code, so these ids cannot be mistaken for the 1 and ':' that
// getopt_long itself returns.
enum { kHelp = 1000, kVersion };

struct Request {
  bool help = false, version = false;
  std::string input, output;
  lod::LevelOptions levels;
};

Request Parse(int argc, char** argv) {
  // The shared level options come first and this tool's own follow; getopt_long finds the end of
  // the table by the all-zero entry, so that one must stay last.
  std::vector<option> options(lod::kLevelOptions, lod::kLevelOptions + lod::kLevelOptionCount);
  options.push_back({"help", no_argument, nullptr, kHelp});
  options.push_back({"version", no_argument, nullptr, kVersion});
  options.push_back({nullptr, 0, nullptr, 0});
  // Silences getopt's own messages, leaving the UsageError thrown below as the single report.
  opterr = 0;
  optind = 1;
  Request request;
  std::vector<std::string> operands;
  while (true) {
    // The leading '-' returns each operand in place as id 1, so operands and options can be mixed
    // in any order. The ':' makes a missing value come back as ':' instead of '?'.
    const int id = getopt_long(argc, argv, "-:", options.data(), nullptr);
    if (id == -1) break;
    // optarg is null for an option without a value, and a std::string must not be built from null.
    const std::string value = optarg ? optarg : "";
    if (id == 1) {
      operands.push_back(value);
    } else if (id == kHelp) {
      // Returns at once, so --help works without operands or --lods; a bad option before it still
      // throws.
      request.help = true;
      return request;
    } else if (id == kVersion) {
      request.version = true;
      return request;
    } else if (id == ':') {
      throw UsageError(std::string(argv[optind - 1]) + " needs a value");
    } else if (!lod::ParseLevelOption(id, value, request.levels)) {
      throw UsageError(std::string("unknown option \"") + argv[optind - 1] + "\"");
    }
  }
  // Arguments after "--" are not returned by the loop and are collected here, which lets a file
  // name begin with a dash.
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
  if (operands.size() != 2) throw UsageError("needs MODEL.ymd and OUT.ymd");
  if (request.levels.levels < 1) throw UsageError("needs --lods N");
  request.input = operands[0];
  request.output = operands[1];
  return request;
}

int Run(int argc, char** argv) {
  const Request request = Parse(argc, argv);
  if (request.help) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (request.version) {
    printf("ymdlod %s\n", YORVANE_VERSION);
    return 0;
  }
  // Both names are checked before anything is read or made.
  OutputFiles files;
  files.Prepare({request.output}, IdentifyInputs({request.input}));

  const FileBytes file = ReadInputFile(request.input);
  // The upper limit keeps the cast to int in the YMD_Process call from overflowing.
  if (file.size < size_t(YMD_MIN_IMAGE_SIZE) || file.size > size_t(INT_MAX))
    ToolFail("%s: not a model (%zu bytes)", request.input.c_str(), file.size);
  std::vector<uint8_t> image(file.data.get(), file.data.get() + file.size);
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  try {
    YMD_Process(image.data(), int(image.size()));
  } catch (const YException& error) {
    ToolFail("%s: %s", request.input.c_str(), error.message);
  }

  // Declared outside the try because the levels are reported after the file is committed.
  std::vector<lod::ChoiceLevels> made;
  try {
    made = lod::AddLevels(image, request.levels);
  } catch (const std::invalid_argument& error) {
    ToolFail("%s: %s", request.input.c_str(), error.what());
  }
  // Comes after AddLevels, which works on the processed image, and just before writing, so nothing
  // below may read the image as a model.
  ymdbuild::Scramble(image);
  // The bytes go to a temporary file first, and OUT.ymd is put in place by Commit, once the whole
  // write has succeeded.
  WriteWholeFile(files.Temporary(0), request.output, image.data(), image.size());
  files.Commit();

  // Reported only after Commit, so a failed run prints no results; notes go to standard error and
  // the level descriptions to standard output.
  for (const lod::ChoiceLevels& levels : made) {
    for (const std::string& note : levels.notes)
      fprintf(stderr, "ymdlod: note: part %d choice %d: %s\n", levels.part, levels.choice,
              note.c_str());
    if (levels.replaced > 0)
      fprintf(stderr, "ymdlod: note: part %d choice %d: its %d earlier level(s) are replaced\n",
              levels.part, levels.choice, levels.replaced);
    printf("%s: %s\n", request.output.c_str(), lod::DescribeLevels(levels).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("ymdlod", kExitUsage, [&] { return Run(argc, argv); });
}
