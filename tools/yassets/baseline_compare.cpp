// The worker's side of a baseline: a model's renders compared with the
// baseline's, and its sequences drawn.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "asset_checker.h"
#include "baseline.h"
#include "image_compare.h"
#include "info_json.h"
#include "offscreen_render.h"
#include "png_io.h"
#include "studio_internal.h"
#include "tool_error.h"

namespace {

// Sequence frames are drawn about four times a second of playing time, and
// never more than this many per sequence.
constexpr double kSecondsBetweenFrames = 0.25;
constexpr int kMaxFramesPerSequence = 120;

std::string BaseName(const std::string& name) { return name.substr(name.find('/') + 1); }

// The frames of a sequence to draw: at its own rate, one every quarter of a
// second of playing (every frame when it is slower than that).
// The frames of a sequence to draw: at its own rate, one every quarter of a
// second of playing (every frame when it is slower than that).
std::vector<int> SampledFrames(const YMD_Sequence& sequence) {
  const int last = std::max(0, sequence.frameCount - 1);
  int step = 1;
  if (std::isfinite(sequence.frameRate) && sequence.frameRate > 0)
    step = std::max(1, int(std::lround(double(sequence.frameRate) * kSecondsBetweenFrames)));
  if (last / step + 1 > kMaxFramesPerSequence)
    step = (last + kMaxFramesPerSequence - 2) / (kMaxFramesPerSequence - 1);
  std::vector<int> frames;
  for (int frame = 0; frame <= last; frame += step) frames.push_back(frame);
  return frames;
}

struct ViewResult {
  Json figures;
  bool changed = false;
  std::string line;  // for the finding
};

ImageComparison Identical(int width, int height, const ImageCompareOptions& options) {
  ImageComparison same;
  same.width = width;
  same.height = height;
  same.pixels = int64_t(width) * height;
  same.options = options;
  return same;
}

// Compares the render `image` with the baseline's `old` (both under their
// report directories). Throws ToolError when the baseline's image is not a
// PNG of the render's size.
ViewResult CompareView(const std::string& view, const std::string& image, const std::string& old,
                       const BaselineSettings& settings, const std::string& reportRoot) {
  const ImageCompareOptions options{settings.tolerance, settings.maxDiffRatio};
  const std::string oldPath = settings.dir + "/" + old, newPath = reportRoot + "/" + image;
  ImageComparison comparison;
  std::vector<uint8_t> diff;
  PngStoredImage oldStored, newStored;
  // The same renderer and PNG writer store equal pixels in equal bytes.
  if (ReadPngStored(oldPath, &oldStored) && ReadPngStored(newPath, &newStored) &&
      oldStored.imageChunks == newStored.imageChunks) {
    comparison = Identical(settings.width, settings.height, options);
  } else {
    PngImage before = ReadPng(oldPath), after = ReadPng(newPath);
    FlattenToRgb(&before);
    FlattenToRgb(&after);
    if (before.width != after.width || before.height != after.height)
      ToolFail("%s: %dx%d, the render is %dx%d", oldPath.c_str(), before.width, before.height,
               after.width, after.height);
    comparison = CompareImages(before.pixels.data(), after.pixels.data(), after.width, after.height,
                               options, &diff);
  }
  ViewResult result;
  result.figures = Json{{"view", view}, {"image", image}, {"baseline", nullptr}, {"diff", nullptr}};
  result.figures.update(ToJson(DescribeComparison(comparison)));
  if (comparison.pass) return result;
  result.changed = true;
  result.line = view + ": " + FormatComparisonLine(comparison);
  // The report keeps the old picture: the baseline may be replaced.
  const std::string kept = "baseline/" + BaseName(old), diffName = "diffs/" + BaseName(image);
  if (!CopyFileAtomically(oldPath, reportRoot + "/" + kept))
    ToolFail("%s: cannot be copied into the report", oldPath.c_str());
  PngImage diffImage;
  diffImage.width = comparison.width;
  diffImage.height = comparison.height;
  diffImage.channels = 3;
  diffImage.pixels = std::move(diff);
  WritePng(reportRoot + "/" + diffName, diffImage, "", PngCompression::kFastest);
  result.figures["baseline"] = kept;
  result.figures["diff"] = diffName;
  return result;
}

}  // namespace

void cBaseline::RenderSequences(cAssetChecker& checker, const std::string& reportRoot,
                                Json& entry) const {
  cOffscreenRenderer* renderer = &checker.Renderer();
  const std::string path = PathFromText(entry["path"]);
  const std::string thumbnail = ThumbnailName(path);
  const std::string base = thumbnail.substr(7, thumbnail.size() - 11);  // "thumbs/" and ".png"
  RenderOptions options;
  options.model = path;
  options.width = settings_.width;
  options.height = settings_.height;
  options.view = settings_.view;
  PngImage image = RgbImage(settings_.width, settings_.height);
  entry["frames"] = Json::array();
  try {
    renderer->Begin(options);
    const int32_t count = renderer->model().header->sequenceCount;
    for (int32_t s = 0; s < count; ++s) {
      options.sequence = std::to_string(s);
      renderer->Begin(options);
      const YMD_Sequence& sequence = StudioSequence(renderer->model().header, s);
      const std::string label(sequence.label, strnlen(sequence.label, sizeof sequence.label));
      for (int frame : SampledFrames(sequence)) {
        renderer->model().frame = float(frame);
        renderer->Draw(image.pixels.data());
        const std::string name =
            "frames/" + base + "-" + std::to_string(s) + "-" + std::to_string(frame) + ".png";
        WritePng(reportRoot + "/" + name, image, "", PngCompression::kFastest);
        entry["frames"].push_back(
            Json{{"sequence", s}, {"label", label}, {"frame", frame}, {"image", name}});
      }
    }
  } catch (const ToolError& error) {
    renderer->End();
    entry["frames"] = Json::array();
    AddFinding(entry, Level::kError, "render.failed", std::string("sequences: ") + error.what());
    return;
  }
  renderer->End();
}

void cBaseline::CompareModel(cAssetChecker& checker, const std::string& reportRoot,
                             Json& entry) const {
  if (entry["kind"] != "ymd" || entry["hash"].is_null() || HasErrorCode(entry, "ymd.")) return;
  if (settings_.sequences && entry["thumbnail"].is_string())
    RenderSequences(checker, reportRoot, entry);
  if (settings_.dir.empty()) return;
  const auto found = models_.find(Key(entry["path"], settings_.roots));
  Json comparison = Json{{"baseline", found == models_.end() ? "new" : "compared"},
                         {"changed", false},
                         {"views", Json::array()}};
  if (found != models_.end()) {
    const Images& old = found->second;
    // A view is compared when both runs drew it.
    std::vector<std::pair<std::string, std::string>> views;  // name, this run's image
    std::vector<std::string> olds;
    if (entry["thumbnail"].is_string() && !old.thumbnail.empty()) {
      views.emplace_back("thumbnail", entry["thumbnail"]);
      olds.push_back(old.thumbnail);
    }
    if (entry.contains("frames")) {
      for (const Json& frame : entry["frames"]) {
        const auto was = old.frames.find(FrameKey(frame["sequence"], frame["frame"]));
        if (was == old.frames.end()) continue;
        views.emplace_back("sequence " + frame["label"].get<std::string>() + " frame " +
                               std::to_string(frame["frame"].get<int>()),
                           frame["image"]);
        olds.push_back(was->second);
      }
    }
    std::string lines;
    int changed = 0;
    for (size_t i = 0; i < views.size(); ++i) {
      try {
        ViewResult result =
            CompareView(views[i].first, views[i].second, olds[i], settings_, reportRoot);
        if (result.changed && ++changed <= 3) lines += (lines.empty() ? "" : "; ") + result.line;
        comparison["views"].push_back(std::move(result.figures));
      } catch (const ToolError& error) {
        AddFinding(entry, Level::kWarning, "render.baseline-unreadable", error.what());
      }
    }
    if (changed > 3) lines += "; " + std::to_string(changed - 3) + " more views differ";
    if (changed) {
      comparison["changed"] = true;
      AddFinding(entry, settings_.strict ? Level::kError : Level::kWarning, "render.changed",
                 std::to_string(changed) + " of " + std::to_string(views.size()) +
                     " renders differ from the baseline: " + lines);
    }
  }
  entry["comparison"] = std::move(comparison);
}
