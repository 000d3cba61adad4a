// yassets run as CI runs it, on a generated tree with one asset for each
// kind of problem, and its documents read back.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../ymdtool/animation_reader.h"
#include "nlohmann/json.hpp"
#include "support/child_process.h"
#include "support/sanitized_build.h"
#include "support/temp_dir.h"
#include "support/ytx_builder.h"
#include "yassets_run.h"
#include "yassets_tree.h"
#include "ymd_builder.h"
#include "ytxlib.h"

namespace {

using nlohmann::json;

const std::string kSamples = YORVANE_SOURCE_DIR "/samples/models";

using Result = ytest::YassetsResult;
using ytest::ReadText;
using ytest::RunYassets;

ytest::Environment ToolEnvironment(ytest::Environment extra) {
  return ytest::YassetsEnvironment(std::move(extra));
}

// The stand-in checks module goes first on the library path: workers then
// misbehave as `rules` ask (see fake_checks_module.cpp), counting in `state`.
ytest::Environment FakeWorkers(const std::string& rules, const std::string& state) {
  mkdir(state.c_str(), 0755);
  const char* path = getenv("LD_LIBRARY_PATH");
  return {{"LD_LIBRARY_PATH", std::string(YASSETS_FAKE_CHECKS_DIR) + (path ? ":" : "") +
                                  (path ? path : "")},
          {"YASSETS_FAKE_WORKER", rules},
          {"YASSETS_FAKE_STATE", state}};
}

std::vector<std::string> Argv(const std::vector<std::string>& args) {
  return ytest::YassetsArgv(args);
}

json ReadReport(const std::string& path) { return json::parse(ReadText(path)); }

// The document without what may differ between equal runs: the times.
json WithoutTimes(json document) {
  document["summary"].erase("seconds");
  for (json& asset : document["assets"]) asset.erase("seconds");
  return document;
}

using ytest::FilesIn;

using ytest::ModelWithTexture;
using ytest::WriteGoodTexture;
using ytest::WriteModel;

struct Expected {
  const char* path;  // under the tree
  const char* status;
  std::set<std::string> codes;
};

// One asset per problem, beside good ones that share a texture.
class YassetsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = dir_.File("tree");
    ytest::WriteYassetsTree(tree_);
  }

  // The held worker's id, once one holds an asset (see FakeWorkers); the
  // file is taken, so that the next one held is seen.
  pid_t HeldWorker() {
    const std::string pidFile = fake_ + "/held.pid";
    for (int i = 0; i < 6000 && access(pidFile.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string pid = ReadText(pidFile);
    unlink(pidFile.c_str());
    return pid.empty() ? -1 : std::stoi(pid);
  }
  ytest::Environment Holding(const std::string& rules) { return FakeWorkers(rules, fake_); }

  ytest::TempDir dir_;
  std::string tree_;
  const std::string fake_ = dir_.File("fake");
};

const Expected kExpected[] = {
    {"dangling.ymd", "error", {"asset.unreadable"}},
    {"models/badtex.ymd", "error", {"texture.refused"}},
    {"models/broken.ytx", "error", {"texture.refused"}},
    {"models/dim.ymd", "error", {"texture.unshowable"}},
    {"models/dim.ytx", "error", {"texture.unshowable"}},
    {"models/missing.ymd", "warning", {"texture.missing"}},
    {"models/refused.ymd", "error", {"ymd.refused"}},
    {"models/truncated.ymd", "error", {"ymd.refused"}},
    {"models/walker.ymd", "warning", {"lod.pops"}},  // its hand-made body level, at 300
    {"models/walker_face.ytx", "ok", {}},
    {"shared/a.ymd", "ok", {}},
    {"shared/b.ymd", "ok", {}},
    {"shared/nonfinite.ymd", "error", {"pose.nonfinite"}},
    {"shared/outside.ymd", "warning", {"pose.outside-bounds"}},
    {"shared/rate.ytx", "error", {"texture.unshowable"}},
    {"shared/rated.ymd", "ok", {}},
    {"shared/shared.ytx", "ok", {}},
};

std::map<std::string, json> ByPath(const json& report) {
  std::map<std::string, json> assets;
  for (const json& asset : report["assets"]) assets[asset["path"]] = asset;
  return assets;
}

TEST_F(YassetsTree, FindsWhatTheViewersWouldRefuseOrShowWrongly) {
  const std::string report = dir_.File("report"), junit = dir_.File("junit.xml");
  const Result run = RunYassets({"check", tree_, "--report", report, "--junit", junit, "--json",
                                 dir_.File("alone.json"), "-j", "2", "--no-cache"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const json document = ReadReport(report + "/report.json");
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(ReadText(dir_.File("alone.json")), ReadText(report + "/report.json"));
  std::map<std::string, json> assets = ByPath(document);

  for (const Expected& row : kExpected) {
    SCOPED_TRACE(row.path);
    const auto found = assets.find(tree_ + "/" + row.path);
    ASSERT_NE(found, assets.end());
    const json& asset = found->second;
    EXPECT_EQ(asset["status"], row.status);
    std::set<std::string> codes;
    for (const json& finding : asset["findings"]) codes.insert(finding["code"]);
    EXPECT_EQ(codes, row.codes) << asset["findings"].dump();
    if (row.codes.empty()) {
      // Every good asset has its thumbnail beside the page and its facts.
      ASSERT_TRUE(asset["thumbnail"].is_string());
      EXPECT_GT(ReadText(report + "/" + asset["thumbnail"].get<std::string>()).size(), 0u);
      EXPECT_TRUE(asset["info"].is_object());
      EXPECT_EQ(asset["hash"].get<std::string>().size(), 64u);
    }
  }
  // The loop is not followed and nothing is listed twice.
  for (const auto& asset : assets) EXPECT_EQ(asset.first.find("/loop/"), std::string::npos);
  EXPECT_EQ(document["assets"].size(), assets.size());

  // A texture's facts are ytxtool info's.
  const json& face = assets[tree_ + "/models/walker_face.ytx"]["info"];
  EXPECT_EQ(face["width"], 32);
  EXPECT_EQ(face["bytesPerPixel"], 3);
  EXPECT_EQ(face["flags"], json::array({"CLAMP"}));
  EXPECT_EQ(assets[tree_ + "/models/walker_hide_n.ytx"]["info"]["flags"],
            json::array({"NORMALMAP"}));

  // A model lists the textures it uses with their own thumbnails.
  const json& a = assets[tree_ + "/shared/a.ymd"];
  ASSERT_EQ(a["textures"].size(), 1u);
  EXPECT_EQ(a["textures"][0]["path"], tree_ + "/shared/shared.ytx");
  EXPECT_EQ(a["textures"][0]["thumbnail"], assets[tree_ + "/shared/shared.ytx"]["thumbnail"]);
  EXPECT_EQ(a["info"]["file"], tree_ + "/shared/a.ymd");

  // Summary, last line and JUnit agree with the entries.
  int errors = 0, warnings = 0;
  for (const auto& asset : assets) {
    errors += asset.second["status"] == "error";
    warnings += asset.second["status"] == "warning";
  }
  EXPECT_EQ(document["summary"]["assets"], assets.size());
  EXPECT_EQ(document["summary"]["errors"], errors);
  EXPECT_EQ(document["summary"]["warnings"], warnings);
  const std::string last = std::to_string(assets.size()) + " assets: " + std::to_string(errors) +
                           " errors, " + std::to_string(warnings) + " warnings (";
  EXPECT_NE(run.out.rfind(last), std::string::npos) << run.out;
  const std::string xml = ReadText(junit);
  EXPECT_NE(xml.find("tests=\"" + std::to_string(assets.size()) + "\" failures=\"" +
                     std::to_string(errors) + "\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("name=\"" + tree_ + "/models/refused.ymd\" time="), std::string::npos);
  EXPECT_NE(xml.find("<failure type=\"ymd.refused\""), std::string::npos);
  EXPECT_TRUE(FilesIn(report).count("index.html"));
  EXPECT_EQ(FilesIn(dir_.Path()),
            (std::set<std::string>{"tree", "report", "junit.xml", "alone.json"}));

  // --strict: warnings fail the run and become JUnit failures.
  const Result strict = RunYassets({"check", tree_ + "/shared/outside.ymd", "--strict", "--junit",
                                    junit, "--no-cache", "--no-render"});
  EXPECT_EQ(strict.exitCode, 1) << strict.err;
  EXPECT_NE(ReadText(junit).find("<failure type=\"pose.outside-bounds\""), std::string::npos);
  EXPECT_EQ(RunYassets({"check", tree_ + "/shared/outside.ymd", "--no-cache"}).exitCode, 0);
}

TEST_F(YassetsTree, ReportsAgreeWhateverTheWorkersAndShards) {
  const Result one =
      RunYassets({"check", tree_, "--report", dir_.File("j1"), "-j", "1", "--no-cache"});
  ASSERT_EQ(one.exitCode, 1) << one.err;
  const json single = WithoutTimes(ReadReport(dir_.File("j1/report.json")));
  ASSERT_EQ(
      RunYassets({"check", tree_, "--report", dir_.File("j2"), "-j", "2", "--no-cache"}).exitCode,
      1);
  EXPECT_EQ(WithoutTimes(ReadReport(dir_.File("j2/report.json"))), single);
  EXPECT_EQ(FilesIn(dir_.File("j1/thumbs")), FilesIn(dir_.File("j2/thumbs")));
  // Nothing keeps the thumbnails (no report, no cache): they are not written,
  // and the document names them all the same.
  const std::string alone = dir_.File("alone.json");
  ASSERT_EQ(RunYassets({"check", tree_, "--json", alone, "--no-cache"}).exitCode, 1);
  EXPECT_EQ(WithoutTimes(ReadReport(alone)), single);

  // Shards, without drawing (the split does not depend on it), merged.
  ASSERT_EQ(
      RunYassets({"check", tree_, "--report", dir_.File("whole"), "--no-render", "--no-cache"})
          .exitCode,
      1);
  std::vector<std::string> merge = {"merge", dir_.File("merged")};
  for (int k = 0; k < 3; ++k) {
    const std::string part = dir_.File("part" + std::to_string(k));
    RunYassets({"check", tree_, "--shard", std::to_string(k) + "/3", "--report", part,
                "--no-render", "--no-cache"});
    EXPECT_LT(ReadReport(part + "/report.json")["assets"].size(), single["assets"].size());
    merge.push_back(part);
  }
  // A share that did not finish: the report names it, and the merge fails.
  const Result incomplete = RunYassets(
      {"merge", dir_.File("merged"), merge[2], merge[3], dir_.File("part-never-written")});
  EXPECT_EQ(incomplete.exitCode, 1);
  EXPECT_NE(incomplete.out.find("shares missing: 2/3"), std::string::npos) << incomplete.out;
  EXPECT_NE(incomplete.err.find("part-never-written: holds no complete report"), std::string::npos)
      << incomplete.err;
  EXPECT_EQ(ReadReport(dir_.File("merged/report.json"))["missingShards"], json::array({"2/3"}));
  EXPECT_EQ(RunYassets(merge).exitCode, 1);
  EXPECT_EQ(WithoutTimes(ReadReport(dir_.File("merged/report.json"))),
            WithoutTimes(ReadReport(dir_.File("whole/report.json"))));
  EXPECT_EQ(FilesIn(dir_.File("merged/thumbs")), FilesIn(dir_.File("whole/thumbs")));
}

TEST(Yassets, AFolderThatCannotBeListedIsAFinding) {
  // Permissions do not stop root: run as root (CI), yassets runs as nobody,
  // on a tree open to it but for one folder.
  ytest::TempDir dir;
  const std::string tree = dir.File("tree"), locked = tree + "/locked";
  chmod(dir.Path().c_str(), 0755);
  mkdir(tree.c_str(), 0755);
  chmod(tree.c_str(), 0777);  // for the report
  mkdir(locked.c_str(), 0755);
  WriteModel(locked + "/hidden.ymd", ymdbuild::MinimalModel());
  WriteGoodTexture(tree + "/open.ytx", 1);
  chmod((tree + "/open.ytx").c_str(), 0644);
  chmod(locked.c_str(), 0);
  std::vector<std::string> argv =
      Argv({"check", tree, "--json", tree + "/report.json", "--no-cache", "--no-render"});
  if (geteuid() == 0)
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  ytest::ChildProcess tool(argv, ToolEnvironment({}));
  const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(1));
  chmod(locked.c_str(), 0755);
  ASSERT_TRUE(ended.exited);
  ASSERT_EQ(ended.status, 1) << tool.Stdout() << tool.Stderr();
  const json document = ReadReport(tree + "/report.json");
  std::map<std::string, json> assets = ByPath(document);
  ASSERT_EQ(assets.size(), 2u) << document.dump();
  EXPECT_EQ(assets[locked]["kind"], "dir");
  EXPECT_EQ(assets[locked]["findings"][0]["code"], "walk.unreadable");
  EXPECT_EQ(assets[tree + "/open.ytx"]["status"], "ok");
}

TEST_F(YassetsTree, CacheRechecksOnlyWhatChanged) {
  const std::string cache = dir_.File("cache");
  auto entries = [&] {
    std::set<std::string> names;
    for (const std::string& sub : FilesIn(cache))
      for (const std::string& name : FilesIn(cache + "/" + sub))
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.insert(name);
    return names;
  };
  auto check = [&](const char* report, const ytest::Environment& env = {},
                   const std::string& root = "") {
    RunYassets({"check", root.empty() ? tree_ : root, "--cache", cache, "--report",
                dir_.File(report), "--timeout", "5"},
               env);
    return WithoutTimes(ReadReport(dir_.File(report) + "/report.json"));
  };
  const json first = check("first");
  const std::set<std::string> cached = entries();
  EXPECT_FALSE(cached.empty());
  // A hit writes nothing and starts no worker: one that took a shared/ asset
  // or a refused model would be held there (and time out); the second run
  // added no entry, and reports the same.
  const std::string held = fake_ + "/held.pid";
  EXPECT_EQ(check("second", Holding("/shared/=hold;/models/refused=hold;/models/truncated=hold")),
            first);
  EXPECT_NE(access(held.c_str(), F_OK), 0) << "a worker took a cached asset";
  EXPECT_EQ(entries(), cached);
  EXPECT_EQ(FilesIn(dir_.File("first/thumbs")), FilesIn(dir_.File("second/thumbs")));

  // A changed texture rechecks itself and exactly the models that use it.
  WriteGoodTexture(tree_ + "/shared/shared.ytx", 2);
  const json third = check("third");
  std::set<std::string> added = entries();
  for (const std::string& name : cached) added.erase(name);
  EXPECT_EQ(added.size(), 5u);  // shared.ytx, a, b, outside, nonfinite
  EXPECT_NE(third, first);

  // Entries no run has used for two weeks go (looked for once a day): after
  // a run over models/ alone, what shared/ needs is gone and what models/
  // needs is all there.
  const timespec longAgo[2] = {{time(nullptr) - 30 * 86400, 0}, {time(nullptr) - 30 * 86400, 0}};
  const timespec yesterday[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
  for (const std::string& sub : FilesIn(cache))
    for (const std::string& name : FilesIn(cache + "/" + sub))
      utimensat(AT_FDCWD, (cache + "/" + sub + "/" + name).c_str(), longAgo, 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (cache + "/pruned").c_str(), yesterday, 0), 0);
  const std::string models = tree_ + "/models";
  const json onlyModels = check("models", {}, models);
  const std::set<std::string> kept = entries();
  EXPECT_LT(kept.size(), cached.size());
  EXPECT_EQ(check("models-again", Holding("/models/walker=hold"), models), onlyModels);
  EXPECT_NE(access(held.c_str(), F_OK), 0) << "a worker took a cached asset";
  EXPECT_EQ(entries(), kept);
}

// A cached entry whose image is gone from the cache (removed by hand) still
// gives a whole report: the image is drawn again.
TEST_F(YassetsTree, ACachedImageGoneFromTheCacheIsDrawnAgain) {
  const std::string cache = dir_.File("cache");
  auto check = [&](const char* report) {
    RunYassets({"check", tree_, "--cache", cache, "--report", dir_.File(report)});
    return WithoutTimes(ReadReport(dir_.File(report) + "/report.json"));
  };
  const json first = check("first");
  int removed = 0;
  for (const std::string& sub : FilesIn(cache))
    for (const std::string& name : FilesIn(cache + "/" + sub))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
        removed += unlink((cache + "/" + sub + "/" + name).c_str()) == 0;
  ASSERT_GT(removed, 0);
  EXPECT_EQ(check("second"), first);
  const std::set<std::string> thumbnails = FilesIn(dir_.File("first/thumbs"));
  EXPECT_EQ(FilesIn(dir_.File("second/thumbs")), thumbnails);
  for (const std::string& name : thumbnails)
    EXPECT_EQ(ReadText(dir_.File("second/thumbs/" + name)),
              ReadText(dir_.File("first/thumbs/" + name)))
        << name;
}

// Reruns into the same report: an unchanged tree's report keeps the very
// images of the one it replaces, less those of removed assets; a changed
// texture's image is its new one.
TEST_F(YassetsTree, AReportReplacedInPlaceHoldsExactlyItsOwnImages) {
  const std::string cache = dir_.File("cache"), report = dir_.File("report");
  auto check = [&] {
    RunYassets({"check", tree_, "--cache", cache, "--report", report});
    return ReadReport(report + "/report.json");
  };
  auto images = [&](const json& document) {
    std::map<std::string, std::string> named;  // name -> bytes
    for (const json& asset : document["assets"])
      if (asset.value("thumbnail", json()).is_string())
        named[asset["thumbnail"]] = ReadText(report + "/" + asset["thumbnail"].get<std::string>());
    return named;
  };
  auto thumbs = [&] {
    std::set<std::string> names;
    for (const std::string& name : FilesIn(report + "/thumbs")) names.insert("thumbs/" + name);
    return names;
  };
  auto keys = [](const std::map<std::string, std::string>& named) {
    std::set<std::string> names;
    for (const auto& item : named) names.insert(item.first);
    return names;
  };
  const json first = check();
  const auto firstImages = images(first);
  ASSERT_FALSE(firstImages.empty());
  const std::set<std::string> around = FilesIn(dir_.Path());

  const json second = check();
  EXPECT_EQ(WithoutTimes(second), WithoutTimes(first));
  EXPECT_EQ(images(second), firstImages);
  EXPECT_EQ(thumbs(), keys(firstImages));

  const std::string removed = ByPath(first).at(tree_ + "/shared/b.ymd")["thumbnail"];
  ASSERT_EQ(unlink((tree_ + "/shared/b.ymd").c_str()), 0);
  const json third = check();
  auto expected = firstImages;
  expected.erase(removed);
  EXPECT_EQ(images(third), expected);
  EXPECT_EQ(thumbs(), keys(expected));
  EXPECT_EQ(FilesIn(dir_.Path()), around);  // no temporary left beside the report

  WriteGoodTexture(tree_ + "/shared/shared.ytx", 2);
  const json fourth = check();
  const std::string changed = ByPath(fourth).at(tree_ + "/shared/shared.ytx")["thumbnail"];
  EXPECT_NE(images(fourth).at(changed), expected.at(changed));
  EXPECT_EQ(thumbs(), keys(images(fourth)));
}

// Killed from outside: the asset is checked once more on a new worker, and
// is reported as crashed only when that one dies too.
TEST_F(YassetsTree, AWorkerThatDiesOrHangsCostsOnlyItsAsset) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int kills;
    const char* code;  // a.ymd's finding; null: none
  } cases[] = {{"killed once", {}, 1, nullptr},
               {"killed twice", {}, 2, "asset.crashed"},
               {"timed out", {"--timeout", "1", "--no-render"}, 0, "asset.timed-out"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = dir_.File(std::string("report-") + std::to_string(c.kills));
    std::vector<std::string> args = {"check", tree_, "--report", report, "-j", "2", "--no-cache"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const std::string rule = "a.ymd=hold" + std::string(c.kills == 1 ? "*1" : "");
    ytest::ChildProcess tool(Argv(args), ToolEnvironment(Holding(rule)));
    for (int k = 0; k < c.kills; ++k) {
      const pid_t held = HeldWorker();
      ASSERT_GT(held, 0);
      kill(held, SIGKILL);
    }
    const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(2));
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 1);
    const std::map<std::string, json> assets = ByPath(ReadReport(report + "/report.json"));
    const json& held = assets.at(tree_ + "/shared/a.ymd");
    if (c.code) {
      ASSERT_EQ(held["findings"].size(), 1u);
      EXPECT_EQ(held["findings"][0]["code"], c.code);
    } else {
      EXPECT_EQ(held["status"], "ok") << held.dump();
    }
    if (c.kills == 2) {
      EXPECT_NE(held["findings"][0]["message"].get<std::string>().find("signal 9"),
                std::string::npos);
    }
    // Every other asset was still checked.
    EXPECT_EQ(assets.at(tree_ + "/shared/b.ymd")["status"], "ok");
    for (const Expected& row : kExpected) EXPECT_TRUE(assets.count(tree_ + "/" + row.path));
    EXPECT_EQ(assets.size(), ReadReport(report + "/report.json")["assets"].size());
  }
}

TEST_F(YassetsTree, AnInterruptedRunLeavesThePreviousReport) {
  const std::string report = dir_.File("report");
  ASSERT_EQ(RunYassets({"check", tree_, "--report", report, "--no-cache", "--no-render"}).exitCode,
            1);
  const std::string before = ReadText(report + "/report.json");
  mkdir(fake_.c_str(), 0755);
  const std::set<std::string> around = FilesIn(dir_.Path());

  ytest::ChildProcess tool(Argv({"check", tree_, "--report", report, "--no-cache"}),
                           ToolEnvironment(Holding("b.ymd=hold")));
  ASSERT_GT(HeldWorker(), 0);
  const ytest::ProcessResult ended = tool.Terminate(std::chrono::minutes(1));
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 130);
  EXPECT_EQ(ReadText(report + "/report.json"), before);
  EXPECT_EQ(FilesIn(dir_.Path()), around);  // no temporary left beside the report
}

// --previews: each model whose first sequence moves gets a looping WebP of
// it at the thumbnail's size, kept in the cache with its thumbnail.
TEST(YassetsPreviews, PlayTheFirstSequenceAndComeFromTheCache) {
  ytest::TempDir dir;
  const std::string tree = dir.File("tree"), cache = dir.File("cache");
  mkdir(tree.c_str(), 0755);
  for (const std::string& name : FilesIn(kSamples))
    ytest::WriteFileBytes(tree + "/" + name, ytest::ReadFileBytes(kSamples + "/" + name));
  // The triangle stands facing the camera and turns once in the picture's
  // plane over the sequence: no two frames look alike (the encoder merges
  // equal ones).
  auto withFirstSequence = [](int frames, float rate) {
    ymdbuild::Model model = ymdbuild::MinimalModel();
    model.bodyParts[0].models[0].submodel.positions = {
        {{0, 1, {0, 5, -5}}}, {{0, 1, {0, -5, -5}}}, {{0, 1, {0, 0, 5}}}};
    model.sequences[0].frameCount = frames;
    model.sequences[0].frameRate = rate;
    std::vector<float> turn;
    for (int f = 0; f < frames; ++f) turn.push_back(6.2831853f * float(f) / float(frames));
    model.sequences[0].blocks.push_back(ymdbuild::AnimBlock().Set(0, ymdbuild::kRotX, turn));
    return model;
  };
  const struct {
    const char* model;
    int frameCount;
    float rate;
    int frames;      // in the preview; 0: none
    int durationMs;  // of one loop
  } cases[] = {
      {"walker.ymd", 31, 15, 30, 2000},  // idle: the last frame is the next loop's first
      {"long.ymd", 181, 30, 60, 6000},   // three frames in one, each shown three times as long
      {"still.ymd", 1, 30, 0, 0},
      {"stopped.ymd", 5, 0, 0, 0},
  };
  for (const auto& c : cases)
    if (std::string(c.model) != "walker.ymd")
      WriteModel(tree + "/" + c.model, withFirstSequence(c.frameCount, c.rate));

  auto check = [&](const std::string& report) {
    RunYassets({"check", tree, "--previews", "--size", "64x48", "-j", "2", "--cache", cache,
                "--report", report});
    return ReadReport(report + "/report.json");
  };
  const json first = check(dir.File("first"));
  EXPECT_EQ(first["options"]["previews"], true);
  const std::map<std::string, json> assets = ByPath(first);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const json& entry = assets.at(tree + "/" + c.model);
    if (!c.frames) {
      EXPECT_FALSE(entry.contains("preview"));
      continue;
    }
    ASSERT_TRUE(entry.contains("preview"));
    const ymdtool_test::DecodedAnimation preview =
        ymdtool_test::ReadWebp(dir.File("first/" + entry["preview"].get<std::string>()));
    ASSERT_EQ(preview.error, "");
    EXPECT_EQ(preview.width, 64);
    EXPECT_EQ(preview.height, 48);
    EXPECT_EQ(preview.loopCount, 0);
    ASSERT_EQ(int(preview.frames.size()), c.frames);
    // Frame k starts at k / (frames shown per second), rounded to the millisecond.
    for (int k = 0; k < c.frames; ++k)
      EXPECT_EQ(preview.delaysMs[size_t(k)], std::lround(double(k + 1) * c.durationMs / c.frames) -
                                                 std::lround(double(k) * c.durationMs / c.frames))
          << "frame " << k;
    EXPECT_NE(preview.frames.front(), preview.frames[size_t(c.frames) / 2]);
  }

  // A cached rerun draws nothing: the previews are the cache's own files.
  std::set<ino_t> cached;
  for (const std::string& sub : FilesIn(cache))
    for (const std::string& name : FilesIn(cache + "/" + sub)) {
      struct stat info;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".webp") == 0 &&
          stat((cache + "/" + sub + "/" + name).c_str(), &info) == 0)
        cached.insert(info.st_ino);
    }
  EXPECT_EQ(cached.size(), 2u);
  const json second = check(dir.File("second"));
  EXPECT_EQ(WithoutTimes(second), WithoutTimes(first));
  for (const json& entry : second["assets"]) {
    struct stat info;
    if (!entry.contains("preview")) continue;
    EXPECT_TRUE(stat(dir.File("second/" + entry["preview"].get<std::string>()).c_str(), &info) ==
                    0 &&
                cached.count(info.st_ino))
        << entry["path"];
  }
  // A removed model takes its preview along.
  unlink((tree + "/long.ymd").c_str());
  check(dir.File("third"));
  const std::set<std::string> thumbs = FilesIn(dir.File("third/thumbs"));
  EXPECT_EQ(std::count_if(
                thumbs.begin(), thumbs.end(),
                [](const std::string& name) { return name.find(".webp") != std::string::npos; }),
            1);
  // Without the option the cache key differs: no preview comes from the cache.
  RunYassets({"check", tree, "--size", "64x48", "--cache", cache, "--report", dir.File("plain")});
  for (const std::string& name : FilesIn(dir.File("plain/thumbs")))
    EXPECT_EQ(name.find(".webp"), std::string::npos) << name;
}

// The paths of the models with a finding of `code`.
std::set<std::string> WithFinding(const json& report, const std::string& code) {
  std::set<std::string> paths;
  for (const json& asset : report["assets"])
    for (const json& finding : asset["findings"])
      if (finding["code"] == code) paths.insert(asset["path"]);
  return paths;
}

TEST_F(YassetsTree, ABaselineFlagsExactlyTheModelsWhoseRendersChanged) {
  const std::string cache = dir_.File("cache"), base = dir_.File("base");
  auto check = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"check", tree_, "--cache", cache, "-j", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunYassets(args);
  };
  // A second walker with textures of its own.
  const std::string copy = tree_ + "/copy";
  mkdir(copy.c_str(), 0755);
  for (const std::string& name : FilesIn(kSamples))
    ytest::WriteFileBytes(copy + "/" + name, ytest::ReadFileBytes(kSamples + "/" + name));
  ASSERT_EQ(check({"--report", base, "--sequences"}).exitCode, 1);

  // Unchanged: every model's views compared, none changed, nothing new or gone.
  const Result same = check({"--baseline", base, "--sequences", "--report", dir_.File("same")});
  ASSERT_EQ(same.exitCode, 1) << same.err;
  EXPECT_NE(same.out.find(": 0 changed, 0 new, 0 removed"), std::string::npos) << same.out;
  const json unchanged = ReadReport(dir_.File("same/report.json"));
  EXPECT_EQ(WithFinding(unchanged, "render.changed"), std::set<std::string>{});
  const json walker = ByPath(unchanged)[tree_ + "/models/walker.ymd"];
  EXPECT_GT(walker["frames"].size(), 8u);  // several sequences, sampled
  EXPECT_EQ(walker["comparison"]["views"].size(), walker["frames"].size() + 1);
  for (const json& view : walker["comparison"]["views"]) EXPECT_EQ(view["differing"], 0);

  // One texture recoloured, a model added and one removed.
  WriteGoodTexture(tree_ + "/models/walker_hide.ytx", 2);
  WriteModel(tree_ + "/added.ymd", ymdbuild::MinimalModel());
  unlink((tree_ + "/shared/rated.ymd").c_str());
  const std::string after = dir_.File("after");
  const Result changed = check({"--baseline", base, "--report", after});
  const json report = ReadReport(after + "/report.json");
  const std::set<std::string> users = {tree_ + "/models/walker.ymd"};
  EXPECT_EQ(WithFinding(report, "render.changed"), users);
  EXPECT_EQ(report["baseline"]["changed"].size(), users.size());
  EXPECT_EQ(report["baseline"]["new"], json::array({tree_ + "/added.ymd"}));
  EXPECT_EQ(report["baseline"]["removed"], json::array({tree_ + "/shared/rated.ymd"}));
  EXPECT_NE(changed.out.find("removed model: " + tree_ + "/shared/rated.ymd"), std::string::npos);
  const json view = ByPath(report)[tree_ + "/models/walker.ymd"]["comparison"]["views"][0];
  EXPECT_GT(view["differing"].get<int>(), 0);
  EXPECT_TRUE(view["changedRegion"].is_object());
  for (const char* image : {"image", "baseline", "diff"})
    EXPECT_GT(ReadText(after + "/" + view[image].get<std::string>()).size(), 0u) << image;
  // --strict makes a change an error; a tolerance that takes every colour, none.
  const json strict = (check({"--baseline", base, "--strict", "--json", dir_.File("strict.json")}),
                       ReadReport(dir_.File("strict.json")));
  EXPECT_EQ(ByPath(strict)[tree_ + "/models/walker.ymd"]["status"], "error");
  check({"--baseline", base, "--tolerance", "1", "--json", dir_.File("loose.json")});
  EXPECT_EQ(WithFinding(ReadReport(dir_.File("loose.json")), "render.changed").size(), 0u);

  // --update-baseline lists the changes, then the baseline is this run.
  const Result update = check({"--baseline", base, "--update-baseline"});
  EXPECT_NE(update.out.find(": 1 changed, 1 new, 1 removed\n"), std::string::npos) << update.out;
  EXPECT_LT(update.out.find("removed model:"), update.out.find("updated the baseline"));
  const json again = (check({"--baseline", base, "--json", dir_.File("again.json")}),
                      ReadReport(dir_.File("again.json")));
  EXPECT_EQ(WithFinding(again, "render.changed").size(), 0u);
  EXPECT_EQ(again["baseline"]["new"].size() + again["baseline"]["removed"].size(), 0u);

  // A baseline that cannot be compared with: one line, exit 2.
  const std::string other = dir_.File("other");
  mkdir(other.c_str(), 0755);
  const json good = ReadReport(base + "/report.json");
  EXPECT_EQ(good["options"]["view"], "fit");
  json schema2 = good, schemaText = good, escaping = good;
  schema2["schema"] = 2;
  schemaText["schema"] = "1";
  for (json& asset : escaping["assets"])
    if (asset["kind"] == "ymd") asset["thumbnail"] = "thumbs/../../outside.png";
  const struct {
    const char* what;
    std::string text;  // other/report.json; empty: none
    std::vector<std::string> extra;
    const char* says;
  } bad[] = {
      {"no report", "", {}, "holds no yassets report"},
      {"not JSON", "{\"schema\": 1,", {}, "not a yassets report"},
      {"another tool", json{{"tool", {{"name", "x"}}}}.dump(), {}, "not a yassets report"},
      {"another schema", schema2.dump(), {}, "schema 2"},
      {"schema as text", schemaText.dump(), {}, "schema \"1\""},
      {"image outside", escaping.dump(), {}, "names an image outside the report"},
      {"another size", good.dump(), {"--size", "128x96"}, "renders of 256x192"},
      {"another view",
       good.dump(),
       {"--view", "viewer"},
       "renders drawn with --view fit, this run's with --view viewer"},
      {"no sequences",
       ReadText(after + "/report.json"),
       {"--sequences"},
       "made without --sequences"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    unlink((other + "/report.json").c_str());
    if (!c.text.empty())
      ytest::WriteFileBytes(other + "/report.json", {c.text.begin(), c.text.end()});
    std::vector<std::string> args = {"--baseline", other};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result result = check(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

TEST(YassetsCommandLine, RefusesWhatItCannotDo) {
  ytest::TempDir dir;
  const std::string file = dir.File("plain.txt");
  ytest::WriteFileBytes(file, {'x'});
  const std::string root = dir.File("root");
  mkdir(root.c_str(), 0755);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "a command is needed"},
      {{"check"}, "at least one ROOT"},
      {{"check", root, "-j", "0"}, "-j needs a whole number"},
      {{"check", root, "--size", "0x10"}, "--size"},
      {{"check", root, "--shard", "3/3"}, "--shard"},
      {{"check", root, "--timeout", "-1"}, "--timeout"},
      {{"check", root, "--bogus"}, "unknown option"},
      {{"check", root, "--cache", "c", "--no-cache"}, "exclude each other"},
      {{"check", root, "--previews", "--no-render"}, "exclude each other"},
      {{"check", root, "--report", file}, "not a directory"},
      {{"check", dir.File("absent")}, "absent"},
      {{"merge", dir.File("out"), root}, "no part holds a complete report"},
      {{"check", root, "--update-baseline"}, "need --baseline"},
      {{"check", root, "--baseline", root, "--no-render"}, "not with --no-render"},
      {{"check", root, "--baseline", root, "--tolerance", "2"}, "--tolerance needs"},
      {{"check", root, "--baseline", dir.File("absent")}, "holds no yassets report"},
  };
  for (const auto& c : cases) {
    const Result result = RunYassets(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.says;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  EXPECT_EQ(ReadText(file), "x");
  const Result help = RunYassets({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("yassets check ROOT..."), std::string::npos);
}

// Processes whose command line names `text` (a test's own folder): a
// worker is the coordinator's fork, and names the roots as it does.
std::vector<pid_t> ProcessesNaming(const std::string& text) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc ? readdir(proc) : nullptr) {
    const pid_t pid = atoi(entry->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    std::string line = ReadText("/proc/" + std::string(entry->d_name) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(text) != std::string::npos) found.push_back(pid);
  }
  if (proc) closedir(proc);
  return found;
}

// A process that has ended and waits to be reaped.
bool IsZombie(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Four models and the texture they use, checked without drawing: worker
// faults alone.
class YassetsWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(tree_.c_str(), 0755);
    for (int i = 1; i <= 4; ++i)
      WriteModel(tree_ + "/m" + std::to_string(i) + ".ymd", ymdbuild::MinimalModel());
    WriteGoodTexture(tree_ + "/skin.ytx", 1);
  }
  std::vector<std::string> Args(const std::string& report, std::vector<std::string> extra) {
    std::vector<std::string> args = {"check", tree_, "--report", report, "--no-cache",
                                     "--no-render", "--no-progress"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // Every asset once: m2 crashed when `crashed`, the others ok.
  void ExpectWholeReport(const std::string& report, bool crashed) {
    const json document = ReadReport(report + "/report.json");
    const std::map<std::string, json> assets = ByPath(document);
    EXPECT_EQ(document["assets"].size(), 5u);
    ASSERT_EQ(assets.size(), 5u) << document.dump();
    for (const auto& asset : assets) {
      const bool m2 = asset.first == tree_ + "/m2.ymd";
      if (m2 && crashed) {
        ASSERT_EQ(asset.second["findings"].size(), 1u);
        EXPECT_EQ(asset.second["findings"][0]["code"], "asset.crashed");
      } else {
        EXPECT_EQ(asset.second["status"], "ok") << asset.second.dump();
      }
    }
  }

  ytest::TempDir dir_;
  const std::string tree_ = dir_.File("tree");
};

// The stand-in module makes a worker misbehave at each moment: the run
// ends with every asset, or, when no worker can work here, with one line,
// exit 2 and nothing written.
TEST_F(YassetsWorkers, EndTheRunOnlyWhenNoneCanWork) {
  const std::string cannot = "yassets: a worker cannot work here: the fake display is missing\n";
  const struct {
    const char* rules;
    std::vector<std::string> extra;
    int exit;
    std::string says;  // exit 2: the one line
  } cases[] = {
      {"start=kill*1", {"-j", "1"}, 0, ""},
      {"start=kill*3", {"-j", "2"}, 0, ""},
      {"start=stop*1", {"-j", "1", "--timeout", "1"}, 0, ""},
      {"m2=kill*1", {"-j", "2"}, 0, ""},
      {"m2=exit", {"-j", "2"}, 1, ""},
      {"m2=kill", {"-j", "1"}, 1, ""},
      {"start=exit",
       {"-j", "2"},
       2,
       "yassets: workers cannot start here: 10 in a row failed; the last exited with status 3 "
       "while starting\n"},
      {"start=kill",
       {"-j", "2"},
       2,
       "yassets: workers cannot start here: 100 in a row failed; the last was ended by signal 9 "
       "(Killed) while starting\n"},
      {"start=stop",
       {"-j", "1", "--timeout", "0.1"},
       2,
       "yassets: workers cannot start here: 10 in a row failed; the last did not start within "
       "0.1 s\n"},
      {"start=fail", {"-j", "2"}, 2, cannot},
      {"m3=fail", {"-j", "1"}, 2, cannot},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    const std::string place = dir_.File("case" + std::to_string(k++));
    mkdir(place.c_str(), 0755);
    const std::string report = place + "/report", state = place + "/fake";
    const Result run = RunYassets(Args(report, c.extra), FakeWorkers(c.rules, state));
    EXPECT_EQ(run.exitCode, c.exit) << run.err;
    if (c.exit == 2) {
      EXPECT_EQ(run.err, c.says);
      EXPECT_NE(access(report.c_str(), F_OK), 0) << "a report was written";
    } else {
      EXPECT_EQ(run.err, "");
      ExpectWholeReport(report, c.exit == 1);
    }
    std::set<std::string> expected = {"fake", "report"};
    if (c.exit == 2) expected.erase("report");
    EXPECT_EQ(FilesIn(place), expected) << "something left beside the report";
    EXPECT_EQ(ProcessesNaming(tree_), std::vector<pid_t>{});
  }
}

// No OpenGL here (no EGL vendor to be found): the worker's own reason in
// one line, exit 2, no report.
TEST_F(YassetsWorkers, NoOffscreenContextEndsTheRunInOneLine) {
  const std::string report = dir_.File("report");
  const Result run = RunYassets({"check", tree_, "--report", report, "--no-cache"},
                                {{"__EGL_VENDOR_LIBRARY_DIRS", dir_.File("none")}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("yassets: a worker cannot work here: no offscreen context: ", 0), 0u)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(FilesIn(dir_.Path()), std::set<std::string>{"tree"});
}

// A worker that dies between two of its tasks: the next task written to it
// fails (EPIPE), which must not end the coordinator, and the task it had
// taken is given to a new worker.
TEST_F(YassetsWorkers, AWriteToADeadWorkerLosesNothing) {
  const std::string report = dir_.File("report"), state = dir_.File("fake");
  // Alone, the worker takes the assets in path order, two at a time.
  ytest::ChildProcess tool(Argv(Args(report, {"-j", "1"})),
                           ToolEnvironment(FakeWorkers("m1=hold*1;m2=kill*1", state)));
  const std::string pidFile = state + "/held.pid";
  for (int i = 0; i < 6000 && access(pidFile.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t worker = std::stoi(ReadText(pidFile));
  // While the coordinator is stopped, the worker finishes m1, takes m2 and
  // dies; the coordinator then reads m1's result and writes m3 to it.
  kill(tool.Pid(), SIGSTOP);
  kill(worker, SIGUSR1);
  for (int i = 0; i < 6000 && !IsZombie(worker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(IsZombie(worker));
  kill(tool.Pid(), SIGCONT);
  const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(1));
  ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
  EXPECT_EQ(ended.status, 0) << tool.Stderr();
  ExpectWholeReport(report, false);
}

// The processes `parent` has started and not yet reaped.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
  for (const std::string& task : FilesIn(tasks)) {
    std::istringstream list(ReadText(tasks + "/" + task + "/children"));
    for (pid_t pid; list >> pid;) children.push_back(pid);
  }
  return children;
}

// Workers killed at random, some as soon as they are made (while starting),
// over several runs: every run ends with its findings' status and a report
// that lists every asset once, with nothing half-written in it, nothing
// beside it and no process left. (bench/yassets/chaos.sh is the long run.)
TEST(YassetsChaos, KilledWorkersNeverEndTheRun) {
  ytest::TempDir dir;
  const std::string tree = dir.File("tree");
  mkdir(tree.c_str(), 0755);
  // Mostly textures, a millisecond each; a few models, which draw; one
  // refused texture, so that every run finds an error.
  const int textures = ytest::kAddressSanitized ? 80 : 240, models = 8;
  for (int i = 0; i < textures; ++i) WriteGoodTexture(tree + "/t" + std::to_string(i) + ".ytx", i);
  for (int i = 0; i < models; ++i)
    WriteModel(tree + "/m" + std::to_string(i) + ".ymd", ModelWithTexture("t" + std::to_string(i)));
  ytest::WriteFileBytes(tree + "/broken.ytx", {'Y', 'T'});
  const size_t assets = size_t(textures + models + 1);

  const unsigned seed = unsigned(time(nullptr));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int runs = ytest::kAddressSanitized ? 2 : 3;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string out = dir.File("out" + std::to_string(run)), report = out + "/report";
    mkdir(out.c_str(), 0755);
    ytest::ChildProcess tool(
        Argv({"check", tree, "--report", report, "--no-cache", "-j", "2", "--no-progress"}),
        ToolEnvironment({}));
    std::set<pid_t> seen;
    // Enough to hit every moment; a bound keeps a slow machine's run short.
    constexpr int kKills = 30;
    int kills = 0;
    auto next = std::chrono::steady_clock::now();
    while (tool.Running()) {
      if (kills >= kKills) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      const std::vector<pid_t> workers = ChildrenOf(tool.Pid());
      for (const pid_t pid : workers) {
        // A quarter of the workers die as they start.
        if (seen.insert(pid).second && random() % 4 == 0) kills += kill(pid, SIGKILL) == 0;
      }
      if (now >= next && !workers.empty()) {
        kills += kill(workers[random() % workers.size()], SIGKILL) == 0;
        next = now + std::chrono::milliseconds(10 + random() % 40);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const ytest::ProcessResult ended = tool.Wait(std::chrono::seconds(1));
    ASSERT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    EXPECT_EQ(ended.status, 1) << tool.Stderr();
    EXPECT_GT(kills, 0);
    const json document = ReadReport(report + "/report.json");
    EXPECT_EQ(document["assets"].size(), assets);
    EXPECT_EQ(ByPath(document).size(), assets);
    EXPECT_EQ(FilesIn(out), std::set<std::string>{"report"});
    for (const std::string& name : FilesIn(report + "/thumbs"))
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_EQ(ProcessesNaming(tree), std::vector<pid_t>{});
  }
}

}  // namespace
