// The command line of ymdconv, parsed into one description of a conversion.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lod_levels.h"

namespace ymdconv {

// A sequence cut from a file's single timeline: frames FIRST to LAST of it.
struct SequenceCut {
  std::string label;
  int first = 0;
  int last = 0;
  float fps = 0;  // 0: the conversion's frame rate
};

// A file whose animations become sequences too; `name` renames its single
// animation.
struct AnimationFile {
  std::string path;
  std::string name;
};

// An image given for one material, or (empty material) for every material
// that has no image of its own.
struct TextureAssignment {
  std::string material;
  std::string image;
};

// One of the six axis directions: axis 0, 1, 2 for x, y, z; sign +1 or -1.
// axis < 0: not given.
struct SignedAxis {
  int axis = -1;
  int sign = 1;
};

// A level of detail an artist made: another source file, used from
// `distance` on.
struct ArtistLevel {
  std::string file;
  float distance = 0;
};

// What the import of the source may take before it is stopped.
struct ImportLimits {
  double seconds = 120;     // wall-clock time
  size_t megabytes = 4096;  // address space added by the importer
};

struct ConvertOptions {
  std::string input;
  std::string output;  // the .ymd; textures go beside it
  std::string name;    // model name; empty: the input's base name
  std::vector<SequenceCut> sequences;
  std::vector<AnimationFile> animations;  // --animation, in order
  std::vector<TextureAssignment> textures;
  std::vector<std::vector<std::string>> skins;  // one list of images per family
  std::string textureDirectory;
  float fps = 0;  // 0: the file's own rate
  float scale = 1;
  // The source's up and forward directions; not given: what the file
  // declares, else y up, and forward +z for a y-up source (glTF's
  // convention), +x for a z-up one (the viewer's own).
  SignedAxis up;
  SignedAxis forward;
  bool writeTextures = true;
  bool fixNormals = false;  // turn in-facing meshes out, then make smooth normals anew
  bool hitboxes = true;     // a box per bone that carries weight
  ImportLimits importLimits;
  bool progress = false;     // a progress line for a long import (on a terminal)
  bool strict = false;       // every warning refuses the conversion
  lod::LevelOptions levels;  // further levels of detail, and the draw order
  std::vector<ArtistLevel> artistLevels;
};

// What the command line asked for besides a conversion.
enum class Request { kConvert, kHelp, kVersion };

// Parses argv (options anywhere, "--" ends them). Throws UsageError for a
// malformed command line.
Request ParseArguments(int argc, char** argv, ConvertOptions& options);

extern const char kUsage[];

}  // namespace ymdconv
