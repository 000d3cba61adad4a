// Runs Assimp's import of an untrusted file in a child process, under a time
// and a memory limit, and hands the imported scene back to this process
// through Assimp's own binary dump. A crash, a hang or a runaway allocation
// inside an importer ends the child, never the tool.
#pragma once

#include <assimp/Importer.hpp>
#include <string>
#include <vector>

#include "convert_options.h"

namespace ymdconv {

// The axes the source file declares (Assimp's "UpAxis" and "FrontAxis"
// metadata, written by FBX), where it does.
struct SourceAxes {
  SignedAxis up;
  SignedAxis front;
};

struct IsolatedScene {
  const aiScene* scene = nullptr;  // owned by the importer passed in
  SourceAxes axes;
};

// Imports `path` in a child process, with the post-processing steps of
// passes[0], then each further pass of steps on the result, and reads the
// result into `importer`. Throws ToolError naming `path`
// when the importer reports an error ("cannot import: ..."), dies of a signal, runs past
// limits.seconds or needs more memory than limits.megabytes. With `progress`, a line on standard
// error counts the seconds of a long import.
IsolatedScene ImportIsolated(Assimp::Importer& importer, const std::string& path,
                             const std::vector<unsigned>& passes, const ImportLimits& limits,
                             bool progress);

}  // namespace ymdconv
