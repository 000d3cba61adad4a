#include "asset_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "check_settings.h"
#include "content_hash.h"
#include "file_places.h"
#include "report_dir.h"
#include "report_files.h"
#include "studio.h"
#include "sysbase.h"
#include "tool_error.h"

namespace {

constexpr int kPathSize = 260;
constexpr int64_t kSecond = 1000000000;
constexpr time_t kDay = 24 * 60 * 60;

int64_t Nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * kSecond + time.tv_nsec; }

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t size = strlen(suffix);
  return text.size() >= size && text.compare(text.size() - size, size, suffix) == 0;
}

// The image files an entry names, each kept beside the entry's text under
// its key with its own extension.
struct CachedImage {
  const char* field;
  const char* extension;
};
constexpr CachedImage kCachedImages[] = {{"thumbnail", ".png"}, {"preview", ".webp"}};

const CachedImage* ImageNamed(const std::string& file) {
  for (const CachedImage& image : kCachedImages)
    if (EndsWith(file, image.extension)) return &image;
  return nullptr;
}

// What a lookup needs from an entry's first line, read without building
// the document: the names of its images and a model's texture search.
class cMetaFields : public nlohmann::json_sax<Json> {
 public:
  std::string images[sizeof kCachedImages / sizeof kCachedImages[0]];  // empty: none
  TextureSearch search;
  bool hasSearch = false;

  // False for text that is not one JSON object, or a search of other than
  // lists of strings.
  bool Read(const std::string& text) {
    return Json::sax_parse(text.begin(), text.end(), this) && object_ && !badSearch_;
  }

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool string(string_t& value) override {
    if (depth_ == 1) {
      for (size_t i = 0; i < sizeof kCachedImages / sizeof kCachedImages[0]; ++i)
        if (key_ == kCachedImages[i].field) images[i] = std::move(value);
    } else if (inSearch_ && depth_ == 3) {
      search.back().push_back(std::move(value));
    } else {
      Value();
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object_ = true;
    Value();
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && key_ == "search") {
      inSearch_ = hasSearch = true;
      search.clear();
    } else if (inSearch_ && depth_ == 2) {
      search.emplace_back();
    } else {
      Value();
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    if (--depth_ == 1) inSearch_ = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Anything inside a search other than its lists of strings spoils it.
  bool Value() {
    if (inSearch_) badSearch_ = true;
    return true;
  }

  int depth_ = 0;
  std::string key_;
  bool object_ = false, inSearch_ = false, badSearch_ = false;
};

// Reads a whole file through `fd` (closed here). `size`: the file's size
// from fstat, for files never written in place, so that reading stops
// there without asking for the end (-1: unknown).
bool ReadAndClose(int fd, std::string* text, off_t size = -1) {
  text->clear();
  char buffer[65536];
  while (size < 0 || off_t(text->size()) < size) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    if (got == 0) break;
    text->append(buffer, size_t(got));
  }
  close(fd);
  return true;
}

}  // namespace

void cHashIndex::Load(const std::string& path) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // NOTE: file times advance in clock ticks, not nanoseconds: a file changed
  // twice within one tick keeps its record. Records of files changed in the
  // last seconds are therefore not kept, and such files are hashed again.
  trustBefore_ = Nanoseconds(now) - int64_t(distrustSeconds_ * double(kSecond));
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return;
  unsigned long long device, inode;
  long long size, modified, changed;
  char hash[65];
  while (fscanf(file, "%llu %llu %lld %lld %lld %64s", &device, &inode, &size, &modified, &changed,
                hash) == 6)
    known_[Record(dev_t(device), ino_t(inode), size, modified, changed)].hash = hash;
  fclose(file);
}

namespace {

std::tuple<dev_t, ino_t, int64_t, int64_t, int64_t> RecordOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, int64_t(info.st_size), Nanoseconds(info.st_mtim),
          Nanoseconds(info.st_ctim)};
}

}  // namespace

size_t cHashIndex::RecordHash::operator()(const Record& record) const {
  // The inode and the times tell files apart; mixed so that neighbours
  // spread.
  uint64_t value = uint64_t(std::get<1>(record)) * 0x9E3779B97F4A7C15ull;
  value ^= uint64_t(std::get<3>(record)) + 0x7F4A7C159E3779B9ull + (value << 6) + (value >> 2);
  value ^= uint64_t(std::get<0>(record)) + (value << 6) + (value >> 2);
  return size_t(value ^ (value >> 29));
}

bool cHashIndex::Knows(const struct stat& info) const { return known_.count(RecordOf(info)) != 0; }

const std::string& cHashIndex::Use(Known& known) {
  if (!known.used) {
    known.used = true;
    ++knownUsed_;
  }
  return known.hash;
}

bool cHashIndex::Stat(const std::string& path, struct stat* info) {
  return (ahead_ && ahead_->Get(path, info)) || folders_.Stat(path, info);
}

bool cHashIndex::Openable(const std::string& path) {
  struct stat info;
  if (!Stat(path, &info)) return false;
  if (S_ISREG(info.st_mode)) {
    auto known = known_.find(RecordOf(info));
    if (known != known_.end()) {
      openedBefore_[path] = &known->second;
      return true;
    }
  }
  return FirstOpenable({path}) == 0;
}

std::string cHashIndex::Hash(const std::string& path) {
  auto opened = openedBefore_.find(path);
  if (opened != openedBefore_.end()) return Use(*opened->second);
  // A known record needs no open; the bytes hashed are those of the file
  // opened, described by its own record.
  struct stat info;
  if (Stat(path, &info) && S_ISREG(info.st_mode)) {
    auto known = known_.find(RecordOf(info));
    if (known != known_.end()) return Use(known->second);
  }
  std::string hash;
  if (!ahead_ || !ahead_->Hashed(path, &info, &hash)) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) ToolFail("%s: %s", path.c_str(), strerror(errno));
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      ToolFail("%s: not a regular file", path.c_str());
    }
    try {
      hash = HashOpenFile(fd, path);
    } catch (...) {
      close(fd);
      throw;
    }
    close(fd);
  }
  const Record record = RecordOf(info);
  if (std::get<3>(record) < trustBefore_ && std::get<4>(record) < trustBefore_) {
    auto known = known_.find(record);
    if (known != known_.end())
      Use(known->second);
    else
      added_.emplace(record, hash);
  }
  return hash;
}

int* NewSharedWord() {
  void* page =
      mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return new int(0);  // this process's failures alone
  return static_cast<int*>(page);
}

std::string cHashIndex::Save(const std::string& path) const {
  // Every record it holds was used, and no other: the file stays as it is.
  if (added_.empty() && knownUsed_ == known_.size()) return "";
  std::string text;
  auto add = [&text](const Record& record, const std::string& hash) {
    char line[160];
    snprintf(line, sizeof line, "%llu %llu %lld %lld %lld ",
             static_cast<unsigned long long>(std::get<0>(record)),
             static_cast<unsigned long long>(std::get<1>(record)),
             static_cast<long long>(std::get<2>(record)),
             static_cast<long long>(std::get<3>(record)),
             static_cast<long long>(std::get<4>(record)));
    text += line + hash + "\n";
  };
  for (const auto& item : known_)
    if (item.second.used) add(item.first, item.second.hash);
  for (const auto& item : added_) add(item.first, item.second);
  try {
    WriteFileAtomically(path, text);
  } catch (const ToolError& error) {
    return error.what();
  }
  return "";
}

int FirstOpenable(const std::vector<std::string>& candidates) {
  for (size_t c = 0; c < candidates.size(); ++c) {
    // The viewer takes the first candidate its whole-file reader can open.
    const int fd = open(candidates[c].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (regular) return int(c);
  }
  return -1;
}

std::string ViewerTextureRoot() {
  char cwd[kPathSize], root[kPathSize];
  if (!Plat_getcwd(cwd, kPathSize - 1)) cwd[0] = '\0';
  Studio_FindTextureRoot(cwd, root);
  return root;
}

void SetSeconds(std::string& text, double seconds) {
  const size_t at = text.rfind("\"seconds\":");
  if (at == std::string::npos) return;
  // Only the number changes: keys written after it (a preview) stay.
  const size_t start = at + 10, end = text.find_first_of(",}", start);
  if (end == std::string::npos) return;
  char value[32];
  const int size = snprintf(value, sizeof value, "%.6g", seconds);
  // In place: only what follows the number moves.
  text.replace(start, end - start, value, size_t(size));
}

cResultCache::cResultCache(std::string dir, std::string optionsKey, int* writeFailed)
    : dir_(std::move(dir)), optionsKey_(std::move(optionsKey)), writeFailed_(writeFailed) {}

void cResultCache::NoteWriteFailed() const {
  if (writeFailed_) *writeFailed_ = 1;
}

std::string cResultCache::TextureKey(const std::string& path, const std::string& hash) const {
  const std::string material = optionsKey_ + "ytx\n" + path + "\n" + hash;
  return HashBytes(material.data(), material.size());
}

std::string cResultCache::SearchKey(const std::string& path, const std::string& hash,
                                    const std::string& textureRoot) const {
  const std::string material =
      optionsKey_ + "ymd search\n" + path + "\n" + hash + "\n" + textureRoot;
  return HashBytes(material.data(), material.size());
}

namespace {

// One line per map of a model: the file the viewer loads and its hash, or
// the paths searched in vain.
std::string ModelTextureLines(const TextureSearch& search, const std::vector<int>& found,
                              const std::function<std::string(const std::string&)>& textureHash) {
  std::string lines;
  for (size_t i = 0; i < search.size(); ++i) {
    const std::vector<std::string>& candidates = search[i];
    if (found[i] < 0) {
      std::string searched;
      for (const std::string& candidate : candidates)
        searched += (searched.empty() ? "" : ", ") + candidate;
      lines += "missing " + searched + "\n";
      continue;
    }
    const std::string file = NormalizePath(candidates[size_t(found[i])]);
    lines += file + " " + textureHash(file) + "\n";
  }
  return lines;
}

}  // namespace

std::string cResultCache::ModelKey(
    const std::string& path, const std::string& hash, const TextureSearch& search,
    const std::vector<int>& found,
    const std::function<std::string(const std::string&)>& textureHash) const {
  return ModelKeyOf(path, hash, ModelTextureLines(search, found, textureHash));
}

std::string cResultCache::ModelKeyOf(const std::string& path, const std::string& hash,
                                     const std::string& textureLines) const {
  const std::string material = optionsKey_ + "ymd\n" + path + "\n" + hash + "\n" + textureLines;
  return HashBytes(material.data(), material.size());
}

std::string cResultCache::EntryBase(const std::string& key) const {
  return dir_ + "/" + key.substr(0, 2) + "/" + key;
}

bool cResultCache::ReadText(const std::string& key, std::string* text, bool* packed) const {
  if (dir_.empty()) return false;
  *packed = pack_ && pack_->Read(key, text);
  if (*packed) return true;
  const int fd = open((EntryBase(key) + ".json").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // An entry's time is its last use, for pruning; renewed once a day at most.
  struct stat info;
  const bool statted = fstat(fd, &info) == 0;
  if (statted && info.st_mtime < time(nullptr) - kDay) futimens(fd, nullptr);
  return ReadAndClose(fd, text, statted ? info.st_size : -1);
}

cResultCache::ResolvedSearch* cResultCache::SearchOf(const std::string& key, cHashIndex& hashes) {
  std::string text;
  bool packed;
  if (!ReadText(key, &text, &packed)) return nullptr;
  const size_t first = text.find('\n');
  if (first == std::string::npos) return nullptr;
  std::string meta = text.substr(0, first);
  auto known = searches_.find(meta);
  if (known == searches_.end()) {
    cMetaFields fields;
    if (!fields.Read(meta) || !fields.hasSearch) return nullptr;
    ResolvedSearch resolved;
    resolved.search = std::move(fields.search);
    for (const std::vector<std::string>& candidates : resolved.search) {
      resolved.found.push_back(-1);
      for (size_t c = 0; c < candidates.size() && resolved.found.back() < 0; ++c) {
        auto seen = openable_.find(candidates[c]);
        if (seen == openable_.end())
          seen = openable_.emplace(candidates[c], hashes.Openable(candidates[c])).first;
        if (seen->second) resolved.found.back() = int(c);
      }
    }
    if (searches_.size() >= kMostSearches) searches_.clear();
    known = searches_.emplace(std::move(meta), std::move(resolved)).first;
  }
  if (!packed && journal_) journal_->Add(key, text);
  return &known->second;
}

bool cResultCache::Find(const std::string& key, const std::string& reportRoot, Hit* hit) const {
  const std::string base = EntryBase(key);
  std::string text;
  bool packed;
  if (!ReadText(key, &text, &packed)) return false;
  const size_t first = text.find('\n');
  const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (second == std::string::npos) return false;
  std::string meta = text.substr(0, first);
  cMetaFields fields;
  if (!fields.Read(meta)) return false;
  if (!reportRoot.empty()) {
    for (size_t i = 0; i < sizeof kCachedImages / sizeof kCachedImages[0]; ++i) {
      if (fields.images[i].empty()) continue;
      std::string target = reportRoot + "/" + fields.images[i];
      std::string source = base + kCachedImages[i].extension;
      if (placer_)
        placer_->Place(std::move(source), std::move(target), placementTag_);
      else if (!LinkOrCopy(source, target))
        return false;
    }
  }
  if (!packed && journal_) journal_->Add(key, text);
  hit->meta = std::move(meta);
  hit->brief = text.substr(first + 1, second - first - 1);
  hit->entry = std::move(text.erase(0, second + 1));  // kilobytes: not copied
  return true;
}

std::string cResultCache::SavePack(const std::string& path,
                                   const std::vector<std::string>& journals) const {
  if (dir_.empty() || !pack_) return "";
  const int64_t now = time(nullptr);
  int64_t usedRenewed = pack_->renewed();
  if (usedRenewed < now - 2 * kDay) {
    for (const std::string& key : pack_->UsedKeys())
      utimensat(AT_FDCWD, (EntryBase(key) + ".json").c_str(), nullptr, 0);
    usedRenewed = now;
  }
  try {
    // Entries read from files were renewed when older than a day; stored
    // ones are new.
    pack_->Rewrite(path, journals, now - kDay, usedRenewed);
  } catch (const ToolError& error) {
    return error.what();
  }
  return "";
}

void cResultCache::Store(const std::string& key, Json meta, const Json& entry,
                         const std::string& reportRoot) const {
  if (dir_.empty()) return;
  std::vector<std::string> images;  // in kCachedImages' order; empty: none
  for (const CachedImage& image : kCachedImages) {
    const bool named = entry.contains(image.field) && entry[image.field].is_string();
    meta[image.field] = named ? entry[image.field] : Json();
    images.push_back(named ? reportRoot + "/" + entry[image.field].get<std::string>()
                           : std::string());
  }
  Put(key, DumpJson(meta) + "\n" + ResultText(entry), images);
}

void cResultCache::Put(const std::string& key, const std::string& text,
                       const std::vector<std::string>& images) const {
  MakeDirectories(dir_ + "/" + key.substr(0, 2));
  const std::string base = EntryBase(key);
  // A cache that cannot be written costs time, never a result.
  try {
    for (size_t i = 0; i < images.size(); ++i)
      if (!images[i].empty() && !LinkOrCopy(images[i], base + kCachedImages[i].extension)) {
        NoteWriteFailed();
        return;
      }
    WriteFileAtomically(base + ".json", text);
  } catch (const ToolError&) {
    NoteWriteFailed();
    return;
  }
  if (journal_) journal_->Add(key, text);
}

void cResultCache::StoreSearch(const std::string& key, const TextureSearch& search) const {
  if (dir_.empty()) return;
  Json meta = Json::object();
  meta["search"] = search;
  Put(key, DumpJson(meta) + "\n{}\n{}", {});
}

bool cResultCache::Resolve(const FoundAsset& asset, cHashIndex& hashes,
                           const std::string& textureRoot, const std::string& reportRoot, Hit* hit,
                           size_t tag) {
  if (dir_.empty() || asset.kind == AssetKind::kDirectory) return false;
  placementTag_ = tag;
  std::string key;
  try {
    if (asset.kind == AssetKind::kTexture) {
      // A texture a model has already asked for was hashed then.
      auto seen = textures_.find(asset.path);
      key =
          TextureKey(asset.path, seen != textures_.end() ? seen->second : hashes.Hash(asset.path));
    } else {
      const std::string hash = hashes.Hash(asset.path);
      ResolvedSearch* resolved = SearchOf(SearchKey(asset.path, hash, textureRoot), hashes);
      if (!resolved) return false;
      if (!resolved->texturesKnown) {
        bool known = true;
        std::string lines =
            ModelTextureLines(resolved->search, resolved->found, [&](const std::string& file) {
              auto seen = textures_.find(file);
              if (seen != textures_.end()) return seen->second;
              const std::string texture = hashes.Hash(file);  // unreadable: throws
              // The model's page shows the texture's thumbnail: placed once per
              // run, also for textures outside the roots, which have no entry.
              Hit hit;
              if (!Find(TextureKey(file, texture), reportRoot, &hit)) {
                known = false;
              } else {
                textures_[file] = texture;
                textureHits_[file] = std::move(hit);
              }
              return texture;
            });
        if (!known) return false;
        resolved->textureLines = std::move(lines);
        resolved->texturesKnown = true;
      }
      key = ModelKeyOf(asset.path, hash, resolved->textureLines);
    }
  } catch (const ToolError&) {
    return false;
  }
  // A texture a model has already asked for has its thumbnail in place.
  const bool placed = asset.kind == AssetKind::kTexture && textures_.count(asset.path);
  if (placed) {
    auto read = textureHits_.find(asset.path);
    if (read != textureHits_.end()) {
      *hit = std::move(read->second);
      textureHits_.erase(read);
      return true;
    }
  }
  return Find(key, placed ? std::string() : reportRoot, hit);
}

std::string cResultCache::HashIndexPath(const std::string& runKey) const {
  return dir_ + "/hashes/" + HashBytes(runKey.data(), runKey.size()).substr(0, 32);
}

void cResultCache::Prune(int days) const {
  if (dir_.empty()) return;
  const std::string stamp = dir_ + "/pruned";
  const time_t now = time(nullptr);
  struct stat info;
  const bool stamped = stat(stamp.c_str(), &info) == 0;
  if (stamped && info.st_mtime > now - kDay) return;
  try {
    WriteFileAtomically(stamp, "");
  } catch (const ToolError&) {
    return;  // a cache this run cannot write is not this run's to prune
  }
  // A cache without the stamp is new: nothing in it is old yet, and it is
  // first looked through a day later.
  if (!stamped) return;
  const time_t oldest = now - time_t(days) * kDay;
  auto stale = [&](const std::string& path, time_t before) {
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime < before;
  };
  for (const std::string& sub : DirectoryNames(dir_)) {
    const std::string folder = dir_ + "/" + sub;
    if (sub.size() != 2 && sub != "hashes") continue;
    for (const std::string& name : DirectoryNames(folder)) {
      const std::string path = folder + "/" + name;
      if (name.find(".tmp-") != std::string::npos) {
        // Left by a run that was killed.
        if (stale(path, now - kDay)) unlink(path.c_str());
      } else if (const CachedImage* image = ImageNamed(name)) {
        // Goes with its entry; one without is removed.
        const std::string entry = path.substr(0, path.size() - strlen(image->extension)) + ".json";
        if (access(entry.c_str(), F_OK) != 0 && stale(path, now - kDay)) unlink(path.c_str());
      } else if (stale(path, oldest)) {
        unlink(path.c_str());
        if (EndsWith(name, ".json"))
          for (const CachedImage& image : kCachedImages)
            unlink((path.substr(0, path.size() - 5) + image.extension).c_str());
      }
    }
    rmdir(folder.c_str());  // only when empty
  }
}
