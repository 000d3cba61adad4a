// The tree yassets is tested on: one asset for each kind of problem the
// viewers would refuse or show wrongly, beside good models that share a
// texture, a symbolic link loop and a dangling link.
#pragma once

#include <cstdint>
#include <string>

#include "ymd_builder.h"

namespace ytest {

// A valid 16 x 8 RGBA texture whose pixels follow `seed`.
void WriteGoodTexture(const std::string& path, uint32_t seed);
void WriteModel(const std::string& path, const ymdbuild::Model& model);
// The minimal model naming one texture.
ymdbuild::Model ModelWithTexture(const std::string& texture);

// Writes the tree into `tree`, which must not exist yet (its parent must).
// Initialises ytxlib with exceptions on.
void WriteYassetsTree(const std::string& tree);

}  // namespace ytest
