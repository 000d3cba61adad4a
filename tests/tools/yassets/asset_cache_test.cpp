// The content hashes remembered by stat record: used only while a file's
// whole record is unchanged.
#include "asset_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

const std::string kHashOfAaaa = "61be55a8e2f6b4e172338bddf184d6dbee29c98853e0a0485ecee7f27b9af0b4";
const std::string kHashOfBbbb = "81cc5b17018674b401b42f35ba07bb79e211239c23bffe658da1577e3e646877";
const std::string kClaimed(64, 'c');

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The index as saved after hashing `file` (its records trusted at once),
// with the hash it holds replaced by kClaimed, so that a hash taken from it
// shows.
void SaveClaimedIndex(const std::string& file, const std::string& index) {
  cHashIndex hashes(-60);
  hashes.Load(index);
  ASSERT_EQ(hashes.Hash(file), kHashOfAaaa);
  hashes.Save(index);
  std::string text = Read(index);
  const size_t at = text.find(kHashOfAaaa);
  ASSERT_NE(at, std::string::npos) << text;
  Write(index, text.replace(at, kHashOfAaaa.size(), kClaimed));
}

TEST(HashIndex, TrustsOnlyAnUnchangedStatRecord) {
  ytest::TempDir dir;
  const std::string file = dir.File("a.ytx"), index = dir.File("index");
  Write(file, "aaaa");
  SaveClaimedIndex(file, index);
  {
    // Unchanged: the hash is the remembered one, the file is not read.
    cHashIndex hashes;
    hashes.Load(index);
    EXPECT_EQ(hashes.Hash(file), kClaimed);
  }
  {
    // Rewritten with the same size and modification time: its change time
    // moved, so it is read again.
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    Write(file, "bbbb");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    cHashIndex hashes;
    hashes.Load(index);
    EXPECT_EQ(hashes.Hash(file), kHashOfBbbb);
    // Changed just now: not remembered (its times may not move again
    // within the clock's tick).
    hashes.Save(index);
    EXPECT_EQ(Read(index), "");
  }
}

}  // namespace

// A cached entry's time is replaced in place: keys written after it (a
// preview added once the thumbnail was drawn) are kept.
TEST(CachedEntryText, OnlyItsTimeChanges) {
  EXPECT_EQ(WithSeconds(R"({"path":"a","seconds":0.25,"preview":"p.webp"})", 1.5),
            R"({"path":"a","seconds":1.5,"preview":"p.webp"})");
  EXPECT_EQ(WithSeconds(R"({"path":"a","seconds":0})", 2), R"({"path":"a","seconds":2})");
  EXPECT_EQ(WithSeconds(R"({"path":"a"})", 2), R"({"path":"a"})");
}
