// A 40-frame 256 x 256 walk as an animated WebP (lossless and lossy) and a
// GIF: ymdtool rendering a PNG series that ffmpeg then encodes, against
// ymdtool writing the animation itself in one process. The ways alternate
// in one run; medians of the end-to-end times are compared, then the
// files' sizes and their fidelity to the PNG frames (PSNR over all frames).
//   ymdtool_animation_bench [runs]
// Skips, saying so, where ffmpeg is not installed (Debian's ffmpeg package).
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation_reader.h"
#include "process_timing.h"
#include "program_args.h"

namespace {

constexpr int kFrames = 40;

bool OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    rest.erase(0, colon == std::string::npos ? rest.size() : colon + 1);
  }
  return false;
}

std::vector<uint8_t> ReadRgb(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  return rgb;
}

// Over every frame; infinite for an exact copy, 0 for the wrong frame count.
double Psnr(const ymdtool_test::DecodedAnimation& animation,
            const std::vector<std::vector<uint8_t>>& reference) {
  if (!animation.error.empty() || animation.frames.size() != reference.size()) return 0;
  double squares = 0, count = 0;
  for (size_t f = 0; f < reference.size(); ++f) {
    if (animation.frames[f].size() != reference[f].size()) return 0;
    for (size_t i = 0; i < reference[f].size(); ++i) {
      const double d = double(animation.frames[f][i]) - reference[f][i];
      squares += d * d;
    }
    count += double(reference[f].size());
  }
  return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * count / squares);
}

long long FileSize(const std::string& path) {
  return (long long)ymdtool_test::FileBytes(path).size();
}

struct Way {
  const char* name;
  const char* stem;                        // of the files made
  std::vector<std::string> ffmpegOptions;  // after the input
  std::vector<std::string> toolOptions;    // after the walk's
  const char* extension;
  ymdtool_test::DecodedAnimation (*read)(const std::string&);
};

// Milliseconds of each run: wall and CPU, the PNG series and ffmpeg added.
struct Times {
  std::vector<double> piped, direct, pipedCpu, directCpu, series;
};

}  // namespace

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "ymdtool_animation_bench",
                        "usage: ymdtool_animation_bench [RUNS]\n  ymdtool render of a frame series against ffmpeg (5 runs)\n", 0, 1);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  if (!OnPath("ffmpeg")) {
    printf("ymdtool_animation_bench: skipped: no ffmpeg on PATH (Debian's ffmpeg package)\n");
    return 0;
  }
  char dir[] = "/tmp/ymdtool_animation_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string at = std::string(dir) + "/";
  // Frames 0, 0.5, ... 19.5 of the 24-a-second walk.
  const std::vector<std::string> walk = {"--sequence", "walk",   "--frames",
                                         "0:19.5:0.5", "--size", "256x256"};
  std::vector<std::string> series = {YMDTOOL_PROGRAM, "render", WALKER_MODEL, at + "frame.png"};
  series.insert(series.end(), walk.begin(), walk.end());

  std::vector<Way> ways = {{"WebP lossless",
                            "lossless",
                            {"-c:v", "libwebp_anim", "-lossless", "1"},
                            {},
                            ".webp",
                            ymdtool_test::ReadWebp},
                           {"WebP quality 75",
                            "lossy",
                            {"-c:v", "libwebp_anim", "-quality", "75"},
                            {"--quality", "75"},
                            ".webp",
                            ymdtool_test::ReadWebp},
                           {"GIF",
                            "paletted",
                            {"-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse"},
                            {},
                            ".gif",
                            ymdtool_test::ReadGif}};
  const auto commands = [&](const Way& way, std::vector<std::string>* ffmpeg,
                            std::vector<std::string>* tool) {
    const std::string suffix = std::string(way.stem) + way.extension;
    *ffmpeg = {"ffmpeg", "-v", "error", "-y", "-framerate", "24", "-i", at + "frame%04d.png"};
    ffmpeg->insert(ffmpeg->end(), way.ffmpegOptions.begin(), way.ffmpegOptions.end());
    ffmpeg->insert(ffmpeg->end(), {"-loop", "0", at + "ffmpeg-" + suffix});
    *tool = {YMDTOOL_PROGRAM, "render", WALKER_MODEL, at + "ymdtool-" + suffix};
    tool->insert(tool->end(), walk.begin(), walk.end());
    tool->insert(tool->end(), {"--fps", "24"});
    tool->insert(tool->end(), way.toolOptions.begin(), way.toolOptions.end());
  };
  std::vector<Times> wayTimes(ways.size());
  for (int run = -1; run < runs; ++run) {  // run -1 warms the caches
    for (size_t w = 0; w < ways.size(); ++w) {
      const Way& way = ways[w];
      Times& times = wayTimes[w];
      std::vector<std::string> ffmpeg, tool;
      commands(way, &ffmpeg, &tool);
      const RunTimes pngs = TimeRun(series), encode = TimeRun(ffmpeg), direct = TimeRun(tool);
      if (pngs.wall < 0 || encode.wall < 0 || direct.wall < 0) {
        fprintf(stderr, "ymdtool_animation_bench: a run of %s failed\n", way.name);
        return 1;
      }
      if (run < 0) continue;
      times.piped.push_back(pngs.wall + encode.wall);
      times.series.push_back(pngs.wall);
      times.direct.push_back(direct.wall);
      times.pipedCpu.push_back(pngs.cpu + encode.cpu);
      times.directCpu.push_back(direct.cpu);
    }
  }

  std::vector<std::vector<uint8_t>> reference;
  for (int f = 0; f < kFrames; ++f) {
    char name[32];
    snprintf(name, sizeof name, "frame%04d.png", f);
    reference.push_back(ReadRgb(at + name));
  }
  // On a machine whose cores are busy the wall times stretch by the share of
  // a core the runs get; the CPU times (all threads) do not.
  printf("%d runs (alternating), medians; 40 frames of 256x256, end to end\n", runs);
  printf("%-16s %22s %22s %8s\n", "", "PNGs + ffmpeg", "ymdtool in one go", "speed-up");
  for (size_t w = 0; w < ways.size(); ++w) {
    const Way& way = ways[w];
    const Times& times = wayTimes[w];
    std::vector<std::string> ffmpeg, tool;
    commands(way, &ffmpeg, &tool);
    const std::string ffmpegFile = ffmpeg.back(), toolFile = tool[3];
    const double piped = Median(times.piped), direct = Median(times.direct);
    printf("%-16s %8.0f ms %11lld B %8.0f ms %11lld B %7.2fx  (goal 3x)\n", way.name, piped,
           FileSize(ffmpegFile), direct, FileSize(toolFile), piped / direct);
    const double pipedCpu = Median(times.pipedCpu), directCpu = Median(times.directCpu);
    printf("%-16s %8.0f ms CPU %21.0f ms CPU %9.2fx\n", "", pipedCpu, directCpu,
           pipedCpu / directCpu);
    printf("%-16s %19.2f dB %19.2f dB   PSNR against the PNG frames\n", "",
           Psnr(way.read(ffmpegFile), reference), Psnr(way.read(toolFile), reference));
  }
  // Both ways start ymdtool and draw every frame: the PNG series alone is
  // what neither can go below.
  std::vector<double> seriesWall;
  for (const Times& times : wayTimes)
    seriesWall.insert(seriesWall.end(), times.series.begin(), times.series.end());
  printf("the PNG series alone (ymdtool's start, load and drawing): %.0f ms\n", Median(seriesWall));
  if (system(("rm -rf '" + std::string(dir) + "'").c_str()) != 0) return 1;
  return 0;
}
