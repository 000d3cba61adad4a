// yassets run as CI runs it, on a generated tree with one asset for each
// kind of problem, and its documents read back.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nlohmann/json.hpp"
#include "support/child_process.h"
#include "support/sanitized_build.h"
#include "support/temp_dir.h"
#include "support/ytx_builder.h"
#include "ymd_builder.h"
#include "ytxlib.h"

namespace {

using nlohmann::json;

const std::string kTool = YORVANE_BINARY_DIR "/bin/yassets";
const std::string kSamples = YORVANE_SOURCE_DIR "/samples/models";

struct Result {
  int exitCode;
  std::string out, err;
};

ytest::Environment ToolEnvironment(ytest::Environment extra) {
  // Sanitized builds keep the GL driver loaded until the leak check, so its
  // frames can be named and suppressed.
  if (ytest::kAddressSanitized) extra.push_back({"LD_PRELOAD", YASSETS_KEEP_MODULES_LIBRARY});
  return extra;
}

std::vector<std::string> Argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kTool};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Result RunYassets(const std::vector<std::string>& args, const ytest::Environment& env = {}) {
  ytest::ChildProcess tool(Argv(args), ToolEnvironment(env));
  const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(3));
  EXPECT_TRUE(ended.exited) << "yassets died from signal " << ended.signal;
  return Result{ended.exited ? ended.status : -1, tool.Stdout(), tool.Stderr()};
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

json ReadReport(const std::string& path) { return json::parse(ReadText(path)); }

// The document without what may differ between equal runs: the times.
json WithoutTimes(json document) {
  document["summary"].erase("seconds");
  for (json& asset : document["assets"]) asset.erase("seconds");
  return document;
}

using ytest::FilesIn;

void WriteGoodTexture(const std::string& path, uint32_t seed) {
  ytest::TextureParams params;
  params.width = 16;
  params.height = 8;
  params.bytes = 4;
  params.flags = YTX_EIGHTBITALPHA;
  ytest::WriteTextureFile(path, {params, {ytest::MakePixels(16, 8, 4, seed)}});
}

void WriteModel(const std::string& path, const ymdbuild::Model& model) {
  ytest::WriteFileBytes(path, ymdbuild::Build(model));
}

ymdbuild::Model ModelWithTexture(const std::string& texture) {
  ymdbuild::Model model = ymdbuild::MinimalModel();
  model.textures = {texture};
  return model;
}

struct Expected {
  const char* path;  // under the tree
  const char* status;
  std::set<std::string> codes;
};

// One asset per problem, beside good ones that share a texture.
class YassetsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
    tree_ = dir_.File("tree");
    const std::string models = tree_ + "/models", shared = tree_ + "/shared";
    mkdir(tree_.c_str(), 0755);
    mkdir(models.c_str(), 0755);
    mkdir(shared.c_str(), 0755);

    for (const std::string& name : FilesIn(kSamples))
      ytest::WriteFileBytes(models + "/" + name, ytest::ReadFileBytes(kSamples + "/" + name));
    WriteModel(models + "/missing.ymd", ModelWithTexture("nothere"));
    WriteModel(models + "/badtex.ymd", ModelWithTexture("broken"));
    ytest::CraftedTexture broken = ytest::MakeCraftedTexture(8, 8, 3, 2);
    broken.Write(models + "/broken.ytx", broken.Image().size() - 10);
    WriteModel(models + "/dim.ymd", ModelWithTexture("dim"));
    ytest::CraftedTexture dim = ytest::MakeCraftedTexture(8, 8, 3, 2);
    dim.info.glFormat = 0x1908;  // RGBA for 3 bytes per pixel
    dim.Write(models + "/dim.ytx");
    // ytxview cannot step this one; ymdview shows its first frame.
    ytest::CraftedTexture rate = ytest::MakeCraftedTexture(8, 8, 3, 2);
    rate.info.frameRate = NAN;
    rate.Write(shared + "/rate.ytx");
    WriteModel(shared + "/rated.ymd", ModelWithTexture("rate"));

    ymdbuild::Model refused = ymdbuild::MinimalModel();
    refused.bones[0].parent = 5;
    WriteModel(models + "/refused.ymd", refused);
    std::vector<uint8_t> walker = ymdbuild::Build(ymdbuild::WalkerModel());
    walker.resize(walker.size() / 2);
    ytest::WriteFileBytes(models + "/truncated.ymd", walker);

    ymdbuild::Model outside = ModelWithTexture("shared");
    outside.sequences[0].bounds = {{0, 0, 0}, {1, 1, 1}};
    WriteModel(shared + "/outside.ymd", outside);
    ymdbuild::Model nonFinite = ModelWithTexture("shared");
    nonFinite.bodyParts[0].models[0].submodel.positions[1][0].vector.x = NAN;
    WriteModel(shared + "/nonfinite.ymd", nonFinite);
    WriteModel(shared + "/a.ymd", ModelWithTexture("shared"));
    WriteModel(shared + "/b.ymd", ModelWithTexture("shared"));
    WriteGoodTexture(shared + "/shared.ytx", 1);

    symlink(".", (tree_ + "/loop").c_str());
    symlink("nowhere.ymd", (tree_ + "/dangling.ymd").c_str());
  }

  std::string Pid(const std::string& pidFile) {
    // The stalled worker writes its id once it holds the asset.
    for (int i = 0; i < 6000 && access(pidFile.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadText(pidFile);
  }

  ytest::TempDir dir_;
  std::string tree_;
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
    {"models/walker.ymd", "ok", {}},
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
  // would stall there (and time out); the second run added no entry, and
  // reports the same.
  const std::string stalled = dir_.File("stalled.pid");
  EXPECT_EQ(check("second", {{"YASSETS_TEST_STALL", "/shared/:" + stalled}}), first);
  EXPECT_NE(access(stalled.c_str(), F_OK), 0) << "a worker took a cached asset";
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
  EXPECT_EQ(check("models-again", {{"YASSETS_TEST_STALL", "/models/walker:" + stalled}}, models),
            onlyModels);
  EXPECT_NE(access(stalled.c_str(), F_OK), 0) << "a worker took a cached asset";
  EXPECT_EQ(entries(), kept);
}

TEST_F(YassetsTree, AWorkerThatDiesOrHangsCostsOnlyItsAsset) {
  const std::string pidFile = dir_.File("stalled.pid");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool kill;
    const char* code;
  } cases[] = {{"killed", {}, true, "asset.crashed"},
               {"timed out", {"--timeout", "1", "--no-render"}, false, "asset.timed-out"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(pidFile.c_str());
    const std::string report = dir_.File(std::string("report-") + (c.kill ? "k" : "t"));
    std::vector<std::string> args = {"check", tree_, "--report", report, "-j", "2", "--no-cache"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ytest::ChildProcess tool(Argv(args),
                             ToolEnvironment({{"YASSETS_TEST_STALL", "a.ymd:" + pidFile}}));
    const std::string pid = Pid(pidFile);
    ASSERT_FALSE(pid.empty());
    if (c.kill) kill(std::stoi(pid), SIGKILL);
    const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(2));
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 1);
    const std::map<std::string, json> assets = ByPath(ReadReport(report + "/report.json"));
    const json& stalled = assets.at(tree_ + "/shared/a.ymd");
    EXPECT_EQ(stalled["findings"][0]["code"], c.code);
    if (c.kill) {
      EXPECT_NE(stalled["findings"][0]["message"].get<std::string>().find("signal 9"),
                std::string::npos);
    }
    // Every other asset was still checked.
    EXPECT_EQ(assets.at(tree_ + "/shared/b.ymd")["status"], "ok");
    for (const Expected& row : kExpected) EXPECT_TRUE(assets.count(tree_ + "/" + row.path));
  }
}

TEST_F(YassetsTree, AnInterruptedRunLeavesThePreviousReport) {
  const std::string report = dir_.File("report"), pidFile = dir_.File("stalled.pid");
  ASSERT_EQ(RunYassets({"check", tree_, "--report", report, "--no-cache", "--no-render"}).exitCode,
            1);
  const std::string before = ReadText(report + "/report.json");
  const std::set<std::string> around = FilesIn(dir_.Path());

  ytest::ChildProcess tool(Argv({"check", tree_, "--report", report, "--no-cache"}),
                           ToolEnvironment({{"YASSETS_TEST_STALL", "b.ymd:" + pidFile}}));
  ASSERT_FALSE(Pid(pidFile).empty());
  const ytest::ProcessResult ended = tool.Terminate(std::chrono::minutes(1));
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 130);
  EXPECT_EQ(ReadText(report + "/report.json"), before);
  std::set<std::string> after = FilesIn(dir_.Path());
  after.erase("stalled.pid");
  EXPECT_EQ(after, around);  // no temporary left beside the report
}

TEST(YassetsCommandLine, RefusesWhatItCannotDo) {
  ytest::TempDir dir;
  const std::string file = dir.File("plain.txt");
  ytest::WriteFileBytes(file, {'x'});
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "a command is needed"},
      {{"check"}, "at least one ROOT"},
      {{"check", dir.Path(), "-j", "0"}, "-j needs a whole number"},
      {{"check", dir.Path(), "--size", "0x10"}, "--size"},
      {{"check", dir.Path(), "--shard", "3/3"}, "--shard"},
      {{"check", dir.Path(), "--timeout", "-1"}, "--timeout"},
      {{"check", dir.Path(), "--bogus"}, "unknown option"},
      {{"check", dir.Path(), "--cache", "c", "--no-cache"}, "exclude each other"},
      {{"check", dir.Path(), "--report", file}, "not a directory"},
      {{"check", dir.Path(), "--report", dir.Path()}, "holds no report.json"},
      {{"check", dir.File("absent")}, "absent"},
      {{"merge", dir.File("out"), dir.Path()}, "no part holds a complete report"},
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

}  // namespace
