// The cache entries one set of roots used, packed into a single file beside
// the run's hash index: a rerun reads its entries from one open file instead
// of opening one file per asset. The pack is only a faster copy: every entry
// stays in the cache under its own key, and a key the pack lacks is looked
// up there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// The entries a process read from the cache or stored in it during a run,
// appended as "<key> <size>\n<text>" (a worker keeps its own).
class cEntryJournal {
 public:
  cEntryJournal() = default;
  ~cEntryJournal();
  cEntryJournal(const cEntryJournal&) = delete;
  cEntryJournal& operator=(const cEntryJournal&) = delete;

  // A journal that cannot be opened records nothing: it costs the next run
  // time, never a result.
  void Open(const std::string& path);
  void Add(const std::string& key, const std::string& text);
  // What was added reaches the file (a worker may be killed between assets).
  void Flush();

 private:
  FILE* file_ = nullptr;
};

class cEntryPack {
 public:
  cEntryPack() = default;
  ~cEntryPack();
  cEntryPack(const cEntryPack&) = delete;
  cEntryPack& operator=(const cEntryPack&) = delete;

  // Reads the pack's index (a missing or malformed pack holds nothing);
  // texts are read when asked for.
  void Open(const std::string& path);
  // No entry the pack holds was last used in the cache before this time
  // (their times are renewed through the pack, see cResultCache::SavePack).
  int64_t renewed() const { return renewed_; }
  // The text stored under `key`; false when the pack lacks it or it cannot
  // be read.
  bool Read(const std::string& key, std::string* text);
  // The keys Read has found, for renewing their entries' times in the cache.
  std::vector<std::string> UsedKeys() const;

  // Replaces the pack at `path` with the entries read from this one and
  // those of the journals (each key once). `journalsRenewed`: no entry of
  // the journals was last used before it; `usedRenewed`: the same for the
  // entries read from this pack. When the journals hold nothing and the
  // pack's time stays, the pack as it is serves the next run too and stays.
  void Rewrite(const std::string& path, const std::vector<std::string>& journals,
               int64_t journalsRenewed, int64_t usedRenewed) const;

 private:
  struct Location {
    uint64_t offset;
    uint32_t size;
    bool used;
  };
  int fd_ = -1;
  int64_t renewed_ = 0;
  size_t used_ = 0;  // entries Read has found
  std::unordered_map<std::string, Location> index_;
};
