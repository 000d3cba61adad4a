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
#include "check_settings.h"
#include "file_places.h"
#include "png_io.h"

class cOffscreenRenderer;

// An RGB image of that size for a render to draw into.
PngImage RgbImage(int width, int height);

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
  // This worker's offscreen renderer, made on first use. Throws ToolError
  // when no context can be made: no model could be drawn here.
  cOffscreenRenderer& Renderer();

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
  std::function<void()> contextMade_;
};
