// ytxtool's commands, options and checks of its inputs. The output files'
// safety has its own file (ytxtool_outputs_test.cpp).
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

#include "support/sanitized_build.h"
#include "support/ytx_builder.h"
#include "ytxtool_fixture.h"

namespace ytxtooltest {
namespace {

// Expected decoded pixels: what the reader gives back for `source` stored
// with the given options.
Image ExpectedDecode(const Image& source, bool oneBitAlpha, bool luminanceAlpha) {
  // Callers set at most one of the two options. The one-bit step strides by the source's channel
  // count, which matches the pixels in expected only while luminance-alpha has not widened them.
  Image expected = source;
  if (luminanceAlpha) {
    expected.channels = 2;
    expected.pixels.clear();
    // Each grey value is stored again as its own alpha, so pixels {7, 200} become {7, 7, 200, 200}
    // and the image turns from one channel into two.
    for (uint8_t l : source.pixels) expected.pixels.insert(expected.pixels.end(), {l, l});
  }
  if (oneBitAlpha) {
    // Starts at the first pixel's last channel and steps a whole pixel at a time, so only alpha
    // changes. The threshold is 128: an alpha of 127 comes back as 0, 128 as 255.
    for (size_t a = size_t(source.channels - 1); a < expected.pixels.size(); a += source.channels) {
      expected.pixels[a] = expected.pixels[a] >= 128 ? 255 : 0;
    }
  }
  return expected;
}

// Runs encode, info and decode on the same file for each row. Info confirms that the layout and
// flags were stored as expected, and the decoded PNGs confirm the pixels, so an encoder and
// decoder that agree on a wrong layout are still caught.
TEST_F(YtxTool, EveryLayoutRoundTripsThroughEncodeInfoAndDecode) {
  // Both expected strings are matched as parts of info's output, so they may stop before the end
  // of a line. Rows with the same channel count differ only in the option and must yield different
  // flags.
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
    // The case number goes into the input, texture and output names, so files left by one row
    // cannot satisfy the checks of the next. At 13 x 5, a swap of width and height also shows.
    std::vector<std::string> pngs =
        WriteFrames("in" + std::to_string(c) + "_", Pattern(13, 5, row.channels, 0), frames);
    std::string ytx = Path("t" + std::to_string(c) + ".ytx");
    std::vector<std::string> args = {"encode"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(ytx);
    args.insert(args.end(), pngs.begin(), pngs.end());
    Result encoded = Run(args);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;

    Result info = Run({"info", ytx});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "13 x 5")) << info.out;
    EXPECT_TRUE(Contains(info.out, row.layoutLine)) << info.out;
    EXPECT_TRUE(Contains(info.out, row.flagsLine)) << info.out;
    // Info prints the count as 3 but numbers frames from 0, so "frame   2:" is the last one and
    // proves that the listing reached the end.
    EXPECT_TRUE(Contains(info.out, "frames:               3")) << info.out;
    EXPECT_TRUE(Contains(info.out, "frame   2:")) << info.out;

    std::string prefix = Path("out" + std::to_string(c) + "_");
    Result decoded = Run({"decode", ytx, prefix});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    for (int f = 0; f < frames; ++f) {
      // A row has one option at most, so looking at the first is enough. The empty test must come
      // first, because options[0] on an empty vector is undefined.
      bool oneBit = !row.options.empty() && row.options[0] == "--one-bit-alpha";
      bool lumAlpha = !row.options.empty() && row.options[0] == "--luminance-alpha";
      // The frames written from base pattern 0 are expected to be patterns 1, 2 and 3, hence f +
      // 1. As they differ, frames stored or decoded in the wrong order fail the comparison.
      Image expected = ExpectedDecode(Pattern(13, 5, row.channels, f + 1), oneBit, lumAlpha);
      char name[16];
      // Decode appends a three-digit, zero-based frame number to the prefix as it stands, so frame
      // 2 of case 0 is out0_002.png.
      snprintf(name, sizeof name, "%03d.png", f);
      Image actual = ReadPngFile(prefix + name);
      EXPECT_EQ(actual.channels, expected.channels);
      EXPECT_EQ(actual.pixels, expected.pixels) << "frame " << f;
    }
  }
}

TEST_F(YtxTool, InfoShowsStoredLengthsCompressionFlagsAndRate) {
  // Four equal RGB pixels take 12 bytes raw but 4 as a packet: one count byte and one pixel. The
  // single pixel in dot.png would grow from 3 bytes to 4, so there the raw form must win.
  WritePngFile(Path("flat.png"), {2, 2, 3, std::vector<uint8_t>(12, 9)});
  WritePngFile(Path("dot.png"), {1, 1, 3, {1, 2, 3}});
  // Flag names are accepted in either case, separated by commas. CLAMP is 0x20 and NORMALMAP 0x01,
  // giving 0x21, and info lists them in its own order, not in the order typed.
  ASSERT_EQ(Run({"encode", "--flags", "clamp,NORMALMAP", "--fps", "24", Path("flat.ytx"),
                 Path("flat.png")})
                .exitCode,
            0);
  // Encoded without --fps on purpose: the 10 fps expected of this file below is the default rate.
  ASSERT_EQ(Run({"encode", Path("dot.ytx"), Path("dot.png")}).exitCode, 0);

  Result flat = Run({"info", Path("flat.ytx")});
  EXPECT_TRUE(Contains(flat.out, "colour 4 bytes RLE")) << flat.out;  // one repeat packet
  EXPECT_TRUE(Contains(flat.out, "0x21 NORMALMAP|CLAMP")) << flat.out;
  EXPECT_TRUE(Contains(flat.out, "24 fps")) << flat.out;
  Result dot = Run({"info", Path("dot.ytx")});
  EXPECT_TRUE(Contains(dot.out, "colour 3 bytes raw")) << dot.out;  // a packet would be 4
  EXPECT_TRUE(Contains(dot.out, "10 fps")) << dot.out;
}

TEST_F(YtxTool, PngsOfEveryDepthAreReadAsEightBitsAndSixteenBitsAreReported) {
  // Palette with transparency: read as RGBA, nothing to report.
  png_image palette = {};
  // libpng's simplified API rejects a png_image whose version is not set, and the rest of the
  // structure must start out zeroed.
  palette.version = PNG_IMAGE_VERSION;
  palette.width = 3;
  palette.height = 1;
  palette.format = PNG_FORMAT_RGBA_COLORMAP;
  palette.colormap_entries = 2;
  const uint8_t colormap[] = {10, 20, 30, 255, 200, 100, 50, 0};
  // Each index picks a four-byte RGBA entry, so 0, 1, 0 expands to 12 bytes. The middle pixel is
  // fully transparent, yet its colour 200, 100, 50 must survive decoding.
  const uint8_t indices[] = {0, 1, 0};
  ASSERT_TRUE(
      png_image_write_to_file(&palette, Path("palette.png").c_str(), 0, indices, 0, colormap));

  struct Case {
    const char* png;
    png_uint_32 format;            // 16-bit formats are written from `deep`
    std::vector<uint16_t> deep;    // 2 pixels; alpha opaque, so nothing is premultiplied
    // Scaling divides by 257: 0x8080 is 32896 and gives 128, 0xFFFF gives 255. Treating the
    // samples as linear light and converting them to sRGB would turn 0x8080 into about 188, so the
    // middle values tell the two apart.
    std::vector<uint8_t> decoded;  // scaled, not gamma-converted
  } cases[] = {
      {"palette.png", 0, {}, {10, 20, 30, 255, 200, 100, 50, 0, 10, 20, 30, 255}},
      {"grey16.png", PNG_FORMAT_LINEAR_Y, {0, 0xFFFF}, {0, 255}},
      {"ga16.png", PNG_FORMAT_LINEAR_Y_ALPHA, {0x8080, 0xFFFF, 0, 0xFFFF}, {128, 255, 0, 255}},
      {"rgb16.png",
       PNG_FORMAT_LINEAR_RGB,
       {0x8080, 0, 0xFFFF, 0, 0x8080, 0},
       {128, 0, 255, 0, 128, 0}},
      {"rgba16.png",
       PNG_FORMAT_LINEAR_RGB_ALPHA,
       {0xFFFF, 0x8080, 0, 0xFFFF, 0, 0, 0x8080, 0xFFFF},
       {255, 128, 0, 255, 0, 0, 128, 255}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.png);
    // A format of 0 marks the palette file, which was already written above and must be encoded
    // without a warning.
    if (row.format) {
      png_image deep = {};
      deep.version = PNG_IMAGE_VERSION;
      deep.width = 2;
      deep.height = 1;
      deep.format = row.format;
      // The first 0 tells libpng not to reduce the samples to 8 bits, which would leave nothing to
      // report. The second means tightly packed rows, and the null pointer that there is no colour
      // map.
      ASSERT_TRUE(
          png_image_write_to_file(&deep, Path(row.png).c_str(), 0, row.deep.data(), 0, nullptr));
    }
    // Given twice: reported once per input.
    Result encoded = Run({"encode", Path("x.ytx"), Path(row.png), Path(row.png)});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    const std::string warning =
        "ytxtool: " + Path(row.png) + ": 16-bit PNG reduced to 8 bits per channel\n";
    // Compares the whole of stderr, so the palette row must be silent and the deep rows may print
    // nothing besides their two warnings.
    EXPECT_EQ(encoded.err, row.format ? warning + warning : "");
    ASSERT_EQ(Run({"decode", Path("x.ytx"), Path("x_")}).exitCode, 0);
    // Looks at the second frame, so the repeated input must be converted just like the first. Each
    // row reuses x.ytx and the x_ prefix, so encode and decode must also replace existing outputs.
    EXPECT_EQ(ReadPngFile(Path("x_001.png")).pixels, row.decoded);
  }
}

TEST_F(YtxTool, OptionsGoAnywhereAndDoubleDashEndsThem) {
  WritePngFile(Path("a.png"), Pattern(4, 4, 3, 1));
  WritePngFile(Path("-dash.png"), Pattern(4, 4, 3, 2));
  const std::string out = Path("out.ytx");
  // The rows put options after the output, before the command and after the last input, with the
  // value given both as a separate word and after "=". Rates 0 and 1000 must be accepted, and "--"
  // turns the following "-dash.png" into a plain name.
  const struct {
    std::vector<std::string> args;
    const char* infoLine;
  } cases[] = {
      {{"encode", out, "--fps", "5", Path("a.png")}, "frame rate:           5 fps"},
      {{"--fps=24", "encode", "--flags=clamp", out, Path("a.png")}, "0x20 CLAMP"},
      {{"encode", out, Path("a.png"), "--fps", "0"}, "frame rate:           0 fps"},
      {{"encode", "--fps", "1000", out, "--", "-dash.png"}, "frame rate:           1000 fps"},
  };
  // A file name that starts with "-" is named relative to the directory the
  // tool runs in.
  char cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and put back after the
  // loop. Otherwise later tests would start in this test's directory.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.args[1]);
    Result encoded = Run(row.args);
    // EXPECT rather than ASSERT: a fatal failure would leave the function before the working
    // directory is restored.
    EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
    Result info = Run({"info", out});
    EXPECT_TRUE(Contains(info.out, row.infoLine)) << info.out;
  }
  ASSERT_EQ(chdir(cwd), 0);

  // Help is requested after a command that lacks its file names, so it must take precedence over
  // the missing arguments and exit with 0.
  for (const char* help : {"--help", "-h"}) {
    Result usage = Run({"encode", help});
    EXPECT_EQ(usage.exitCode, 0);
    // rfind with position 0 can match only at the start of the string, so this is a starts-with
    // test. The usage must go to stdout and have nothing before it.
    EXPECT_EQ(usage.out.rfind("usage: ytxtool info FILE.ytx\n", 0), 0u) << usage.out;
    for (const char* topic : {"NORMALMAP", "CLAMP", "DETAILMAP", "CUBEMAP", "NOCOMPRESSION",
                              "8 bits per channel", "Exit status: 0 success, 1 failure, 2"})
      EXPECT_TRUE(Contains(usage.out, topic)) << topic;
  }
  Result version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("ytxtool 1.", 0), 0u) << version.out;
}

TEST_F(YtxTool, BadCommandLinesAreRefusedWithTheUsageAndChangeNothing) {
  WritePngFile(Path("f0.png"), Pattern(4, 4, 3, 1));
  WritePngFile(Path("f1.png"), Pattern(4, 4, 3, 2));
  const std::string out = Path("out.ytx"), f0 = Path("f0.png"), f1 = Path("f1.png");
  // Creates a good output first. A refused command that still truncated or replaced it would then
  // show up in the directory comparison.
  ASSERT_EQ(Run({"encode", out, f0}).exitCode, 0);
  // Most rows use an existing, readable PNG, so the command line itself is what must be refused
  // and not a failure to open the input.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"encode", "-f", f0},                  // once wrote a file named "-f"
      {"encode", out, "--bogus", f0},        // once read "--bogus" as a PNG
      {"encode", f0, f1},                    // the output name forgotten
      {"encode", f0, f0},                    // the input as the output
      {"encode", Path("out.YTX"), f0},       // the name a viewer looks for is ".ytx"
      {"encode", out},                       // no input
      {"encode", "--fps"},                   // no value
      {"encode", "--fps", "fast", out, f0},  // not a number
      {"encode", "--fps", "nan", out, f0},   // a reader cannot play these
      {"encode", "--fps", "inf", out, f0},
      {"encode", "--fps", "-1", out, f0},
      {"encode", "--fps", "1e30", out, f0},
      {"encode", "--flags", "SHINY", out, f0},
      {"encode", "--flags", "NOCOMPRESSION", out, f0},  // the writer would not honour it
      {"encode", "--flags", "ONEBITALPHA", out, f0},    // the layout decides it
      {"info", "--fps", "5", out},                      // an option of encode only
      {"info"},
      {"info", out, out},
      {"decode", out},
  };
  const DirectoryState before = SnapshotDirectory(dir_.Path());
  for (const auto& args : cases) {
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    SCOPED_TRACE(line);
    ExpectUsageFailure(Run(args));
    // Compared after every row against the one snapshot taken before the loop, so the trace names
    // the row that changed something.
    EXPECT_EQ(SnapshotDirectory(dir_.Path()), before);
  }
}

TEST_F(YtxTool, BadEncodeInputsFailWithOneLineNamingTheFile) {
  WritePngFile(Path("rgb.png"), Pattern(4, 4, 3, 1));
  WritePngFile(Path("rgb_wide.png"), Pattern(5, 4, 3, 1));
  WritePngFile(Path("rgba.png"), Pattern(4, 4, 4, 1));
  WriteBytes("text.png", "this is not a png\n");
  // The 8-byte signature and the 25-byte IHDR chunk end at byte 33, so 40 bytes hold a complete
  // header and stop within the next chunk. The file is recognised as a PNG and fails only for its
  // length.
  WriteBytes("cut.png", ReadText("rgb.png").substr(0, 40));
  WriteBytes("empty.png", "");
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);  // must not wait for a writer
  ASSERT_EQ(mkdir(Path("dir.png").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("outdir.ytx").c_str(), 0755), 0);
  const std::string out = Path("out.ytx"), rgb = Path("rgb.png");
  std::vector<std::string> tooMany = {"encode", out};
  // One more than the 255 frames allowed. Repeating one file is enough, since the same input may
  // be given several times.
  tooMany.insert(tooMany.end(), 256, rgb);

  // Where a good PNG comes first, the failure arises only at the second input, which is compared
  // with the first in size and channels. The messages are std::string because they contain paths
  // known only at run time.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"encode", out, Path("missing.png")}, Path("missing.png") + ": No such file"},
      {{"encode", out, Path("text.png")}, Path("text.png") + ": not a PNG, TGA, JPEG or BMP image"},
      {{"encode", out, Path("cut.png")}, Path("cut.png") + ": file ends early"},
      {{"encode", out, Path("empty.png")}, Path("empty.png") + ": empty file"},
      {{"encode", out, Path("fifo.png")}, Path("fifo.png") + ": not a regular file"},
      {{"encode", out, Path("dir.png")}, Path("dir.png") + ": not a regular file"},
      {{"encode", out, rgb, Path("rgb_wide.png")}, "5 x 4 RGB does not match"},
      {{"encode", out, rgb, Path("rgba.png")}, "4 x 4 RGBA does not match"},
      {{"encode", out, rgb, Path("text.png")}, Path("text.png") + ": not a PNG, TGA, JPEG"},
      {{"encode", Path("nodir/out.ytx"), rgb}, Path("nodir/out.ytx") + ": cannot create"},
      {{"encode", Path("outdir.ytx"), rgb}, "a directory, not a regular file"},
      {{"encode", "--luminance-alpha", out, rgb}, "needs grey PNGs without alpha"},
      {{"encode", "--one-bit-alpha", out, rgb}, "needs PNGs with alpha"},
      {tooMany, "at most 255 frames"},
  };
  // Nothing has created out.ytx at this point, so a partial output or a leftover temporary would
  // appear as a new entry.
  const DirectoryState before = SnapshotDirectory(dir_.Path());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.message);
    Result result = Run(row.args);
    ExpectOneLineFailure(result);
    EXPECT_TRUE(Contains(result.err, row.message)) << result.err;
    EXPECT_EQ(SnapshotDirectory(dir_.Path()), before);
  }
}

// Every row is refused by info and by decode alike, in the same words:
// info checks each frame the way decode reads it.
TEST_F(YtxTool, DamagedTexturesFailInfoAndDecodeAlikeNamingFileAndCause) {
  using ytest::CraftedTexture;
  using ytest::MakeCraftedTexture;
  using ytest::YtxFile;
  WriteFrames("f", Pattern(6, 3, 4, 0), 2);
  ASSERT_EQ(Run({"encode", Path("good.ytx"), Path("f0.png"), Path("f1.png")}).exitCode, 0);
  const std::string good = ReadText("good.ytx");

  std::vector<std::pair<std::string, std::string>> damaged = {
      // file, part of the message
      {"missing.ytx", "No such file"},
      {"empty.ytx", "empty file"},
      {"fifo.ytx", "not a regular file"},
      {"dir.ytx", "not a regular file"},
      {"plain.txt", "Bad YTX version (32 should be 1)"},
      {"version.ytx", "Bad YTX version (2 should be 1)"},
      {"badkey.ytx", "YTX info decryption failed"}};
  WriteBytes("empty.ytx", "");
  ASSERT_EQ(mkfifo(Path("fifo.ytx").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("dir.ytx").c_str(), 0755), 0);
  // Byte 4 is where the version is read, and here it is the space after "YTEX", code 32. That is
  // the number in the expected message.
  WriteBytes("plain.txt", "YTEX but not really a texture at all, just some text here......");
  std::string otherVersion = good;
  otherVersion[4] = 2;
  WriteBytes("version.ytx", otherVersion);
  std::string badKey = good;
  // XOR with a nonzero value changes the byte whatever it was, so this key is bound to differ from
  // the good one.
  badKey[5] ^= 0x5A;
  WriteBytes("badkey.ytx", badKey);
  // Cuts inside the header, the information record, the first frame record,
  // the first colour plane and the last plane of the last frame.
  for (size_t cut : {size_t(4), size_t(36), size_t(63), size_t(70), size_t(79), good.size() - 1}) {
    std::string name = "cut" + std::to_string(cut) + ".ytx";
    WriteBytes(name, good.substr(0, cut));
    // The first frame record starts at byte 64. Shorter cuts fail before any frame is reached,
    // while later ones must name the frame; the cut at 63 is one byte short of that border.
    damaged.push_back({name, cut < 64 ? "YTX" : "frame "});
  }

  // Records no writer makes, each changed from one good texture.
  auto craft = [&](const std::string& name, const std::string& message, auto change) {
    // Builds a new file on each call, so changes do not add up from one row to the next. Its two
    // frames are 4 x 4 RGB, so a raw colour plane takes 4 * 4 * 3 = 48 bytes.
    YtxFile file = YtxFile::WithInfo(MakeCraftedTexture(4, 4, 3, 2).info,
                                     MakeCraftedTexture(4, 4, 3, 2).frames);
    change(file);
    const ytest::Bytes image = file.Serialize();
    WriteBytes(name, std::string(image.begin(), image.end()));
    damaged.push_back({name, message});
  };
  craft("bytes5.ytx", "has 5 bytes per pixel", [](YtxFile& f) { f.info.bytes = 5; });
  // The same bad value without frames: the information record must be checked by itself, not only
  // on the way to reading a frame.
  craft("bytes5none.ytx", "has 5 bytes per pixel", [](YtxFile& f) {
    f.info.bytes = 5;
    f.info.frameCount = 0;
    f.frames.clear();
  });
  craft("format.ytx", "has pixel format 0x1908", [](YtxFile& f) { f.info.glFormat = 0x1908; });
  // NaN makes every ordered comparison false, so a check that only asks whether the rate is below
  // or above a limit would let it through.
  craft("nanrate.ytx", "has frame rate nan",
        [](YtxFile& f) { f.info.frameRate = std::numeric_limits<float>::quiet_NaN(); });
  // Frame 0 stays good here and in the other frame 1 rows. Info must therefore look beyond the
  // first frame, and decode must leave no file behind although one frame was readable.
  craft("negative.ytx", "frame 1: colour plane of -48 bytes",
        [](YtxFile& f) { f.frames[1].record.rgbLength = -48; });
  // The record and the data are shortened together, so the next record still starts where the
  // reader expects it. The only thing left to object to is 47 bytes instead of 48.
  craft("rawlength.ytx", "frame 0: raw colour plane holds 47 bytes; the frame needs exactly 48",
        [](YtxFile& f) {
          f.frames[0].record.rgbLength = 47;
          f.frames[0].rgb.pop_back();
        });
  craft("type7.ytx", "frame 1: colour plane has compression type 7",
        [](YtxFile& f) { f.frames[1].record.rgbCompression = 7; });
  craft("rle.ytx", "frame 1: YTX rgb frame decompression failed (compression type 1)",
        [](YtxFile& f) {  // one repeat packet of 4 pixels for a frame of 16
          // The high bit of 0x83 marks a repeat and the low bits hold the count less one, so 3
          // means 4 pixels. The packet is well formed but fills 12 of the 48 bytes.
          f.frames[1].rgb = {0x83, 1, 2, 3};
          f.frames[1].record.rgbLength = 4;
          f.frames[1].record.rgbCompression = 1;
        });

  const DirectoryState before = SnapshotDirectory(dir_.Path());
  for (const auto& [name, message] : damaged) {
    SCOPED_TRACE(name);
    for (const char* command : {"info", "decode"}) {
      // Only decode takes an output prefix. The std::string makes this a comparison of text; two
      // const char pointers would be compared by address.
      Result result = Run(command == std::string("info")
                              ? std::vector<std::string>{"info", Path(name)}
                              : std::vector<std::string>{"decode", Path(name), Path("frame_")});
      ExpectOneLineFailure(result);
      EXPECT_EQ(result.err.rfind("ytxtool: " + Path(name) + ": ", 0), 0u) << result.err;
      EXPECT_TRUE(Contains(result.err, message)) << command << ": " << result.err;
    }
    EXPECT_EQ(SnapshotDirectory(dir_.Path()), before);
  }
}

TEST_F(YtxTool, AlphaLengthOfATextureWithoutAlphaIsIgnoredAsByTheReader) {
  ytest::CraftedTexture texture = ytest::MakeCraftedTexture(4, 4, 3, 2);
  ytest::YtxFile file = ytest::YtxFile::WithInfo(texture.info, texture.frames);
  // If the length were believed, 5 bytes of the next record would be skipped and frame 1 would be
  // read from the wrong place. That is why the check at the end looks at frame 1.
  file.frames[0].record.alphaLength = 5;  // no bytes follow for it
  const ytest::Bytes image = file.Serialize();
  WriteBytes("rgb.ytx", std::string(image.begin(), image.end()));

  Result info = Run({"info", Path("rgb.ytx")});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "colour 48 bytes raw (alpha length 5 ignored: no alpha plane)"))
      << info.out;
  ASSERT_EQ(Run({"decode", Path("rgb.ytx"), Path("f_")}).exitCode, 0);
  EXPECT_EQ(ReadPngFile(Path("f_001.png")).pixels, texture.frames[1]);
}

TEST_F(YtxTool, TextureWithoutFramesDecodesToNothingAndSaysSo) {
  ytest::MakeCraftedTexture(4, 4, 3, 0).Write(Path("none.ytx"));
  Result info = Run({"info", Path("none.ytx")});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "frames:               0")) << info.out;
  const DirectoryState before = SnapshotDirectory(dir_.Path());
  Result decoded = Run({"decode", Path("none.ytx"), Path("z_")});
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
  // An exact match: zero frames counts as success, but the user is told why no files appeared.
  EXPECT_EQ(decoded.out, Path("none.ytx") + ": no frames; nothing written\n");
  EXPECT_EQ(SnapshotDirectory(dir_.Path()), before);
}

// --- memory: what a damaged header declares is checked against what the
// file could hold before anything of that size is allocated.

// Enough for the tool; a regression that allocates a declared 2 GB frame
// fails here instead of swapping. AddressSanitizer reserves far more address
// space for itself, so sanitized builds run unlimited.
constexpr size_t kAddressSpace = ytest::kAddressSanitized ? 0 : size_t(256) << 20;

TEST_F(YtxTool, DeclaredSizesBeyondWhatTheFileHoldsAreRefusedBeforeAllocating) {
  // 46340 squared is 2147395600, which still fits a signed 32-bit integer, while 46341 squared
  // would not. The size therefore has to be refused by comparison with the file, not because the
  // product overflowed.
  const ytest::Bytes image = ytest::OversizedTexture(46340, 1);
  ASSERT_EQ(image.size(), 80u);
  WriteBytes("bomb.ytx", std::string(image.begin(), image.end()));
  // Each PNG gets past one more check than the one before. 46340 breaks the limit of 32768 a side;
  // 30000 x 30000 passes that but not the frame limit; 16384 x 16383 is 268419072 pixels, within
  // both, and is left to the comparison with the file's size.
  WriteBytes("huge.png", PngHeaderOnly(46340, 46340));
  WriteBytes("large.png", PngHeaderOnly(30000, 30000));
  WriteBytes("square.png", PngHeaderOnly(16384, 16384));  // one pixel over ytxlib's frame limit
  WriteBytes("fits.png", PngHeaderOnly(16384, 16383));
  ASSERT_LE(ReadText("large.png").size(), 69u);

  // In the 2-byte plane, one count byte and one pixel byte can describe at most 128 pixels of one
  // byte each. That is the 128 set against the 2147395600 the frame needs.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"info", Path("bomb.ytx")},
       "frame 0: run-length colour plane of 2 bytes decodes to at most 128 bytes; the frame "
       "needs 2147395600"},
      {{"decode", Path("bomb.ytx"), Path("b_")}, "decodes to at most 128 bytes"},
      {{"encode", Path("x.ytx"), Path("huge.png")},
       Path("huge.png") +
           ": declares 46340 x 46340 pixels; images may have 1 to 32768 pixels a side"},
      {{"encode", Path("x.ytx"), Path("large.png")},
       Path("large.png") + ": 30000 x 30000 pixels; a .ytx frame holds at most"},
      {{"encode", Path("x.ytx"), Path("square.png")},
       Path("square.png") + ": 16384 x 16384 pixels; a .ytx frame holds at most 268435455 pixels"},
      {{"encode", Path("x.ytx"), Path("fits.png")},
       Path("fits.png") + ": header declares more pixels than the file could hold"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.args[1]);
    // The limit makes the order of the checks visible: a tool that allocated the declared frame
    // first would run out of address space and fail with a different message.
    Result result = Run(row.args, kAddressSpace);
    ExpectOneLineFailure(result);
    EXPECT_TRUE(Contains(result.err, row.message)) << result.err;
  }
}

}  // namespace
}  // namespace ytxtooltest
