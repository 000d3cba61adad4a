/*
 * Runs the whole-file reader on real paths, with an allocator that counts the blocks still live.
 * The tests go through Read, which hands the counter to both callbacks as their context, so a
 * count of zero after a refusal shows that no block was left behind. On success the caller owns
 * the returned block and must release it with the matching free function.
 */
#include "yfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace {

// One counter serves one test case: live rises with each block handed out and falls with each one
// freed, while fail makes the allocator return null without counting.
struct Counting {
  int live = 0;
  bool fail = false;
};

void* CountingAlloc(size_t bytes, void* context) {
  Counting* c = static_cast<Counting*>(context);
  if (c->fail) return nullptr;
  ++c->live;
  void* block = malloc(bytes);
  memset(block, 0xAB, bytes);  // poison, so the zero tail is really written
  return block;
}

void CountingFree(void* block, void* context) {
  --static_cast<Counting*>(context)->live;
  free(block);
}

// The defaults allow files up to 1 MiB and ask for one extra byte after the contents.
yfile::WholeFile Read(const std::string& path, Counting* c, size_t maxSize = 1 << 20,
                      size_t extra = 1) {
  return yfile::ReadWholeFile(path.c_str(), maxSize, extra, CountingAlloc, CountingFree, c);
}

TEST(ReadWholeFile, ReadsARegularFileAndZeroesTheExtraBytes) {
  ytest::TempDir dir;
  ytest::WriteFileBytes(dir.File("a"), {1, 2, 3});
  Counting c;
  // With 3 bytes read and 2 extra, the block holds 5: indices 3 and 4 are the zeroed tail, and the
  // reported size stays 3.
  yfile::WholeFile f = Read(dir.File("a"), &c, 100, 2);
  ASSERT_EQ(f.error, yfile::ReadError::kNone);
  ASSERT_EQ(f.size, 3u);
  const unsigned char* d = static_cast<const unsigned char*>(f.data);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[2], 3);
  EXPECT_EQ(d[3], 0);
  EXPECT_EQ(d[4], 0);
  CountingFree(f.data, &c);
}

TEST(ReadWholeFile, RefusesWhatIsNotAReadableRegularFileWithoutAllocating) {
  ytest::TempDir dir;
  ytest::WriteFileBytes(dir.File("empty"), {});
  // One byte more than the limit of 10 passed to Read below.
  ytest::WriteFileBytes(dir.File("big"), ytest::Bytes(11, 7));
  // An ordinary blocking open for reading would wait here for a writer that never comes, hanging
  // the test.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("dir").c_str(), 0700), 0);
  struct Case {
    std::string path;
    yfile::ReadError error;
    const char* cause;
  } cases[] = {
      {dir.File("missing"), yfile::ReadError::kOpen, "No such file or directory"},
      {dir.File("empty"), yfile::ReadError::kEmpty, "empty file"},
      {dir.File("fifo"), yfile::ReadError::kNotRegularFile,
       "not a regular file"},  // must not block
      {dir.File("dir"), yfile::ReadError::kNotRegularFile, "not a regular file"},
      {"/dev/null", yfile::ReadError::kNotRegularFile, "not a regular file"},
      {dir.File("big"), yfile::ReadError::kTooLarge, "file too large"},
  };
  for (const Case& k : cases) {
    Counting c;
    yfile::WholeFile f = Read(k.path, &c, 10);
    EXPECT_EQ(f.error, k.error) << k.path;
    EXPECT_EQ(f.data, nullptr) << k.path;
    EXPECT_STREQ(yfile::DescribeReadError(f), k.cause) << k.path;
    EXPECT_EQ(c.live, 0) << k.path;
  }
}

TEST(ReadWholeFile, SizePlusExtraThatOverflowsIsTooLarge) {
  ytest::TempDir dir;
  ytest::WriteFileBytes(dir.File("a"), {1, 2});
  Counting c;
  // 2 + (SIZE_MAX - 1) wraps to 0. The limit is SIZE_MAX, so the file's size alone can't cause the
  // refusal; only the overflowing sum can.
  yfile::WholeFile f = Read(dir.File("a"), &c, SIZE_MAX, SIZE_MAX - 1);
  EXPECT_EQ(f.error, yfile::ReadError::kTooLarge);
  EXPECT_EQ(c.live, 0);
}

TEST(ReadWholeFile, AllocatorFailureIsReported) {
  ytest::TempDir dir;
  ytest::WriteFileBytes(dir.File("a"), {1});
  Counting c;
  c.fail = true;
  yfile::WholeFile f = Read(dir.File("a"), &c);
  EXPECT_EQ(f.error, yfile::ReadError::kNoMemory);
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(f.size, 1u);  // how much was asked for, for the message
}

}  // namespace
