// Cube 2's IQM files (fetched by the ymdconv tests): our reader (the file
// read, checked and made into the converter's scene) against Assimp's
// import of the same file with the steps the tool would ask of it (which
// delivers less: no skeleton, no animation), per mesh file and over the whole
// set; and Frankie's scene with its twelve animation files merged against
// Frankie alone and against reading those twelve files.
//   build/bin/ymdconv_bench --benchmark_filter=Iqm [benchmark options]
#include <assimp/postprocess.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion_notes.h"
#include "input_file.h"
#include "iqm_scene.h"
#include "source_scene.h"

namespace {

const std::string kModels = YMDCONV_BENCH_CUBE2;

constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_SortByPType |
                                  aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace |
                                  aiProcess_JoinIdenticalVertices | aiProcess_FlipUVs;

const char* const kMeshFiles[] = {"frankie/Frankie.iqm",
                                  "hudguns/chaing/chaing.iqm",
                                  "hudguns/gl/gl.iqm",
                                  "hudguns/rifle/rifle.iqm",
                                  "hudguns/rocket/rl.iqm",
                                  "hudguns/shotg/shotgun.iqm",
                                  "projectiles/rocket/rocket.iqm",
                                  "snoutx10k/hudguns/snout_hands.iqm",
                                  "snoutx10k/snoutx10k.iqm",
                                  "vwep/chaing/minigun_vwep.iqm",
                                  "vwep/gl/gl_vwep.iqm",
                                  "vwep/rifle/sniper_vwep.iqm",
                                  "vwep/rocket/rl_vwep.iqm",
                                  "vwep/shotg/shotgun_vwep.iqm"};

const char* const kFrankieAnimations[] = {"Blink", "Death1", "Drowning", "Falling",
                                          "Glide", "Idle1",  "Kick",     "Pick",
                                          "Run",   "Turn.L", "Turn.R",   "WalkBack"};

// Every IQM file of the set: the mesh files and their animation files.
std::vector<std::string> AllIqmFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kModels))
    if (entry.path().extension() == ".iqm") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void ReadOurs(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state) {
    for (const std::string& path : files) {
      try {
        const FileBytes file = ReadInputFile(path);
        ymdconv::IqmModel model = ymdconv::ReadIqm(file.data.get(), file.size, path);
        // An animation file of poses only is named as a merge names it.
        if (model.joints.empty())
          for (size_t p = 0; p < model.poseParents.size(); ++p)
            model.joints.push_back({"pose " + std::to_string(p), model.poseParents[p], {}});
        benchmark::DoNotOptimize(ymdconv::BuildIqmScene(model, path));
      } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
      }
    }
  }
}

void ImportAssimp(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state)
    for (const std::string& path : files) {
      Assimp::Importer importer;
      benchmark::DoNotOptimize(importer.ReadFile(path, kImportSteps));
    }
}

ymdconv::ConvertOptions FrankieOptions(bool withAnimations) {
  ymdconv::ConvertOptions options;
  options.input = kModels + "/frankie/Frankie.iqm";
  options.output = "/dev/null";
  options.writeTextures = false;
  if (withAnimations)
    for (const char* animation : kFrankieAnimations)
      options.animations.push_back({kModels + "/frankie/Frankie_" + animation + ".iqm", ""});
  return options;
}

void FrankieScene(benchmark::State& state, bool withAnimations) {
  const ymdconv::ConvertOptions options = FrankieOptions(withAnimations);
  for (auto _ : state) {
    ymdconv::ConversionNotes notes;
    try {
      const ymdconv::SourceScene scene(options, notes);
      benchmark::DoNotOptimize(&scene);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
}

// The twelve files read on their own: the least a merge must cost.
void FrankieAnimationFiles(benchmark::State& state) {
  std::vector<std::string> files;
  for (const char* animation : kFrankieAnimations)
    files.push_back(kModels + "/frankie/Frankie_" + animation + ".iqm");
  std::vector<ymdconv::IqmJoint> joints;
  {
    const FileBytes file = ReadInputFile(kModels + "/frankie/Frankie.iqm");
    joints = ymdconv::ReadIqm(file.data.get(), file.size, "Frankie.iqm").joints;
  }
  for (auto _ : state)
    for (const std::string& path : files) {
      const FileBytes file = ReadInputFile(path);
      ymdconv::IqmModel model = ymdconv::ReadIqm(file.data.get(), file.size, path);
      model.joints = joints;  // as the merge names their poses
      benchmark::DoNotOptimize(ymdconv::BuildIqmAnimations(model, path));
    }
}

bool Register() {
  for (const char* mesh : kMeshFiles) {
    const std::vector<std::string> file{kModels + "/" + mesh};
    benchmark::RegisterBenchmark((std::string("BM_IqmOurs/") + mesh).c_str(), ReadOurs, file)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_IqmAssimp/") + mesh).c_str(), ImportAssimp, file)
        ->Unit(benchmark::kMicrosecond);
  }
  const std::vector<std::string> all = AllIqmFiles();
  const std::string set = "/all_" + std::to_string(all.size()) + "_files";
  benchmark::RegisterBenchmark(("BM_IqmOurs" + set).c_str(), ReadOurs, all)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_IqmAssimp" + set).c_str(), ImportAssimp, all)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_IqmFrankieScene/alone", FrankieScene, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_IqmFrankieScene/with_12_animation_files", FrankieScene, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_IqmFrankieAnimationFilesRead", FrankieAnimationFiles)
      ->Unit(benchmark::kMillisecond);
  return true;
}

const bool kRegistered = Register();

}  // namespace
