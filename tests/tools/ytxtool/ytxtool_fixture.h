// What the ytxtool tests share: the built tool run in a scratch directory,
// PNG fixtures written and read with libpng's own simplified API
// (independent of the tool's PNG code), and a record of the files in a
// directory to compare before and after a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ytxtooltest {

inline const char kTool[] = YORVANE_BINARY_DIR "/bin/ytxtool";

struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

void WritePngFile(const std::string& path, const Image& source);
Image ReadPngFile(const std::string& path);

// Deterministic content with flat runs and changing bytes, so both plane
// encodings occur; `seed` varies it per frame.
Image Pattern(int width, int height, int channels, int seed);

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Result {
  int exitCode;
  std::string out, err;
};

// Non-zero exit and exactly one line on standard error, "ytxtool: " first.
void ExpectOneLineFailure(const Result& result);
// Exit status 2: "ytxtool: reason" and then the usage.
void ExpectUsageFailure(const Result& result);

// What a directory entry is: its type, permission bits and contents (the
// bytes of a regular file, the target of a symbolic link).
struct EntryState {
  char type;  // 'f' file, 'd' directory, 'l' link, 'p' FIFO, 's' socket, 'c'/'b' device
  unsigned mode;
  unsigned links;
  std::string contents;
  bool operator==(const EntryState& other) const {
    return type == other.type && mode == other.mode && links == other.links &&
           contents == other.contents;
  }
};
using DirectoryState = std::map<std::string, EntryState>;
std::ostream& operator<<(std::ostream& out, const EntryState& entry);

// Every entry of `directory` and of the directories in it.
DirectoryState SnapshotDirectory(const std::string& directory);

// Members are public: table rows set up their files through them.
// A PNG whose header declares width x height 8-bit grey, with a few bytes
// of data: under 70 bytes in all.
std::string PngHeaderOnly(uint32_t width, uint32_t height);

class YtxTool : public ::testing::Test {
 public:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  // Runs ytxtool with `args` (its output captured outside dir_), within an
  // address space of `addressSpaceLimit` bytes when that is not 0.
  Result Run(const std::vector<std::string>& args, size_t addressSpaceLimit = 0);

  // Writes frames stem0.png, stem1.png, ... shaped like `base`; returns
  // their paths.
  std::vector<std::string> WriteFrames(const std::string& stem, const Image& base, int frames);
  void WriteBytes(const std::string& name, const std::string& bytes);
  std::string ReadText(const std::string& name) const;

  ytest::TempDir dir_;
};

}  // namespace ytxtooltest
