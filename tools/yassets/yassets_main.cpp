// yassets: checks a whole tree of .ytx textures and .ymd models as the
// viewers load them, in parallel worker processes, and reports on the
// terminal, as a page with thumbnails, as JSON and as JUnit XML.
//   yassets check ROOT... [options]
//   yassets merge OUT PART...
#include <cstdio>

#include "check_run.h"
#include "tool_main.h"
#include "yassets_options.h"

namespace {

int Run(int argc, char** argv) {
  const YassetsCommandLine line = ParseYassetsCommandLine(argc, argv);
  switch (line.command) {
    case YassetsCommand::kHelp:
      fputs(kYassetsUsage, stdout);
      return kExitOk;
    case YassetsCommand::kVersion:
      printf("yassets %s\n", YORVANE_VERSION);
      return kExitOk;
    case YassetsCommand::kCheck:
      return RunCheck(line.check, YORVANE_VERSION);
    case YassetsCommand::kMerge:
      return RunMerge(line.merge);
  }
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Findings are exit 1; anything that stops the run itself is exit 2.
  return RunTool("yassets", kExitUsage, [&] { return Run(argc, argv); }, kExitUsage);
}
