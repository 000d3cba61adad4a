// The sample walker's textures, drawn procedurally and written with ytxlib.
#pragma once

#include <string>

namespace ymdbuild {

// Writes every texture file the walker's texture records name (diffuse maps
// with their _n normal and _g gloss companions) into `directory`. Throws
// YException from ytxlib on a write failure.
void WriteWalkerTextures(const std::string& directory);

}  // namespace ymdbuild
