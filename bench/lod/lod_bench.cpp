// Levels of detail against peers, all in one run (see CMakeLists.txt).
//   lod_bench [runs]
// 1. Simplification: the model exported as glTF (ymdexport) is simplified by
//    gltfpack -si R and converted back with ymdconv; ours is ymdlod --lods 1
//    --lod-ratio R on the same glTF converted back. Times are process wall
//    times (medians); pixels are each level against the full model, all
//    drawn from one camera at our level's switch distance.
// 2. The viewer's frame (its drawing code, offscreen, with read-back) for the
//    walker and Minetest's player with and without draw order.
// 3. ymdtool lods on a model with levels against, per level, two ymdtool
//    render runs and one ymdtool compare.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "draw_order.h"
#include "lod_check.h"
#include "model_levels.h"
#include "offscreen_render.h"
#include "process_timing.h"
#include "ymd_builder.h"
#include "program_args.h"

namespace {

const std::string kBin = BIN_DIR;

bool Exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

void WriteModel(const std::string& path, const ymdbuild::Model& model) {
  const std::vector<uint8_t> bytes = ymdbuild::Build(model);
  FILE* file = fopen(path.c_str(), "wb");
  if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    fprintf(stderr, "lod_bench: cannot write %s\n", path.c_str());
    exit(1);
  }
  fclose(file);
}

// The sphere with every vertex on its first bone (at rest, model space), so
// that gltfpack's output can lose its skin (below) and stay in place.
ymdbuild::Model Rigid(ymdbuild::Model model) {
  for (ymdbuild::BodyPart& part : model.bodyParts)
    for (ymdbuild::PartModel& choice : part.models)
      for (auto* stream : {&choice.submodel.positions, &choice.submodel.normals,
                           &choice.submodel.tangents, &choice.submodel.binormals})
        for (ymdbuild::StreamEntry& entry : *stream) {
          entry.resize(1);
          entry[0].weight = 1;
        }
  return model;
}

// gltfpack 0.18 stores weights as normalised bytes, which Assimp 5.2 reads
// as vanishing floats: the skin is dropped, leaving the mesh in the model's
// own axes (z up, facing +x).
bool DropSkin(const std::string& gltf) {
  nlohmann::json document;
  {
    std::ifstream in(gltf);
    if (!in) return false;
    in >> document;
  }
  for (nlohmann::json& node : document["nodes"]) node.erase("skin");
  document.erase("skins");
  for (nlohmann::json& mesh : document["meshes"])
    for (nlohmann::json& primitive : mesh["primitives"]) {
      primitive["attributes"].erase("JOINTS_0");
      primitive["attributes"].erase("WEIGHTS_0");
    }
  std::ofstream out(gltf);
  out << document;
  return bool(out);
}

double MedianWall(const std::vector<std::string>& args, int runs, int okStatus = 0) {
  TimeSamples samples;
  for (int r = 0; r < runs; ++r)
    if (!samples.Add(TimeRun(args, okStatus))) {
      fprintf(stderr, "lod_bench: failed: %s ...\n", args[0].c_str());
      return -1;
    }
  return Median(samples.wall);
}

std::vector<uint8_t> Render(cOffscreenRenderer& renderer, const std::string& model, int lod,
                            const float origin[3], const float angles[3]) {
  RenderOptions options;
  options.model = model;
  options.hasFrame = true;
  options.lod = lod;
  // gltfpack drops texture coordinates a material without a texture does
  // not use: shading alone is compared.
  options.map = STUDIO_MAP_WHITE;
  renderer.Begin(options);
  renderer.SetCamera(origin, angles);
  std::vector<uint8_t> rgb(800 * 600 * 3);
  renderer.Draw(rgb.data());
  renderer.End();
  return rgb;
}

int Triangles(cOffscreenRenderer& renderer, const std::string& model) {
  return CheckLevels(renderer, model, {}).triangles;
}

void Simplification(cOffscreenRenderer& renderer, const std::string& name,
                    const std::string& model, const std::string& work, float ratio, int runs) {
  const std::string glb = work + "/" + name + ".glb", full = work + "/" + name + "_full.ymd",
                    ours = work + "/" + name + "_ours.ymd", peer = work + "/" + name + "_peer.gltf",
                    peerYmd = work + "/" + name + "_peer.ymd";
  const std::string r = std::to_string(ratio);
  if (MedianWall({kBin + "/ymdexport", model, glb, "--no-animations", "--no-textures"}, 1) < 0 ||
      MedianWall({kBin + "/ymdconv", glb, full, "--no-textures"}, 1) < 0)
    return;
  const double oursMs = MedianWall(
      {kBin + "/ymdlod", full, ours, "--lods", "1", "--lod-ratio", r, "--no-draw-order"}, runs);
  const double peerMs = MedianWall({"gltfpack", "-i", glb, "-o", peer, "-si", r, "-noq"}, runs);
  if (oursMs < 0 || peerMs < 0 || !DropSkin(peer) ||
      MedianWall({kBin + "/ymdconv", peer, peerYmd, "--no-textures", "--up", "z", "--forward", "x"},
                 1) < 0)
    return;
  const LodCheck check = CheckLevels(renderer, ours, {});
  if (check.levels.empty()) {
    printf("%s: no level could be made at ratio %s\n", name.c_str(), r.c_str());
    return;
  }
  // One camera for all three: the full model's view moved to our level's distance.
  RenderOptions options;
  options.model = full;
  options.hasFrame = true;
  renderer.Begin(options);
  renderer.MoveCameraTo(check.levels[0].distance);
  float origin[3], angles[3];
  renderer.GetCamera(origin, angles);
  renderer.End();
  const std::vector<uint8_t> reference = Render(renderer, full, 0, origin, angles);
  const ImageComparison oursDiff =
      CompareImages(reference.data(), Render(renderer, ours, 1, origin, angles).data(), 800, 600, {});
  const ImageComparison peerDiff = CompareImages(
      reference.data(), Render(renderer, peerYmd, 0, origin, angles).data(), 800, 600, {});
  printf("%s, ratio %s, %d triangles, white map, at distance %.4g:\n", name.c_str(), r.c_str(),
         check.triangles, double(check.levels[0].distance));
  printf("  ours (ymdlod):       %5d triangles  %7.1f ms  %6lld differing pixels\n",
         check.levels[0].triangles, oursMs, static_cast<long long>(oursDiff.differing));
  printf("  gltfpack -si %s: %5d triangles  %7.1f ms  %6lld differing pixels\n", r.c_str(),
         Triangles(renderer, peerYmd), peerMs, static_cast<long long>(peerDiff.differing));
}

double FrameMs(cOffscreenRenderer& renderer, const std::string& model, int frames) {
  RenderOptions options;
  options.model = model;
  options.hasFrame = true;
  renderer.Begin(options);
  std::vector<uint8_t> rgb(800 * 600 * 3);
  renderer.Draw(rgb.data());  // the first frame uploads what it needs
  std::vector<double> samples;
  for (int f = 0; f < frames; ++f) {
    const auto start = std::chrono::steady_clock::now();
    renderer.Draw(rgb.data());
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  renderer.End();
  return Median(samples);
}

void DrawOrder(cOffscreenRenderer& renderer, const std::string& name, const std::string& plain,
               const std::string& ordered, int frames) {
  // Alternated, so that a busy moment on the machine hits both alike.
  std::vector<double> without, with;
  for (int round = 0; round < 5; ++round) {
    without.push_back(FrameMs(renderer, plain, frames));
    with.push_back(FrameMs(renderer, ordered, frames));
  }
  printf("%s frame: %.3f ms in its own order, %.3f ms in draw order (ratio %.3f)\n",
         name.c_str(), Median(without), Median(with), Median(with) / Median(without));
}

}  // namespace

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "lod_bench",
                        "usage: lod_bench [RUNS]\n  level-of-detail simplification against its peers (5 runs)\n", 0, 1);
  const int runs = argc > 1 ? atoi(argv[1]) : 5;
  char pattern[] = "/tmp/lod_bench.XXXXXX";
  const std::string work = mkdtemp(pattern);
  const std::string sphere = work + "/sphere.ymd";
  WriteModel(sphere, Rigid(ymdbuild::SphereModel(48, 64)));
  const std::string character =
      std::string(MODELS_DIR) + "/games/minetest_game/mods/player_api/models/character.b3d";
  const std::string valve = std::string(MODELS_DIR) + "/mods/pipeworks/models/pipeworks_valve_off.obj";

  WithRenderLibraries([&] {
    cOffscreenRenderer renderer(800, 600);
    printf("1. simplification, ours against gltfpack (%d runs, medians)\n", runs);
    Simplification(renderer, "sphere", sphere, work, 0.5f, runs);
    if (Exists(valve)) {
      const std::string valveYmd = work + "/valve.ymd";
      if (MedianWall({kBin + "/ymdconv", valve, valveYmd, "--no-textures"}, 1) >= 0)
        Simplification(renderer, "valve", valveYmd, work, 0.5f, runs);
    }

    printf("2. the viewer's frame (800 x 600 with read-back), median of 5 x 40 frames\n");
    ymdbuild::Model walker = ymdbuild::WalkerModel(), ordered = walker;
    for (ymdbuild::BodyPart& part : ordered.bodyParts)
      for (ymdbuild::PartModel& choice : part.models) {
        lod::OptimizeDrawOrder(choice.submodel);
        for (ymdbuild::LodLevel& level : choice.lods) lod::OptimizeDrawOrder(level.submodel);
      }
    WriteModel(work + "/walker.ymd", walker);
    WriteModel(work + "/walker_ordered.ymd", ordered);
    DrawOrder(renderer, "walker", work + "/walker.ymd", work + "/walker_ordered.ymd", 40);
    ymdbuild::Model big = ymdbuild::SphereModel(64, 120), bigOrdered = big;
    lod::OptimizeDrawOrder(bigOrdered.bodyParts[0].models[0].submodel);
    WriteModel(work + "/big.ymd", big);
    WriteModel(work + "/big_ordered.ymd", bigOrdered);
    DrawOrder(renderer, "sphere 64 x 120", work + "/big.ymd", work + "/big_ordered.ymd", 40);
    if (Exists(character)) {
      const std::string plain = work + "/character.ymd", drawn = work + "/character_ordered.ymd";
      if (MedianWall({kBin + "/ymdconv", character, plain, "--no-textures", "--lods", "1",
                      "--no-draw-order"}, 1) >= 0 &&
          MedianWall({kBin + "/ymdconv", character, drawn, "--no-textures", "--lods", "1"}, 1) >= 0)
        DrawOrder(renderer, "Minetest player", plain, drawn, 40);
    }
  });

  printf("3. ymdtool lods against ymdtool render x 2 + ymdtool compare per level (%d runs)\n",
         runs);
  const std::string levels = work + "/sphere_levels.ymd";
  MedianWall({kBin + "/ymdlod", sphere, levels, "--lods", "3"}, 1);
  const double one = MedianWall({kBin + "/ymdtool", "lods", levels, "--max-diff-ratio", "1"}, runs);
  const int count = 3;
  std::vector<double> separate;
  for (int r = 0; r < runs; ++r) {
    double total = 0;
    for (int level = 1; level <= count; ++level) {
      total += TimeRun({kBin + "/ymdtool", "render", levels, work + "/a.png"}).wall;
      total += TimeRun({kBin + "/ymdtool", "render", levels, work + "/b.png", "--lod",
                        std::to_string(level)})
                   .wall;
      // The figures are what counts here, not the verdict.
      total += TimeRun({kBin + "/ymdtool", "compare", work + "/a.png", work + "/b.png",
                        "--max-diff-ratio", "1"})
                   .wall;
    }
    separate.push_back(total);
  }
  printf("  ymdtool lods, %d levels:        %7.1f ms\n", count, one);
  printf("  renders and compares:          %7.1f ms   ratio %.2f (goal >= 3)\n",
         Median(separate), Median(separate) / one);
  std::string remove = "rm -rf '" + work + "'";
  return system(remove.c_str()) == 0 ? 0 : 1;
}
