// ytxtool: inspect, write and unpack .ytx textures.
//   ytxtool info FILE.ytx
//   ytxtool encode [options] OUT.ytx IN.png...
//   ytxtool decode IN.ytx OUTPREFIX
// Any failure prints one line on standard error, exits non-zero and leaves
// no output file behind.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pending_outputs.h"
#include "png_io.h"
#include "tool_error.h"
#include "yexception.h"
#include "ytx_summary.h"
#include "ytxlib.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  ytxtool info FILE.ytx\n"
    "      print the information record and every frame's stored planes\n"
    "  ytxtool encode [--flags NAMES] [--fps N] [--luminance-alpha] [--one-bit-alpha]\n"
    "                 OUT.ytx IN.png...\n"
    "      one frame per PNG; the layout (grey, grey + alpha, RGB, RGBA) follows\n"
    "      the PNGs, which must all agree; alpha is stored 8-bit unless\n"
    "      --one-bit-alpha; --luminance-alpha stores grey PNGs as luminance-alpha\n"
    "      with alpha = luminance. NAMES: comma-separated NORMALMAP, NOCOMPRESSION,\n"
    "      CLAMP, DETAILMAP, CUBEMAP. N: frames per second (default 10).\n"
    "  ytxtool decode IN.ytx OUTPREFIX\n"
    "      write frame n as OUTPREFIXnnn.png (000, 001, ...)\n";

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxFrames = 255;

// Flags the PNG layout decides; --flags does not take them.
constexpr int kLayoutFlags = YTX_ONEBITALPHA | YTX_EIGHTBITALPHA | YTX_LUMINANCEALPHA;

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) ToolFail("%s: %s", path.c_str(), strerror(errno));
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
    data.insert(data.end(), chunk, chunk + got);
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) ToolFail("%s: read failure", path.c_str());
  return data;
}

// ytxlib's messages, and those of the frame walk, say what is wrong but not
// in which file.
template <typename Body>
auto NamingFile(const std::string& path, Body body) -> decltype(body()) {
  try {
    return body();
  } catch (const YException& error) {
    ToolFail("%s: %s", path.c_str(), error.message);
  } catch (const ToolError& error) {
    ToolFail("%s: %s", path.c_str(), error.what());
  }
}

// --- info

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("info takes one file: ytxtool info FILE.ytx");
  std::vector<uint8_t> file = ReadWholeFile(args[0]);
  YtxSummary summary = NamingFile(args[0], [&] { return SummarizeYtx(file); });
  fputs(FormatSummary(args[0], file.size(), summary).c_str(), stdout);
  return 0;
}

// --- encode

struct EncodeOptions {
  int flags = 0;
  float fps = 10.0f;
  bool luminanceAlpha = false;
  bool oneBitAlpha = false;
  std::string output;
  std::vector<std::string> inputs;
};

int ParseFlagNames(const std::string& names) {
  int flags = 0;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const YtxFlagName* match = nullptr;
    for (const YtxFlagName& flag : kYtxFlagNames) {
      if (strcasecmp(flag.name, name.c_str()) == 0) match = &flag;
    }
    if (!match) ToolFail("unknown flag \"%s\" in --flags", name.c_str());
    if (match->bit & kLayoutFlags) {
      ToolFail("%s follows from the PNGs and --one-bit-alpha / --luminance-alpha, not --flags",
               match->name);
    }
    flags |= match->bit;
  }
  return flags;
}

float ParseFps(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  float fps = strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(fps) || fps < 0.0f) {
    ToolFail("--fps needs a number of frames per second, not \"%s\"", text.c_str());
  }
  return fps;
}

EncodeOptions ParseEncodeOptions(const std::vector<std::string>& args) {
  EncodeOptions options;
  size_t i = 0;
  for (; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i) {
    const std::string& option = args[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (option == "--flags" || option == "--fps") {
      if (i + 1 >= args.size()) ToolFail("%s needs a value", option.c_str());
      const std::string& value = args[++i];
      if (option == "--flags") {
        options.flags |= ParseFlagNames(value);
      } else {
        options.fps = ParseFps(value);
      }
    } else if (option == "--luminance-alpha") {
      options.luminanceAlpha = true;
    } else if (option == "--one-bit-alpha") {
      options.oneBitAlpha = true;
    } else {
      throw UsageError("unknown option \"" + option + "\" for encode");
    }
  }
  if (args.size() - i < 2) throw UsageError("encode needs OUT.ytx and at least one IN.png");
  options.output = args[i];
  options.inputs.assign(args.begin() + long(i) + 1, args.end());
  if (options.inputs.size() > size_t(kMaxFrames)) {
    ToolFail("%zu PNGs given; a texture holds at most %d frames", options.inputs.size(),
             kMaxFrames);
  }
  return options;
}

const char* ChannelsName(int channels) {
  static const char* const kNames[] = {"grey", "grey + alpha", "RGB", "RGBA"};
  return kNames[channels - 1];
}

// The writer's `bytes` and layout flags for frames shaped like `image`.
void ChooseLayout(const EncodeOptions& options, const PngImage& image, int* bytes, int* flags) {
  bool hasAlpha = image.channels == 2 || image.channels == 4;
  if (options.luminanceAlpha && image.channels != 1) {
    ToolFail("--luminance-alpha needs grey PNGs without alpha; %s is %s", options.inputs[0].c_str(),
             ChannelsName(image.channels));
  }
  if (options.oneBitAlpha && !hasAlpha) {
    ToolFail("--one-bit-alpha needs PNGs with alpha; %s is %s", options.inputs[0].c_str(),
             ChannelsName(image.channels));
  }
  *bytes = image.channels;
  *flags = options.flags;
  if (hasAlpha) *flags |= options.oneBitAlpha ? YTX_ONEBITALPHA : YTX_EIGHTBITALPHA;
  if (options.luminanceAlpha) *flags |= YTX_LUMINANCEALPHA;

  // Readers size a decoded frame as width x height x stored bytes in 32 bits.
  int storedBytes = options.luminanceAlpha ? 2 : image.channels;
  if (uint64_t(image.width) * uint64_t(image.height) * uint64_t(storedBytes) > INT32_MAX) {
    ToolFail("%s: %d x %d is too large for a texture", options.inputs[0].c_str(), image.width,
             image.height);
  }
}

void CheckSameShape(const PngImage& first, const std::string& firstPath, const PngImage& image,
                    const std::string& path) {
  if (image.width != first.width || image.height != first.height ||
      image.channels != first.channels) {
    ToolFail("%s: %d x %d %s does not match %s (%d x %d %s)", path.c_str(), image.width,
             image.height, ChannelsName(image.channels), firstPath.c_str(), first.width,
             first.height, ChannelsName(first.channels));
  }
}

int RunEncode(const std::vector<std::string>& args) {
  EncodeOptions options = ParseEncodeOptions(args);
  PngImage first = ReadPng(options.inputs[0]);
  int bytes, flags;
  ChooseLayout(options, first, &bytes, &flags);

  PendingOutputs outputs;
  std::string temporary = outputs.Add(options.output);
  const std::string& output = options.output;
  NamingFile(output, [&] {
    YTX_BeginWrite(temporary.c_str(), flags, first.width, first.height, bytes, options.fps);
    YTX_WriteFrame(first.pixels.data());
  });
  for (size_t i = 1; i < options.inputs.size(); ++i) {
    PngImage image = ReadPng(options.inputs[i]);
    CheckSameShape(first, options.inputs[0], image, options.inputs[i]);
    NamingFile(output, [&] { YTX_WriteFrame(image.pixels.data()); });
  }
  NamingFile(output, [] { YTX_EndWrite(); });
  outputs.Commit();
  printf("%s: %d x %d %s, %zu frame(s), flags %s\n", options.output.c_str(), first.width,
         first.height, ChannelsName(first.channels), options.inputs.size(),
         FlagNames(flags).c_str());
  return 0;
}

// --- decode

int RunDecode(const std::vector<std::string>& args) {
  if (args.size() != 2)
    throw UsageError("decode takes two arguments: ytxtool decode IN.ytx OUTPREFIX");
  const std::string& prefix = args[1];
  const std::string& input = args[0];
  std::vector<uint8_t> file = ReadWholeFile(input);
  // Every frame record and plane must lie within the file before a frame
  // buffer sized from the information record is allocated.
  NamingFile(input, [&] { return SummarizeYtx(file); });
  YtxReadState state = NewYtxReadState();
  YTX_Info info;
  NamingFile(input,
             [&] { YTX_BeginReadSizedEx(file.data(), int64_t(file.size()), &info, state.get()); });

  // The sized reader has refused sizes whose product does not fit 32 bits.
  PngImage frame;
  frame.width = info.width;
  frame.height = info.height;
  frame.channels = info.bytes;
  frame.pixels.resize(size_t(info.width) * size_t(info.height) * info.bytes);
  PendingOutputs outputs;
  for (int f = 0; f < info.frameCount; ++f) {
    NamingFile(input, [&] { YTX_ReadFrameEx(frame.pixels.data(), state.get()); });
    char name[16];
    snprintf(name, sizeof name, "%03d.png", f);
    WritePng(outputs.Add(prefix + name), frame);
  }
  YTX_EndReadEx(state.get());
  outputs.Commit();
  printf("%s: %d frame(s) written as %s000.png upward\n", input.c_str(), info.frameCount,
         prefix.c_str());
  return 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) throw UsageError("no command given");
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    fputs(kUsage, stdout);
    return 0;
  }
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  if (command == "info") return RunInfo(args);
  if (command == "encode") return RunEncode(args);
  if (command == "decode") return RunDecode(args);
  throw UsageError("unknown command \"" + command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    fprintf(stderr, "ytxtool: %s (ytxtool --help for usage)\n", error.what());
    return kExitUsage;
  } catch (const ToolError& error) {
    fprintf(stderr, "ytxtool: %s\n", error.what());
  } catch (const YException& error) {
    fprintf(stderr, "ytxtool: %s\n", error.message);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "ytxtool: out of memory\n");
  }
  return kExitFailure;
}
