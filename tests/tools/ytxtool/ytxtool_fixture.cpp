/*
 * Helpers that run ytxtool as a child process and judge from outside what it did. PNG inputs are
 * written and outputs read back through libpng, and Pattern gives pixels a test can generate again
 * from the same size and seed to compare with. SnapshotDirectory turns a directory tree into a map
 * from relative path to type, mode, link count and contents, so comparing two maps shows what a
 * run changed. Run supplies the exit status and output that the two failure checks examine.
 */
#include "ytxtool_fixture.h"

#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ostream>

#include "support/child_process.h"
#include "support/ytx_builder.h"

namespace ytxtooltest {
namespace {

// Takes 1 to 4 channels, since the count less one is the index: 3 gives PNG_FORMAT_RGB.
png_uint_32 FormatFor(int channels) {
  static const png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                         PNG_FORMAT_RGBA};
  return kFormats[channels - 1];
}

char TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return 'f';
  if (S_ISDIR(mode)) return 'd';
  if (S_ISLNK(mode)) return 'l';
  if (S_ISFIFO(mode)) return 'p';
  if (S_ISSOCK(mode)) return 's';
  return S_ISCHR(mode) ? 'c' : 'b';
}

// Recurses with the path so far as prefix, so keys are relative to the first directory, such as
// "out/f_000.png". lstat describes a symbolic link itself, so a link to a directory is not entered
// and cannot lead the recursion in circles.
void Snapshot(const std::string& directory, const std::string& prefix, DirectoryState* state) {
  DIR* d = opendir(directory.c_str());
  if (!d) return;
  while (dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) continue;
    EntryState item{TypeOf(status.st_mode), unsigned(status.st_mode & 07777),
                    unsigned(status.st_nlink), ""};
    if (item.type == 'f') {
      const ytest::Bytes bytes = ytest::ReadFileBytes(path);
      item.contents.assign(bytes.begin(), bytes.end());
    } else if (item.type == 'l') {
      char target[4096];
      // readlink adds no terminating zero, so its return value sets the length; on failure the
      // contents stay empty.
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      item.contents.assign(target, n > 0 ? size_t(n) : 0);
    } else if (item.type == 'd') {
      Snapshot(path, prefix + name + "/", state);
    }
    (*state)[prefix + name] = item;
  }
  closedir(d);
}

// The length field counts the data alone, while the CRC covers type and data. With no data, as for
// IEND, the chunk is 12 bytes.
std::string PngChunk(const char* type, const std::string& data) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += char((data.size() >> shift) & 0xFF);
  std::string body = std::string(type, 4) + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  chunk += body;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += char((crc >> shift) & 0xFF);
  return chunk;
}

}  // namespace

// The sizes add up to 8 + 25 + 21 + 12 = 66 bytes whatever width and height are declared. The
// literals are given explicit lengths because they contain zero bytes, which would otherwise end
// them early.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  std::string header;
  for (uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += char((value >> shift) & 0xFF);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // depth 8, grey, no interlace
  const std::string data = std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", data) +
         PngChunk("IEND", "");
}

void WritePngFile(const std::string& path, const Image& source) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(source.width);
  image.height = png_uint_32(source.height);
  image.format = FormatFor(source.channels);
  // A row stride of 0 means rows packed without padding. A failed ASSERT returns from this
  // function only, so the caller goes on.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, source.pixels.data(), 0, nullptr))
      << image.message;
}

Image ReadPngFile(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Image result;
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format &= PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_COLOR;  // 8-bit, as stored
  result.width = int(image.width);
  result.height = int(image.height);
  result.channels = int(PNG_IMAGE_SAMPLE_CHANNELS(image.format));
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) << path;
  return result;
}

Image Pattern(int width, int height, int channels, int seed) {
  Image image{width, height, channels, {}};
  image.pixels.resize(size_t(width) * height * channels);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    size_t pixel = i / size_t(channels);
    // Of every seven pixels three are flat and four vary. With seed 1 and 4 channels, bytes 0 to
    // 11 are 40 and byte 12 is (12 * 37 + 11) & 0xFF = 199.
    image.pixels[i] = pixel % 7 < 3 ? uint8_t(seed * 40) : uint8_t((i * 37 + seed * 11) & 0xFF);
  }
  return image;
}

void ExpectOneLineFailure(const Result& result) {
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err.rfind("ytxtool: ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

void ExpectUsageFailure(const Result& result) {
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_EQ(result.err.rfind("ytxtool: ", 0), 0u) << result.err;
  // The newline in front makes sure that a reason line comes before the usage.
  EXPECT_NE(result.err.find("\nusage: ytxtool info"), std::string::npos) << result.err;
}

std::ostream& operator<<(std::ostream& out, const EntryState& entry) {
  // std::oct would stay in force on the stream, so std::dec follows at once. Only the size of the
  // contents is printed, as they may be binary.
  return out << entry.type << " mode " << std::oct << entry.mode << std::dec << " links "
             << entry.links << ", " << entry.contents.size() << " bytes";
}

DirectoryState SnapshotDirectory(const std::string& directory) {
  DirectoryState state;
  Snapshot(directory, "", &state);
  return state;
}

Result YtxTool::Run(const std::vector<std::string>& args, size_t addressSpaceLimit) {
  std::vector<std::string> argv = {kTool};
  argv.insert(argv.end(), args.begin(), args.end());
  ytest::ChildProcess tool(argv, {}, SIGKILL, addressSpaceLimit);
  const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(5));
  EXPECT_TRUE(ended.exited) << "ytxtool died from signal " << ended.signal;
  // A tool that did not exit by itself gets -1, which matches neither success nor an expected
  // failure status.
  return Result{ended.exited ? ended.status : -1, tool.Stdout(), tool.Stderr()};
}

std::vector<std::string> YtxTool::WriteFrames(const std::string& stem, const Image& base,
                                              int frames) {
  std::vector<std::string> paths;
  for (int f = 0; f < frames; ++f) {
    paths.push_back(Path(stem + std::to_string(f) + ".png"));
    // Frame f has seed f + 1, so f0.png holds Pattern seed 1. Only the shape of `base` is used,
    // not its pixels.
    WritePngFile(paths.back(), Pattern(base.width, base.height, base.channels, f + 1));
  }
  return paths;
}

void YtxTool::WriteBytes(const std::string& name, const std::string& bytes) {
  ytest::WriteFileBytes(Path(name), ytest::Bytes(bytes.begin(), bytes.end()));
}

std::string YtxTool::ReadText(const std::string& name) const {
  const ytest::Bytes bytes = ytest::ReadFileBytes(Path(name));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace ytxtooltest
