#include "baseline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "asset_checker.h"
#include "asset_walk.h"
#include "image_compare.h"
#include "offscreen_render.h"
#include "png_io.h"
#include "report_dir.h"
#include "studio_internal.h"
#include "tool_error.h"

namespace {

// Sequence frames are drawn about four times a second of playing time, and
// never more than this many per sequence.
constexpr double kSecondsBetweenFrames = 0.25;
constexpr int kMaxFramesPerSequence = 120;

bool EmptyOrMissing(const std::string& dir) {
  struct stat info;
  return (stat(dir.c_str(), &info) != 0 && errno == ENOENT) || IsEmptyDirectory(dir);
}

// The report's own image names only: "thumbs/NAME.png" or "frames/NAME.png",
// never a way out of its directory.
bool IsReportImage(const Json& name) {
  if (!name.is_string()) return false;
  const std::string text = name;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  const std::string folder = text.substr(0, slash), file = text.substr(slash + 1);
  return (folder == "thumbs" || folder == "frames") && file.size() > 4 && file[0] != '.' &&
         file.find('/') == std::string::npos && file.compare(file.size() - 4, 4, ".png") == 0;
}

std::string FrameKey(int sequence, double frame) {
  char text[48];
  snprintf(text, sizeof text, "%d/%g", sequence, frame);
  return text;
}

std::string BaseName(const std::string& name) { return name.substr(name.find('/') + 1); }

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

void cBaseline::MakeFolders(const std::string& reportRoot) const {
  if (settings_.sequences) mkdir((reportRoot + "/frames").c_str(), 0755);
  if (settings_.dir.empty()) return;
  mkdir((reportRoot + "/baseline").c_str(), 0755);
  mkdir((reportRoot + "/diffs").c_str(), 0755);
}

cBaseline::cBaseline(const BaselineSettings& settings, bool missingIsEmpty) : settings_(settings) {
  if (settings.dir.empty()) return;  // sequences drawn, nothing compared
  const std::string file = settings.dir + "/report.json";
  std::string text;
  if (!ReadTextFile(file, &text)) {
    if (missingIsEmpty && EmptyOrMissing(settings.dir)) return;
    ToolFail("%s: holds no yassets report (no readable report.json)", settings.dir.c_str());
  }
  // Not const: a key the file lacks reads as null instead of failing.
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document["tool"].is_object() ||
      document["tool"]["name"] != "yassets" || !document["options"].is_object() ||
      !document["assets"].is_array())
    ToolFail("%s: not a yassets report", file.c_str());
  // Fields compared as JSON values: one of an unexpected type is unequal, never thrown on.
  if (document["schema"] != 1)
    ToolFail("%s: report schema %s; this yassets reads schema 1", file.c_str(),
             document["schema"].dump().c_str());
  Json& options = document["options"];
  const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
  if (options["render"] != true)
    ToolFail("%s: made with --no-render: there are no renders to compare", file.c_str());
  if (options["size"] != size)
    ToolFail("%s: renders of %s, this run's are %s (--size)", file.c_str(),
             options["size"].is_string() ? options["size"].get<std::string>().c_str() : "?",
             size.c_str());
  if (options.contains("shard") || document.contains("missingShards"))
    ToolFail("%s: a partial report (a share of a tree)", file.c_str());
  if (settings.sequences && options["sequences"] != true)
    ToolFail("%s: made without --sequences: no sequence frames to compare", file.c_str());
  if (document["roots"].is_array())
    for (const Json& root : document["roots"])
      if (root.is_string()) baselineRoots_.push_back(root);

  for (Json& asset : document["assets"]) {
    if (!asset.is_object() || asset["kind"] != "ymd" || !asset["path"].is_string()) continue;
    const std::string path = asset["path"];
    Images images;
    const Json& thumbnail = asset["thumbnail"];
    if (!thumbnail.is_null() && !IsReportImage(thumbnail))
      ToolFail("%s: %s: names an image outside the report", file.c_str(), path.c_str());
    if (thumbnail.is_string()) images.thumbnail = thumbnail;
    if (asset["frames"].is_array()) {
      for (Json& frame : asset["frames"]) {
        if (!frame.is_object() || !frame["sequence"].is_number_integer() ||
            !frame["frame"].is_number() || !IsReportImage(frame["image"]))
          ToolFail("%s: %s: a sequence frame without its image", file.c_str(), path.c_str());
        images.frames[FrameKey(frame["sequence"], frame["frame"])] = frame["image"];
      }
    }
    const std::string key = Key(path, baselineRoots_);
    pathOf_[key] = path;
    models_[key] = std::move(images);
  }
}

// The same asset in two trees: its path below the root of the same place in
// the roots (so a checkout elsewhere compares), else its path as written.
std::string cBaseline::Key(const std::string& path, const std::vector<std::string>& roots) const {
  for (size_t i = 0; i < roots.size(); ++i) {
    const std::string& root = roots[i];
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
      return std::to_string(i) + ":" + path.substr(root.size() + 1);
    if (path == root) return std::to_string(i) + ":";
  }
  return "-:" + path;
}

void cBaseline::RenderSequences(cAssetChecker& checker, const std::string& reportRoot,
                                Json& entry) const {
  std::string problem;
  cOffscreenRenderer* renderer = checker.Renderer(&problem);
  if (!renderer) return;  // the thumbnail's render.failed says why
  const std::string path = entry["path"];
  const std::string thumbnail = ThumbnailName(path);
  const std::string base = thumbnail.substr(7, thumbnail.size() - 11);  // "thumbs/" and ".png"
  RenderOptions options;
  options.model = path;
  options.width = settings_.width;
  options.height = settings_.height;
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

void cBaseline::Note(const Json& brief) {
  if (brief["kind"] != "ymd") return;
  const std::string path = brief["path"];
  const std::string key = Key(path, settings_.roots);
  seen_.insert(key);
  if (!models_.count(key)) new_.push_back(path);
  for (const Json& finding : brief["findings"])
    if (finding["code"] == "render.changed") {
      changed_.push_back(path);
      break;
    }
}

Json cBaseline::Section() const {
  std::vector<std::string> removed;
  for (const auto& model : models_)
    if (!seen_.count(model.first)) removed.push_back(pathOf_.at(model.first));
  std::sort(removed.begin(), removed.end());
  return Json{{"report", settings_.dir},
              {"tolerance", settings_.tolerance},
              {"maxDiffRatio", settings_.maxDiffRatio},
              {"sequences", settings_.sequences},
              {"changed", changed_},
              {"new", new_},
              {"removed", removed}};
}

std::string cBaseline::Lines() const {
  const Json section = Section();
  std::string lines;
  for (const Json& path : section["new"]) lines += "new model: " + path.get<std::string>() + "\n";
  for (const Json& path : section["removed"])
    lines += "removed model: " + path.get<std::string>() + "\n";
  lines += "against " + settings_.dir + ": " + std::to_string(changed_.size()) + " changed, " +
           std::to_string(new_.size()) + " new, " + std::to_string(section["removed"].size()) +
           " removed\n";
  return lines;
}
