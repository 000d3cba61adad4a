// Screenshot names, the free-name search and the TGA file.
#include "screenshot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using ytest::TempDir;

std::string Name(int32_t number) {
  char name[260];
  ScreenshotName(number, name);
  return name;
}

// Runs each test in a fresh current directory, where the series lives.
class Screenshots : public testing::Test {
 protected:
  Screenshots() {
    char buffer[4096];
    previous_ = getcwd(buffer, sizeof buffer) ? buffer : ".";
    if (chdir(dir_.Path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_.Path();
  }
  ~Screenshots() override {
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous_;
  }

  static void Touch(int32_t number) { fclose(fopen(Name(number).c_str(), "wb")); }

  // Claims, writes nothing and closes: the name the next screenshot takes.
  static std::string Claim(int32_t* number, ScreenshotClaim expected = ScreenshotClaim::Created) {
    char name[260];
    FILE* file = nullptr;
    EXPECT_EQ(ClaimScreenshotFile(number, name, &file), expected);
    if (!file) return "";
    fclose(file);
    return name;
  }

  TempDir dir_;
  std::string previous_;
};

TEST(ScreenshotName, FiveDigitsFromTheTenThousands) {
  EXPECT_EQ(Name(0), "ymdview00000.tga");
  EXPECT_EQ(Name(42), "ymdview00042.tga");
  EXPECT_EQ(Name(99998), "ymdview99998.tga");
}

TEST_F(Screenshots, FirstFreeNamesThenOnwardFromTheLastWritten) {
  Touch(0);
  Touch(2);
  int32_t number = -1;
  EXPECT_EQ(Claim(&number), "ymdview00001.tga");
  EXPECT_EQ(number, 2);
  EXPECT_EQ(Claim(&number), "ymdview00003.tga");
  Touch(5);
  remove("ymdview00001.tga");  // a gap behind the series is not gone back to
  EXPECT_EQ(Claim(&number), "ymdview00004.tga");
  EXPECT_EQ(Claim(&number), "ymdview00006.tga");
}

// Anything under a name takes it, a dangling link included: nothing that
// appears between looking and writing is written through.
TEST_F(Screenshots, ExistingNamesOfAnyKindAreTaken) {
  ASSERT_EQ(symlink("nowhere/target", Name(0).c_str()), 0);
  ASSERT_EQ(mkdir(Name(1).c_str(), 0700), 0);
  int32_t number = -1;
  EXPECT_EQ(Claim(&number), "ymdview00002.tga");
  EXPECT_NE(access("nowhere", F_OK), 0);
}

TEST_F(Screenshots, TheSeriesEndsAt99998) {
  struct Case {
    int32_t start;
    std::vector<int32_t> present;
    ScreenshotClaim result;
    int32_t numberAfter;
  } cases[] = {
      {99998, {}, ScreenshotClaim::Created, 99999},
      {99998, {99998}, ScreenshotClaim::SeriesFull, 99999},  // 99999 is free but never used
      {99997, {99997, 99998, 99999}, ScreenshotClaim::SeriesFull, 99999},
      {99999, {}, ScreenshotClaim::SeriesFull, 99999},
      {100000, {}, ScreenshotClaim::SeriesFull, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    for (int32_t n : {99997, 99998, 99999}) remove(Name(n).c_str());
    for (int32_t n : c.present) Touch(n);
    int32_t number = c.start;
    Claim(&number, c.result);
    EXPECT_EQ(number, c.numberAfter);
    bool present99999 = std::count(c.present.begin(), c.present.end(), 99999) > 0;
    EXPECT_EQ(access("ymdview99999.tga", F_OK) == 0, present99999);
  }
}

// With no file descriptor left, the free name cannot be created: its
// number is used up and nothing is written. Exits 0 when so.
void ClaimWithoutDescriptors() {
  rlimit limit{3, 3};  // standard input, output and error only
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  setrlimit(RLIMIT_NOFILE, &limit);
  int32_t number = 7;
  char name[260];
  FILE* file;
  bool refused = ClaimScreenshotFile(&number, name, &file) == ScreenshotClaim::CannotCreate;
  _exit(refused && !file && number == 8 && access(name, F_OK) != 0 ? 0 : 1);
}

TEST_F(Screenshots, AnUncreatableNameIsUsedUp) {
  EXPECT_EXIT(ClaimWithoutDescriptors(), testing::ExitedWithCode(0), "^$");
}

TEST_F(Screenshots, FileHoldsTheHeaderAndBottomUpBgrRows) {
  int32_t number = 0;
  char name[260];
  FILE* file;
  ASSERT_EQ(ClaimScreenshotFile(&number, name, &file), ScreenshotClaim::Created);
  // 3 x 2 RGB as OpenGL reads it: the bottom row first.
  std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255, 0, 0};
  ASSERT_TRUE(WriteTgaFile(name, file, 3, 2, pixels.data()));
  const ytest::Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  0,  0,  3,  0,  2,  0, 24, 0,
                                 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 0, 0,  255};
  EXPECT_EQ(ytest::ReadFileBytes(name), expected);
}

TEST(TgaHeader, SizeLittleEndian) {
  uint8_t header[kTgaHeaderSize];
  memset(header, 0xee, sizeof header);
  FillTgaHeader(800, 600, header);
  const uint8_t expected[kTgaHeaderSize] = {0, 0, 2, 0,    0,    0,    0,    0,  0,
                                            0, 0, 0, 0x20, 0x03, 0x58, 0x02, 24, 0};
  EXPECT_EQ(memcmp(header, expected, sizeof header), 0);
}

// Claims the first name and writes a full-size screenshot into it with
// the file size limit at 4 KiB; exits 0 when the write failed and the
// partial file is gone.
void WriteBeyondTheSizeLimit() {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  int32_t number = 0;
  char name[260];
  FILE* file;
  ClaimScreenshotFile(&number, name, &file);
  std::vector<uint8_t> pixels(800 * 600 * 3);
  bool written = WriteTgaFile(name, file, 800, 600, pixels.data());
  _exit(!written && access(name, F_OK) != 0 ? 0 : 1);
}

// A write that fails leaves no partial file and says so in one line.
TEST_F(Screenshots, AFailedWriteRemovesThePartialFile) {
  EXPECT_EXIT(WriteBeyondTheSizeLimit(), testing::ExitedWithCode(0),
              "^TakeScreenshot: couldn't write ymdview00000.tga: .+\n$");
}

}  // namespace
