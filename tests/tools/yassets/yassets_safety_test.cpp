// yassets never removes or replaces what it did not write: refused report
// and merge places leave every file as it was, and a report that cannot be
// put in place leaves neither its temporary nor the previous report's copy.
// Nor does a run pass with nothing checked, nor do two names read the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "support/temp_dir.h"
#include "yassets_run.h"
#include "yassets_tree.h"
#include "ytxlib.h"

namespace {

namespace fs = std::filesystem;

// Everything under `root`: each file's bytes (by their hash, to keep a
// failure's message short), each link's target, each folder.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink())
      seen[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      seen[name] = "folder";
    else
      seen[name] = std::to_string(std::hash<std::string>()(ytest::ReadText(entry.path().string())));
  }
  return seen;
}

size_t LineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class YassetsSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
  }

  // A folder holding one good texture.
  std::string Tree(const std::string& name) {
    const std::string tree = dir_.File(name);
    fs::create_directories(tree);
    ytest::WriteGoodTexture(tree + "/t.ytx", 1);
    return tree;
  }

  // A report yassets made, of a tree of its own.
  std::string Report(const std::string& name) {
    const std::string report = dir_.File(name);
    const ytest::YassetsResult made = ytest::RunYassets(
        {"check", Tree(name + "-tree"), "--report", report, "--no-cache", "--no-render"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return report;
  }

  ytest::TempDir dir_;
};

TEST_F(YassetsSafety, RefusesToWriteOverInsideOrAroundWhatItDidNotWrite) {
  // A user's folder that looks like a report, and is the root checked.
  const std::string victim = Tree("victim");
  ytest::WriteFileBytes(victim + "/report.json", {'{', '}'});
  ytest::WriteFileBytes(victim + "/notes.txt", {'n'});
  const std::string foreign = dir_.File("foreign");
  fs::create_directories(foreign);
  ytest::WriteFileBytes(foreign + "/report.json", {'{', '}'});
  // A report of an earlier run, with the assets checked now inside it.
  const std::string rx = Report("rx");
  Tree("rx/assets");
  // A report of an earlier run with a user's file put in it.
  const std::string marked = Report("marked");
  ytest::WriteFileBytes(marked + "/notes.txt", {'n'});
  const std::string part = Report("part");
  const std::string tree = Tree("tree");
  fs::create_directory_symlink(tree, dir_.File("link"));
  const std::string file = dir_.File("file.txt");
  ytest::WriteFileBytes(file, {'x'});

  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"check", victim, "--report", victim}, "is the root"},
      {{"check", rx + "/assets", "--report", rx}, "contains the root"},
      {{"check", tree, "--report", tree + "/report"}, "is inside the root"},
      {{"check", tree, "--report", dir_.File("link/report")}, "is inside the root"},
      {{"check", dir_.File("link"), "--report", tree + "/"}, "is the root"},
      {{"check", tree, "--report", foreign}, "not a report directory yassets wrote"},
      {{"check", tree, "--report", marked}, "holds notes.txt, which yassets did not write"},
      {{"check", tree, "--report", file + "/report"}, "Not a directory"},
      {{"merge", part, part}, "is the part"},
      {{"merge", part + "/merged", part}, "is inside the part"},
      {{"merge", rx, part, rx + "/assets"}, "contains the part"},
  };
  const std::map<std::string, std::string> before = Snapshot(dir_.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[c.args.size() - 1]);
    const ytest::YassetsResult result = ytest::RunYassets(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Snapshot(dir_.Path()), before);
  }
}

// A report folder the user may not change, or whose parent it may not write
// into: one line naming the report and the cause, and nothing left beside it.
// Run as an unprivileged user where the test runs as root.
TEST_F(YassetsSafety, AReportThatCannotBePutInPlaceLeavesNothingBehind) {
  const std::string tree = Tree("tree"), out = dir_.File("out"), report = out + "/report";
  fs::create_directories(out);
  const ytest::YassetsResult made =
      ytest::RunYassets({"check", tree, "--report", report, "--no-cache", "--no-render"});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_.Path()))
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir_.Path().c_str(), 65534, 65534), 0);
    if (ytest::RunYassets({"--version"}, {}, asUser).exitCode != 0)
      GTEST_SKIP() << "the unprivileged user cannot run " << ytest::kYassets;
  }
  for (const std::string& locked : {report, out}) {
    SCOPED_TRACE(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const std::map<std::string, std::string> before = Snapshot(out);
    const ytest::YassetsResult result = ytest::RunYassets(
        {"check", tree, "--report", report, "--no-cache", "--no-render"}, {}, asUser);
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find(report), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(strerror(EACCES)), std::string::npos) << result.err;
    EXPECT_EQ(Snapshot(out), before);
  }
}

// A CI gate given a mistyped root fails instead of passing with "0 assets";
// a file given as a root is checked as that asset.
TEST_F(YassetsSafety, NothingToCheckIsAnError) {
  const std::string tree = Tree("tree"), empty = dir_.File("empty"), text = dir_.File("notes.txt");
  fs::create_directories(empty + "/sub");
  ytest::WriteFileBytes(text, {'n'});
  const struct {
    std::vector<std::string> roots;
    std::string says;
  } cases[] = {
      {{empty}, "no assets under " + empty},
      {{tree, empty}, "no assets under " + empty},
      {{text}, text + ": not a .ytx or .ymd file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {"check", "--no-cache", "--no-render"};
    args.insert(args.end(), c.roots.begin(), c.roots.end());
    const ytest::YassetsResult result = ytest::RunYassets(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "yassets: " + c.says + "\n");
  }
  // A root walked already from another root is not empty.
  EXPECT_EQ(ytest::RunYassets({"check", "--no-cache", "--no-render", tree, tree + "/."}).exitCode, 0);
  const ytest::YassetsResult one =
      ytest::RunYassets({"check", "--no-cache", "--no-render", "--no-progress", tree + "/t.ytx"});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_NE(one.out.find("1 assets: 0 errors"), std::string::npos) << one.out;
}

// Names that are not UTF-8 are written escaped, the same way in report.json
// and on the terminal: two of them never read as one.
TEST_F(YassetsSafety, NamesThatAreNotUtf8StayDistinct) {
  const std::string tree = Tree("tree");
  ytest::WriteGoodTexture(tree + "/n\xff.ytx", 2);
  ytest::WriteFileBytes(tree + "/n\xfe.ytx", {'n', 'o', 't'});
  const std::string json = dir_.File("report.json");
  const ytest::YassetsResult result = ytest::RunYassets(
      {"check", tree, "--no-cache", "--no-render", "--no-progress", "--json", json});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  std::map<std::string, std::string> statuses;
  const nlohmann::json report = nlohmann::json::parse(ytest::ReadText(json));
  for (const nlohmann::json& asset : report["assets"]) statuses[asset["path"]] = asset["status"];
  const std::map<std::string, std::string> expected = {
      {tree + "/n\\xfe.ytx", "error"}, {tree + "/n\\xff.ytx", "ok"}, {tree + "/t.ytx", "ok"}};
  EXPECT_EQ(statuses, expected);
  EXPECT_EQ(result.out.rfind(tree + "/n\\xfe.ytx: error ", 0), 0u) << result.out;
}

// A small file system of the test's own (mounting needs root), unmounted
// on every way out.
class cSmallDisk {
 public:
  explicit cSmallDisk(const std::string& at) : at_(at) {
    mkdir(at.c_str(), 0755);
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=512k") == 0;
    if (!mounted_) why_ = strerror(errno);
  }
  ~cSmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Takes what room is left.
  void Fill() const {
    const int fd = open((at_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
  }

 private:
  std::string at_, why_;
  bool mounted_ = false;
};

// A full disk under the report is one line naming the report and the cause,
// with the previous report as it was; under the cache, one warning, and
// the run goes on.
TEST_F(YassetsSafety, AFullDiskIsOneLineAndCostsNoReport) {
  if (geteuid() != 0) GTEST_SKIP() << "a small file system is mounted for this test, as root only";
  const std::string at = dir_.File("disk");
  const cSmallDisk disk(at);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why();
  const std::string tree = Tree("tree"), report = at + "/report", cache = at + "/cache";
  const ytest::YassetsResult made =
      ytest::RunYassets({"check", tree, "--report", report, "--cache", cache, "--no-render"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  disk.Fill();
  const std::map<std::string, std::string> before = Snapshot(at);

  const ytest::YassetsResult full =
      ytest::RunYassets({"check", tree, "--report", report, "--no-cache", "--no-render"});
  EXPECT_EQ(full.exitCode, 2);
  EXPECT_EQ(LineCount(full.err), 1u) << full.err;
  EXPECT_NE(full.err.find("--report " + report + ": cannot be written: " + strerror(ENOSPC)),
            std::string::npos)
      << full.err;
  EXPECT_EQ(Snapshot(at), before);

  ytest::WriteGoodTexture(tree + "/new.ytx", 3);  // a result to keep
  const std::string elsewhere = dir_.File("elsewhere");
  const ytest::YassetsResult cached =
      ytest::RunYassets({"check", tree, "--report", elsewhere, "--cache", cache, "--no-render"});
  EXPECT_EQ(cached.exitCode, 0) << cached.err;
  EXPECT_EQ(LineCount(cached.err), 1u) << cached.err;
  EXPECT_NE(cached.err.find("warning: the cache " + cache + " cannot be written"), std::string::npos)
      << cached.err;
  EXPECT_EQ(nlohmann::json::parse(ytest::ReadText(elsewhere + "/report.json"))["summary"]["ok"], 2);
}

}  // namespace
