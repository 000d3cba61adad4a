// Cached images put into a new report on a thread of their own: each is a
// directory update (a link, or a copy where links cannot be made), and an
// unchanged tree is mostly that, so they overlap with reading the entries.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class cImagePlacer {
 public:
  cImagePlacer();
  ~cImagePlacer();  // waits, like Finish
  cImagePlacer(const cImagePlacer&) = delete;
  cImagePlacer& operator=(const cImagePlacer&) = delete;

  // Places `source` at `target` (an existing target is kept); `tag` names
  // whatever must be redone if that fails.
  void Place(std::string source, std::string target, size_t tag);
  // Waits for every placement; the tags of those that failed, each once, in
  // order. The thread is gone afterwards (a process may fork safely).
  std::vector<size_t> Finish();

 private:
  struct Placement {
    std::string source, target;
    size_t tag;
  };
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Placement> pending_;
  std::vector<size_t> failed_;
  bool finishing_ = false;
  std::thread thread_;
};
