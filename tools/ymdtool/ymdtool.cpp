// ymdtool: what is in a .ymd model, and what ymdview shows of it, from the
// command line and without an X server.
//   ymdtool info MODEL.ymd [--json]
//   ymdtool render MODEL.ymd OUT.png|OUT.webp|OUT.gif [options]
//   ymdtool sheet MODEL.ymd OUT.png [options]
//   ymdtool compare A.png B.png [options]
//   ymdtool lods MODEL.ymd [options]
// Any failure prints one line on standard error, exits 1 (2 for a bad
// command line, and for any failure of the image checks, whose 1 means
// "differs") and leaves no image behind.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "animation_render.h"
#include "contact_sheet.h"
#include "info_document.h"
#include "lod_check.h"
#include "model_info.h"
#include "offscreen_render.h"
#include "studio.h"
#include "tool_main.h"
#include "tool_options.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunInfo(const InfoOptions& options) {
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  std::vector<std::string> refusals;
  const InfoValue model = DescribeModel(options.model, &refusals);
  const std::string text = options.json ? FormatJson(model) : FormatText(model);
  fputs(text.c_str(), stdout);
  if (fflush(stdout) != 0) ToolFail("standard output: write failure");
  // The description is complete either way; a texture that would end the
  // viewer's load makes it one the viewer does not show.
  for (const std::string& refusal : refusals) fprintf(stderr, "ymdtool: %s\n", refusal.c_str());
  return refusals.empty() ? 0 : kExitFailure;
}

int RunLods(const LodsOptions& options) {
  LodCheck check;
  // One renderer draws every level and level 0, as the viewer shows them.
  WithRenderLibraries([&] {
    cOffscreenRenderer renderer(800, 600);
    check = CheckLevels(renderer, options.model, options.compare);
  });
  const std::string text = options.json ? FormatJson(DescribeLodCheck(options.model, check))
                                        : FormatLodCheck(check);
  fputs(text.c_str(), stdout);
  if (fflush(stdout) != 0) ToolFail("standard output: write failure");
  return check.pass ? 0 : kExitFailure;
}

// Every fault of the command line, a value an option cannot take included,
// is a usage error (exit status 2), as in the other tools.
CommandLine ParseOrUsageError(int argc, char** argv) {
  try {
    return ParseCommandLine(argc, argv);
  } catch (const UsageError&) {
    throw;
  } catch (const ToolError& error) {
    throw UsageError(error.what());
  }
}

int Run(int argc, char** argv) {
  const CommandLine line = ParseOrUsageError(argc, argv);
  // The viewer's warnings (a texture the driver refuses, drawn with the
  // default map) in the tool's own form.
  Studio_SetWarningHandler(
      [](const char* message) { fprintf(stderr, "ymdtool: warning: %s\n", message); });
  switch (line.command) {
    case Command::kHelp:
      fputs(kUsage, stdout);
      return 0;
    case Command::kVersion:
      printf("ymdtool %s\n", YORVANE_VERSION);
      return 0;
    case Command::kInfo:
      return RunInfo(line.info);
    case Command::kRender:
      if (IsAnimationRender(line.render)) {
        RenderAnimation(line.render);
        return 0;
      }
      if (!line.reference.reference.empty())
        return RenderWithReference(line.render, line.reference);
      RenderModel(line.render);
      return 0;
    case Command::kSheet:
      RenderSheet(line.sheet);
      return 0;
    case Command::kCompare:
      return RunCompare(line.compare);
    case Command::kLods:
      return RunLods(line.lods);
  }
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("ymdtool", kExitUsage, [&] { return Run(argc, argv); },
                 FailureExitStatus(argc, argv));
}
