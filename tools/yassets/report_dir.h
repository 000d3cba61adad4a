// A report directory replaced whole: the new one is built in a temporary
// directory beside the target and swapped in only when complete, so an
// interrupted or failed run leaves the previous report as it was and no
// temporary directory behind.
//
// yassets replaces only what it wrote: every report directory carries a
// marker (kReportMarker: the tool, the report schema, the run's id and the
// names the report put at its top), and a directory is replaced only when
// it is empty or holds that marker and nothing else than the names it
// lists. Everything a failure leaves (the temporary, the previous report
// once swapped out) is removed on the way out.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

// The marker's file name inside a report directory.
extern const char kReportMarker[];

// The folders a run writes into, by the names the user knows them by (the
// report as "--report DIR"): a write that fails in one of them is said as
// that place and the system's cause, never as a working file inside it.
void NameRunPlace(const std::string& folder, const std::string& shownAs);
// `message` ("PATH: ...: CAUSE", PATH in a named folder) as
// "SHOWNAS: cannot be written: CAUSE"; any other message as it is.
std::string PlacedMessage(const std::string& message);

// A fresh id for a run (32 hex digits), written into its report's marker.
std::string NewRunId();

// Throws ToolError "SHOWNAS: is|is inside|contains the GUARDEDNAME G (RULE)"
// when `path` is, is inside or contains one of `guarded`, symbolic links
// resolved (where `path` does not exist yet, its nearest existing folder's).
void RefuseOverlap(const std::string& shownAs, const std::string& path,
                   const std::vector<std::string>& guarded, const char* guardedName,
                   const char* rule);

class cReportDirectory {
 public:
  // Checks the target: missing, or a directory that is empty or holds a
  // report this tool wrote (its marker, and no name the marker does not
  // list), all of which this process may remove. Anything else is refused
  // before anything is written. Then creates the temporary with its
  // thumbs/. Throws ToolError naming `shownAs` (the option as the user gave
  // it, "--report DIR").
  cReportDirectory(const std::string& target, const std::string& shownAs,
                   const std::string& runId);
  ~cReportDirectory();  // removes the temporary unless committed
  cReportDirectory(const cReportDirectory&) = delete;
  cReportDirectory& operator=(const cReportDirectory&) = delete;

  const std::string& path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // A report is there to be replaced.
  bool replaces() const { return replaces_; }
  // Puts the new report in the target's place in one step and removes the
  // old. Throws ToolError naming the folder and the cause when the report
  // cannot be put in place (the temporary is then removed, the previous
  // report kept as it was).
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
  void CheckReplaceable();
  void WriteMarker();

  std::string target_, shownAs_, runId_;
  std::string temporary_;
  bool exists_ = false, replaces_ = false;
  bool committed_ = false;
};

// The names a directory holds (not "." and ".."); none when it cannot be
// listed.
std::vector<std::string> DirectoryNames(const std::string& path);
// A directory holding nothing; false when it cannot be listed.
bool IsEmptyDirectory(const std::string& path);

// Removes a directory tree without following symbolic links; harmless when
// it does not exist. Returns 0, or the cause (an errno value) of the first
// entry that could not be removed.
int RemoveTree(const std::string& path);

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
