/*
 * Turns one asset into a report entry, working from the cheapest source of a result to the
 * dearest. A texture is looked for among the recent records, in the run's store, in the cache, and
 * only then checked. A model is read, unscrambled and searched for textures on every call, because
 * its cache key needs the textures' hashes; a hit then spares the pose checks, the description and
 * the render. CheckModel gets its textures' records through CheckTexture, so both kinds of asset
 * share the same results. The renderer is made lazily and kept for later models.
 */
#include "asset_checker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "content_hash.h"
#include "info_json.h"
#include "input_file.h"
#include "model_info.h"
#include "offscreen_render.h"
#include "lod_findings.h"
#include "pose_check.h"
#include "previews.h"
#include "studio.h"
#include "studio_internal.h"
#include "sysbase.h"
#include "texture_asset.h"
#include "tool_error.h"
#include "yexception.h"
#include "ymdlib.h"
#include "ystdlib.h"

namespace {

// Also the row length of the array passed to Studio_TextureCandidates, so it has to agree with
// that function's parameter.
constexpr int kPathSize = 260;

}  // namespace

namespace {

void WritePngAtomically(const std::string& path, const PngImage& image) {
  PlaceAtomically(path, [&](const std::string& temporary) {
    WritePng(temporary, image, path, PngCompression::kFastest);
  });
}

std::string MapLabel(int map) { return cStudioModel::MapName(map); }

}  // namespace

PngImage RgbImage(int width, int height) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.channels = 3;
  // Widened to size_t before multiplying, so that a large image does not overflow int. Three bytes
  // a pixel: 640 by 480 takes 921600.
  image.pixels.resize(size_t(width) * size_t(height) * 3);
  return image;
}

cAssetChecker::cAssetChecker(const CheckSettings& settings, std::function<void()> contextMade)
    : settings_(settings),
      cache_(settings.cacheDir, CacheOptionsKey(settings), settings.cacheWriteFailed),
      contextMade_(std::move(contextMade)) {
  InitializeRenderLibraries();
  textureRoot_ = ViewerTextureRoot();
  if (cache_.enabled() && !settings.journalDir.empty()) {
    // The process id in the name gives each worker a journal of its own. The cache keeps a pointer
    // to journal_, which is declared before cache_ and so outlives it.
    journal_.Open(settings.journalDir + "/" + std::to_string(getpid()));
    cache_.UsePack(nullptr, &journal_);
  }
}

cAssetChecker::~cAssetChecker() {
  // Members are destroyed only after this body has run, so without the reset the renderer would go
  // after the libraries it was made with.
  renderer_.reset();
  ShutdownRenderLibraries();
}

// On false, `entry` and `meta` are untouched, so a caller can go on filling the entry it has. Text
// that does not parse counts as a miss: parse is told not to throw and gives a value that is no
// object.
bool cAssetChecker::FromCache(const std::string& key, Json* entry, Json* meta) {
  cResultCache::Hit hit;
  if (!cache_.Find(key, settings_.reportRoot, &hit)) return false;
  Json parsed = Json::parse(hit.entry, nullptr, false);
  if (!parsed.is_object()) return false;
  *entry = std::move(parsed);
  if (meta) *meta = Json::parse(hit.meta, nullptr, false);
  return true;
}

Json cAssetChecker::Check(const FoundAsset& asset) {
  Json entry;
  switch (asset.kind) {
    case AssetKind::kTexture:
      // CheckTexture returns a copy, so moving the entry out of it leaves the record in
      // recentTextures_ whole.
      entry = std::move(CheckTexture(asset.path)["entry"]);
      break;
    case AssetKind::kModel:
      entry = CheckModel(asset.path);
      break;
    case AssetKind::kDirectory:
      entry = UnreadableDirectoryEntry(asset);
      break;
  }
  journal_.Flush();
  return entry;
}

Json cAssetChecker::CheckTexture(const std::string& path) {
  // The models of a folder share its textures: the last ones are at hand.
  for (const auto& recent : recentTextures_)
    if (recent.first == path) return recent.second;
  Json record = CheckTextureOnce(path);
  // The oldest record goes first, however often it was used: with 32 held, a 33rd texture drops
  // the first one added. A dropped record is read back from the store when next needed.
  if (recentTextures_.size() == kRecentTextures) recentTextures_.pop_front();
  recentTextures_.emplace_back(path, record);
  return record;
}

// The store file is named by the hash of the path, not of the content. Nothing is locked: two
// workers meeting a texture at the same moment may both check it, and each then places its record.
Json cAssetChecker::CheckTextureOnce(const std::string& path) {
  // Shared by every model of this run that uses the texture.
  const std::string stored =
      settings_.storeDir + "/" + HashBytes(path.data(), path.size()) + ".json";
  std::string text;
  if (ReadTextFile(stored, &text)) {
    Json record = Json::parse(text, nullptr, false);
    // A damaged record falls through to a new check, whose result replaces it below.
    if (record.is_object()) return record;
  }

  Json record;
  std::string key;
  if (cache_.enabled()) {
    try {
      key = cache_.TextureKey(path, HashFile(path));
    } catch (const ToolError&) {
      key.clear();  // unreadable: checked below, never cached
    }
  }
  Json cached, meta;
  if (!key.empty() && FromCache(key, &cached, &meta)) {
    // The material verdict has no place in the entry, so it travels in the meta, where the Store
    // call below puts it.
    record = Json{{"entry", std::move(cached)}, {"material", meta["material"]}};
  } else {
    const int width = settings_.render ? settings_.width : 0;
    const TextureAssetCheck check = CheckTextureAsset(
        path, width, settings_.render ? settings_.height : 0, settings_.keepImages);
    Json entry = NewEntry(path, "ytx");
    // "entry" is set to null first to fix its place before "material": ordered_json keeps keys in
    // the order they were added.
    record = Json{{"entry", nullptr}, {"material", Json{{"code", ""}, {"message", ""}}}};
    if (!check.read) {
      AddFinding(entry, Level::kError, "asset.unreadable", check.message);
      record["material"] = Json{{"code", "texture.refused"}, {"message", check.message}};
      // An empty key skips Store below, so the cache never keeps this result; the store file still
      // shares it within the run.
      key.clear();
    } else {
      entry["bytes"] = check.bytes;
      entry["hash"] = check.hash;
      // The texture has two verdicts. This one is a finding of its own entry; asMaterial is only
      // recorded, and CheckModel reports it against the models that use the file.
      if (!check.asTexture.code.empty())
        AddFinding(entry, Level::kError, check.asTexture.code, check.asTexture.message);
      record["material"] =
          Json{{"code", check.asMaterial.code}, {"message", check.asMaterial.message}};
      entry["info"] = check.summary;
      if (check.hasThumbnail) {
        const std::string name = ThumbnailName(path);
        // A check may report a thumbnail yet bring no pixels; the entry then names the image
        // although none is written here.
        if (check.thumbnail.width > 0)
          WritePngAtomically(settings_.reportRoot + "/" + name, check.thumbnail);
        entry["thumbnail"] = name;
      }
    }
    record["entry"] = entry;
    if (!key.empty())
      cache_.Store(key, Json{{"material", record["material"]}}, entry, settings_.reportRoot);
  }
  // Written after a cache hit too, so that other workers find the record without making the key
  // again.
  WriteFileAtomically(stored, DumpJson(record));
  return record;
}

Json cAssetChecker::CheckModel(const std::string& path) {
  Json entry = NewEntry(path, "ymd");
  FileBytes file;
  try {
    file = ReadInputFile(path);
  } catch (const ToolError& error) {
    AddFinding(entry, Level::kError, "asset.unreadable", error.what());
    return entry;
  }
  entry["bytes"] = file.size;
  const std::string hash = HashBytes(file.data.get(), file.size);
  entry["hash"] = hash;
  // A refusal depends on the model's bytes alone: kept as a model without
  // textures, so that a rerun does not start a worker for it.
  auto refused = [&](const std::string& message) {
    AddFinding(entry, Level::kError, "ymd.refused", path + ": " + message);
    // With no textures, the key rests on path, hash and options. The empty search filed below
    // leads a later run to this same key, so the two must stay in step.
    const std::string key =
        cache_.ModelKey(path, hash, {}, {}, [](const std::string&) { return std::string("-"); });
    cache_.Store(key, Json::object(), entry, settings_.reportRoot);
    cache_.StoreSearch(cache_.SearchKey(path, hash, textureRoot_), {});
    return entry;
  };
  // YMD_Process takes the size as an int: 2147483647 bytes still fit, one more would not.
  if (file.size > size_t(INT32_MAX)) return refused("larger than a model can be");
  // ymdlib unscrambles in place; the file's bytes stay as read for hashing.
  std::vector<uint8_t> image(file.data.get(), file.data.get() + file.size);
  try {
    YMD_Process(image.data(), int(image.size()));
  } catch (const YException& error) {
    return refused(error.message);
  }
  // Points into `image`, which must not be resized or freed while the header or a record reached
  // through it is in use.
  const YMD_Header* header = reinterpret_cast<const YMD_Header*>(image.data());

  // Every map of every material, found with the viewer's own search. The
  // files found (and the misses) decide the result, so they make the key;
  // the paths searched are kept, so that a later run can make the key
  // without reading the model.
  char modelPath[kPathSize] = {};
  // The zeroed buffer and the limit of 259 bytes keep the copy terminated; a longer path is cut. A
  // copy is needed because Y_StripQuotes edits its argument.
  strncpy(modelPath, path.c_str(), kPathSize - 1);
  Y_StripQuotes(modelPath);
  TextureSearch search;
  std::vector<std::pair<std::string, int>> maps;  // material name, map
  for (int32_t i = 0; i < header->textureCount; ++i) {
    const YMD_Texture& texture = StudioRecord<YMD_Texture>(header, header->textureOffset, i);
    // One byte longer than the field and zeroed, so a name that fills the field without a
    // terminator still ends.
    char name[sizeof texture.name + 1] = {};
    memcpy(name, texture.name, sizeof texture.name);
    for (int map = STUDIO_MAP_DIFFUSE; map <= STUDIO_MAP_GLOSS; ++map) {
      char candidates[2][kPathSize];
      const int count =
          Studio_TextureCandidates(modelPath, textureRoot_.c_str(), name, map, candidates);
      // A negative count becomes an empty list, not a skipped one: search[s] and maps[s] must
      // describe the same map.
      search.emplace_back(candidates, candidates + std::max(count, 0));
      maps.emplace_back(name, map);
    }
  }

  std::vector<std::string> listed;
  std::map<std::string, std::string> hashes;  // of the textures found
  std::vector<int> founds;
  for (size_t s = 0; s < search.size(); ++s) {
    const std::vector<std::string>& candidates = search[s];
    const std::string& name = maps[s].first;
    const int map = maps[s].second;
    const int found = FirstOpenable(candidates);
    // Pushed before any `continue`, since ModelKey pairs found[i] with search[i]; -1 stands for a
    // miss.
    founds.push_back(found);
    if (found < 0) {
      // Normal and gloss maps are optional: only a missing diffuse map
      // shows the model differently from what its author made.
      if (map != STUDIO_MAP_DIFFUSE || candidates.empty()) continue;
      std::string searched;
      for (const std::string& candidate : candidates)
        searched += (searched.empty() ? "" : ", ") + candidate;
      AddFinding(entry, Level::kWarning, "texture.missing",
                 "texture \"" + name + "\": no file (searched " + searched +
                     "); the viewer draws its default map");
      const std::string missing = NormalizePath(candidates[0]);
      // Only the list is kept free of duplicates: two materials missing the same path give two
      // warnings but one row.
      if (std::find(listed.begin(), listed.end(), missing) != listed.end()) continue;
      listed.push_back(missing);
      entry["textures"].push_back(
          Json{{"path", PathText(missing)}, {"thumbnail", nullptr}, {"status", "warning"}});
      continue;
    }
    const std::string file = NormalizePath(candidates[size_t(found)]);
    const Json record = CheckTexture(file);
    const Json& texture = record["entry"];
    const std::string code = record["material"]["code"];
    // An unreadable texture's hash is still null in its entry; "-" takes its place in the key.
    hashes[file] = texture["hash"].is_string() ? texture["hash"].get<std::string>() : "-";
    // A file used again adds neither a row nor a finding, so an error names the first material and
    // map that used it.
    if (std::find(listed.begin(), listed.end(), file) != listed.end()) continue;
    listed.push_back(file);
    entry["textures"].push_back(Json{{"path", PathText(file)},
                                     {"thumbnail", texture["thumbnail"]},
                                     {"status", code.empty() ? "ok" : "error"}});
    if (!code.empty())
      AddFinding(entry, Level::kError, code,
                 "texture \"" + name + "\" (" + MapLabel(map) +
                     "): " + record["material"]["message"].get<std::string>());
  }

  const std::string key = cache_.ModelKey(path, hash, search, founds, [&](const std::string& file) {
    auto known = hashes.find(file);
    return known == hashes.end() ? std::string("-") : known->second;
  });
  // A hit replaces the whole entry, including the findings and textures gathered above, which were
  // part of what was stored under this key. On a miss they stay, and the uncached checks add to
  // them.
  if (FromCache(key, &entry, nullptr)) return entry;
  CheckModelUncached(path, entry, image.data(), image.size());
  cache_.Store(key, Json::object(), entry, settings_.reportRoot);
  cache_.StoreSearch(cache_.SearchKey(path, hash, textureRoot_), search);
  return entry;
}

void cAssetChecker::CheckModelUncached(const std::string& path, Json& entry, const uint8_t* image,
                                       size_t) {
  for (const PoseProblem& problem : CheckPoses(reinterpret_cast<const YMD_Header*>(image))) {
    if (problem.nonFinite)
      AddFinding(entry, Level::kError, "pose.nonfinite", problem.message);
    else
      AddFinding(entry, Level::kWarning, "pose.outside-bounds", problem.message);
  }
  try {
    entry["info"] = ToJson(DescribeModel(path));
    // DescribeModel was given the raw path, so the name is put into the report's escaped form.
    if (entry["info"].contains("file")) entry["info"]["file"] = PathText(path);
  } catch (const ToolError&) {
    // The file changed under us; the render below says how.
  }
  const YMD_Header* header = reinterpret_cast<const YMD_Header*>(image);
  AddLevelOrderFindings(header, entry);
  if (settings_.render) {
    Render(path, entry);
    // Dereferencing renderer_ is sound here: Render either made it or threw.
    AddLevelPopFindings(*renderer_, path, header, settings_.strict, entry);
  }
}

cOffscreenRenderer& cAssetChecker::Renderer() {
  if (!renderer_) {
    try {
      renderer_.reset(new cOffscreenRenderer(settings_.width, settings_.height));
    } catch (const ToolError& error) {
      // renderer_ is still null after a failure, so a later call tries again.
      ToolFail("no offscreen context: %s", error.what());
    }
    // Must hold a callable, as an empty std::function throws when called. It runs once, because
    // renderer_ is set by now.
    contextMade_();
  }
  return *renderer_;
}

void cAssetChecker::Render(const std::string& path, Json& entry) {
  // Outside the try block, so that a missing context reaches the caller instead of becoming a
  // finding against this model.
  Renderer();  // made at the first model
  RenderOptions options;
  options.model = path;
  options.width = settings_.width;
  options.height = settings_.height;
  options.view = settings_.view;
  PngImage image = RgbImage(settings_.width, settings_.height);
  try {
    renderer_->Begin(options);
    renderer_->Draw(image.pixels.data());
  } catch (const ToolError& error) {
    // End runs on this path as well, even if Begin itself threw. The test below looks at errors
    // only: a texture.missing warning does not hide render.failed.
    renderer_->End();
    // A texture already named as the cause says it better.
    if (!HasErrorCode(entry, "texture."))
      AddFinding(entry, Level::kError, "render.failed", error.what());
    return;
  }
  const std::string name = ThumbnailName(path);
  if (settings_.keepImages) WritePngAtomically(settings_.reportRoot + "/" + name, image);
  entry["thumbnail"] = name;
  // Has to come before End, as the preview uses the renderer's current model.
  if (settings_.previews) Preview(path, entry);
  renderer_->End();
}

void cAssetChecker::Preview(const std::string& path, Json& entry) {
  const cStudioModel& model = renderer_->model();
  const YMD_Sequence& first =
      StudioRecord<YMD_Sequence>(model.header, model.header->sequenceOffset, 0);
  PreviewPlan plan;
  // A first sequence that gives no plan is not a fault: the entry simply gets no preview.
  if (!PlanPreview(first.frameCount, first.frameRate, &plan)) return;
  const std::string name = PreviewName(path);
  try {
    PlaceAtomically(settings_.reportRoot + "/" + name, [&](const std::string& temporary) {
      WritePreview(*renderer_, plan, settings_.width, settings_.height, temporary, path);
    });
  } catch (const ToolError& error) {
    AddFinding(entry, Level::kError, "render.failed", "preview: " + std::string(error.what()));
    return;
  }
  // NewEntry does not make this key, so it is present only when a preview was written. A failed
  // preview leaves the thumbnail in place.
  entry["preview"] = name;
}
