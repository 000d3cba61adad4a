// Exporting a model to glTF 2 in memory, beside Assimp's own glTF 2 export
// (.glb) of the same scene and the bare read of the .ymd (whole file plus
// YMD_Process), in one run. Scenes: the walker with its six texture maps
// (Assimp's scene is the walker's export read back, images already PNG) and
// without them, and Minetest's player converted by ymdconv (Assimp's scene is
// the .b3d it came from). Run the ymdconv tests once first: they fetch the
// player into the build tree.
//   build/bin/ymdexport_bench [benchmark options]
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <string>

#include "convert.h"
#include "input_file.h"
#include "model_export.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace {

const std::string kWalker = YMDEXPORT_BENCH_WALKER;
const std::string kPlayerSource = YMDEXPORT_BENCH_PLAYER;

std::string Scratch(const char* name) {
  return "/tmp/ymdexport_bench_" + std::to_string(getpid()) + "_" + name;
}

void Initialize() {
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
}

std::string g_player;  // the converted player, once made

// The player as the ymdconv tests convert it (no textures), once per run.
const std::string& Player() {
  std::string& path = g_player;
  if (path.empty()) {
    ymdconv::ConvertOptions options;
    options.input = kPlayerSource;
    options.output = Scratch("player.ymd");
    options.writeTextures = false;
    options.up = ymdconv::SignedAxis{2, 1};
    options.sequences = {{"stand", 0, 79, 30},   {"sit", 81, 160, 30},
                         {"lay", 162, 166, 30},  {"walk", 168, 187, 30},
                         {"mine", 189, 198, 30}, {"walk_mine", 200, 219, 30}};
    ymdconv::Convert(options);
    path = options.output;
  }
  return path;
}

const std::string& ModelOf(int64_t scene) { return scene == 2 ? Player() : kWalker; }

void Label(benchmark::State& state) {
  static const char* const kNames[] = {"walker", "walker, no textures", "player"};
  state.SetLabel(kNames[state.range(0)]);
}

void BM_ReadYmd(benchmark::State& state) {
  Initialize();
  Label(state);
  try {
    const std::string& model = ModelOf(state.range(0));
    for (auto _ : state) {
      FileBytes file = ReadInputFile(model);
      benchmark::DoNotOptimize(YMD_Process(file.data.get(), int(file.size)));
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}
BENCHMARK(BM_ReadYmd)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_YmdexportGlb(benchmark::State& state) {
  Initialize();
  Label(state);
  try {
    ymdexport::ExportOptions options;
    options.input = ModelOf(state.range(0));
    options.output = Scratch("out.glb");
    options.textures = state.range(0) == 0;
    size_t bytes = 0;
    for (auto _ : state) {
      const ymdexport::ExportResult result = ymdexport::ExportModel(options);
      bytes = result.files[0].bytes.size();
    }
    state.counters["bytes"] = double(bytes);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}
BENCHMARK(BM_YmdexportGlb)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The scene Assimp exports: the player's source, or the walker's own
// export read back (with or without its images).
const aiScene* AssimpScene(Assimp::Importer& importer, int64_t scene) {
  if (scene == 2) {
    return importer.ReadFile(kPlayerSource, aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                aiProcess_CalcTangentSpace |
                                                aiProcess_JoinIdenticalVertices);
  }
  ymdexport::ExportOptions options;
  options.input = kWalker;
  options.output = Scratch("walker.glb");
  options.textures = scene == 0;
  const ymdexport::ExportResult result = ymdexport::ExportModel(options);
  const std::vector<uint8_t>& glb = result.files[0].bytes;
  return importer.ReadFileFromMemory(glb.data(), glb.size(), 0, "glb");
}

// NOTE: Assimp's scene copy, which its exporter starts with, asserts on the
// nested extras its glTF importer keeps as node metadata; they go.
void DropMetadata(aiNode* node) {
  delete node->mMetaData;
  node->mMetaData = nullptr;
  for (unsigned i = 0; i < node->mNumChildren; ++i) DropMetadata(node->mChildren[i]);
}

void BM_AssimpExportGlb(benchmark::State& state) {
  Initialize();
  Label(state);
  try {
    Assimp::Importer importer;
    const aiScene* scene = AssimpScene(importer, state.range(0));
    if (!scene) throw std::runtime_error(importer.GetErrorString());
    DropMetadata(scene->mRootNode);
    Assimp::Exporter exporter;
    size_t bytes = 0;
    for (auto _ : state) {
      const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "glb2");
      if (!blob) throw std::runtime_error(exporter.GetErrorString());
      bytes = blob->size;
    }
    state.counters["bytes"] = double(bytes);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}
BENCHMARK(BM_AssimpExportGlb)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_player.empty()) std::remove(g_player.c_str());
  return 0;
}
