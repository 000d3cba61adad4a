// What ymdtool info reports about a model: everything a rigger or a build
// script asks about a .ymd, read from the image ymdlib has checked.
#pragma once

#include <string>
#include <vector>

#include "info_document.h"

// Reads and processes `path` with ymdlib and describes it. Textures are
// resolved with the viewer's own search from the current directory. Throws
// ToolError "<path>: <cause>" when the file cannot be read or ymdlib refuses
// it (with ymdlib's message). Each texture file the viewer would load is
// checked as the viewer loads it; `refusals` (may be null) receives
// "<texture>: <reason>" for every one that would end the viewer's load.
InfoValue DescribeModel(const std::string& path, std::vector<std::string>* refusals = nullptr);
