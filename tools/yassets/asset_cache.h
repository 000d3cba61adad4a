// The cache kept between runs. A result and its thumbnail are filed under a
// key made of everything that decides them (the asset's bytes and path, the
// bytes of the textures a model resolves and the paths searched for those it
// misses, the tool's version and the options), so a hit can be trusted
// without looking at timestamps. Content hashes are remembered by stat
// record, so that unchanged files are not read again; a file whose record
// changed in any way is hashed anew.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "asset_entry.h"
#include "asset_walk.h"
#include "entry_pack.h"
#include "folder_stat.h"
#include "report_queue.h"
#include "stat_ahead.h"

// File hashes by (device, inode, size, mtime, ctime), loaded from and saved
// to one file of the cache; only the records of files seen by the run are
// saved, so it never holds more than one tree's worth.
class cHashIndex {
 public:
  // Records of files changed less than `distrustSeconds` before Load are not
  // kept (see Load).
  explicit cHashIndex(double distrustSeconds = 2) : distrustSeconds_(distrustSeconds) {}
  void Load(const std::string& path);
  // The file's content hash; throws ToolError when it cannot be read.
  std::string Hash(const std::string& path);
  // Whether the viewer's whole-file reader can open `path` (see
  // FirstOpenable). A file whose record is known was opened by this user
  // (the index is kept per user) and has not changed since, not even in its
  // permissions, which move its change time: it is not opened again.
  bool Openable(const std::string& path);
  // All or nothing; a failure costs only time in the next run.
  // Returns the failure's message, empty when written (or left as it was).
  std::string Save(const std::string& path) const;
  // Files' stat records and hashes read ahead (null: none); see cStatAhead.
  void UseStatAhead(cStatAhead* ahead) { ahead_ = ahead; }
  // Whether the hash of a file with this stat record is known (safe to ask
  // from other threads: what Load read does not change).
  bool Knows(const struct stat& info) const;

 private:
  bool Stat(const std::string& path, struct stat* info);

  using Record = std::tuple<dev_t, ino_t, int64_t, int64_t, int64_t>;  // size, mtime, ctime ns
  struct RecordHash {
    size_t operator()(const Record& record) const;
  };
  struct Known {
    std::string hash;
    bool used = false;  // by this run: kept by Save
  };
  // The hash of a known record, which this run uses.
  const std::string& Use(Known& known);

  std::unordered_map<Record, Known, RecordHash> known_;
  size_t knownUsed_ = 0;
  std::unordered_map<Record, std::string, RecordHash> added_;  // hashed by this run
  cFolderStat folders_;
  cStatAhead* ahead_ = nullptr;
  // Files Openable found known, with their records: Hash needs no stat then.
  std::unordered_map<std::string, Known*> openedBefore_;
  double distrustSeconds_;
  int64_t trustBefore_ = 0;  // ns: records changed later than this are not kept
};

// The paths the viewer's search tries for each map of each material of a
// model, in the order it tries them.
using TextureSearch = std::vector<std::vector<std::string>>;

// A word in memory shared with the processes forked after (the workers),
// zero at first; never freed.
int* NewSharedWord();

// The first of `candidates` the viewer's whole-file reader can open, or -1.
int FirstOpenable(const std::vector<std::string>& candidates);

class cResultCache {
 public:
  // `dir` empty: no cache (every lookup misses, nothing is stored). A write
  // into the cache that fails sets `*writeFailed` (when given): the run
  // goes on, the result is not kept.
  cResultCache(std::string dir, std::string optionsKey, int* writeFailed = nullptr);
  bool enabled() const { return !dir_.empty(); }

  // Entries are looked for in `pack` first (null: none); what is read from
  // the cache's files or stored goes to `journal` (null: nowhere).
  void UsePack(cEntryPack* pack, cEntryJournal* journal) {
    pack_ = pack;
    journal_ = journal;
  }
  // Images of hits are handed to `placer` (null: linked at once, and a hit
  // whose image cannot be placed is a miss); each with the tag given to
  // Resolve.
  void UsePlacer(cReportQueue* placer) { placer_ = placer; }
  // At the end of a run: the pack at `path` is replaced by the entries this
  // run used (those of `journals` too, the workers' and this process's).
  // Entries read from the pack are never opened, so their times, which
  // decide what pruning keeps, are renewed here every other day.
  // Returns the failure's message, empty when written.
  std::string SavePack(const std::string& path, const std::vector<std::string>& journals) const;


  std::string TextureKey(const std::string& path, const std::string& hash) const;
  std::string SearchKey(const std::string& path, const std::string& hash,
                        const std::string& textureRoot) const;
  // `found[i]` is the index in `search[i]` of the file the viewer loads
  // (FirstOpenable), and `textureHash` gives that file's hash, or "-" when
  // it cannot be read.
  std::string ModelKey(const std::string& path, const std::string& hash,
                       const TextureSearch& search, const std::vector<int>& found,
                       const std::function<std::string(const std::string&)>& textureHash) const;
  // The same from the lines ModelKey makes of the textures.
  std::string ModelKeyOf(const std::string& path, const std::string& hash,
                         const std::string& textureLines) const;

  // A stored result: `meta` (its thumbnail and what the kind adds), the
  // entry's brief and the whole entry as text. Its thumbnail, if any, is
  // linked (or copied, or handed to the placer) to `reportRoot`/<thumbnail>
  // unless `reportRoot` is empty. False on a miss.
  struct Hit {
    std::string meta;  // the first line (JSON)
    std::string brief, entry;
  };
  bool Find(const std::string& key, const std::string& reportRoot, Hit* hit) const;
  // Files `entry` (its thumbnail taken from `reportRoot`); a cache that
  // cannot be written costs time, never a result.
  void Store(const std::string& key, Json meta, const Json& entry,
             const std::string& reportRoot) const;
  void StoreSearch(const std::string& key, const TextureSearch& search) const;

  // The result of `asset` from the cache alone, without parsing its entry:
  // false when any input is unknown (a miss, an unreadable file, a model
  // never checked). `tag` goes with the images it places (see UsePlacer).
  bool Resolve(const FoundAsset& asset, cHashIndex& hashes, const std::string& textureRoot,
               const std::string& reportRoot, Hit* hit, size_t tag = 0);

  // Where the run's hash index (and its entry pack beside it) lives: one per
  // set of roots, share and user.
  std::string HashIndexPath(const std::string& runKey) const;

  // Removes what no run has used for `days` days (a hit renews an entry's
  // time); done at most once a day, at the end of a run, and not in the run
  // that made the cache.
  void Prune(int days) const;

 private:
  // Files `text` under `key`, with a copy of each image file named (in
  // kCachedImages' order; empty: none).
  void Put(const std::string& key, const std::string& text,
           const std::vector<std::string>& images) const;

  std::string EntryBase(const std::string& key) const;
  // The text stored under `key`: from the pack, else from its file (then
  // not `packed`). False on a miss.
  bool ReadText(const std::string& key, std::string* text, bool* packed) const;
  // A model's search entry with the files found for each map: the models
  // of a folder mostly share their entry's text, parsed and looked up once
  // per run. Null on a miss.
  struct ResolvedSearch {
    TextureSearch search;
    std::vector<int> found;  // see ModelKey
    // What the files found add to the key of every model sharing the
    // search, once their entries were all found (the same for all of them
    // within a run).
    std::string textureLines;
    bool texturesKnown = false;
};
  ResolvedSearch* SearchOf(const std::string& key, cHashIndex& hashes);

  void NoteWriteFailed() const;

  std::string dir_, optionsKey_;
  int* writeFailed_ = nullptr;
  cEntryPack* pack_ = nullptr;
  cEntryJournal* journal_ = nullptr;
  cReportQueue* placer_ = nullptr;
  size_t placementTag_ = 0;
  // What Resolve learnt in this run: whether a file can be opened, and the
  // hashes of the textures whose thumbnails it has placed.
  std::map<std::string, bool> openable_;
  std::map<std::string, std::string> textures_;
  // Their entries, until the texture itself comes (read once, not twice).
  std::map<std::string, Hit> textureHits_;
  static constexpr size_t kMostSearches = 1024;  // texts kept at once
  std::unordered_map<std::string, ResolvedSearch> searches_;
};

// Sets the time an entry's text holds to `seconds`.
void SetSeconds(std::string& text, double seconds);

// The directory where the viewer looks for the asset tree's textures, from
// the current directory.
std::string ViewerTextureRoot();
