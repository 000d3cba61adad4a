// What a source file itself says about its skeleton and its animation, read
// from the file's own header (not through Assimp), so a conversion can tell
// when the import has not delivered them.
#pragma once

#include <string>

#include "conversion_notes.h"

namespace ymdconv {

// -1: the file does not say (or is of a format not read here).
struct DeclaredMotion {
  long joints = -1;        // skeleton joints (MD5)
  long vertexFrames = -1;  // frames of vertex animation (MD2, MD3)
};

// Reads the counts from the header of an MD2 or MD3 file, or the
// numJoints line of an MD5 mesh. A file too short or of another format
// declares nothing.
DeclaredMotion ReadDeclaredMotion(const std::string& path);

// Adds a note when `declared` holds more than the import delivered: joints
// but no bone (`bones` counts the bones of all meshes), or frames of vertex
// animation (only one is imported).
void NoteLostMotion(const DeclaredMotion& declared, unsigned bones, ConversionNotes& notes);

}  // namespace ymdconv
