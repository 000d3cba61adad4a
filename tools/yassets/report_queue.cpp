#include "report_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "file_places.h"
#include "tool_error.h"

namespace {

// Work handed over at once: waking the thread for each piece would cost
// about as much as a link.
constexpr size_t kBatch = 32;

}  // namespace

cReportQueue::cReportQueue() : thread_(&cReportQueue::Work, this) {}

cReportQueue::~cReportQueue() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = dropping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  if (previousFd_ >= 0) close(previousFd_);
}

void cReportQueue::AdoptFrom(const std::string& previousRoot, const std::string& newRoot) {
  previousFd_ =
      open((previousRoot + "/thumbs").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  previousRoot_ = previousRoot + "/";
  newRoot_ = newRoot + "/";
  struct stat folder;
  if (previousFd_ >= 0 && fstat(previousFd_, &folder) != 0) {
    close(previousFd_);
    previousFd_ = -1;
  }
  if (previousFd_ < 0) return;
  previousDevice_ = folder.st_dev;
  // Listed here, while the thread waits for work, not at the commit.
  Hand([this] { ListPrevious(); });
}

// The listing gives each file's inode as well: no image needs a stat of
// its own (a file system that does not give the type is asked per image).
void cReportQueue::ListPrevious() {
  const int fd = dup(previousFd_);
  DIR* stream = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!stream) {
    if (fd >= 0) close(fd);
    return;
  }
  while (const dirent* entry = readdir(stream)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    previousNames_.push_back(entry->d_name);
    if (entry->d_type == DT_REG)
      previousInodes_.emplace(entry->d_name, entry->d_ino);
    else if (entry->d_type == DT_UNKNOWN)
      previousInodes_.emplace(entry->d_name, kUnknownInode);
  }
  closedir(stream);
}

void cReportQueue::StopAdopting() {
  if (stopping_ || newRoot_.empty()) return;
  stopping_ = true;
  Hand([this] { PlaceNoted(); });
}

// Notes the image when it is the previous report's own at the same name
// (thumbs/ only: that folder is what the new report can take whole).
bool cReportQueue::Note(std::string& source, std::string& target, size_t tag) {
  if (previousFd_ < 0 || target.compare(0, newRoot_.size(), newRoot_) != 0) return false;
  const char* name = target.c_str() + newRoot_.size();
  if (strncmp(name, "thumbs/", 7) != 0 || strchr(name + 7, '/')) return false;
  auto listed = previousInodes_.find(name + 7);
  if (listed == previousInodes_.end()) return false;
  ino_t inode = listed->second;
  struct stat previous, cached;
  if (inode == kUnknownInode) {
    if (fstatat(previousFd_, name + 7, &previous, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(previous.st_mode) || previous.st_dev != previousDevice_)
      return false;
    inode = previous.st_ino;
  }
  if (!sources_.Stat(source, &cached) || cached.st_dev != previousDevice_ || cached.st_ino != inode)
    return false;
  if (adopted_.insert(name).second) {
    noted_.push_back({std::move(source), std::move(target), tag});
  }
  return true;
}

void cReportQueue::PlaceNoted() {
  if (previousFd_ < 0) return;
  close(previousFd_);
  previousFd_ = -1;
  adopted_.clear();
  for (const Noted& image : noted_)
    if (!LinkOrCopy(image.source, image.target)) {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_.push_back(image.tag);
    }
  noted_.clear();
}

void cReportQueue::PlaceAdopted() {
  for (const Noted& image : noted_) {
    const std::string previous = previousRoot_ + image.target.substr(newRoot_.size());
    if (!LinkOrCopy(previous, image.target) && !LinkOrCopy(image.source, image.target))
      ToolFail("%s: cannot be written", image.target.c_str());
  }
}

void cReportQueue::Hand(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(work));
  if (pending_.size() >= kBatch) wake_.notify_one();
}

void cReportQueue::Place(std::string source, std::string target, size_t tag) {
  Hand([this, source = std::move(source), target = std::move(target), tag]() mutable {
    if (Note(source, target, tag)) return;
    PlaceNoted();
    if (!LinkOrCopy(source, target)) {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_.push_back(tag);
    }
  });
}

void cReportQueue::Post(std::function<void()> work) { Hand(std::move(work)); }

std::vector<size_t> cReportQueue::Finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  if (thrown_) std::rethrow_exception(thrown_);
  std::sort(failed_.begin(), failed_.end());
  failed_.erase(std::unique(failed_.begin(), failed_.end()), failed_.end());
  return failed_;
}

void cReportQueue::Work() {
  std::deque<std::function<void()>> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return finishing_ || pending_.size() >= kBatch; });
      if (dropping_ || pending_.empty()) return;
      batch.swap(pending_);
    }
    for (std::function<void()>& work : batch) {
      // After a failure the rest is not done: the run ends with it.
      if (thrown_) break;
      try {
        work();
      } catch (...) {
        thrown_ = std::current_exception();
      }
    }
    batch.clear();
  }
}
