// ymdconv on every model of the Minetest packages fetched by the
// ymdconv_fetch_models fixture, converted in parallel as a modder would
// convert them: each is converted whole (as many triangles as the source
// has after triangulation, so no mesh is lost), accepted by `ymdtool info`
// and drawn by `ymdtool render`, or refused with one line for a reason the
// README lists. The tally is printed.
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "conversion_checks.h"
#include "support/temp_dir.h"
#include "tools/ymdtool/ymdtool_runner.h"

namespace ymdconv_test {
namespace {

const std::string kRoot = YMDCONV_MODELS_DIR;

// The refusals the README lists, by a phrase of their line.
const struct {
  const char* phrase;
  const char* reason;
} kReasons[] = {
    {"names no image", "an image is missing"},
    {"names image", "an image is missing"},
    {"No such file", "an image is missing"},
    {"bones; a .ymd holds", "more than 128 bones"},
    {"holds no", "no mesh"},
    {"more than ymdconv takes from an OBJ", "an OBJ too big"},
    {"cannot import", "unreadable file"},
    {"the importer", "the importer failed"},
};

std::vector<std::string> g_models;

int CollectModel(const char* path, const struct stat*, int type, FTW*) {
  static const std::set<std::string> kExtensions = {".obj",  ".b3d", ".md2", ".md3", ".x",
                                                    ".gltf", ".glb", ".iqm", ".dae", ".fbx"};
  if (type != FTW_F) return 0;
  std::string name = path;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return 0;
  std::string extension = name.substr(dot);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (kExtensions.count(extension)) g_models.push_back(name);
  return 0;
}

// Where a mod keeps its images: its textures folder beside models/, else
// the model's own folder.
std::string TexturesOf(const std::string& model) {
  const std::string folder = model.substr(0, model.rfind('/'));
  const size_t models = folder.rfind("/models");
  if (models != std::string::npos) {
    const std::string textures = folder.substr(0, models) + "/textures";
    struct stat info;
    if (stat(textures.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return textures;
  }
  return folder;
}

// Triangles of the source after Assimp's triangulation, counted as the
// converter places meshes: a skinned mesh once, a rigid one once for each
// node that holds it.
long SourceTriangles(const std::string& model) {
  Assimp::Importer importer;
  const aiScene* scene = ImportLikeYmdconv(importer, model);
  if (!scene) return -1;
  auto triangles = [&](unsigned m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    if (mesh.mPrimitiveTypes & (aiPrimitiveType_POINT | aiPrimitiveType_LINE)) return 0L;
    long count = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) count += mesh.mFaces[f].mNumIndices == 3;
    return count;
  };
  long total = 0;
  std::set<unsigned> skinned;
  std::vector<const aiNode*> pending{scene->mRootNode};
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const unsigned m = node->mMeshes[i];
      if (scene->mMeshes[m]->mNumBones == 0)
        total += triangles(m);
      else if (skinned.insert(m).second)
        total += triangles(m);
    }
    pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
  }
  for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    if (scene->mMeshes[m]->mNumBones > 0 && skinned.insert(m).second) total += triangles(m);
  return total;
}

struct Outcome {
  std::string tally;  // "converted whole ..." or "refused: REASON"
  std::string fault;  // empty: as it should be
};

bool DrawsSomething(const std::string& png) {
  const Image image = ReadPngImage(png);
  for (size_t p = 0; p < size_t(image.width) * image.height; ++p)
    if (std::memcmp(&image.pixels[p * image.channels], image.pixels.data(), 3) != 0) return true;
  return false;
}

Outcome Check(const std::string& model, const ytest::TempDir& work, size_t index) {
  const std::string out = work.File("m" + std::to_string(index) + ".ymd");
  ToolRun run = RunYmdconv({model, out, "--textures", TexturesOf(model)});
  std::string how = "converted whole";
  auto reasonOf = [](const std::string& line) -> const char* {
    for (const auto& known : kReasons)
      if (line.find(known.phrase) != std::string::npos) return known.reason;
    return nullptr;
  };
  // Images are not the concern here: a model refused for a missing one has
  // its geometry checked without images.
  if (run.exitCode == 1 && Lines(run.err).size() == 1 &&
      std::string(reasonOf(run.err) ? reasonOf(run.err) : "") == "an image is missing") {
    run = RunYmdconv({model, out, "--no-textures"});
    how = "converted whole without its images";
  }
  if (run.exitCode != 0 && run.exitCode != 1) return {"", "ymdconv ended badly: " + run.err};
  if (run.exitCode == 1) {
    const std::vector<std::string> lines = Lines(run.err);
    const char* reason = reasonOf(run.err);
    if (lines.size() != 1 || !reason) return {"", "refused without a listed reason: " + run.err};
    return {std::string("refused: ") + reason, ""};
  }
  const long expected = SourceTriangles(model);
  const int converted = ProcessedModel(out).TriangleCount();
  if (converted != expected)
    return {"", std::to_string(converted) + " triangles of " + std::to_string(expected)};
  const ymdtool_test::Result info = ymdtool_test::RunTool({"info", out});
  if (info.exitCode != 0) return {"", "ymdtool info refuses it: " + info.err};
  const std::string png = work.File("m" + std::to_string(index) + ".png");
  const ymdtool_test::Result render =
      ymdtool_test::RunTool({"render", out, png, "--size", "160x120"});
  if (render.exitCode != 0) return {"", "ymdtool render fails: " + render.err};
  if (!DrawsSomething(png)) return {"", "ymdtool render draws nothing"};
  return {how, ""};
}

TEST(RealContentTest, EveryModelConvertsWholeOrIsRefusedForAListedReason) {
  g_models.clear();
  ASSERT_EQ(nftw(kRoot.c_str(), CollectModel, 16, FTW_PHYS), 0) << kRoot;
  std::sort(g_models.begin(), g_models.end());
  ASSERT_GT(g_models.size(), 150u) << "the fetched packages hold fewer models than expected";

  ytest::TempDir work;
  std::vector<Outcome> outcomes(g_models.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next++) < g_models.size();) {
      try {
        outcomes[i] = Check(g_models[i], work, i);
      } catch (const std::exception& error) {
        outcomes[i] = {"", error.what()};
      }
    }
  };
  // Each model is mostly waiting on the processes that convert and draw it.
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::max(2u, std::thread::hardware_concurrency()) * 2; ++w)
    workers.emplace_back(worker);
  for (std::thread& thread : workers) thread.join();

  std::map<std::string, int> tally;
  for (size_t i = 0; i < g_models.size(); ++i) {
    EXPECT_EQ(outcomes[i].fault, "") << g_models[i].substr(kRoot.size() + 1);
    ++tally[outcomes[i].fault.empty() ? outcomes[i].tally : "FAULT"];
  }
  printf("%zu models:\n", g_models.size());
  for (const auto& [what, count] : tally) printf("  %4d %s\n", count, what.c_str());
}

}  // namespace
}  // namespace ymdconv_test
