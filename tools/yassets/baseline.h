// yassets check --baseline: every model's renders compared with those of a
// previous report, the changes explained with figures and pictures, and the
// models that came or went named.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "asset_entry.h"
#include "render_view.h"

class cAssetChecker;

struct BaselineSettings {
  std::string dir;  // the previous report
  int width = 256, height = 192;
  bool sequences = false;
  ViewKind view = ViewKind::kFit;
  bool strict = false;  // a change is then an error
  double tolerance = 0.1, maxDiffRatio = 0.001;
  std::vector<std::string> roots;  // this run's, normalized, as PathText writes them
};

class cBaseline {
 public:
  // Reads DIR/report.json. Throws ToolError (one line naming the file) when
  // it is not a whole yassets report of schema 1 drawn at this run's size
  // and with its view (and with sequences when they are asked for), or names an image outside
  // its directory. With `missingIsEmpty`, a missing or empty directory is a
  // baseline without models.
  cBaseline(const BaselineSettings& settings, bool missingIsEmpty);

  // The folders of the new report that CompareModel writes into.
  void MakeFolders(const std::string& reportRoot) const;

  // In a worker, after the asset's check: renders its sequences when asked
  // (into `reportRoot`/frames/), compares every render with the baseline's
  // and adds the figures ("comparison") and a render.changed finding per
  // changed view to `entry`. A changed view's baseline image and diff image
  // are written to `reportRoot`/baseline/ and /diffs/.
  void CompareModel(cAssetChecker& checker, const std::string& reportRoot, Json& entry) const;

  // In the coordinator, for each entry in path order (its brief suffices).
  void Note(const Json& brief);
  // The report's "baseline" section: options and the changed, new and
  // removed models.
  Json Section() const;
  // One line per new and removed model, then the totals.
  std::string Lines() const;

 private:
  struct Images {
    std::string thumbnail;                      // empty: none
    std::map<std::string, std::string> frames;  // "sequence/frame" to image
  };
  std::string Key(const std::string& path, const std::vector<std::string>& roots) const;
  // "sequence/frame": how a drawn frame is known in both reports.
  static std::string FrameKey(int sequence, double frame);
  void RenderSequences(cAssetChecker& checker, const std::string& reportRoot, Json& entry) const;

  BaselineSettings settings_;
  std::vector<std::string> baselineRoots_;
  std::map<std::string, Images> models_;       // by key
  std::map<std::string, std::string> pathOf_;  // key to the baseline's path
  std::set<std::string> seen_;
  std::vector<std::string> changed_, new_;
};
