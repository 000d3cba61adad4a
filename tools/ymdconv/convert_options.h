// The command line of ymdconv, parsed into one description of a conversion.
#pragma once

#include <string>
#include <vector>

namespace ymdconv {

// A sequence cut from a file's single timeline: frames FIRST to LAST of it.
struct SequenceCut {
  std::string label;
  int first = 0;
  int last = 0;
  float fps = 0;  // 0: the conversion's frame rate
};

// An image given for one material, or (empty material) for every material
// that has no image of its own.
struct TextureAssignment {
  std::string material;
  std::string image;
};

enum class UpAxis { kY, kZ };

struct ConvertOptions {
  std::string input;
  std::string output;  // the .ymd; textures go beside it
  std::string name;    // model name; empty: the input's base name
  std::vector<SequenceCut> sequences;
  std::vector<TextureAssignment> textures;
  std::vector<std::vector<std::string>> skins;  // one list of images per family
  std::string textureDirectory;
  float fps = 0;  // 0: the file's own rate
  float scale = 1;
  UpAxis up = UpAxis::kY;
  bool writeTextures = true;
  bool strict = false;  // every warning refuses the conversion
};

// What the command line asked for besides a conversion.
enum class Request { kConvert, kHelp, kVersion };

// Parses argv (options anywhere, "--" ends them). Throws UsageError for a
// malformed command line.
Request ParseArguments(int argc, char** argv, ConvertOptions& options);

extern const char kUsage[];

}  // namespace ymdconv
