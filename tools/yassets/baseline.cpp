/*
 * Turns a previous report.json into a lookup from asset key to image names, refuses it when its
 * renders can't be compared with this run's, and later tallies the models that changed, appeared
 * or went. The constructor fills models_ and pathOf_ only after the checks on the report as a
 * whole have passed. Note must then see the whole run before Section or Lines is called, since a
 * model counts as removed when its key was not noted. Paths of both runs become keys through Key,
 * each with its own run's roots.
 */
#include "baseline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "asset_walk.h"
#include "file_places.h"
#include "report_dir.h"
#include "tool_error.h"

namespace {

bool EmptyOrMissing(const std::string& dir) {
  struct stat info;
  // Only ENOENT settles it here. After another stat failure, such as a denied parent folder,
  // IsEmptyDirectory decides.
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
  // The length test must precede compare: for a name under four characters, size() - 4 would wrap
  // and compare would throw. "thumbs/../x.png" fails on the leading dot of "../x.png" and again on
  // its second slash.
  return (folder == "thumbs" || folder == "frames") && file.size() > 4 && file[0] != '.' &&
         file.find('/') == std::string::npos && file.compare(file.size() - 4, 4, ".png") == 0;
}

}  // namespace

std::string cBaseline::FrameKey(int sequence, double frame) {
  char text[48];
  // %g drops a zero fraction, so frame 12 and frame 12.0 of sequence 3 both give "3/12".
  snprintf(text, sizeof text, "%d/%g", sequence, frame);
  return text;
}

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
    // A folder that holds something else still fails, even when the baseline is to be updated.
    if (missingIsEmpty && EmptyOrMissing(settings.dir)) return;
    ToolFail("%s: holds no yassets report (no readable report.json)", settings.dir.c_str());
  }
  // Not const: a key the file lacks reads as null instead of failing.
  Json document = Json::parse(text, nullptr, false);
  // Parsing without exceptions yields a discarded value for bad JSON. The object tests come before
  // the indexing they guard, because [] with a key throws on a string or an array.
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
  // Reports from before views were recorded used the viewer's camera.
  const Json view = options.contains("view") ? options["view"] : Json("viewer");
  if (view != ViewName(settings.view))
    ToolFail("%s: renders drawn with --view %s, this run's with --view %s", file.c_str(),
             view.is_string() ? view.get<std::string>().c_str() : "?", ViewName(settings.view));
  // In a partial report the absent models would all be counted as new.
  if (options.contains("shard") || document.contains("missingShards"))
    ToolFail("%s: a partial report (a share of a tree)", file.c_str());
  // CompareModel skips a frame the baseline lacks, so without this check no sequence would be
  // compared and nothing would say so.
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
    // Null means the model has no thumbnail. Other values must pass, because CompareView appends
    // the name to the baseline's directory, then reads and may copy that file.
    if (!thumbnail.is_null() && !IsReportImage(thumbnail))
      ToolFail("%s: %s: names an image outside the report", file.c_str(), path.c_str());
    if (thumbnail.is_string()) images.thumbnail = thumbnail;
    if (asset["frames"].is_array()) {
      for (Json& frame : asset["frames"]) {
        // The types are tested before FrameKey's arguments are converted, which would throw a JSON
        // error instead of a ToolError.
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
    // With "/a/models" as the first root, "/a/models/npc/x.ymd" becomes "0:npc/x.ymd". The slash
    // test keeps "/a/models2/x.ymd" from matching, and the first root that matches wins.
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
      return std::to_string(i) + ":" + path.substr(root.size() + 1);
    // A root that is itself the asset has nothing below it, so its position alone is the key.
    if (path == root) return std::to_string(i) + ":";
  }
  return "-:" + path;
}

void cBaseline::Note(const Json& brief) {
  if (brief["kind"] != "ymd") return;
  const std::string path = brief["path"];
  const std::string key = Key(path, settings_.roots);
  // Recorded whatever the findings are, so a model whose check failed is not listed as removed.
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
  // models_ is ordered by key, which starts with the root's position, so the paths need sorting of
  // their own.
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
  // The removed models are worked out only in Section, so the lines are built from its result.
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
