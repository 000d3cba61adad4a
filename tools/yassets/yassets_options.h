// yassets' command line: a command, then its options and operands in any
// order ("--" ends the options).
#pragma once

#include <string>
#include <vector>

#include "render_view.h"

enum class YassetsCommand { kHelp, kVersion, kCheck, kMerge };

struct CheckOptions {
  std::vector<std::string> roots;
  std::string reportDir;  // empty: no report directory
  std::string jsonFile;
  std::string junitFile;
  int jobs = 0;  // 0: one per core
  bool strict = false;
  int width = 256, height = 192;  // thumbnail size
  double timeout = 60;            // seconds per asset
  bool render = true;
  bool previews = false;  // --previews: animated previews of models
  ViewKind view = ViewKind::kFit;  // the camera of thumbnails and previews
  bool useCache = true;
  std::string cacheDir;  // empty: the default under the user's cache directory
  int shardIndex = 0, shardCount = 1;
  bool progress = true;  // --no-progress: plain lines even on a terminal
  // Renders compared with a previous report's.
  std::string baselineDir;  // empty: no comparison
  bool updateBaseline = false;
  bool sequences = false;  // every sequence rendered too, sampled
  double tolerance = 0.1, maxDiffRatio = 0.001;
};

struct MergeOptions {
  std::string output;
  std::vector<std::string> parts;
};

struct YassetsCommandLine {
  YassetsCommand command = YassetsCommand::kHelp;
  CheckOptions check;
  MergeOptions merge;
};

extern const char kYassetsUsage[];

// Throws UsageError for a missing command or operand, an unknown option or
// command, and for a value an option cannot take (naming the option).
YassetsCommandLine ParseYassetsCommandLine(int argc, char** argv);

// The default cache directory: $XDG_CACHE_HOME/yorvane/yassets, else
// ~/.cache/yorvane/yassets.
std::string DefaultCacheDir();
