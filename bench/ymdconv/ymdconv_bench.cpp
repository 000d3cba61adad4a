// Converting Minetest's player (character.b3d, 6 bones, 221 frames cut into
// six sequences) in process, next to the bare Assimp import the conversion
// starts with and that import run in a child process as the tool runs it, and loading the result:
// YMD_Process on a copy of the file image plus YMD_LoadMeshes for the first frame. Run the ymdconv
// tests once first: they fetch the model into the build tree.
//   build/bin/ymdconv_bench [benchmark options]
#include <assimp/postprocess.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert.h"
#include "isolated_import.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace {

const std::string kModel = YMDCONV_BENCH_MODEL;

ymdconv::ConvertOptions PlayerOptions(const std::string& output) {
  ymdconv::ConvertOptions options;
  options.input = kModel;
  options.output = output;
  options.writeTextures = false;
  const struct {
    const char* label;
    int first, last;
  } motions[] = {{"stand", 0, 79},   {"sit", 81, 160},   {"lay", 162, 166},
                 {"walk", 168, 187}, {"mine", 189, 198}, {"walk_mine", 200, 219}};
  for (const auto& m : motions) options.sequences.push_back({m.label, m.first, m.last, 30});
  return options;
}

constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_SortByPType |
                                  aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace |
                                  aiProcess_JoinIdenticalVertices | aiProcess_FlipUVs;

std::string ScratchPath() { return "/tmp/ymdconv_bench_" + std::to_string(getpid()) + ".ymd"; }

void BM_AssimpImportAlone(benchmark::State& state) {
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(kModel, kImportSteps);
    if (!scene) state.SkipWithError("the model is missing: run the ymdconv tests first");
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_AssimpImportAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same import in a child process, handed back through Assimp's binary
// dump: the price of surviving a crashing importer.
void BM_IsolatedImport(benchmark::State& state) {
  for (auto _ : state) {
    Assimp::Importer importer;
    try {
      benchmark::DoNotOptimize(
          ymdconv::ImportIsolated(importer, kModel, {kImportSteps}, {}, false));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
}
BENCHMARK(BM_IsolatedImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertPlayer(benchmark::State& state) {
  const std::string output = ScratchPath();
  const ymdconv::ConvertOptions options = PlayerOptions(output);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(ymdconv::Convert(options));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
  std::remove(output.c_str());
}
BENCHMARK(BM_ConvertPlayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessAndFirstFrame(benchmark::State& state) {
  const std::string output = ScratchPath();
  try {
    ymdconv::Convert(PlayerOptions(output));
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  std::ifstream file(output, std::ios::binary);
  const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};
  std::remove(output.c_str());
  YMD_Initialize(nullptr, nullptr);
  std::vector<char> buffer;
  for (auto _ : state) {
    buffer = image;
    YMD_Process(buffer.data(), int(buffer.size()));
    YMD_LoadedMesh* meshes = nullptr;
    int count = 0;
    float boundsMin[3], boundsMax[3];
    YMD_LoadMeshes(buffer.data(), 0, 0, 0, 0, boundsMin, boundsMax, &meshes, &count);
    YMD_FreeMeshes(meshes, count);
  }
}
BENCHMARK(BM_ProcessAndFirstFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
