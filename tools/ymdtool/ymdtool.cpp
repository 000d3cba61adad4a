// ymdtool: what is in a .ymd model, and what ymdview shows of it, from the
// command line and without an X server.
//   ymdtool info MODEL.ymd [--json]
//   ymdtool render MODEL.ymd OUT.png [options]
// Any failure prints one line on standard error, exits 1 and leaves no
// image behind.
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "info_document.h"
#include "model_info.h"
#include "offscreen_render.h"
#include "tool_options.h"
#include "yexception.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace {

constexpr int kExitFailure = 1;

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

int Run(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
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
      RenderModel(line.render);
      return 0;
  }
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    fprintf(stderr, "ymdtool: %s (ymdtool --help for usage)\n", error.what());
  } catch (const ToolError& error) {
    fprintf(stderr, "ymdtool: %s\n", error.what());
  } catch (const YException& error) {
    fprintf(stderr, "ymdtool: %s\n", error.message);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "ymdtool: out of memory\n");
  }
  return kExitFailure;
}
