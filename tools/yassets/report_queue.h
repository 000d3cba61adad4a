// Work on a new report done on a thread of its own, in the order it is
// handed over: cached images put in place (each a directory update: a link,
// or a copy where links cannot be made) and entries streamed. An unchanged
// tree is mostly that work, so it overlaps with reading the cache.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "folder_stat.h"

class cReportQueue {
 public:
  cReportQueue();
  // Work not yet done is dropped (the run was interrupted); the thread ends.
  ~cReportQueue();
  cReportQueue(const cReportQueue&) = delete;
  cReportQueue& operator=(const cReportQueue&) = delete;

  // An unchanged tree's report holds the very images of the one it
  // replaces: an image already in `previousRoot` under its name in the new
  // report at `newRoot`, as the same file, is noted instead of placed (each
  // name once: a second placement to it is already done), so
  // that the new report can take the previous one's thumbs/ whole (see
  // cReportDirectory::CommitTakingPreviousThumbs) instead of making a link
  // per image and removing as many with the previous report. The first
  // image that is not such a one, and StopAdopting, place all noted ones.
  void AdoptFrom(const std::string& previousRoot, const std::string& newRoot);
  void StopAdopting();
  bool adopting() const { return !newRoot_.empty() && !stopping_; }
  // After Finish: the names (under thumbs/) noted and not placed; empty
  // when adopting stopped.
  const std::unordered_set<std::string>& adopted() const { return adopted_; }
  // After Finish: what the previous report's thumbs/ held when adopting began.
  const std::vector<std::string>& previousNames() const { return previousNames_; }
  // Places the noted images after all (from the previous report, where
  // they are); throws ToolError when one cannot be placed.
  void PlaceAdopted();

  // Places `source` at `target` (an existing target is kept); `tag` names
  // whatever must be redone if that fails.
  void Place(std::string source, std::string target, size_t tag);
  // Runs `work` after everything handed over before it.
  void Post(std::function<void()> work);
  // Does all the work handed over and ends the thread (a process may then
  // fork safely); returns the tags of the placements that failed, each
  // once, in order. Throws what a piece of posted work threw.
  std::vector<size_t> Finish();

 private:
  void Work();
  void Hand(std::function<void()> work);
  void ListPrevious();
  bool Note(std::string& source, std::string& target, size_t tag);
  void PlaceNoted();

  // Adopting: where the previous report is (-1: not adopting), the new
  // report's path with its '/', and the images noted (sources and targets).
  int previousFd_ = -1;  // its thumbs/
  cFolderStat sources_;  // the cache's folders
  std::string previousRoot_, newRoot_;
  struct Noted {
    std::string source, target;
    size_t tag;
  };
  std::vector<Noted> noted_;
  std::unordered_set<std::string> adopted_;
  std::vector<std::string> previousNames_;
  // The previous report's regular files by name, with their inodes on
  // `previousDevice_` (kUnknownInode: to be asked).
  static constexpr ino_t kUnknownInode = 0;
  std::unordered_map<std::string, ino_t> previousInodes_;
  dev_t previousDevice_ = 0;
  bool stopping_ = false;  // StopAdopting was called

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> pending_;
  std::vector<size_t> failed_;
  std::exception_ptr thrown_;
  bool finishing_ = false, dropping_ = false;
  std::thread thread_;
};
