#include "asset_checker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "content_hash.h"
#include "input_file.h"
#include "model_info.h"
#include "offscreen_render.h"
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

constexpr int kPathSize = 260;

}  // namespace

// A name beside `path` that no other process writes, on this machine or on
// another that shares the directory (the cache of a cluster run): the pid
// alone repeats across machines.
static std::string TemporaryBeside(const std::string& path) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  for (char* c = host; *c; ++c)
    if (*c == '/') *c = '_';
  return path + ".tmp-" + host + "-" + std::to_string(getpid());
}

// `write` makes the file it is given; that file is then renamed into place,
// so a reader sees the old file or the whole new one. Nothing is left beside
// `path` when either step fails.
template <typename Write>
static void PlaceAtomically(const std::string& path, Write write) {
  const std::string temporary = TemporaryBeside(path);
  try {
    write(temporary);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    ToolFail("%s: %s", path.c_str(), strerror(error));
  }
}

static bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  PlaceAtomically(path, [&](const std::string& temporary) {
    if (!WriteText(temporary, text)) ToolFail("%s: cannot be written", temporary.c_str());
  });
}

bool ReadTextFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

bool CopyFileInto(const std::string& from, const std::string& to) {
  std::string bytes;
  return ReadTextFile(from, &bytes) && WriteText(to, bytes);
}

bool CopyFileAtomically(const std::string& from, const std::string& to) {
  std::string bytes;
  if (!ReadTextFile(from, &bytes)) return false;
  try {
    WriteFileAtomically(to, bytes);
  } catch (const ToolError&) {
    return false;
  }
  return true;
}

namespace {

void WritePngAtomically(const std::string& path, const PngImage& image) {
  PlaceAtomically(path, [&](const std::string& temporary) {
    WritePng(temporary, image, path, PngCompression::kFastest);
  });
}

// The viewer takes the first candidate its whole-file reader can open.
bool CanOpen(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular;
}

// The image files an entry names, each kept in the cache under the entry's
// key with its own extension.
struct CachedImage {
  const char* field;
  const char* extension;
};
constexpr CachedImage kCachedImages[] = {{"thumbnail", ".png"}, {"preview", ".webp"}};

// The file `field` names in a cached model entry or texture record.
Json ImageOf(const Json& cached, const char* field) {
  const Json& entry = cached.contains("entry") ? cached["entry"] : cached;
  return entry.contains(field) ? entry[field] : Json();
}

std::string MapLabel(int map) { return cStudioModel::MapName(map); }

}  // namespace

void MakeDirectories(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at)
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0777);
}

PngImage RgbImage(int width, int height) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.channels = 3;
  image.pixels.resize(size_t(width) * size_t(height) * 3);
  return image;
}

std::string ThumbnailName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : base)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  if (base.size() > 48) base.resize(48);
  return "thumbs/" + base + "-" + HashBytes(path.data(), path.size()).substr(0, 12) + ".png";
}

cAssetChecker::cAssetChecker(const CheckSettings& settings, std::function<void()> contextMade)
    : settings_(settings), contextMade_(std::move(contextMade)) {
  InitializeRenderLibraries();
  char cwd[kPathSize], root[kPathSize];
  if (!Plat_getcwd(cwd, kPathSize - 1)) cwd[0] = '\0';
  Studio_FindTextureRoot(cwd, root);
  textureRoot_ = root;
}

cAssetChecker::~cAssetChecker() {
  renderer_.reset();
  ShutdownRenderLibraries();
}

std::string cAssetChecker::OptionsKey() const {
  return "yassets " + settings_.version + "\nthumbnail " + std::to_string(settings_.width) + "x" +
         std::to_string(settings_.height) + "\nrender " + (settings_.render ? "1" : "0") + "\n";
}

bool cAssetChecker::FromCache(const std::string& key, Json& entry) {
  if (settings_.cacheDir.empty()) return false;
  const std::string base = settings_.cacheDir + "/" + key.substr(0, 2) + "/" + key;
  std::string text;
  if (!ReadTextFile(base + ".json", &text)) return false;
  Json cached = Json::parse(text, nullptr, false);
  if (cached.is_discarded() || !cached.is_object()) return false;
  for (const CachedImage& image : kCachedImages) {
    const Json name = ImageOf(cached, image.field);
    if (!name.is_string()) continue;
    // A link costs no copy; the cache replaces entries by renaming, never in place.
    const std::string target = settings_.reportRoot + "/" + name.get<std::string>();
    const std::string source = base + image.extension;
    if (link(source.c_str(), target.c_str()) != 0 && errno != EEXIST &&
        !CopyFileAtomically(source, target))
      return false;
  }
  entry = cached;
  return true;
}

void cAssetChecker::ToCache(const std::string& key, const Json& entry) {
  if (settings_.cacheDir.empty()) return;
  const std::string directory = settings_.cacheDir + "/" + key.substr(0, 2);
  MakeDirectories(directory);
  const std::string base = directory + "/" + key;
  // A cache that cannot be written costs time, never a result.
  try {
    for (const CachedImage& image : kCachedImages) {
      const Json name = ImageOf(entry, image.field);
      if (name.is_string() &&
          !CopyFileAtomically(settings_.reportRoot + "/" + name.get<std::string>(),
                              base + image.extension))
        return;
    }
    WriteFileAtomically(base + ".json", DumpJson(entry));
  } catch (const ToolError&) {
  }
}

Json cAssetChecker::Check(const FoundAsset& asset) {
  switch (asset.kind) {
    case AssetKind::kTexture: {
      Json record = CheckTexture(asset.path);
      return std::move(record["entry"]);
    }
    case AssetKind::kModel:
      return CheckModel(asset.path);
    case AssetKind::kDirectory: {
      Json entry = NewEntry(asset.path, "dir");
      AddFinding(entry, Level::kError, "walk.unreadable",
                 asset.path + ": cannot be listed: " + asset.problem);
      return entry;
    }
  }
  return nullptr;
}

Json cAssetChecker::CheckTexture(const std::string& path) {
  // Shared by every model of this run that uses the texture.
  const std::string stored =
      settings_.storeDir + "/" + HashBytes(path.data(), path.size()) + ".json";
  std::string text;
  if (ReadTextFile(stored, &text)) {
    Json record = Json::parse(text, nullptr, false);
    if (record.is_object()) return record;
  }

  Json record;
  std::string key;
  if (!settings_.cacheDir.empty()) {
    try {
      const std::string material = OptionsKey() + "ytx\n" + path + "\n" + HashFile(path);
      key = HashBytes(material.data(), material.size());
    } catch (const ToolError&) {
      key.clear();  // unreadable: checked below, never cached
    }
  }
  if (key.empty() || !FromCache(key, record)) {
    const int width = settings_.render ? settings_.width : 0;
    const TextureAssetCheck check =
        CheckTextureAsset(path, width, settings_.render ? settings_.height : 0);
    Json entry = NewEntry(path, "ytx");
    record = Json{{"entry", nullptr}, {"material", Json{{"code", ""}, {"message", ""}}}};
    if (!check.read) {
      AddFinding(entry, Level::kError, "asset.unreadable", check.message);
      record["material"] = Json{{"code", "texture.refused"}, {"message", check.message}};
      key.clear();
    } else {
      entry["bytes"] = check.bytes;
      entry["hash"] = check.hash;
      if (!check.asTexture.code.empty())
        AddFinding(entry, Level::kError, check.asTexture.code, check.asTexture.message);
      record["material"] =
          Json{{"code", check.asMaterial.code}, {"message", check.asMaterial.message}};
      entry["info"] = check.summary;
      if (check.thumbnail.width > 0) {
        const std::string name = ThumbnailName(path);
        WritePngAtomically(settings_.reportRoot + "/" + name, check.thumbnail);
        entry["thumbnail"] = name;
      }
    }
    record["entry"] = entry;
    if (!key.empty()) ToCache(key, record);
  }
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
  if (file.size > size_t(INT32_MAX)) {
    AddFinding(entry, Level::kError, "ymd.refused", path + ": larger than a model can be");
    return entry;
  }
  // ymdlib unscrambles in place; the file's bytes stay as read for hashing.
  std::vector<uint8_t> image(file.data.get(), file.data.get() + file.size);
  try {
    YMD_Process(image.data(), int(image.size()));
  } catch (const YException& error) {
    AddFinding(entry, Level::kError, "ymd.refused", path + ": " + error.message);
    return entry;
  }
  const YMD_Header* header = reinterpret_cast<const YMD_Header*>(image.data());

  // Every map of every material, found with the viewer's own search. The
  // files found (and the misses) decide the result, so they make the key.
  char modelPath[kPathSize] = {};
  strncpy(modelPath, path.c_str(), kPathSize - 1);
  Y_StripQuotes(modelPath);
  std::string material = OptionsKey() + "ymd\n" + path + "\n" + hash + "\n";
  if (settings_.render && settings_.previews)
    material += "preview webp " + std::to_string(kPreviewQuality) + " " +
                std::to_string(kPreviewMaxFrames) + "\n";
  std::vector<std::string> listed;
  for (int32_t i = 0; i < header->textureCount; ++i) {
    const YMD_Texture& texture = StudioRecord<YMD_Texture>(header, header->textureOffset, i);
    char name[sizeof texture.name + 1] = {};
    memcpy(name, texture.name, sizeof texture.name);
    for (int map = STUDIO_MAP_DIFFUSE; map <= STUDIO_MAP_GLOSS; ++map) {
      char candidates[2][kPathSize];
      const int count =
          Studio_TextureCandidates(modelPath, textureRoot_.c_str(), name, map, candidates);
      int found = -1;
      for (int c = 0; c < count && found < 0; ++c)
        if (CanOpen(candidates[c])) found = c;
      if (found < 0) {
        std::string searched;
        for (int c = 0; c < count; ++c) searched += (c ? ", " : "") + std::string(candidates[c]);
        material += "missing " + searched + "\n";
        // Normal and gloss maps are optional: only a missing diffuse map
        // shows the model differently from what its author made.
        if (map != STUDIO_MAP_DIFFUSE) continue;
        AddFinding(entry, Level::kWarning, "texture.missing",
                   "texture \"" + std::string(name) + "\": no file (searched " + searched +
                       "); the viewer draws its default map");
        const std::string missing = NormalizePath(candidates[0]);
        if (std::find(listed.begin(), listed.end(), missing) != listed.end()) continue;
        listed.push_back(missing);
        entry["textures"].push_back(
            Json{{"path", missing}, {"thumbnail", nullptr}, {"status", "warning"}});
        continue;
      }
      const std::string file = NormalizePath(candidates[found]);
      const Json record = CheckTexture(file);
      const Json& texture = record["entry"];
      const std::string code = record["material"]["code"];
      material += file + " " +
                  (texture["hash"].is_string() ? texture["hash"].get<std::string>() : "-") + "\n";
      if (std::find(listed.begin(), listed.end(), file) != listed.end()) continue;
      listed.push_back(file);
      entry["textures"].push_back(Json{{"path", file},
                                       {"thumbnail", texture["thumbnail"]},
                                       {"status", code.empty() ? "ok" : "error"}});
      if (!code.empty())
        AddFinding(entry, Level::kError, code,
                   "texture \"" + std::string(name) + "\" (" + MapLabel(map) +
                       "): " + record["material"]["message"].get<std::string>());
    }
  }

  const std::string key = HashBytes(material.data(), material.size());
  if (FromCache(key, entry)) return entry;
  CheckModelUncached(path, entry, image.data(), image.size());
  ToCache(key, entry);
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
  } catch (const ToolError&) {
    // The file changed under us; the render below says how.
  }
  if (settings_.render) Render(path, entry);
}

cOffscreenRenderer* cAssetChecker::Renderer(std::string* problem) {
  if (!renderer_ && rendererProblem_.empty()) {
    try {
      renderer_.reset(new cOffscreenRenderer(settings_.width, settings_.height));
    } catch (const ToolError& error) {
      rendererProblem_ = error.what();
    }
    contextMade_();
  }
  *problem = rendererProblem_;
  return renderer_.get();
}

void cAssetChecker::Render(const std::string& path, Json& entry) {
  std::string problem;
  if (!Renderer(&problem)) {
    AddFinding(entry, Level::kError, "render.failed", "no offscreen context: " + problem);
    return;
  }
  RenderOptions options;
  options.model = path;
  options.width = settings_.width;
  options.height = settings_.height;
  PngImage image = RgbImage(settings_.width, settings_.height);
  try {
    renderer_->Begin(options);
    renderer_->Draw(image.pixels.data());
  } catch (const ToolError& error) {
    renderer_->End();
    // A texture already named as the cause says it better.
    if (!HasErrorCode(entry, "texture."))
      AddFinding(entry, Level::kError, "render.failed", error.what());
    return;
  }
  const std::string name = ThumbnailName(path);
  WritePngAtomically(settings_.reportRoot + "/" + name, image);
  entry["thumbnail"] = name;
  if (settings_.previews) Preview(path, entry);
  renderer_->End();
}

void cAssetChecker::Preview(const std::string& path, Json& entry) {
  const cStudioModel& model = renderer_->model();
  const YMD_Sequence& first =
      StudioRecord<YMD_Sequence>(model.header, model.header->sequenceOffset, 0);
  PreviewPlan plan;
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
  entry["preview"] = name;
}

Json UnfinishedEntry(const FoundAsset& asset, const std::string& code, const std::string& message) {
  Json entry = NewEntry(asset.path, KindName(asset.kind));
  struct stat info;
  if (stat(asset.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    entry["bytes"] = uint64_t(info.st_size);
    try {
      entry["hash"] = HashFile(asset.path);
    } catch (const ToolError&) {
    }
  }
  AddFinding(entry, Level::kError, code, message);
  return entry;
}
