// The content hashes remembered by stat record: used only while a file's
// whole record is unchanged; and the pack of a run's entries.
#include "asset_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entry_pack.h"
#include "file_places.h"
#include "stat_ahead.h"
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
  auto WithSeconds = [](std::string text, double seconds) {
    SetSeconds(text, seconds);
    return text;
  };
  EXPECT_EQ(WithSeconds(R"({"path":"a","seconds":0.25,"preview":"p.webp"})", 1.5),
            R"({"path":"a","seconds":1.5,"preview":"p.webp"})");
  EXPECT_EQ(WithSeconds(R"({"path":"a","seconds":0})", 2), R"({"path":"a","seconds":2})");
  EXPECT_EQ(WithSeconds(R"({"path":"a"})", 2), R"({"path":"a"})");
}

// A file whose record is known is not read ahead; one that is not is read
// by the threads or by the run itself, whoever comes first, with the same
// hash either way, and its record is kept.
TEST(HashIndex, FilesReadAheadGiveTheirOwnHashes) {
  ytest::TempDir dir;
  const std::string known = dir.File("a.ytx"), index = dir.File("index");
  Write(known, "aaaa");
  SaveClaimedIndex(known, index);
  std::vector<FoundAsset> assets;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    snprintf(name, sizeof name, "b%02d.ytx", i);
    assets.push_back({dir.File(name), AssetKind::kTexture, ""});
    Write(assets.back().path, "bbbb");
  }
  assets.insert(assets.begin(), {known, AssetKind::kTexture, ""});
  for (int threads : {1, 3}) {
    cHashIndex hashes(-60);
    hashes.Load(index);
    cStatAhead ahead(
        assets, [&](const FoundAsset&, const struct stat& info) { return !hashes.Knows(info); },
        threads);
    hashes.UseStatAhead(&ahead);
    EXPECT_EQ(hashes.Hash(known), kClaimed);
    for (size_t i = 1; i < assets.size(); ++i) EXPECT_EQ(hashes.Hash(assets[i].path), kHashOfBbbb);
    hashes.UseStatAhead(nullptr);
    const std::string saved = dir.File("saved");
    hashes.Save(saved);
    const std::string text = Read(saved);
    EXPECT_NE(text.find(kClaimed), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(assets.size()));
  }
}

namespace {

std::string Key(char c) { return std::string(64, c); }

void Journal(const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& records) {
  cEntryJournal journal;
  journal.Open(path);
  for (const auto& record : records) journal.Add(record.first, record.second);
}

}  // namespace

// A pack holds what the journals recorded (each key once, a record cut short
// by a killed worker left out); a rewrite keeps only what was read from the
// old pack plus what is new, and leaves the file alone when nothing is new.
TEST(EntryPack, HoldsWhatTheRunUsedAndNothingCutShort) {
  ytest::TempDir dir;
  const std::string pack = dir.File("pack"), first = dir.File("j1"), second = dir.File("j2");
  Journal(first, {{Key('a'), "entry a\nline two\n"}, {Key('b'), "entry b"}});
  Journal(second, {{Key('a'), "entry a\nline two\n"}, {Key('c'), "entry c"}});
  Write(second, Read(second) + Key('d') + " 50\nonly part of it");
  {
    cEntryPack empty;
    empty.Open(pack);
    empty.Rewrite(pack, {first, second, dir.File("missing")}, 100, 200);
  }
  cEntryPack packed;
  packed.Open(pack);
  EXPECT_EQ(packed.renewed(), 100);
  std::string text;
  ASSERT_TRUE(packed.Read(Key('a'), &text));
  EXPECT_EQ(text, "entry a\nline two\n");
  ASSERT_TRUE(packed.Read(Key('c'), &text));
  EXPECT_EQ(text, "entry c");
  EXPECT_FALSE(packed.Read(Key('d'), &text));
  EXPECT_EQ(packed.UsedKeys().size(), 2u);

  // Nothing new and the same time: the file stays as it is.
  const std::string before = Read(pack);
  packed.Rewrite(pack, {dir.File("missing")}, 300, 100);
  EXPECT_EQ(Read(pack), before);
  // Something new: only the entries read (a, c) and the new one remain.
  Journal(dir.File("j3"), {{Key('e'), "entry e"}});
  packed.Rewrite(pack, {dir.File("j3")}, 300, 100);
  cEntryPack rewritten;
  rewritten.Open(pack);
  EXPECT_EQ(rewritten.renewed(), 100);
  for (char c : {'a', 'c', 'e'}) EXPECT_TRUE(rewritten.Read(Key(c), &text)) << c;
  EXPECT_FALSE(rewritten.Read(Key('b'), &text));
}

// A pack that does not read whole is no pack: every lookup misses.
TEST(EntryPack, ADamagedPackHoldsNothing) {
  ytest::TempDir dir;
  const std::string pack = dir.File("pack");
  Journal(dir.File("j"), {{Key('a'), "entry a"}, {Key('b'), "entry b"}});
  {
    cEntryPack empty;
    empty.Rewrite(pack, {dir.File("j")}, 100, 100);
  }
  const std::string whole = Read(pack);
  const std::vector<std::string> damaged = {
      whole.substr(0, whole.size() - 1),                         // cut short
      "x" + whole,                                               // not a pack
      whole.substr(0, whole.find('\n')) + "\n",                  // index missing
      std::string(whole).replace(whole.find(Key('a')), 1, "z"),  // not a key
  };
  for (const std::string& text : damaged) {
    Write(pack, text);
    cEntryPack packed;
    packed.Open(pack);
    std::string entry;
    EXPECT_FALSE(packed.Read(Key('a'), &entry) && packed.Read(Key('b'), &entry)) << text;
  }
}

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A cache's folders: made from the first missing one down, whether the
// path ends in a slash or not, and made again as nothing when they exist.
TEST(CacheFolders, MakesEveryMissingFolderOnce) {
  ytest::TempDir dir;
  const std::string deep = dir.File("a/b/c");
  MakeDirectories(deep);
  EXPECT_TRUE(IsDirectory(deep));
  MakeDirectories(deep);
  EXPECT_TRUE(IsDirectory(deep));
  MakeDirectories(dir.File("a/d/"));
  EXPECT_TRUE(IsDirectory(dir.File("a/d")));
  // A file in the way is left for the first write to report.
  Write(dir.File("file"), "x");
  MakeDirectories(dir.File("file/e"));
  EXPECT_EQ(Read(dir.File("file")), "x");
  EXPECT_FALSE(IsDirectory(dir.File("file/e")));
}
