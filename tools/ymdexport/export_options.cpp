/*
 * Turns the command line into an ExportOptions and a Request. getopt_long walks the options
 * through one table, and each case stores its value straight into the caller's struct. The operand
 * count, the output extension and the clash between the two skin options are checked only after
 * that walk. Bad input leaves as a UsageError, by which time the struct may be partly filled.
 */
#include "export_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "tool_error.h"

namespace ymdexport {

const char kUsage[] =
    "usage: ymdexport [options] MODEL.ymd OUT.glb|OUT.gltf\n"
    "  Writes the model as glTF 2: OUT.glb holds everything in one file, OUT.gltf\n"
    "  is written with OUT.bin and its PNG images beside it.\n"
    "options:\n"
    "  --body N           body number choosing each body part's model (default 0)\n"
    "  --lod N            level of detail (default 0, full detail)\n"
    "  --skin N           only skin family N\n"
    "  --all-skins        every skin family as a material variant (the default)\n"
    "  --sequence N|LABEL export this sequence (repeatable; default: all)\n"
    "  --no-animations    skeleton and skin only\n"
    "  --no-textures      materials without images\n"
    "  --help, --version\n";

namespace {

// Starts above the range of character codes, so no id can equal the ':' or '?' that getopt_long
// itself returns.
enum OptionId {
  kBody = 1000,
  kLod,
  kSkin,
  kAllSkins,
  kSequence,
  kNoAnimations,
  kNoTextures,
  kHelp,
  kVersion
};

// With a null flag pointer, getopt_long returns the row's last field. The all-zero row ends the
// table.
const option kOptions[] = {
    {"body", required_argument, nullptr, kBody},
    {"lod", required_argument, nullptr, kLod},
    {"skin", required_argument, nullptr, kSkin},
    {"all-skins", no_argument, nullptr, kAllSkins},
    {"sequence", required_argument, nullptr, kSequence},
    {"no-animations", no_argument, nullptr, kNoAnimations},
    {"no-textures", no_argument, nullptr, kNoTextures},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

int ParseCount(const char* option, const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // Refuses empty text, trailing characters ("12x" stops at the x) and overflow reported through
  // errno, which is why errno is cleared first. The upper bound also keeps the cast to int
  // lossless.
  if (!*text || *end || errno || value < 0 || value > 1000000)
    throw UsageError(std::string("--") + option + " needs a number of 0 or more, not \"" + text +
                     "\"");
  return int(value);
}

// The strict comparison means a bare ".glb", with no name before it, does not match. Case matters
// too.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool IsBinaryOutput(const std::string& output) { return EndsWith(output, ".glb"); }

Request ParseArguments(int argc, char** argv, ExportOptions& options) {
  bool skinGiven = false, allSkins = false;
  optind = 0;  // a fresh scan, also when called more than once
  opterr = 0;
  int id;
  // The leading ':' makes a missing value come back as ':' instead of '?', so it gets its own
  // message.
  while ((id = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
    switch (id) {
      case kBody:
        options.body = ParseCount("body", optarg);
        break;
      case kLod:
        options.lod = ParseCount("lod", optarg);
        break;
      case kSkin:
        options.skin = ParseCount("skin", optarg);
        skinGiven = true;
        break;
      case kAllSkins:
        allSkins = true;
        break;
      case kSequence:
        options.sequences.push_back(optarg);
        break;
      case kNoAnimations:
        options.animations = false;
        break;
      case kNoTextures:
        options.textures = false;
        break;
      case kHelp:
        // Returns at once, so operands and later options go unchecked.
        return Request::kHelp;
      case kVersion:
        return Request::kVersion;
      case ':':
        throw UsageError(std::string(argv[optind - 1]) + " needs a value");
      default:
        throw UsageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (skinGiven && allSkins) throw UsageError("--skin and --all-skins exclude each other");
  if (skinGiven) options.skins = SkinChoice::kOne;
  // getopt_long has moved operands behind the options by now, so the two paths start at optind.
  if (argc - optind != 2) throw UsageError("needs MODEL.ymd and OUT.glb or OUT.gltf");
  options.input = argv[optind];
  options.output = argv[optind + 1];
  if (!IsBinaryOutput(options.output) && !EndsWith(options.output, ".gltf"))
    throw UsageError("the output must end in .glb or .gltf: \"" + options.output + "\"");
  return Request::kExport;
}

}  // namespace ymdexport
