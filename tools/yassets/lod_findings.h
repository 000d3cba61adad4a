// The levels of detail of a model as yassets reports them: lod.order (an
// error) where a level does not have fewer triangles than the one before or
// does not start farther away, lod.pops (a warning, an error with --strict)
// where a level drawn at its own distance differs from level 0 by more than
// the comparison allows (ymdtool lods' check, at the thumbnail's size).
#pragma once

#include <string>

#include "asset_entry.h"
#include "ymd_format.h"

class cOffscreenRenderer;

// Every drawn choice of every body part of a processed model.
void AddLevelOrderFindings(const YMD_Header* header, Json& entry);

// Only for a model with levels; `renderer` is free (no model begun).
void AddLevelPopFindings(cOffscreenRenderer& renderer, const std::string& path,
                         const YMD_Header* header, bool strict, Json& entry);
