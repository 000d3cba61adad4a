// What every process of a run agrees on: the settings of the checks, the
// cache key they make, the names of thumbnails, and the entries written
// without checking (a folder that cannot be listed, a check that did not
// finish).
#pragma once

#include <string>

#include "asset_entry.h"
#include "asset_walk.h"
#include "render_view.h"

struct CheckSettings {
  int width = 256, height = 192;  // thumbnail size
  bool render = true;
  ViewKind view = ViewKind::kFit;  // the camera of model thumbnails and previews
  bool previews = false;   // animated previews of models beside their thumbnails
  bool strict = false;     // findings that are warnings otherwise are errors (lod.pops)
  std::string reportRoot;  // where "thumbs/..." names point (its thumbs/ exists)
  std::string storeDir;    // this run's shared texture results
  std::string cacheDir;    // empty: no cache
  std::string journalDir;  // where each worker lists the cache entries it used
  // Set by any process of the run that could not write into the cache (a
  // word shared with the workers; null: not told).
  int* cacheWriteFailed = nullptr;
  // False when nothing keeps the thumbnails (no report, cache or baseline):
  // entries still name them, but they are not drawn into files.
  bool keepImages = true;
  std::string version;
};

// What the results depend on besides the files: the tool's version, the
// options and the cache's own layout.
std::string CacheOptionsKey(const CheckSettings& settings);

// "thumbs/<name>-<hash of path>.png": one name per asset path.
std::string ThumbnailName(const std::string& path);

// The entry of a directory that could not be listed.
Json UnreadableDirectoryEntry(const FoundAsset& asset);

// Builds the entry of an asset whose check did not finish (a crash or a
// time-out), from what can be read of the file without parsing it.
Json UnfinishedEntry(const FoundAsset& asset, const std::string& code, const std::string& message);
