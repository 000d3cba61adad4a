// ytxtool: check, write and unpack .ytx textures. `ytxtool --help` has the
// whole usage. Any failure prints one line on standard error naming the file,
// exits non-zero and leaves every existing file as it was.
#include <getopt.h>
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_io.h"
#include "input_file.h"
#include "output_files.h"
#include "png_io.h"
#include "tool_main.h"
#include "yexception.h"
#include "ytx_frame_limit.h"
#include "ytx_summary.h"
#include "ytxlib.h"

namespace {

// Kept apart from kDetails because main also hands this short form to RunTool, while --help prints
// the two back to back.
const char kSynopsis[] =
    "usage: ytxtool info FILE.ytx\n"
    "       ytxtool encode [--fps N] [--flags NAMES] [--one-bit-alpha] [--luminance-alpha]\n"
    "                      OUT.ytx IN.png...\n"
    "       ytxtool decode IN.ytx OUTPREFIX\n"
    "       ytxtool --help | --version\n";

// The limits and defaults quoted here are plain text. A change to kMaxFps, to the default of
// Options::fps or to the flags ParseFlagNames refuses has to be repeated in this string.
const char kDetails[] =
    "\n"
    "info     Checks every frame the way the viewers read it, then prints the\n"
    "         information record and each frame's stored planes. A damaged file\n"
    "         is named with what is wrong in it, and the exit status is 1.\n"
    "encode   Writes one frame per image (PNG, TGA, JPEG or BMP), in the order\n"
    "         given. The layout (grey, grey + alpha, RGB, RGBA) follows the\n"
    "         images, which must all have the same size and layout; a frame has\n"
    "         at most 268435455 pixels (16384 x 16383). OUT must end in \".ytx\"\n"
    "         and must not be one of the inputs.\n"
    "decode   Writes frame n as OUTPREFIXnnn.png (000, 001, ...); a texture\n"
    "         without frames writes nothing and says so.\n"
    "\n"
    "A .ytx texture holds 8 bits per channel: palettes and grey of fewer bits\n"
    "are widened, and 16-bit PNGs are reduced to 8 bits (with a warning).\n"
    "\n"
    "Options for encode (anywhere on the line; \"--\" ends the options):\n"
    "  --fps N            frames per second of an animation, 0 (still) to 1000;\n"
    "                     default 10\n"
    "  --one-bit-alpha    store alpha as one bit per pixel: 128 and above opaque,\n"
    "                     below transparent (default: 8-bit alpha)\n"
    "  --luminance-alpha  grey PNGs without alpha: store the grey once; readers\n"
    "                     give every pixel an alpha equal to its grey\n"
    "  --flags NAMES      comma-separated flags stored for the texture's readers:\n"
    "      NORMALMAP      the texture is a normal map (shown by ytxview)\n"
    "      CLAMP          texture coordinates clamp at the edges instead of\n"
    "                     repeating (the model viewer applies it)\n"
    "      DETAILMAP      the texture is a detail map (shown by ytxview)\n"
    "      CUBEMAP        marks a cube map (shown by ytxview; no reader here\n"
    "                     treats the frames as faces)\n"
    "    NOCOMPRESSION is refused: ytxlib stores every plane run-length coded\n"
    "    when that is shorter, so the flag would not be true. ONEBITALPHA,\n"
    "    EIGHTBITALPHA and LUMINANCEALPHA follow from the PNGs and the options\n"
    "    above.\n"
    "\n"
    "Outputs are written beside their targets and put in place together once\n"
    "all are ready; if any cannot be, none is. An existing output must be a\n"
    "regular file (a symbolic link is written through to its file, whose\n"
    "permissions are kept).\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 wrong usage.\n";

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxFrames = 255;
constexpr float kMaxFps = 1000.0f;

// Flags the PNG layout decides; --flags does not take them.
constexpr int kLayoutFlags = YTX_ONEBITALPHA | YTX_EIGHTBITALPHA | YTX_LUMINANCEALPHA;

// Wrong usage is thrown from here and other failures from ToolFail, and main gives RunTool a
// separate exit status for each. Since neither returns, callers need no return statement after
// them.
[[noreturn]] void UsageFail(const std::string& message) { throw UsageError(message); }

// ytxlib's messages, and those of the frame walk, say what is wrong but not
// in which file.
template <typename Body>
auto NamingFile(const std::string& path, Body body) -> decltype(body()) {
  // The body's result is passed straight through, and decltype lets the body return nothing, as
  // the write calls in RunEncode do. A ToolError thrown inside is rethrown with the path in front,
  // so a body should not name the file itself or the name appears twice.
  try {
    return body();
  } catch (const YException& error) {
    ToolFail("%s: %s", path.c_str(), error.message);
  } catch (const ToolError& error) {
    ToolFail("%s: %s", path.c_str(), error.what());
  }
}

// --- the command line

struct Options {
  // Stays empty when no operand was given; Run accepts that only together with --help or
  // --version.
  std::string command;
  std::vector<std::string> operands;
  std::string encodeOption;  // the first encode-only option given, if any
  // Holds only flags named with --flags, never one of kLayoutFlags; ChooseLayout adds those once
  // the first image is known.
  int flags = 0;
  float fps = 10.0f;
  bool luminanceAlpha = false;
  bool oneBitAlpha = false;
  bool help = false;
  bool version = false;
};

// Turns a comma-separated list into a bit set. Case is ignored and empty items are skipped, so
// "clamp,,DETAILMAP" gives the CLAMP and DETAILMAP bits, and an empty list gives 0. A repeated
// name changes nothing.
int ParseFlagNames(const std::string& names) {
  int flags = 0;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    // For the last name end equals names.size(), so start becomes one past the size and the loop
    // stops. For "A,B" start goes 0, 2, 4 against a size of 3.
    start = end + 1;
    if (name.empty()) continue;
    const YtxFlagName* match = nullptr;
    for (const YtxFlagName& flag : kYtxFlagNames) {
      if (strcasecmp(flag.name, name.c_str()) == 0) match = &flag;
    }
    if (!match) UsageFail("unknown flag \"" + name + "\" in --flags");
    if (match->bit == YTX_NOCOMPRESSION) {
      UsageFail(
          "NOCOMPRESSION is not accepted: ytxlib stores a plane run-length coded whenever that "
          "is shorter, so the flag would not be true");
    }
    // These bits must agree with the channels of the images, so they are refused by name here and
    // set only by ChooseLayout.
    if (match->bit & kLayoutFlags) {
      UsageFail(std::string(match->name) +
                " follows from the PNGs and --one-bit-alpha / --luminance-alpha, not --flags");
    }
    flags |= match->bit;
  }
  return flags;
}

// The whole text must be a number: strtof leaves end at the first character it could not use, so
// "10x" is refused at the x. Empty text needs its own test because end then points at the
// terminator, just as after a complete number. Infinity fails the upper bound.
float ParseFps(const char* text) {
  char* end = nullptr;
  float fps = strtof(text, &end);
  // Also refuses NaN, which compares false.
  if (*text == '\0' || *end != '\0' || !(fps >= 0.0f && fps <= kMaxFps)) {
    UsageFail(std::string("--fps takes 0 (a still texture) to 1000 frames per second, not \"") +
              text + "\"");
  }
  return fps;
}

Options ParseOptions(int argc, char** argv) {
  // Starting at 256 keeps these codes apart from every character code, such as 'h'. The order
  // matters too: the encode-only options run from kFlags to kOneBitAlpha, and the range test at
  // the foot of the loop relies on kVersion coming after them.
  enum { kFlags = 256, kFps, kLuminanceAlpha, kOneBitAlpha, kVersion };
  static const option kLongOptions[] = {
      {"flags", required_argument, nullptr, kFlags},
      {"fps", required_argument, nullptr, kFps},
      {"luminance-alpha", no_argument, nullptr, kLuminanceAlpha},
      {"one-bit-alpha", no_argument, nullptr, kOneBitAlpha},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;  // the messages below say it in our words
  int code, longIndex = -1;
  // The leading colon makes getopt_long return ':' for a missing value instead of '?', which lets
  // the two mistakes have separate messages.
  while ((code = getopt_long(argc, argv, ":h", kLongOptions, &longIndex)) != -1) {
    switch (code) {
      case kFlags:
        // Several --flags options add up, whereas a repeated --fps keeps the last value.
        options.flags |= ParseFlagNames(optarg);
        break;
      case kFps:
        options.fps = ParseFps(optarg);
        break;
      case kLuminanceAlpha:
        options.luminanceAlpha = true;
        break;
      case kOneBitAlpha:
        options.oneBitAlpha = true;
        break;
      case 'h':
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      case ':':  // the option is the argument just passed
        UsageFail(std::string(argv[optind - 1]) + " needs a value");
      default:
        // For an unknown short option optopt holds its character, which is needed because in a
        // cluster such as "-hx" the argument alone would not show which letter was wrong.
        // Otherwise the argument itself is quoted.
        UsageFail("unknown option \"" +
                  (optopt > 0 && optopt < 256 ? std::string("-") + char(optopt)
                                              : std::string(argv[optind - 1])) +
                  "\"");
    }
    // Remembers the first encode-only option so that Run can refuse it for other commands, which
    // are not yet known while options are being parsed. These options have no short form, so
    // longIndex is set whenever the test passes. The name comes from the table, so an abbreviated
    // option is reported in full.
    if (code >= kFlags && code <= kOneBitAlpha && options.encodeOption.empty())
      options.encodeOption = std::string("--") + kLongOptions[longIndex].name;
  }
  // GNU getopt_long moves operands behind the options as it scans, so everything from optind on is
  // an operand even when options were given between them. The first is the command and the rest
  // belong to it.
  options.operands.assign(argv + optind, argv + argc);
  if (!options.operands.empty()) {
    options.command = options.operands.front();
    options.operands.erase(options.operands.begin());
  }
  return options;
}

// --- reading textures

// Reads every frame of `path` in order the way the viewers do, into one
// buffer that `onFrame(index, pixels)` sees after each. SummarizeYtx must
// have accepted the file: only then is the buffer allocated.
template <typename OnFrame>
void DecodeFrames(const std::string& path, const FileBytes& file, const YTX_Info& info,
                  OnFrame onFrame) {
  // A texture without frames needs neither a reader nor a buffer, and onFrame is not called.
  if (info.frameCount == 0) return;
  YtxReadState state = NewYtxReadState();
  YTX_BeginReadSizedEx(file.data.get(), int64_t(file.size), nullptr, state.get());
  PngImage frame;
  frame.width = info.width;
  frame.height = info.height;
  frame.channels = info.bytes;
  frame.pixels.resize(size_t(info.width) * size_t(info.height) * info.bytes);
  for (int f = 0; f < info.frameCount; ++f) {
    try {
      YTX_ReadFrameEx(frame.pixels.data(), state.get());
    } catch (const YException& error) {
      // Reading stops at the first bad frame. The frame number is added here, which is why callers
      // do not wrap this function in NamingFile.
      ToolFail("%s: frame %d: %s", path.c_str(), f, error.message);
    }
    onFrame(f, frame);
  }
  YTX_EndReadEx(state.get());
}

int RunInfo(const Options& options) {
  if (options.operands.size() != 1) UsageFail("info takes one file");
  const std::string& path = options.operands[0];
  FileBytes file = ReadInputFile(path);
  YtxSummary summary = NamingFile(path, [&] { return SummarizeYtx(file.data.get(), file.size); });
  // The pixels are thrown away: this pass exists to make a damaged frame fail before anything is
  // printed, so standard output never carries a summary of a file that did not decode.
  DecodeFrames(path, file, summary.info, [](int, const PngImage&) {});
  fputs(FormatSummary(path, file.size, summary).c_str(), stdout);
  return 0;
}

int RunDecode(const Options& options) {
  if (options.operands.size() != 2) UsageFail("decode takes IN.ytx and OUTPREFIX");
  const std::string& input = options.operands[0];
  const std::string& prefix = options.operands[1];
  FileBytes file = ReadInputFile(input);
  YTX_Info info = NamingFile(input, [&] { return SummarizeYtx(file.data.get(), file.size).info; });
  if (info.frameCount == 0) {
    printf("%s: no frames; nothing written\n", input.c_str());
    return 0;
  }
  // All names are built before decoding because Prepare takes the complete set. Position f in
  // names is also the index for outputs.Temporary(f), so the two must keep the same order. With
  // prefix "out/a", frame 7 becomes "out/a007.png".
  std::vector<std::string> names;
  for (int f = 0; f < info.frameCount; ++f) {
    char number[16];
    snprintf(number, sizeof number, "%03d.png", f);
    names.push_back(prefix + number);
  }
  OutputFiles outputs;
  outputs.Prepare(names, IdentifyInputs({input}));
  DecodeFrames(input, file, info, [&](int f, const PngImage& frame) {
    WritePng(outputs.Temporary(f), frame, names[f]);
  });
  // Reached only when every frame has been decoded and written, since a failure in either throws
  // past it.
  outputs.Commit();
  printf("%s: %d frame(s) written as %s to %s\n", input.c_str(), info.frameCount,
         names.front().c_str(), names.back().c_str());
  return 0;
}

// --- writing textures

const char* ChannelsName(int channels) {
  // Indexed by channels - 1, so the count must be from 1 to 4.
  static const char* const kNames[] = {"grey", "grey + alpha", "RGB", "RGBA"};
  return kNames[channels - 1];
}

bool EndsWith(const std::string& text, const char* suffix) {
  size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The writer's `bytes` and layout flags for frames shaped like `image`.
void ChooseLayout(const Options& options, const std::string& path, const PngImage& image,
                  int* bytes, int* flags) {
  bool hasAlpha = image.channels == 2 || image.channels == 4;
  if (options.luminanceAlpha && image.channels != 1) {
    ToolFail("--luminance-alpha needs grey PNGs without alpha; %s is %s", path.c_str(),
             ChannelsName(image.channels));
  }
  if (options.oneBitAlpha && !hasAlpha) {
    ToolFail("--one-bit-alpha needs PNGs with alpha; %s is %s", path.c_str(),
             ChannelsName(image.channels));
  }
  *bytes = image.channels;
  *flags = options.flags;
  // Images with alpha get exactly one of the two alpha flags. LUMINANCEALPHA cannot join them,
  // because the check above limits that option to one-channel images.
  if (hasAlpha) *flags |= options.oneBitAlpha ? YTX_ONEBITALPHA : YTX_EIGHTBITALPHA;
  if (options.luminanceAlpha) *flags |= YTX_LUMINANCEALPHA;

  // Readers size a decoded frame as width x height x stored bytes in 32 bits.
  int storedBytes = options.luminanceAlpha ? 2 : image.channels;
  // The product is taken in 64 bits because it could overflow an int before being compared.
  // Luminance alpha counts as 2 bytes although the image has one channel, since readers expand
  // each grey into grey and alpha.
  if (uint64_t(image.width) * uint64_t(image.height) * uint64_t(storedBytes) > INT32_MAX) {
    ToolFail("%s: %d x %d is too large for a texture", path.c_str(), image.width, image.height);
  }
}

// YTX_WriteFrame is given only a pixel pointer, with the size and layout fixed by YTX_BeginWrite,
// so a later image of another shape would be read with the wrong dimensions.
void CheckSameShape(const PngImage& first, const std::string& firstPath, const PngImage& image,
                    const std::string& path) {
  if (image.width != first.width || image.height != first.height ||
      image.channels != first.channels) {
    ToolFail("%s: %d x %d %s does not match %s (%d x %d %s)", path.c_str(), image.width,
             image.height, ChannelsName(image.channels), firstPath.c_str(), first.width,
             first.height, ChannelsName(first.channels));
  }
}

PngImage ReadFrameImage(const std::string& path) {
  PngImage image =
      ReadImage(path, [&](int width, int height) { CheckWritableFrame(path, width, height); });
  if (image.reducedFrom16Bits)
    fprintf(stderr, "ytxtool: %s: 16-bit PNG reduced to 8 bits per channel\n", path.c_str());
  return image;
}

int RunEncode(const Options& options) {
  if (options.operands.size() < 2) UsageFail("encode needs OUT.ytx and at least one IN.png");
  const std::string& output = options.operands[0];
  const std::vector<std::string> inputs(options.operands.begin() + 1, options.operands.end());
  if (!EndsWith(output, ".ytx")) {
    UsageFail("the output \"" + output + "\" does not end in \".ytx\" (is OUT.ytx missing?)");
  }
  // Checked before any output is prepared or image read, so too long a list fails at once.
  if (inputs.size() > size_t(kMaxFrames)) {
    ToolFail("%zu PNGs given; a texture holds at most %d frames", inputs.size(), kMaxFrames);
  }
  OutputFiles outputs;
  outputs.Prepare({output}, IdentifyInputs(inputs));
  const std::string& temporary = outputs.Temporary(0);

  // The first image decides size, channels and flags for the whole texture, so it has to be read
  // before YTX_BeginWrite. Later images are loaded one at a time, leaving at most two in memory.
  PngImage first = ReadFrameImage(inputs[0]);
  int bytes, flags;
  ChooseLayout(options, inputs[0], first, &bytes, &flags);
  NamingFile(output, [&] {
    YTX_BeginWrite(temporary.c_str(), flags, first.width, first.height, bytes, options.fps);
    YTX_WriteFrame(first.pixels.data());
  });
  for (size_t i = 1; i < inputs.size(); ++i) {
    PngImage image = ReadFrameImage(inputs[i]);
    CheckSameShape(first, inputs[0], image, inputs[i]);
    NamingFile(output, [&] { YTX_WriteFrame(image.pixels.data()); });
  }
  // Cleared so that the value passed to FailWrite comes from finishing the file and not from some
  // earlier call.
  errno = 0;
  try {
    YTX_EndWrite();
  } catch (const YException& error) {
    FailWrite(output, error.message, errno);  // ytxlib says only "File write failure"
  }
  outputs.Commit();
  printf("%s: %d x %d %s, %zu frame(s), flags %s\n", output.c_str(), first.width, first.height,
         ChannelsName(first.channels), inputs.size(), FlagNames(flags).c_str());
  return 0;
}

// Parsing comes first, so a bad option fails even beside --help. After that --help wins over
// --version, and both win over the checks on the command.
int Run(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (options.help) {
    printf("%s%s", kSynopsis, kDetails);
    return 0;
  }
  if (options.version) {
    printf("ytxtool %s\n", YORVANE_VERSION);
    return 0;
  }
  if (options.command.empty()) UsageFail("no command given");
  if (options.command != "encode" && !options.encodeOption.empty())
    UsageFail(options.encodeOption + " is an option of encode, not of " + options.command);
  YTX_Initialize(nullptr, nullptr);
  // The catch blocks for YException in NamingFile, DecodeFrames and RunEncode depend on this, so
  // it must come before any command runs.
  YTX_EnableExceptions(true);
  if (options.command == "info") return RunInfo(options);
  if (options.command == "encode") return RunEncode(options);
  if (options.command == "decode") return RunDecode(options);
  UsageFail("unknown command \"" + options.command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("ytxtool", kExitUsage, [&] { return Run(argc, argv); }, kExitFailure, kSynopsis);
}
