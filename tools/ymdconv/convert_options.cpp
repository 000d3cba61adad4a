/*
 * Turns argv into a ConvertOptions by way of getopt_long. The option table maps each long name to
 * an id, and the switch in ParseArguments stores the value for that id, through a Parse helper
 * where the text has a structure. The helpers report malformed text by throwing UsageError, mostly
 * through BadValue. Options are stored as they are read, so a repeated single-valued option keeps
 * its last value while the repeatable ones append. Operands are gathered separately and checked
 * only at the end.
 */
#include "convert_options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "lod_options.h"
#include "tool_error.h"

namespace ymdconv {

// LOD_LEVEL_OPTIONS_USAGE is joined in as an adjacent string literal, so it must stay a macro for
// a literal. The defaults quoted here repeat initialisers in ConvertOptions, such as 120 seconds
// and 4096 megabytes, and have to change together with them.
const char kUsage[] =
    "usage: ymdconv [options] IN OUT.ymd\n"
    "  Converts a skinned, animated model (IQM, read by ymdconv itself, or\n"
    "  anything Assimp reads: B3D, glTF 2, COLLADA, FBX, MD5, X, OBJ, ...) into\n"
    "  OUT.ymd, with its textures written as .ytx files beside it.\n"
    "options:\n"
    "  --sequence NAME:FIRST-LAST[@FPS]  cut a sequence from the first animation's\n"
    "                     timeline, frames FIRST to LAST (repeatable); without\n"
    "                     it, every animation becomes one sequence\n"
    "  --animation FILE[=NAME]\n"
    "                     every animation of FILE (IQM, MD5 .md5anim, or any file\n"
    "                     Assimp reads) becomes a sequence too, mapped onto the\n"
    "                     model's joints by name; =NAME names its single\n"
    "                     animation (repeatable)\n"
    "  --fps N            frame rate of the sequences (default: the file's tick\n"
    "                     rate where its ticks are frames, else 30)\n"
    "  --texture [MATERIAL=]IMAGE.png\n"
    "                     diffuse image of MATERIAL, or of every material that\n"
    "                     names none (repeatable)\n"
    "  --skin IMAGE.png[,IMAGE.png...]\n"
    "                     a skin family: its images replace the materials'\n"
    "                     textures in material order (repeatable)\n"
    "  --textures DIR     look for the materials' images under DIR too\n"
    "  --no-textures      read no image and write no .ytx files\n"
    "  --scale S          multiply every length by S (default 1)\n"
    "  --up [+-]x|y|z     the source's up direction, turned to the viewer's +z\n"
    "                     (default: the file's, else y)\n"
    "  --forward [+-]x|y|z\n"
    "                     the way the source's characters face, turned to the\n"
    "                     viewer's +x, towards its camera (default: the file's,\n"
    "                     else +z for a y-up source, +x for a z-up one)\n"
    "  --name NAME        model name, at most 63 characters (default: the input's\n"
    "                     base name)\n"
    "  --fix-normals      turn meshes whose normals point inward outward, and\n"
    "                     make every normal anew (smooth)\n"
    "  --no-hitboxes      write no hitboxes (by default each bone that carries\n"
    "                     weight gets one around the vertices it moves most)\n"
    "  --time-limit S     stop an import that runs longer than S seconds\n"
    "                     (default 120)\n"
    "  --memory-limit MB  stop an import that needs more than MB megabytes\n"
    "                     (default 4096)\n"
    "  --strict           refuse the conversion on any warning (an image not\n"
    "                     found, influences dropped, ...)\n"
    LOD_LEVEL_OPTIONS_USAGE
    "  --lod FILE@DISTANCE  a level of detail made by hand: FILE converted as IN\n"
    "                     is, on IN's bones (by name) and materials (by name),\n"
    "                     used from DISTANCE on (repeatable)\n"
    "  --help, --version\n";

namespace {

// Ids start at 1000, above all character codes, so they cannot collide with the 1, ':' and '?'
// that getopt_long itself returns. The ids in lod::kLevelOptions reach the same switch and must
// differ from these too.
enum OptionId {
  kSequence = 1000,
  kAnimation,
  kFps,
  kTexture,
  kSkin,
  kTextures,
  kNoTextures,
  kScale,
  kUp,
  kForward,
  kName,
  kFixNormals,
  kNoHitboxes,
  kTimeLimit,
  kMemoryLimit,
  kHelp,
  kVersion,
  kStrict,
  kArtistLevel,
};

// With a null flag pointer getopt_long returns the id in the last column. The level options are
// copied in by index, so one added to lod::kLevelOptions needs a line here as well. The all-null
// entry marks the end of the table and must stay last.
const option kOptions[] = {
    {"sequence", required_argument, nullptr, kSequence},
    {"animation", required_argument, nullptr, kAnimation},
    {"fps", required_argument, nullptr, kFps},
    {"texture", required_argument, nullptr, kTexture},
    {"skin", required_argument, nullptr, kSkin},
    {"textures", required_argument, nullptr, kTextures},
    {"no-textures", no_argument, nullptr, kNoTextures},
    {"scale", required_argument, nullptr, kScale},
    {"up", required_argument, nullptr, kUp},
    {"forward", required_argument, nullptr, kForward},
    {"name", required_argument, nullptr, kName},
    {"fix-normals", no_argument, nullptr, kFixNormals},
    {"no-hitboxes", no_argument, nullptr, kNoHitboxes},
    {"time-limit", required_argument, nullptr, kTimeLimit},
    {"memory-limit", required_argument, nullptr, kMemoryLimit},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"strict", no_argument, nullptr, kStrict},
    {"lod", required_argument, nullptr, kArtistLevel},
    lod::kLevelOptions[0],
    lod::kLevelOptions[1],
    lod::kLevelOptions[2],
    lod::kLevelOptions[3],
    {nullptr, 0, nullptr, 0},
};

// Being noreturn lets callers go straight on after a failed check, as ParseSequence does when it
// uses colon.
[[noreturn]] void BadValue(const char* option, const std::string& value, const char* wanted) {
  throw UsageError(std::string("--") + option + " needs " + wanted + ", not \"" + value + "\"");
}

// A positive, finite number.
float ParsePositive(const char* option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(text.c_str(), &end);
  // strtof converts nothing from an empty string and leaves end at its terminator, hence the
  // separate test. *end catches trailing text as in "30fps", errno catches overflow as in "1e50",
  // and isfinite catches "inf" and "nan", which strtof accepts.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0)
    BadValue(option, text, "a positive number");
  return value;
}

// x, y, z with an optional sign: +x, -y, z, ...
SignedAxis ParseAxis(const char* option, const std::string& text) {
  // A sign counts only in a text of two characters: "-y" leaves the name "y" and gives axis 1,
  // sign -1, while a lone "-" is kept as the name and refused below.
  const size_t signs = text.size() == 2 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::string name = text.substr(signs);
  if (name.size() != 1 || name[0] < 'x' || name[0] > 'z')
    BadValue(option, text, "x, y or z, with an optional + or -");
  return {name[0] - 'x', signs && text[0] == '-' ? -1 : 1};
}

// Leaves frame untouched on failure. The digits-only test shuts out the signs and leading spaces
// that strtol would accept, and the cap of 1000000 keeps the cast to int in range.
bool ParseFrame(const std::string& text, int& frame) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || value > 1000000) return false;
  frame = static_cast<int>(value);
  return true;
}

// NAME:FIRST-LAST[@FPS]
SequenceCut ParseSequence(const std::string& text) {
  const char* wanted = "NAME:FIRST-LAST[@FPS] with FIRST <= LAST";
  SequenceCut cut;
  // Splitting at the last colon lets the name hold colons itself: "a:b:0-30" has the label "a:b".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) BadValue("sequence", text, wanted);
  cut.label = text.substr(0, colon);
  std::string range = text.substr(colon + 1);
  // The rate is cut off first because ParseFrame accepts digits only. "walk:10-40@24" leaves the
  // range "10-40@24", which gives fps 24 and shrinks to "10-40", then first 10 and last 40.
  const size_t at = range.find('@');
  if (at != std::string::npos) {
    cut.fps = ParsePositive("sequence", range.substr(at + 1));
    range.resize(at);
  }
  const size_t dash = range.find('-');
  // The tests run left to right, so both frames are parsed before they are compared. FIRST equal
  // to LAST is accepted.
  if (dash == std::string::npos || !ParseFrame(range.substr(0, dash), cut.first) ||
      !ParseFrame(range.substr(dash + 1), cut.last) || cut.first > cut.last)
    BadValue("sequence", text, wanted);
  if (cut.label.size() > 63) BadValue("sequence", text, "a NAME of at most 63 characters");
  return cut;
}

// FILE[=NAME]: the last '=' after the last '/' starts NAME.
AnimationFile ParseAnimation(const std::string& text) {
  AnimationFile file{text, ""};
  const size_t equals = text.rfind('=');
  const size_t slash = text.rfind('/');
  // An '=' before the last slash belongs to a directory, so "runs=old/walk.iqm" is all path, while
  // "walk.iqm=stride" splits into path and name.
  if (equals != std::string::npos && (slash == std::string::npos || equals > slash)) {
    file.path = text.substr(0, equals);
    file.name = text.substr(equals + 1);
    if (file.name.empty() || file.name.size() > 63)
      BadValue("animation", text, "FILE[=NAME] with a NAME of 1 to 63 characters");
  }
  if (file.path.empty()) BadValue("animation", text, "FILE[=NAME]");
  return file;
}

TextureAssignment ParseTexture(const std::string& text) {
  TextureAssignment assignment;
  // The first '=' splits, so an image path may contain one but a material name may not:
  // "skin=body=1.png" means material "skin" and image "body=1.png".
  const size_t equals = text.find('=');
  if (equals != std::string::npos) {
    assignment.material = text.substr(0, equals);
    assignment.image = text.substr(equals + 1);
  } else {
    assignment.image = text;
  }
  if (assignment.image.empty()) BadValue("texture", text, "[MATERIAL=]IMAGE.png");
  return assignment;
}

std::vector<std::string> ParseSkin(const std::string& text) {
  std::vector<std::string> images;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // Without a further comma the count is still larger than the rest of the text, and substr
    // stops at the end. After a trailing comma start equals the text's size, which substr allows,
    // so "a.png," yields an empty image and is refused.
    const std::string image = text.substr(start, comma - start);
    if (image.empty()) BadValue("skin", text, "IMAGE.png[,IMAGE.png...]");
    images.push_back(image);
    if (comma == std::string::npos) return images;
    start = comma + 1;
  }
}

}  // namespace

Request ParseArguments(int argc, char** argv, ConvertOptions& options) {
  // getopt_long keeps its state in globals: opterr = 0 silences its own messages, since errors are
  // thrown here, and optind = 1 starts at the first argument.
  opterr = 0;
  optind = 1;
  std::vector<std::string> operands;
  while (true) {
    // A leading '-' in the option string keeps operands in place, so options
    // may follow them.
    const int id = getopt_long(argc, argv, "-:", kOptions, nullptr);
    if (id == -1) break;
    const std::string value = optarg ? optarg : "";
    switch (id) {
      // The leading '-' in the option string makes getopt_long report each operand as the argument
      // of an option with code 1.
      case 1:
        operands.push_back(value);
        break;
      case kSequence:
        options.sequences.push_back(ParseSequence(value));
        break;
      case kAnimation:
        options.animations.push_back(ParseAnimation(value));
        break;
      case kFps:
        options.fps = ParsePositive("fps", value);
        break;
      case kTexture:
        options.textures.push_back(ParseTexture(value));
        break;
      case kSkin:
        options.skins.push_back(ParseSkin(value));
        break;
      case kTextures:
        options.textureDirectory = value;
        break;
      case kNoTextures:
        options.writeTextures = false;
        break;
      case kScale:
        options.scale = ParsePositive("scale", value);
        break;
      case kUp:
        options.up = ParseAxis("up", value);
        break;
      case kForward:
        options.forward = ParseAxis("forward", value);
        break;
      case kName:
        if (value.size() > 63) BadValue("name", value, "at most 63 characters");
        options.name = value;
        break;
      case kFixNormals:
        options.fixNormals = true;
        break;
      case kNoHitboxes:
        options.hitboxes = false;
        break;
      case kTimeLimit:
        options.importLimits.seconds = ParsePositive("time-limit", value);
        break;
      case kMemoryLimit:
        // Rounding up keeps a fraction from becoming a limit of zero: 0.5 gives 1 megabyte.
        options.importLimits.megabytes = size_t(std::ceil(ParsePositive("memory-limit", value)));
        break;
      case kStrict:
        options.strict = true;
        break;
      case kArtistLevel: {
        const size_t at = value.rfind('@');
        if (at == std::string::npos || at == 0) BadValue("lod", value, "FILE@DISTANCE");
        options.artistLevels.push_back({value.substr(0, at), ParsePositive("lod", value.substr(at + 1))});
        break;
      }
      case kHelp:
        return Request::kHelp;
      case kVersion:
        return Request::kVersion;
      // The ':' in the option string makes a missing value come back as ':' rather than '?', which
      // keeps it apart from an unknown option.
      case ':':
        throw UsageError(std::string(argv[optind - 1]) + " needs a value");
      default:
        if (lod::ParseLevelOption(id, value, options.levels)) break;
        throw UsageError(std::string("unknown option \"") + argv[optind - 1] + "\"");
    }
  }
  // Picks up what follows "--", where getopt_long stops before the end of argv.
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
  if (operands.size() != 2) throw UsageError("needs IN and OUT.ymd");
  options.input = operands[0];
  options.output = operands[1];
  return Request::kConvert;
}

}  // namespace ymdconv
