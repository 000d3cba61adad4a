/*
 * Stores many texts by key in one pack file: a header line, an index of keys and sizes, then the
 * texts back to back in index order. Workers append new texts to journals, whose records are a
 * head line followed directly by the text. Open loads the pack's index, Read fetches texts and
 * marks their entries used, and Rewrite merges the journals with the used entries into a new pack.
 * Rewrite therefore has to come after the reads, since entries not marked by then are dropped when
 * a new pack is written.
 */
#include "entry_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "file_places.h"
#include "result_spill.h"
#include "tool_error.h"

namespace {

const char kPackHeader[] = "yassets entry pack 1";
constexpr size_t kKeySize = 64;  // hex of a SHA-256
constexpr size_t kLineLimit = 256;

bool IsKey(const std::string& key) {
  return key.size() == kKeySize && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Reads the file at `fd` (not closed here) from its start, line by line and
// in skips, counting where it is.
class cFileReader {
 public:
  explicit cFileReader(int fd) : fd_(fd) {}
  uint64_t offset() const { return offset_; }

  // A line without its '\n'; false at the end or on a line too long for an
  // index (the file is then taken as malformed).
  bool Line(std::string* line) {
    line->clear();
    for (;;) {
      // The end of the file also returns false for a last line without its '\n', so a head cut
      // short is never parsed.
      if (at_ == size_ && !Fill()) return false;
      const char* start = buffer_ + at_;
      const char* end = static_cast<const char*>(memchr(start, '\n', size_ - at_));
      const size_t take = end ? size_t(end - start) : size_ - at_;
      // A line may straddle two buffer fills, so it is gathered piece by piece until its '\n'
      // turns up.
      line->append(start, take);
      at_ += take + (end ? 1 : 0);
      offset_ += take + (end ? 1 : 0);
      if (line->size() > kLineLimit) return false;
      if (end) return true;
    }
  }

  void Skip(uint64_t bytes) {
    const uint64_t buffered = std::min<uint64_t>(bytes, size_ - at_);
    at_ += size_t(buffered);
    offset_ += bytes;
    if (bytes > buffered) {
      // The descriptor is already past offset_ by what was buffered, so the seek is absolute. With
      // 100 bytes buffered and 150 to skip, 100 come from the buffer and the seek lands 150 past
      // the old offset. This holds only if the descriptor started at offset 0.
      lseek(fd_, off_t(offset_), SEEK_SET);
      at_ = size_ = 0;
    }
  }

 private:
  bool Fill() {
    ssize_t got;
    do got = read(fd_, buffer_, sizeof buffer_);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    at_ = 0;
    size_ = size_t(got);
    return true;
  }

  int fd_;
  char buffer_[65536];
  size_t at_ = 0, size_ = 0;
  uint64_t offset_ = 0;
};

// "<key> <size>": the head of a journal record and a line of the pack's index.
bool ParseRecordHead(const std::string& line, std::string* key, uint32_t* size) {
  const size_t space = line.find(' ');
  if (space == std::string::npos) return false;
  key->assign(line, 0, space);
  char* end = nullptr;
  errno = 0;
  // errno catches overflow, and the checks on end refuse a missing number or trailing characters
  // such as "12x".
  const unsigned long long value = strtoull(line.c_str() + space + 1, &end, 10);
  if (!IsKey(*key) || errno != 0 || end == line.c_str() + space + 1 || *end != '\0' ||
      value > UINT32_MAX)
    return false;
  *size = uint32_t(value);
  return true;
}

}  // namespace

cEntryJournal::~cEntryJournal() {
  if (file_) fclose(file_);
}

void cEntryJournal::Open(const std::string& path) { file_ = fopen(path.c_str(), "ab"); }

void cEntryJournal::Add(const std::string& key, const std::string& text) {
  if (!file_ || !IsKey(key) || text.size() > UINT32_MAX) return;
  // The size in the head is the only thing that marks where the text ends, so the text may hold
  // newlines or any other bytes.
  fprintf(file_, "%s %zu\n", key.c_str(), text.size());
  fwrite(text.data(), 1, text.size(), file_);
}

void cEntryJournal::Flush() {
  if (file_) fflush(file_);
}

cEntryPack::~cEntryPack() {
  if (fd_ >= 0) close(fd_);
}

void cEntryPack::Open(const std::string& path) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat info;
  if (fstat(fd_, &info) != 0) return;
  cFileReader reader(fd_);
  std::string line;
  unsigned long long count = 0;
  long long renewed = 0;
  char tail = 0;
  // An index line takes at least 67 bytes (key, space, one digit, '\n'), so a 670-byte file cannot
  // list more than 10 entries. The bound keeps a damaged count from reserving huge amounts of
  // memory. The %c matches only if something follows the second number, which makes the result 3
  // and refuses the header.
  if (!reader.Line(&line) || line.compare(0, sizeof kPackHeader - 1, kPackHeader) != 0 ||
      sscanf(line.c_str() + sizeof kPackHeader - 1, " %llu %lld%c", &count, &renewed, &tail) != 2 ||
      count > uint64_t(info.st_size) / (kKeySize + 3))
    return;
  // The texts follow the index in its order, from where it ends: offsets
  // counted from 0 until then. A pack cut short holds nothing.
  index_.reserve(size_t(count));
  uint64_t texts = 0;
  std::string key;
  for (unsigned long long i = 0; i < count; ++i) {
    uint32_t size;
    if (!reader.Line(&line) || !ParseRecordHead(line, &key, &size)) {
      index_.clear();
      return;
    }
    // A repeated key keeps its first location, but its size is still added so that the texts after
    // it are found in the right place.
    index_.emplace(key, Location{texts, size, false});
    texts += size;
  }
  const uint64_t start = reader.offset();
  if (start + texts > uint64_t(info.st_size)) {
    index_.clear();
    return;
  }
  // With texts of 10 and 20 bytes and an index ending at 170, the offsets 0 and 10 become 170 and
  // 180.
  for (auto& item : index_) item.second.offset += start;
  renewed_ = renewed;
}

bool cEntryPack::Read(const std::string& key, std::string* text) {
  auto found = index_.find(key);
  if (found == index_.end() || !ReadFileRange(fd_, found->second.offset, found->second.size, text))
    return false;
  // Counts distinct keys, not reads; Rewrite relies on it being 0 when nothing from the pack was
  // used.
  if (!found->second.used) ++used_;
  found->second.used = true;
  return true;
}

std::vector<std::string> cEntryPack::UsedKeys() const {
  std::vector<std::string> keys;
  for (const auto& item : index_)
    if (item.second.used) keys.push_back(item.first);
  return keys;
}

void cEntryPack::Rewrite(const std::string& path, const std::vector<std::string>& journals,
                         int64_t journalsRenewed, int64_t usedRenewed) const {
  struct Source {
    std::string key;
    int fd;
    uint64_t offset;
    uint32_t size;
  };
  std::vector<Source> sources;
  std::unordered_set<std::string> seen;
  // The sources refer to the journals by descriptor, so these stay open until the new pack is
  // written, and are closed on an exception too.
  struct Closer {
    std::vector<int> fds;
    ~Closer() {
      for (int fd : fds) close(fd);
    }
  } opened;
  for (const std::string& journal : journals) {
    const int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    opened.fds.push_back(fd);
    struct stat info;
    if (fstat(fd, &info) != 0) continue;
    cFileReader reader(fd);
    std::string line, key;
    uint32_t size;
    // A worker ended in the middle of a record leaves it cut short: the
    // journal is used up to there.
    while (reader.Line(&line) && ParseRecordHead(line, &key, &size) &&
           reader.offset() + size <= uint64_t(info.st_size)) {
      // The first record of a key wins, and since the journals are gathered before the pack, a
      // journaled text replaces the pack's.
      if (seen.insert(key).second) sources.push_back({key, fd, reader.offset(), size});
      reader.Skip(size);
    }
  }
  // Nothing new, and the pack's time stays: it serves the next run as it is.
  const bool journaled = !sources.empty();
  if (!journaled && (used_ == 0 || usedRenewed == renewed_)) return;
  for (const auto& item : index_)
    if (item.second.used && seen.insert(item.first).second)
      sources.push_back({item.first, fd_, item.second.offset, item.second.size});
  // A mixed pack takes the older of the two times: with 100 for the used entries and 250 for the
  // journals it is marked 100.
  const int64_t renewed = used_ == 0  ? journalsRenewed
                          : journaled ? std::min(usedRenewed, journalsRenewed)
                                      : usedRenewed;

  PlaceAtomically(path, [&](const std::string& temporary) {
    std::unique_ptr<FILE, int (*)(FILE*)> out(fopen(temporary.c_str(), "wb"), fclose);
    if (!out) ToolFail("%s: %s", temporary.c_str(), strerror(errno));
    fprintf(out.get(), "%s %zu %" PRId64 "\n", kPackHeader, sources.size(), renewed);
    // The index has to list the sources in the same order as the loop below writes their texts,
    // because Open derives each offset by adding up the sizes.
    for (const Source& source : sources)
      fprintf(out.get(), "%s %" PRIu32 "\n", source.key.c_str(), source.size);
    std::string text;
    for (const Source& source : sources) {
      if (!ReadFileRange(source.fd, source.offset, source.size, &text))
        ToolFail("%s: cannot be read", path.c_str());
      fwrite(text.data(), 1, text.size(), out.get());
    }
    // The results of the writes above are not looked at one by one: the stream remembers an error,
    // and the flush brings out those still hidden by buffering.
    if (fflush(out.get()) != 0 || ferror(out.get()))
      ToolFail("%s: cannot be written", temporary.c_str());
  });
}
