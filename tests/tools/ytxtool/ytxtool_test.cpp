#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

const char kTool[] = YORVANE_BINARY_DIR "/bin/ytxtool";

struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

png_uint_32 FormatFor(int channels) {
  static const png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                         PNG_FORMAT_RGBA};
  return kFormats[channels - 1];
}

png_image Describe(int width, int height, png_uint_32 format) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  return image;
}

void WritePngFile(const std::string& path, const Image& source) {
  png_image image = Describe(source.width, source.height, FormatFor(source.channels));
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, source.pixels.data(), 0, nullptr))
      << image.message;
}

Image ReadPngFile(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Image result;
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format &= PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_COLOR;  // 8-bit, as stored
  result.width = int(image.width);
  result.height = int(image.height);
  result.channels = int(PNG_IMAGE_SAMPLE_CHANNELS(image.format));
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) << path;
  return result;
}

// Deterministic content with flat runs and changing bytes, so both plane
// encodings occur; `seed` varies it per frame.
Image Pattern(int width, int height, int channels, int seed) {
  Image image{width, height, channels, {}};
  image.pixels.resize(size_t(width) * height * channels);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    size_t pixel = i / size_t(channels);
    image.pixels[i] = pixel % 7 < 3 ? uint8_t(seed * 40) : uint8_t((i * 37 + seed * 11) & 0xFF);
  }
  return image;
}

struct Result {
  int exitCode;
  std::string out, err;
};

std::string ReadText(const std::string& path) {
  const ytest::Bytes bytes = ytest::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class YtxTool : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  // Runs ytxtool with `args`; its output is captured outside dir_.
  Result Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    ytest::ChildProcess tool(argv);
    const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(5));
    EXPECT_TRUE(ended.exited) << "ytxtool died from a signal";
    return Result{ended.exited ? ended.status : -1, tool.Stdout(), tool.Stderr()};
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir_.Path().c_str())) {
      while (dirent* entry = readdir(d)) names.insert(entry->d_name);
      closedir(d);
    }
    return names;
  }

  std::string WriteFrames(const std::string& stem, const Image& base, int frames) {
    for (int f = 0; f < frames; ++f) {
      Image frame = Pattern(base.width, base.height, base.channels, f + 1);
      WritePngFile(Path(stem + std::to_string(f) + ".png"), frame);
    }
    return Path(stem);
  }

  void WriteBytes(const std::string& name, const std::string& bytes) {
    ytest::WriteFileBytes(Path(name), ytest::Bytes(bytes.begin(), bytes.end()));
  }

  ytest::TempDir dir_;
};

void ExpectOneLineFailure(const Result& result) {
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(result.err.rfind("ytxtool: ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// Expected decoded pixels: what the reader gives back for `source` stored
// with the given options.
Image ExpectedDecode(const Image& source, bool oneBitAlpha, bool luminanceAlpha) {
  Image expected = source;
  if (luminanceAlpha) {
    expected.channels = 2;
    expected.pixels.clear();
    for (uint8_t l : source.pixels) expected.pixels.insert(expected.pixels.end(), {l, l});
  }
  if (oneBitAlpha) {
    for (size_t a = size_t(source.channels - 1); a < expected.pixels.size(); a += source.channels) {
      expected.pixels[a] = expected.pixels[a] >= 128 ? 255 : 0;
    }
  }
  return expected;
}

TEST_F(YtxTool, EveryLayoutRoundTripsThroughEncodeInfoAndDecode) {
  const struct {
    int channels;
    std::vector<std::string> options;
    const char* layoutLine;
    const char* flagsLine;
  } cases[] = {
      {1, {}, "luminance, 1 bytes per pixel", "0x00 none"},
      {1, {"--luminance-alpha"}, "luminance, alpha = luminance, 2 bytes", "0x10 LUMINANCEALPHA"},
      {2, {}, "luminance + 8-bit alpha, 2 bytes", "0x08 EIGHTBITALPHA"},
      {3, {}, "RGB, 3 bytes", "0x00 none"},
      {4, {}, "RGBA, 8-bit alpha, 4 bytes", "0x08 EIGHTBITALPHA"},
      {4, {"--one-bit-alpha"}, "RGBA, 1-bit alpha, 4 bytes", "0x04 ONEBITALPHA"},
      {2, {"--one-bit-alpha"}, "luminance + 1-bit alpha, 2 bytes", "0x04 ONEBITALPHA"},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    const auto& row = cases[c];
    SCOPED_TRACE("case " + std::to_string(c));
    const int frames = 3;
    std::string stem =
        WriteFrames("in" + std::to_string(c) + "_", Pattern(13, 5, row.channels, 0), frames);
    std::string ytx = Path("t" + std::to_string(c) + ".ytx");
    std::vector<std::string> args = {"encode"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(ytx);
    for (int f = 0; f < frames; ++f) args.push_back(stem + std::to_string(f) + ".png");
    Result encoded = Run(args);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;

    Result info = Run({"info", ytx});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("13 x 5"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(row.layoutLine), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(row.flagsLine), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("frames:               3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("frame   2:"), std::string::npos) << info.out;

    std::string prefix = Path("out" + std::to_string(c) + "_");
    Result decoded = Run({"decode", ytx, prefix});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    for (int f = 0; f < frames; ++f) {
      bool oneBit = !row.options.empty() && row.options[0] == "--one-bit-alpha";
      bool lumAlpha = !row.options.empty() && row.options[0] == "--luminance-alpha";
      Image expected = ExpectedDecode(Pattern(13, 5, row.channels, f + 1), oneBit, lumAlpha);
      char name[16];
      snprintf(name, sizeof name, "%03d.png", f);
      Image actual = ReadPngFile(prefix + name);
      EXPECT_EQ(actual.channels, expected.channels);
      EXPECT_EQ(actual.pixels, expected.pixels) << "frame " << f;
    }
  }
}

TEST_F(YtxTool, InfoShowsStoredLengthsCompressionFlagsAndRate) {
  WritePngFile(Path("flat.png"), {2, 2, 3, std::vector<uint8_t>(12, 9)});
  WritePngFile(Path("dot.png"), {1, 1, 3, {1, 2, 3}});
  ASSERT_EQ(Run({"encode", "--flags", "clamp,NORMALMAP", "--fps", "24", Path("flat.ytx"),
                 Path("flat.png")})
                .exitCode,
            0);
  ASSERT_EQ(Run({"encode", Path("dot.ytx"), Path("dot.png")}).exitCode, 0);

  Result flat = Run({"info", Path("flat.ytx")});
  EXPECT_NE(flat.out.find("colour 4 bytes RLE"), std::string::npos)
      << flat.out;  // one repeat packet
  EXPECT_NE(flat.out.find("0x21 NORMALMAP|CLAMP"), std::string::npos) << flat.out;
  EXPECT_NE(flat.out.find("24 fps"), std::string::npos) << flat.out;
  Result dot = Run({"info", Path("dot.ytx")});
  EXPECT_NE(dot.out.find("colour 3 bytes raw"), std::string::npos)
      << dot.out;  // a packet would be 4
  EXPECT_NE(dot.out.find("10 fps"), std::string::npos) << dot.out;
}

TEST_F(YtxTool, PaletteAndSixteenBitPngsAreReadAsEightBitChannels) {
  // Palette with transparency: read as RGBA.
  png_image palette = Describe(3, 1, PNG_FORMAT_RGBA_COLORMAP);
  palette.colormap_entries = 2;
  const uint8_t colormap[] = {10, 20, 30, 255, 200, 100, 50, 0};
  const uint8_t indices[] = {0, 1, 0};
  ASSERT_TRUE(
      png_image_write_to_file(&palette, Path("palette.png").c_str(), 0, indices, 0, colormap));
  // 16-bit grey: scaled to 8 bits.
  png_image deep = Describe(3, 1, PNG_FORMAT_LINEAR_Y);
  const uint16_t grey16[] = {0, 0x8080, 0xFFFF};
  ASSERT_TRUE(png_image_write_to_file(&deep, Path("deep.png").c_str(), 0, grey16, 0, nullptr));

  const struct {
    const char* png;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"palette.png", {10, 20, 30, 255, 200, 100, 50, 0, 10, 20, 30, 255}},
      {"deep.png", {0, 128, 255}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.png);
    ASSERT_EQ(Run({"encode", Path("x.ytx"), Path(row.png)}).exitCode, 0);
    ASSERT_EQ(Run({"decode", Path("x.ytx"), Path("x_")}).exitCode, 0);
    EXPECT_EQ(ReadPngFile(Path("x_000.png")).pixels, row.pixels);
  }
}

TEST_F(YtxTool, BadEncodeInputsFailWithOneLineAndLeaveNoOutput) {
  WritePngFile(Path("rgb.png"), Pattern(4, 4, 3, 1));
  WritePngFile(Path("rgb_wide.png"), Pattern(5, 4, 3, 1));
  WritePngFile(Path("rgba.png"), Pattern(4, 4, 4, 1));
  WriteBytes("text.png", "this is not a png\n");
  WriteBytes("cut.png", ReadText(Path("rgb.png")).substr(0, 40));
  mkdir(Path("outdir").c_str(), 0755);
  const std::string out = Path("out.ytx");
  std::vector<std::string> tooMany = {"encode", out};
  tooMany.insert(tooMany.end(), 256, Path("rgb.png"));

  const std::vector<std::vector<std::string>> cases = {
      {"encode", out, Path("missing.png")},
      {"encode", out, Path("text.png")},
      {"encode", out, Path("cut.png")},
      {"encode", out, Path("rgb.png"), Path("rgb_wide.png")},
      {"encode", out, Path("rgb.png"), Path("rgba.png")},
      {"encode", out, Path("rgb.png"), Path("text.png")},
      {"encode", Path("nodir/out.ytx"), Path("rgb.png")},
      {"encode", Path("outdir"), Path("rgb.png")},
      {"encode", "--luminance-alpha", out, Path("rgb.png")},
      {"encode", "--one-bit-alpha", out, Path("rgb.png")},
      {"encode", "--flags", "SHINY", out, Path("rgb.png")},
      {"encode", "--flags", "ONEBITALPHA", out, Path("rgba.png")},
      {"encode", "--fps", "fast", out, Path("rgb.png")},
      {"encode", "--fps"},
      {"encode", "--bogus", out, Path("rgb.png")},
      {"encode", out},
      tooMany,
      {"frobnicate"},
      {},
  };
  const std::set<std::string> before = Files();
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(no arguments)" : args.back());
    ExpectOneLineFailure(Run(args));
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(YtxTool, DamagedTexturesFailInfoAndDecodeWithoutPartialOutput) {
  WriteFrames("f", Pattern(6, 3, 4, 0), 2);
  ASSERT_EQ(Run({"encode", Path("good.ytx"), Path("f0.png"), Path("f1.png")}).exitCode, 0);
  const std::string good = ReadText(Path("good.ytx"));
  // Cuts inside the header, the information record, the first frame record,
  // the first colour plane and the last plane of the last frame.
  const size_t cuts[] = {0, 4, 36, 63, 64, 70, 79, good.size() - 1};
  WriteBytes("plain.txt", "YTEX but not really a texture at all, just some text here......");
  std::string otherVersion = good;
  otherVersion[4] = 2;
  WriteBytes("version.ytx", otherVersion);
  std::string badKey = good;
  badKey[5] ^= 0x5A;
  WriteBytes("badkey.ytx", badKey);

  std::vector<std::string> damaged = {"plain.txt", "version.ytx", "badkey.ytx", "missing.ytx"};
  for (size_t cut : cuts) {
    std::string name = "cut" + std::to_string(cut) + ".ytx";
    WriteBytes(name, good.substr(0, cut));
    damaged.push_back(name);
  }
  const std::set<std::string> before = Files();
  for (const std::string& name : damaged) {
    SCOPED_TRACE(name);
    ExpectOneLineFailure(Run({"info", Path(name)}));
    ExpectOneLineFailure(Run({"decode", Path(name), Path("frame_")}));
    EXPECT_EQ(Files(), before);
  }
  ExpectOneLineFailure(Run({"decode", Path("good.ytx"), Path("nodir/frame_")}));
  ExpectOneLineFailure(Run({"info"}));
  EXPECT_EQ(Files(), before);
}

}  // namespace
