// Every sequence of a checked model posed through the viewer's own posing
// and skinning, at its first, middle and last frame: positions must be
// finite, and should stay inside the sequence's bounding box, which the
// viewer's camera placement relies on.
#pragma once

#include <string>
#include <vector>

#include "ymd_format.h"

struct PoseProblem {
  bool nonFinite;  // else outside the box
  std::string message;
};

// `header` is an image ymdlib has processed. At most one problem of each
// kind per sequence. Uses working storage shared by all calls.
std::vector<PoseProblem> CheckPoses(const YMD_Header* header);
