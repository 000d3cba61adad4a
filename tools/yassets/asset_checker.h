// The checks of one asset, run inside a worker process: a texture as the
// viewers load it; a model through ymdlib's check, the viewer's texture
// search, its posing and an offscreen render of its default view. Textures
// are checked once per run and their results shared by every model that
// uses them; results and thumbnails are kept in the cache between runs.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "asset_cache.h"
#include "asset_entry.h"
#include "asset_walk.h"
#include "png_io.h"

class cOffscreenRenderer;

struct CheckSettings {
  int width = 256, height = 192;  // thumbnail size
  bool render = true;
  bool previews = false;   // animated previews of models beside their thumbnails
  std::string reportRoot;  // where "thumbs/..." names point (its thumbs/ exists)
  std::string storeDir;    // this run's shared texture results
  std::string cacheDir;    // empty: no cache
  std::string journalDir;  // where each worker lists the cache entries it used
  // False when nothing keeps the thumbnails (no report, cache or baseline):
  // entries still name them, but they are not drawn into files.
  bool keepImages = true;
  std::string version;
};

// Files written beside their target and renamed into place: a reader
// (another worker, a later run) never sees half of one. Throw ToolError.
void WriteFileAtomically(const std::string& path, const std::string& text);
// `write` makes the file it is given, which is then renamed to `path`.
void PlaceAtomically(const std::string& path, const std::function<void(const std::string&)>& write);
bool ReadTextFile(const std::string& path, std::string* text);
bool CopyFileAtomically(const std::string& from, const std::string& to);
// `from` also at `to` (an existing `to` is kept): a hard link where the file
// system allows, else an atomic copy. For files replaced only by renaming,
// never written in place, so that sharing them shares nothing that changes.
bool LinkOrCopy(const std::string& from, const std::string& to);
// Copies `from` over the contents of the existing or new file `to`.
bool CopyFileInto(const std::string& from, const std::string& to);
// mkdir -p, failures left to the first write.
void MakeDirectories(const std::string& path);

// An RGB image of that size for a render to draw into.
PngImage RgbImage(int width, int height);

// What the results depend on besides the files: the tool's version, the
// options and the cache's own layout.
std::string CacheOptionsKey(const CheckSettings& settings);

// The entry of a directory that could not be listed.
Json UnreadableDirectoryEntry(const FoundAsset& asset);

// "thumbs/<name>-<hash of path>.png": one name per asset path.
std::string ThumbnailName(const std::string& path);

class cAssetChecker {
 public:
  // `contextMade` runs after the offscreen context has been made (once, for
  // the first model drawn), so that its cost can be left out of that model's
  // time limit.
  cAssetChecker(const CheckSettings& settings, std::function<void()> contextMade);
  ~cAssetChecker();
  cAssetChecker(const cAssetChecker&) = delete;
  cAssetChecker& operator=(const cAssetChecker&) = delete;

  // The asset's report entry (without its time); writes its thumbnail.
  Json Check(const FoundAsset& asset);
  // This worker's offscreen renderer, made on first use; null (and the
  // reason in `problem`) when there is no context.
  cOffscreenRenderer* Renderer(std::string* problem);

 private:
  // The texture's record (its entry and what it means as a material), made
  // once per run and shared through the store.
  Json CheckTexture(const std::string& path);
  Json CheckTextureOnce(const std::string& path);
  Json CheckModel(const std::string& path);
  void CheckModelUncached(const std::string& path, Json& entry, const uint8_t* image, size_t size);
  void Render(const std::string& path, Json& entry);
  void Preview(const std::string& path, Json& entry);
  bool FromCache(const std::string& key, Json* entry, Json* meta);

  CheckSettings settings_;
  cEntryJournal journal_;
  cResultCache cache_;
  std::string textureRoot_;
  static constexpr size_t kRecentTextures = 32;
  std::deque<std::pair<std::string, Json>> recentTextures_;  // oldest first
  std::unique_ptr<cOffscreenRenderer> renderer_;
  std::string rendererProblem_;
  std::function<void()> contextMade_;
};

// Builds the entry of an asset whose check did not finish (a crash or a
// time-out), from what can be read of the file without parsing it.
Json UnfinishedEntry(const FoundAsset& asset, const std::string& code, const std::string& message);
