// Reads an MD5 animation (.md5anim, version 10) whatever its name: Assimp
// reads one only beside the mesh of the same name.
#pragma once

#include <assimp/anim.h>

#include <cstddef>
#include <memory>
#include <string>

namespace ymdconv {

// One animation, unnamed, one channel per joint named by it, keyed frame
// by frame (ticks are frames, at the file's frame rate). Throws ToolError
// "label: line N: cause" for text that is not such a file: a missing or
// unexpected token, a number out of range, a joint whose parent is not an
// earlier joint, frame components past numAnimatedComponents, frames out
// of order or missing.
std::unique_ptr<aiAnimation> ReadMd5Anim(const char* text, size_t size, const std::string& label);

}  // namespace ymdconv
