// ymdtool's command line: a command, then its options and operands in any
// order (getopt_long permutes them; "--" ends the options).
#pragma once

#include <string>

#include "contact_sheet.h"
#include "image_checks.h"
#include "render_options.h"
#include "tool_error.h"

struct InfoOptions {
  std::string model;
  bool json = false;
};

// ymdtool lods: each level against level 0 at its switch distance.
struct LodsOptions {
  std::string model;
  ImageCompareOptions compare;
  bool json = false;
};

enum class Command { kHelp, kVersion, kInfo, kRender, kSheet, kCompare, kLods };

struct CommandLine {
  Command command = Command::kHelp;
  InfoOptions info;
  RenderOptions render;
  SheetOptions sheet;
  ReferenceOptions reference;  // render --reference
  CompareOptions compare;
  LodsOptions lods;
};

extern const char kUsage[];

// Throws UsageError for a missing command or operand, an unknown option or
// command, and ToolError naming the option for a value it cannot take.
CommandLine ParseCommandLine(int argc, char** argv);

// The exit status of a failed run: 2 for the image checks (compare, lods,
// render --reference), whose 1 means "differs"; 1 for everything else.
int FailureExitStatus(int argc, char** argv);
