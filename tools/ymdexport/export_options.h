// The command line of ymdexport, parsed into one description of an export.
#pragma once

#include <string>
#include <vector>

namespace ymdexport {

enum class SkinChoice { kAll, kOne };

struct ExportOptions {
  std::string input;   // the .ymd
  std::string output;  // OUT.glb (everything embedded) or OUT.gltf (.bin and PNGs beside)
  int body = 0;
  int lod = 0;
  SkinChoice skins = SkinChoice::kAll;
  int skin = 0;                        // with SkinChoice::kOne
  std::vector<std::string> sequences;  // numbers or labels; empty: every sequence
  bool animations = true;
  bool textures = true;
};

bool IsBinaryOutput(const std::string& output);

enum class Request { kExport, kHelp, kVersion };

// Parses argv (options anywhere, "--" ends them). Throws UsageError for a
// malformed command line.
Request ParseArguments(int argc, char** argv, ExportOptions& options);

extern const char kUsage[];

}  // namespace ymdexport
