// A report directory replaced whole: the new one is built in a temporary
// directory beside the target and swapped in only when complete, so an
// interrupted or failed run leaves the previous report as it was and no
// temporary directory behind.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

class cReportDirectory {
 public:
  // Checks the target (missing, or a directory that is empty or holds a
  // report.json: anything else is refused rather than replaced) and creates
  // the temporary with its thumbs/. Throws ToolError.
  explicit cReportDirectory(const std::string& target);
  ~cReportDirectory();  // removes the temporary unless committed
  cReportDirectory(const cReportDirectory&) = delete;
  cReportDirectory& operator=(const cReportDirectory&) = delete;

  const std::string& path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // A report is there to be replaced.
  bool replaces() const { return replaces_; }
  // Puts the new report in the target's place in one step and removes the old.
  void Commit();
  // Commit for a new report whose images are all the previous report's own
  // (`names`, under thumbs/, see cReportQueue::AdoptFrom), its thumbs/
  // still empty: the previous report's thumbs/ becomes the new report's,
  // less the images it no longer names (of `previousNames`, what it held).
  // False, with nothing changed, when that cannot be done; Commit is then
  // the way.
  bool CommitTakingPreviousThumbs(const std::unordered_set<std::string>& names,
                                  const std::vector<std::string>& previousNames);

 private:
  std::string target_;
  std::string temporary_;
  bool replaces_ = false;
  bool committed_ = false;
};

// The names a directory holds (not "." and ".."); none when it cannot be
// listed.
std::vector<std::string> DirectoryNames(const std::string& path);
// A directory holding nothing; false when it cannot be listed.
bool IsEmptyDirectory(const std::string& path);

// Removes a directory tree without following symbolic links; harmless when
// it does not exist.
void RemoveTree(const std::string& path);

// A private directory for this run's working files, removed with it.
class cWorkDirectory {
 public:
  explicit cWorkDirectory(const std::string& parent);
  ~cWorkDirectory() { Remove(); }
  cWorkDirectory(const cWorkDirectory&) = delete;
  cWorkDirectory& operator=(const cWorkDirectory&) = delete;
  const std::string& path() const { return path_; }
  void Remove() {
    RemoveTree(path_);
    path_.clear();
  }

 private:
  std::string path_;
};
