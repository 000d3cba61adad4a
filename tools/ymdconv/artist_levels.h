// Levels of detail an artist made: other source files converted like the
// main one and fitted to its skeleton (by bone name) and its materials (by
// material name). A model of one bone and a level of one bone (static
// models get one, named after the file) match whatever the names.
#pragma once

#include <vector>

#include "conversion_notes.h"
#include "convert_options.h"
#include "skeleton.h"
#include "source_scene.h"
#include "ymd_builder.h"

namespace ymdconv {

// One level per --lod FILE@DISTANCE, in the order given. `materials` are the
// main model's source materials in skin-column order. Throws ToolError
// naming the file when it cannot be converted, uses a bone the main
// skeleton has not, or a material the main model has not.
std::vector<ymdbuild::LodLevel> ConvertArtistLevels(const ConvertOptions& options,
                                                    const SourceScene& main,
                                                    const Skeleton& skeleton,
                                                    const std::vector<unsigned>& materials,
                                                    ConversionNotes& notes);

}  // namespace ymdconv
