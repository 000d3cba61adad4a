/*
 * Turns argv into one CommandLine. ParseCommandLine picks the command and hands the remaining
 * words to its parser, which calls ParseOptions with a table of long options and a callback that
 * stores the values. The callback refuses a value that is wrong in itself; rules that tie options
 * or operands together are checked after the loop, because options may come in any order. Faults
 * leave as exceptions, so a CommandLine that is returned has passed both stages. getopt keeps its
 * position in globals, which ParseOptions resets at each start, so parsing is not reentrant.
 */
#include "tool_options.h"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "animation_writer.h"
#include "output_files.h"
#include "size_option.h"
#include "studio.h"

// The defaults and limits in this text are typed by hand, not built from the constants or tables
// below. A new option, overlay or default therefore has to be changed here as well as in its
// parser.
const char kUsage[] =
    "usage:\n"
    "  ymdtool info MODEL.ymd [--json]\n"
    "      whether ymdlib accepts the model, then its header, bones, controllers,\n"
    "      sequences, body parts, LOD levels, textures (the files the viewer would\n"
    "      load for each map), skins, attachments, hitboxes, ragdoll and collision;\n"
    "      --json prints one JSON document instead\n"
    "  ymdtool render MODEL.ymd OUT.png [options]\n"
    "      draws what ymdview shows after the same keys, offscreen (no X server)\n"
    "      --sequence N|LABEL      sequence (default 0)\n"
    "      --frame F | --time S    frame of the sequence, or seconds played\n"
    "      --frames FIRST:LAST[:STEP]  a series OUT0000.png, OUT0001.png, ...\n"
    "      --skin N  --lod N  --bone N\n"
    "      --map diffuse|normal|gloss|white   --bump on|off   --weights on|off\n"
    "      --overlays LIST         of skeleton,ragdoll,hitboxes,bbox,attachments,\n"
    "                              tbn,collision,wireframe\n"
    "      --hud                   draw the HUD\n"
    "      --size WxH              default 800x600\n"
    "      --rotate PITCH,YAW      degrees, as a left drag turns the model\n"
    "      --translate X,Y,Z       as a right drag moves it\n"
    "      --view viewer|fit       the viewer's camera (default), or one that frames\n"
    "                              the model as the sequence poses it, from a\n"
    "                              raised three-quarter view, whatever its size\n"
    "      --reference REF.png     then compare with REF.png (a series REF0000.png,\n"
    "                              ... with --frames), as compare does\n"
    "      --update-reference      write missing or differing references instead\n"
    "      --tolerance T  --max-diff-ratio R  --diff DIFF.png   as for compare\n"
    "  ymdtool render MODEL.ymd OUT.webp|OUT.gif [options]\n"
    "      the sequence (or --frames) looping at its rate; the options above, and\n"
    "      --fps R                 show frames at R a second instead\n"
    "      --quality Q             lossy WebP, 0 to 100 (default lossless)\n"
    "      --turntable N           N views of one turn about the vertical axis\n"
    "                              (.png: a series); walks with --sequence/--frames\n"
    "  ymdtool sheet MODEL.ymd OUT.png [--columns K] [--size WxH] [options]\n"
    "      one row per sequence, K frames spread evenly (default 6), each cell\n"
    "      WxH (default 200x150); render's --skin ... --translate apply\n"
    "  ymdtool compare A.png B.png [--diff OUT.png] [--tolerance T]\n"
    "                  [--max-diff-ratio R] [--json]\n"
    "      whether B looks like A: pixels whose YIQ colour distance passes T\n"
    "      (0 to 1, default 0.1) differ, moved anti-aliased edges aside; exit 0\n"
    "      when at most R x all pixels differ (default 0.001), 1 when more, 2\n"
    "      when the images cannot be compared; --diff draws A in grey with\n"
    "      differing pixels red and anti-aliasing yellow\n"
    "  ymdtool lods MODEL.ymd [--tolerance T] [--max-diff-ratio R] [--json]\n"
    "      draws each level of detail and level 0 from the viewer's camera moved\n"
    "      to the level's switch distance and compares them as compare does;\n"
    "      per level its triangles, distance and differing pixels; exit 1 when a\n"
    "      level differs by more than R, 2 when the model cannot be checked\n"
    "  ymdtool --help | --version\n";

namespace {

// Limit handed to ParsePixelSize for --size, for render and sheet alike.
constexpr int kMaxSide = 16384;
// Bounds both --frames and --turntable. A series written as separate files is held to
// kMaxOutputFiles as well, in ParseRender.
constexpr int kMaxSeriesFrames = 100000;
constexpr int kMaxColumns = 1000;

// getopt_long codes for options without a short form.
enum : int {
  // Codes start above the range of a char, so none can equal the 1, '?' or ':' that ParseOptions
  // tests for before it calls the callback.
  kOptJson = 256,
  kOptSequence,
  kOptFrame,
  kOptTime,
  kOptFrames,
  kOptSkin,
  kOptLod,
  kOptMap,
  kOptBump,
  kOptWeights,
  kOptBone,
  kOptOverlays,
  kOptHud,
  kOptSize,
  kOptRotate,
  kOptTranslate,
  kOptFps,
  kOptQuality,
  kOptTurntable,
  kOptColumns,
  kOptDiff,
  kOptTolerance,
  kOptMaxRatio,
  kOptReference,
  kOptUpdate,
  kOptView,
};

// Takes the whole text as a decimal number or fails naming the option. Range limits of a
// particular option are left to the caller.
int ParseInt(const char* text, const char* option) {
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an old value would
  // look like a failure here.
  errno = 0;
  const long value = strtol(text, &end, 10);
  // The first test catches an empty text, where strtol stops at once and *end is also the
  // terminator. "12x" leaves end at the x. Where long has 64 bits, "4294967296" parses without
  // error and is refused only by the INT32 bounds, which keep the cast below from changing the
  // value.
  if (!*text || *end || errno || value < INT32_MIN || value > INT32_MAX)
    ToolFail("%s needs a whole number, not \"%s\"", option, text);
  return int(value);
}

// Same method as ParseInt, for a float. strtof also accepts "nan" and "inf", which isfinite
// refuses, so callers can compare the result with their limits without thinking of NaN.
float ParseReal(const char* text, const char* option) {
  char* end = nullptr;
  errno = 0;
  const float value = strtof(text, &end);
  if (!*text || *end || errno || !std::isfinite(value))
    ToolFail("%s needs a number, not \"%s\"", option, text);
  return value;
}

// "a<separator>b<separator>..." into exactly `count` numbers.
std::vector<float> ParseReals(const char* text, char separator, size_t count, const char* option,
                              const char* shape) {
  // Each piece is parsed before the pieces are counted, so "10,x" fails on the x and "10,20,30"
  // for --rotate fails on the count. An empty piece, as in "1,,2", is refused by ParseReal.
  std::vector<float> values;
  std::string rest = text;
  for (;;) {
    const size_t at = rest.find(separator);
    // When no separator is left, at is npos and substr returns all of the rest, which is the last
    // piece.
    values.push_back(ParseReal(rest.substr(0, at).c_str(), option));
    if (at == std::string::npos) break;
    rest.erase(0, at + 1);
  }
  // Callers index the result without checking its size, so a wrong count must not get past this
  // point.
  if (values.size() != count) ToolFail("%s needs %s, not \"%s\"", option, shape, text);
  return values;
}

// Here and in ParseMap nothing follows the closing ToolFail: both rely on it throwing and not
// returning.
bool ParseOnOff(const char* text, const char* option) {
  if (strcmp(text, "on") == 0) return true;
  if (strcmp(text, "off") == 0) return false;
  ToolFail("%s takes on or off, not \"%s\"", option, text);
}

// The result is the index whose MapName equals the text, case included, so it lies in 0 to
// STUDIO_MAPS - 1. The message spells the names out itself and does not follow MapName.
int ParseMap(const char* text) {
  for (int map = 0; map < STUDIO_MAPS; ++map)
    if (strcmp(text, cStudioModel::MapName(map)) == 0) return map;
  ToolFail("--map takes diffuse, normal, gloss or white, not \"%s\"", text);
}

// Combines the flags of a comma-separated list; naming an overlay twice changes nothing. For
// "bbox,tbn" the first round takes "bbox" and leaves "tbn", the second takes "tbn" and leaves
// nothing, which ends the loop.
uint32_t ParseOverlays(const char* text) {
  static const struct {
    const char* name;
    uint32_t flag;
  } kOverlays[] = {{"skeleton", STUDIO_SKELETON},       {"ragdoll", STUDIO_RAGDOLL},
                   {"hitboxes", STUDIO_HITBOXES},       {"bbox", STUDIO_BBOXES},
                   {"attachments", STUDIO_ATTACHMENTS}, {"tbn", STUDIO_TANGENTS},
                   {"collision", STUDIO_COLLISION},     {"wireframe", STUDIO_WIREFRAME}};
  uint32_t flags = 0;
  std::string rest = text;
  while (!rest.empty()) {
    const size_t at = rest.find(',');
    const std::string name = rest.substr(0, at);
    // Drops the name together with its comma. A comma at the very end thus leaves an empty rest
    // and is accepted, while a leading or doubled comma yields an empty name, which is refused as
    // unknown.
    rest.erase(0, at == std::string::npos ? rest.size() : at + 1);
    bool known = false;
    for (const auto& overlay : kOverlays) {
      if (name == overlay.name) {
        flags |= overlay.flag;
        known = true;
      }
    }
    if (!known)
      ToolFail(
          "--overlays: unknown overlay \"%s\" (skeleton, ragdoll, hitboxes, bbox, "
          "attachments, tbn, collision, wireframe)",
          name.c_str());
  }
  return flags;
}

void ParseSeries(const char* text, RenderOptions& options) {
  // One more than the number of colons: "0:30:5" has two, so three parts. ParseReals splits at the
  // same colons, so its own count check holds and values[2] exists exactly when parts is 3.
  const size_t parts = 1 + size_t(std::count(text, text + strlen(text), ':'));
  if (parts != 2 && parts != 3)
    ToolFail("--frames needs FIRST:LAST or FIRST:LAST:STEP, not \"%s\"", text);
  const std::vector<float> values = ParseReals(text, ':', parts, "--frames", "FIRST:LAST[:STEP]");
  FrameSeries& series = options.series;
  series.first = values[0];
  series.last = values[1];
  series.step = parts == 3 ? values[2] : 1.0f;
  // Must come before the division below, which needs a STEP above 0. FIRST equal to LAST is
  // allowed, and FIRST may be negative as far as this check goes.
  if (series.step <= 0 || series.last < series.first)
    ToolFail("--frames %s: LAST must not be below FIRST and STEP must be above 0", text);
  // Counts the steps between the ends, so with STEP 1 the range 0:99999 passes and 0:100000 is
  // refused. A difference too large for a float becomes infinity and is refused too.
  if (double(series.last - series.first) / series.step >= kMaxSeriesFrames)
    ToolFail("--frames %s: more than %d images", text, kMaxSeriesFrames);
  // Set only after the checks above; ParseRender uses the flag, not the values, to tell that
  // --frames was given.
  options.hasSeries = true;
}

// For the names of reference and diff images; the output's own name is checked in ParseRender,
// with a message per command.
void RequirePngName(const std::string& name) {
  const size_t length = name.size();
  // Five characters are the least for a name plus ".png", and they also keep both offsets inside
  // the string. The last test refuses a bare extension in a directory: in "out/.png" the character
  // before the dot is the slash. Case is ignored, so "A.PNG" passes.
  if (length < 5 || strcasecmp(name.c_str() + length - 4, ".png") != 0 || name[length - 5] == '/')
    ToolFail("%s: the image's name must end in .png", name.c_str());
}

// Reads a fraction from 0 to 1, both ends included.
double ParseShare(const char* text, const char* option) {
  ParseReal(text, option);  // refused as any number is; then read in full precision
  // The double decides the range: "1.00000001" rounds to exactly 1 as a float but is above 1 here
  // and is refused.
  const double value = strtod(text, nullptr);
  if (value < 0 || value > 1) ToolFail("%s takes 0 to 1, not \"%s\"", option, text);
  return value;
}

// --diff, --tolerance and --max-diff-ratio, which compare and render share.
bool ParseThresholdOption(int code, const char* value, ImageCompareOptions* compare,
                          std::string* diff) {
  // Returns whether the code was one of the three, so ParseRender can pass other codes on. Value
  // is not touched for a foreign code, which matters because options without an argument arrive
  // with a null one.
  switch (code) {
    case kOptDiff:
      RequirePngName(value);
      *diff = value;
      return true;
    case kOptTolerance:
      compare->tolerance = ParseShare(value, "--tolerance");
      return true;
    case kOptMaxRatio:
      compare->maxDiffRatio = ParseShare(value, "--max-diff-ratio");
      return true;
  }
  return false;
}

// Options and operands of one command: getopt_long over argv[1..], which it
// permutes so that operands may come anywhere.
template <typename OnOption>
std::vector<std::string> ParseOptions(int argc, char** argv, const option* options,
                                      const char* command, OnOption onOption) {
  // Keeps getopt from printing its own messages; the exceptions below carry them instead.
  opterr = 0;
  // Scanning starts after argv[0], which is the command word here, since the parsers are called
  // with argv moved on by one.
  optind = 1;
  std::vector<std::string> operands;
  for (;;) {
    // "-": operands come back in order as code 1; ":": a missing value is ':'.
    const int code = getopt_long(argc, argv, "-:", options, nullptr);
    if (code == -1) break;
    if (code == 1) {
      operands.push_back(optarg);
    } else if (code == '?') {
      throw UsageError(std::string("unknown option \"") + argv[optind - 1] + "\" for " + command);
    } else if (code == ':') {
      // A value is missing only when the option is the last word, because getopt takes whatever
      // word follows as the value, even one that starts with dashes. By now optind is past the
      // option, so the word before it is the option as typed.
      throw UsageError(std::string(argv[optind - 1]) + " needs a value");
    } else {
      // optarg is null for options declared with no_argument.
      onOption(code, optarg);
    }
  }
  // Operands before "--" were collected in the loop, so what remains are the words behind it. They
  // become operands even when they start with a dash, which lets a file name do so.
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
  return operands;
}

InfoOptions ParseInfo(int argc, char** argv) {
  static const option kOptions[] = {{"json", no_argument, nullptr, kOptJson},
                                    {nullptr, 0, nullptr, 0}};
  InfoOptions info;
  // The table has a single option, so the callback need not look at the code.
  const std::vector<std::string> operands =
      ParseOptions(argc, argv, kOptions, "info", [&](int, const char*) { info.json = true; });
  if (operands.size() != 1) throw UsageError("info takes one model: ymdtool info MODEL.ymd");
  info.model = operands[0];
  return info;
}

// Options of the moving outputs and of the sheet.
void ParseMovingOption(int code, const char* value, RenderOptions& r, SheetOptions* sheet) {
  // Receives every code that ParseRender and ParseThresholdOption do not handle. Sheet is null for
  // render.
  switch (code) {
    case kOptFps:
      r.fps = ParseReal(value, "--fps");
      // 0 is refused and 1000 accepted. ParseRender later takes a rate above 0 to mean that --fps
      // was given.
      if (!(r.fps > 0 && r.fps <= 1000))
        ToolFail("--fps must be above 0, at most 1000: \"%s\"", value);
      break;
    case kOptQuality:
      r.quality = ParseInt(value, "--quality");
      if (r.quality < 0 || r.quality > 100)
        ToolFail("--quality must be 0 to 100, not \"%s\"", value);
      break;
    case kOptTurntable:
      r.turntable = ParseInt(value, "--turntable");
      if (r.turntable < 1 || r.turntable > kMaxSeriesFrames)
        ToolFail("--turntable %s: a turn needs 1 to %d views", value, kMaxSeriesFrames);
      break;
    case kOptColumns:
      // The option table is shared, so getopt accepts --columns for render too and it has to be
      // turned down here.
      if (!sheet) throw UsageError("--columns is an option of sheet");
      sheet->columns = ParseInt(value, "--columns");
      if (sheet->columns < 1 || sheet->columns > kMaxColumns)
        ToolFail("--columns must be 1 to %d, not \"%s\"", kMaxColumns, value);
      break;
  }
}

// render's options, or sheet's (`sheet` not null: its own and the render
// options that apply to every cell).
RenderOptions ParseRender(int argc, char** argv, ReferenceOptions* reference,
                          SheetOptions* sheet = nullptr) {
  // One table serves both render and sheet. An option that belongs to the other command is thus
  // recognised and refused with a message of its own, not reported as unknown.
  static const option kOptions[] = {{"sequence", required_argument, nullptr, kOptSequence},
                                    {"frame", required_argument, nullptr, kOptFrame},
                                    {"time", required_argument, nullptr, kOptTime},
                                    {"frames", required_argument, nullptr, kOptFrames},
                                    {"skin", required_argument, nullptr, kOptSkin},
                                    {"lod", required_argument, nullptr, kOptLod},
                                    {"map", required_argument, nullptr, kOptMap},
                                    {"bump", required_argument, nullptr, kOptBump},
                                    {"weights", required_argument, nullptr, kOptWeights},
                                    {"bone", required_argument, nullptr, kOptBone},
                                    {"overlays", required_argument, nullptr, kOptOverlays},
                                    {"hud", no_argument, nullptr, kOptHud},
                                    {"size", required_argument, nullptr, kOptSize},
                                    {"rotate", required_argument, nullptr, kOptRotate},
                                    {"translate", required_argument, nullptr, kOptTranslate},
                                    {"view", required_argument, nullptr, kOptView},
                                    {"fps", required_argument, nullptr, kOptFps},
                                    {"quality", required_argument, nullptr, kOptQuality},
                                    {"turntable", required_argument, nullptr, kOptTurntable},
                                    {"columns", required_argument, nullptr, kOptColumns},
                                    {"reference", required_argument, nullptr, kOptReference},
                                    {"update-reference", no_argument, nullptr, kOptUpdate},
                                    {"diff", required_argument, nullptr, kOptDiff},
                                    {"tolerance", required_argument, nullptr, kOptTolerance},
                                    {"max-diff-ratio", required_argument, nullptr, kOptMaxRatio},
                                    {nullptr, 0, nullptr, 0}};
  RenderOptions r;
  bool sized = false;
  bool checkOptions = false;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv, kOptions, sheet ? "sheet" : "render", [&](int code, const char* value) {
        switch (code) {
          case kOptSequence:
            // An empty sequence stands for "not given" in the sheet check further down, so an
            // empty value must not be stored.
            if (!*value) ToolFail("--sequence needs an index or a label");
            // Kept as text because it may be an index or a label.
            r.sequence = value;
            break;
          case kOptFrame:
            r.frame = ParseReal(value, "--frame");
            // A flag is needed because every finite number, 0 included, is accepted as a frame.
            r.hasFrame = true;
            break;
          case kOptTime:
            r.time = ParseReal(value, "--time");
            if (r.time < 0) ToolFail("--time must not be negative, not \"%s\"", value);
            r.hasTime = true;
            break;
          case kOptFrames:
            ParseSeries(value, r);
            break;
          case kOptSkin:
            // Skin, LOD and bone are checked only for being whole numbers: their ranges depend on
            // the model, which is not loaded during parsing.
            r.skin = ParseInt(value, "--skin");
            break;
          case kOptLod:
            r.lod = ParseInt(value, "--lod");
            break;
          case kOptMap:
            r.map = ParseMap(value);
            break;
          case kOptBump:
            r.bump = ParseOnOff(value, "--bump");
            break;
          case kOptWeights:
            r.weights = ParseOnOff(value, "--weights");
            break;
          case kOptBone:
            r.bone = ParseInt(value, "--bone");
            break;
          case kOptOverlays:
            // Adds to what is set, so a repeated --overlays extends the list, while most other
            // options keep their last value.
            r.overlays |= ParseOverlays(value);
            break;
          case kOptHud:
            r.hud = true;
            break;
          case kOptSize: {
            const PixelSize size = ParsePixelSize(value, "--size", kMaxSide);
            r.width = size.width;
            r.height = size.height;
            // Remembers that the size was chosen, since width and height alone cannot tell a
            // default from the same size given by the user.
            sized = true;
            break;
          }
          case kOptRotate: {
            const std::vector<float> v = ParseReals(value, ',', 2, "--rotate", "PITCH,YAW");
            r.rotate[0] = v[0];
            r.rotate[1] = v[1];
            break;
          }
          case kOptTranslate: {
            const std::vector<float> v = ParseReals(value, ',', 3, "--translate", "X,Y,Z");
            for (int i = 0; i < 3; ++i) r.translate[i] = v[i];
            break;
          }
          case kOptView:
            if (!ParseViewName(value, &r.view))
              ToolFail("--view takes viewer or fit, not \"%s\"", value);
            break;
          case kOptReference:
            RequirePngName(value);
            reference->reference = value;
            break;
          case kOptUpdate:
            reference->update = true;
            break;
          default:
            // The result also records that a compare option was used, which needs --reference.
            // That can be judged only after the loop, as --reference may come later on the line.
            if (ParseThresholdOption(code, value, &reference->compare, &reference->diff))
              checkOptions = true;
            else
              ParseMovingOption(code, value, r, sheet);
        }
      });
  if (reference->reference.empty() && (checkOptions || reference->update))
    throw UsageError(
        "--update-reference, --tolerance, --max-diff-ratio and --diff need --reference REF.png");
  if (operands.size() != 2)
    throw UsageError(sheet ? "sheet takes a model and an image: ymdtool sheet MODEL.ymd OUT.png"
                           : "render takes a model and an image: ymdtool render MODEL.ymd OUT.png");
  // Each flag counts as 0 or 1, so a sum above 1 means at least two of the three were given.
  if (int(r.hasFrame) + int(r.hasTime) + int(r.hasSeries) > 1)
    throw UsageError("--frame, --time and --frames each choose the frame: give one of them");
  r.model = operands[0];
  r.output = operands[1];
  const size_t length = r.output.size();
  AnimationFormat format;
  // Only the yes or no matters here; format just receives the call's second result. For a sheet
  // the name is not even tried as an animation, so "out.gif" falls through to the .png test and is
  // refused.
  const bool moving = !sheet && AnimationFormatOf(r.output, &format);
  // The same name test as in RequirePngName, repeated so that the message can fit the command.
  if (!moving && (length < 5 || strcasecmp(r.output.c_str() + length - 4, ".png") != 0 ||
                  r.output[length - 5] == '/'))
    ToolFail(sheet ? "%s: the sheet's name must end in .png"
                   : "%s: the image's name must end in .png, .webp or .gif",
             r.output.c_str());
  if (r.fps > 0 && !moving) ToolFail("--fps is for .webp and .gif outputs");
  // An animation's frames are not files; a series' are.
  if (!moving && r.hasSeries && r.series.Count() > kMaxOutputFiles)
    ToolFail("%s: --frames makes %d images; one run writes at most %d", r.output.c_str(),
             r.series.Count(), kMaxOutputFiles);
  if (sheet) {
    // Presence is read from the values: ParseMovingOption stores only a turntable of 1 or more and
    // a quality of 0 or more, so neither can be mistaken for an option left out.
    if (!r.sequence.empty() || r.hasFrame || r.hasTime || r.hasSeries || r.turntable || r.fps > 0 ||
        r.quality >= 0)
      throw UsageError(
          "sheet draws every sequence at frames it chooses: --sequence, --frame, --time, "
          "--frames, --turntable, --fps and --quality are render's");
    // A sheet's size is that of one cell, so without --size the render default is replaced by a
    // smaller one.
    if (!sized) r.width = 200, r.height = 150;
  }
  // A sheet or an animation has no single image or PNG series to hold against a reference.
  if (!reference->reference.empty() && (sheet || moving))
    throw UsageError("--reference compares a .png render");
  return r;
}

CompareOptions ParseCompare(int argc, char** argv) {
  static const option kOptions[] = {{"json", no_argument, nullptr, kOptJson},
                                    {"diff", required_argument, nullptr, kOptDiff},
                                    {"tolerance", required_argument, nullptr, kOptTolerance},
                                    {"max-diff-ratio", required_argument, nullptr, kOptMaxRatio},
                                    {nullptr, 0, nullptr, 0}};
  CompareOptions c;
  const std::vector<std::string> operands =
      ParseOptions(argc, argv, kOptions, "compare", [&](int code, const char* value) {
        // The code is then offered to ParseThresholdOption as well, which ignores kOptJson and
        // returns false.
        if (code == kOptJson) c.json = true;
        ParseThresholdOption(code, value, &c.compare, &c.diff);
      });
  if (operands.size() != 2)
    throw UsageError("compare takes two images: ymdtool compare A.png B.png");
  c.reference = operands[0];
  c.candidate = operands[1];
  return c;
}

LodsOptions ParseLods(int argc, char** argv) {
  static const option kOptions[] = {{"json", no_argument, nullptr, kOptJson},
                                    {"tolerance", required_argument, nullptr, kOptTolerance},
                                    {"max-diff-ratio", required_argument, nullptr, kOptMaxRatio},
                                    {nullptr, 0, nullptr, 0}};
  LodsOptions lods;
  // ParseThresholdOption needs somewhere to put --diff. The table above does not offer that
  // option, so this string stays empty.
  std::string noDiff;
  const std::vector<std::string> operands =
      ParseOptions(argc, argv, kOptions, "lods", [&](int code, const char* value) {
        if (code == kOptJson) lods.json = true;
        ParseThresholdOption(code, value, &lods.compare, &noDiff);
      });
  if (operands.size() != 1) throw UsageError("lods takes one model: ymdtool lods MODEL.ymd");
  lods.model = operands[0];
  return lods;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  if (argc < 2) throw UsageError("no command given");
  const std::string command = argv[1];
  // Looks for --help before anything else is parsed, so help is shown even when the command is
  // unknown or other options are wrong. It stops at "--", behind which words are operands. The
  // early return relies on Command::kHelp being the default of CommandLine.
  for (int i = 2; i < argc && strcmp(argv[i], "--") != 0; ++i)
    if (strcmp(argv[i], "--help") == 0) return line;
  if (command == "--help" || command == "-h" || command == "help") {
    line.command = Command::kHelp;
  } else if (command == "--version") {
    line.command = Command::kVersion;
  } else if (command == "info") {
    line.command = Command::kInfo;
    // Moving argv on by one puts the command word where getopt expects the program name.
    line.info = ParseInfo(argc - 1, argv + 1);
  } else if (command == "render") {
    line.command = Command::kRender;
    line.render = ParseRender(argc - 1, argv + 1, &line.reference);
  } else if (command == "sheet") {
    line.command = Command::kSheet;
    // ParseRender fills in the columns through the pointer and returns the render options, which
    // go into a separate member, so the assignment does not undo the columns. Passing the
    // reference lets --reference be parsed and then refused; after a normal return its name is
    // empty.
    line.sheet.render = ParseRender(argc - 1, argv + 1, &line.reference, &line.sheet);
  } else if (command == "compare") {
    line.command = Command::kCompare;
    line.compare = ParseCompare(argc - 1, argv + 1);
  } else if (command == "lods") {
    line.command = Command::kLods;
    line.lods = ParseLods(argc - 1, argv + 1);
  } else {
    throw UsageError("unknown command \"" + command + "\"");
  }
  return line;
}

// Works on the raw words, not on a CommandLine, so it has an answer even for a line that does not
// parse.
int FailureExitStatus(int argc, char** argv) {
  if (argc < 2) return 1;
  if (strcmp(argv[1], "compare") == 0 || strcmp(argv[1], "lods") == 0) return kExitCannotCompare;
  if (strcmp(argv[1], "render") != 0) return 1;
  // The 11 characters are the length of "--reference", so "--reference=REF.png" matches as well as
  // the form with a separate value. As in the help scan, words behind "--" are operands and do not
  // count.
  for (int i = 2; i < argc && strcmp(argv[i], "--") != 0; ++i)
    if (strncmp(argv[i], "--reference", 11) == 0) return kExitCannotCompare;
  return 1;
}
