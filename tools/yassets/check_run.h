// yassets check and yassets merge: the coordinating side of a run.
#pragma once

#include "yassets_options.h"

constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

// Walks, checks in worker processes, reports. A completed check ends the
// process with its exit status (0 or 1) without freeing what it built;
// returns the exit status of an interrupted one. Throws ToolError when a
// report cannot be written (exit 2).
int RunCheck(const CheckOptions& options, const char* version);
int RunMerge(const MergeOptions& options);
