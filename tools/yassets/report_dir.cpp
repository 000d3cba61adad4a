/*
 * Puts a report in place by building it under a temporary name and exchanging names with the
 * target, after checking that the target may be replaced. The constructor checks and creates the
 * temporary, the caller fills path(), and a commit checks again, writes the marker and renames.
 * Commit stays usable after CommitTakingPreviousThumbs returns false, and the destructor removes
 * the temporary unless committed_ is set. Folders registered through NameRunPlace let
 * PlacedMessage reword a failure on a working path as one about the place the user named.
 */
#include "report_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "asset_entry.h"
#include "file_places.h"
#include "output_files.h"
#include "tool_error.h"

const char kReportMarker[] = ".yassets-report";

namespace {

// The schema of report.json the marker names.
constexpr int kReportSchema = 1;

// Expects trailing slashes already removed: "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives
// ".", but "a/b/" would give "a/b".
std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdtemp overwrites the six X's that end the pattern in place, hence the writable, NUL-terminated
// copy. The directory it makes has mode 0700.
std::string MakeTemporaryDirectory(const std::string& pattern, const std::string& shownAs) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    ToolFail("%s: cannot write in %s: %s", shownAs.c_str(), Parent(pattern).c_str(),
             strerror(errno));
  return name.data();
}

// `path` made absolute with the symbolic links of its existing part
// resolved; the part that does not exist yet is added as written ("." and
// ".." taken by their spelling: nothing there can be a link).
std::string ResolvedPath(const std::string& path) {
  std::string existing = path;
  std::vector<std::string> rest;  // innermost last
  // Each round moves the last component from `existing` to `rest` until realpath succeeds. With
  // only /data present, /data/new/r leaves rest as {r, new}, and walking it backwards rebuilds
  // /data/new/r.
  for (;;) {
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    if (char* real = realpath(existing.c_str(), nullptr)) {
      std::string resolved = real;
      free(real);
      for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
        if (part->empty() || *part == ".") continue;
        if (*part == "..") {
          resolved = Parent(resolved);
          continue;
        }
        if (resolved.back() != '/') resolved += '/';
        resolved += *part;
      }
      return resolved;
    }
    if (existing == "." || existing == "/") return path;  // nothing to resolve against
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos) {
      rest.push_back(existing);
      existing = ".";
    } else {
      rest.push_back(existing.substr(slash + 1));
      existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
  }
}

// Equal paths are not inside each other. The slash test keeps /a/bc out of /a/b, and the root has
// its own case because its name already ends in the slash.
bool Inside(const std::string& inner, const std::string& outer) {
  if (outer == "/") return inner != "/";
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}

// The first directory of the tree at `path` (itself included; symbolic
// links not followed) whose entries this process may not remove, with the
// cause; empty when there is none.
std::string UnremovableFolder(const std::string& path, int* cause) {
  if (access(path.c_str(), W_OK | X_OK) != 0) {
    *cause = errno;
    return path;
  }
  DIR* stream = opendir(path.c_str());
  if (!stream) {
    *cause = errno;
    return path;
  }
  // Subfolders are gathered first and visited after closedir, so the recursion holds one open
  // directory at a time however deep the tree is.
  std::vector<std::string> folders;
  while (const dirent* entry = readdir(stream)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string name = path + "/" + entry->d_name;
    struct stat info;
    if (entry->d_type == DT_DIR ||
        (entry->d_type == DT_UNKNOWN && lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
      folders.push_back(name);
  }
  closedir(stream);
  for (const std::string& folder : folders) {
    const std::string found = UnremovableFolder(folder, cause);
    if (!found.empty()) return found;
  }
  return "";
}

// The names a report's marker lists; false when `dir` holds no marker this
// tool wrote.
bool MarkedNames(const std::string& dir, std::vector<std::string>* names) {
  std::string text;
  if (!ReadTextFile(dir + "/" + kReportMarker, &text)) return false;
  const Json marker = Json::parse(text, nullptr, false);
  if (marker.is_discarded() || !marker.is_object() || marker.value("tool", "") != "yassets" ||
      !marker.contains("names") || !marker["names"].is_array())
    return false;
  for (const Json& name : marker["names"]) {
    // Names read before a bad one stay in `names`, so the list is meaningful only when the result
    // is true.
    if (!name.is_string()) return false;
    names->push_back(name.get<std::string>());
  }
  return true;
}

std::vector<std::pair<std::string, std::string>>& RunPlaces() {
  static std::vector<std::pair<std::string, std::string>> places;
  return places;
}

}  // namespace

void NameRunPlace(const std::string& folder, const std::string& shownAs) {
  RunPlaces().emplace_back(folder, shownAs);
}

// With /out/.r.yassets-Ab12Cd named "--report r", "/out/.r.yassets-Ab12Cd/report.json: No space
// left on device" becomes "--report r: cannot be written: No space left on device".
std::string PlacedMessage(const std::string& message) {
  const std::pair<std::string, std::string>* place = nullptr;
  // The added slash stops /tmp/a from claiming /tmp/ab/x, and the longest match wins when one
  // named folder lies in another.
  for (const auto& named : RunPlaces())
    if (message.compare(0, named.first.size() + 1, named.first + "/") == 0 &&
        (!place || named.first.size() > place->first.size()))
      place = &named;
  if (!place) return message;
  const size_t cause = message.rfind(": ");
  return place->second + ": cannot be written" +
         (cause == std::string::npos ? "" : message.substr(cause));
}

std::string NewRunId() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    // Unique enough without the kernel's randomness: the time and the process.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t words[2] = {uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec),
                               uint64_t(getpid())};
    memcpy(bytes, words, sizeof bytes);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : bytes) {
    // High half first: byte 0x3f adds "3f", so 16 bytes give 32 digits.
    id += kHex[byte >> 4];
    id += kHex[byte & 15];
  }
  return id;
}

void RefuseOverlap(const std::string& shownAs, const std::string& path,
                   const std::vector<std::string>& guarded, const char* guardedName,
                   const char* rule) {
  const std::string resolved = ResolvedPath(path);
  for (const std::string& other : guarded) {
    const std::string otherResolved = ResolvedPath(other);
    // Equality is tested first because Inside is false for equal paths. With /src guarded,
    // /src/out "is inside" it and / "contains" it.
    const char* relation = resolved == otherResolved           ? "is"
                           : Inside(resolved, otherResolved)   ? "is inside"
                           : Inside(otherResolved, resolved)   ? "contains"
                                                               : nullptr;
    if (relation)
      ToolFail("%s: %s the %s %s (%s)", shownAs.c_str(), relation, guardedName, other.c_str(),
               rule);
  }
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* stream = opendir(path.c_str());
  if (!stream) return names;
  while (const dirent* entry = readdir(stream))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  closedir(stream);
  return names;
}

// Unlike DirectoryNames(path).empty(), this is false for a folder that cannot be opened.
bool IsEmptyDirectory(const std::string& path) {
  DIR* stream = opendir(path.c_str());
  if (!stream) return false;
  bool empty = true;
  while (const dirent* entry = readdir(stream))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
  closedir(stream);
  return empty;
}

namespace {

// Empties the directory open at `fd` (closed here), by names relative to it:
// no path is looked up twice and nothing is followed. Returns 0 or the
// first cause of an entry left.
int EmptyDirectory(int fd) {
  // On success the stream owns fd, which stays usable for the calls below until closedir closes
  // it. On failure fd is still this function's to close, and errno is saved before close can
  // change it.
  DIR* stream = fdopendir(fd);
  if (!stream) {
    const int cause = errno;
    close(fd);
    return cause;
  }
  int failure = 0;
  auto note = [&failure](int cause) {
    // An entry already gone is the wanted result, so ENOENT is no failure; later causes do not
    // displace the first.
    if (!failure && cause != ENOENT) failure = cause;
  };
  while (const dirent* entry = readdir(stream)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (unlinkat(fd, name, 0) == 0) continue;
    const int unlinkCause = errno;
    // Linux gives EISDIR for unlinking a directory, POSIX allows EPERM. EPERM can also mean a file
    // that may not be deleted: openat then fails with ENOTDIR and the unlink's cause is the one
    // noted.
    if (unlinkCause != EISDIR && unlinkCause != EPERM) {
      note(unlinkCause);
      continue;
    }
    const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      note(errno == ENOTDIR ? unlinkCause : errno);
      continue;
    }
    note(EmptyDirectory(sub));
    if (unlinkat(fd, name, AT_REMOVEDIR) != 0) note(errno);
  }
  closedir(stream);
  return failure;
}

}  // namespace

int RemoveTree(const std::string& path) {
  // An empty path counts as done: cWorkDirectory::Remove clears its path, so its destructor can
  // call this a second time. Files and links end at unlink; a directory fails it and is handled
  // below.
  if (path.empty() || unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  const int unlinkCause = errno;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno == ENOTDIR ? unlinkCause : errno;
  const int failure = EmptyDirectory(fd);
  // A cause from inside outranks rmdir's own, which would often just say that the folder is not
  // empty.
  if (rmdir(path.c_str()) != 0 && errno != ENOENT) return failure ? failure : errno;
  return failure;
}

cReportDirectory::cReportDirectory(const std::string& target, const std::string& shownAs,
                                   const std::string& runId)
    : target_(target), shownAs_(shownAs), runId_(runId) {
  while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
  CheckReplaceable();
  // Placed in the target's own parent because a rename cannot cross file systems: out/report gets
  // out/.report.yassets-XXXXXX.
  temporary_ = MakeTemporaryDirectory(Parent(target_) + "/." + Base(target_) + ".yassets-XXXXXX",
                                      shownAs_);
  NameRunPlace(temporary_, shownAs_);
  if (mkdir((temporary_ + "/thumbs").c_str(), 0777) != 0) {
    // No destructor runs for an object whose constructor throws, so the temporary is removed by
    // hand, with errno saved before that can change it.
    const int error = errno;
    RemoveTree(temporary_);
    ToolFail("%s: cannot write in %s: %s", shownAs_.c_str(), Parent(target_).c_str(),
             strerror(error));
  }
  // The 0700 from mkdtemp would follow the report into place, so it gets the mode a plain mkdir
  // would give: 0755 with a mask of 022. umask can only be read by setting it, hence the second
  // call to restore it.
  chmod(
      temporary_.c_str(), 0777 & ~[] {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
      }());
}

cReportDirectory::~cReportDirectory() {
  if (!committed_) RemoveTree(temporary_);
}

// Sets exists_ and replaces_; throws when the target is not this tool's to replace.
void cReportDirectory::CheckReplaceable() {
  const char* shown = shownAs_.c_str();
  struct stat info;
  exists_ = replaces_ = false;
  // lstat makes a symbolic link to a directory fail the directory test: the rename would act on
  // the link, not on the folder behind it.
  if (lstat(target_.c_str(), &info) != 0) {
    if (errno != ENOENT) ToolFail("%s: %s", shown, strerror(errno));
    return;
  }
  if (!S_ISDIR(info.st_mode)) ToolFail("%s: exists and is not a directory", shown);
  exists_ = true;
  replaces_ = !IsEmptyDirectory(target_);
  {
    std::vector<std::string> names;
    if (!MarkedNames(target_, &names))
      ToolFail("%s: not a report directory yassets wrote (it holds no %s); it is not replaced",
               shown, kReportMarker);
    for (const std::string& name : DirectoryNames(target_))
      if (name != kReportMarker && std::find(names.begin(), names.end(), name) == names.end())
        ToolFail("%s: holds %s, which yassets did not write; it is not replaced", shown,
                 name.c_str());
  }
  if (!replaces_) return;  // an empty folder goes with its parent's leave
  int cause = 0;
  // Found out now because the old report is deleted only after the exchange, too late for a
  // refusal to keep it in place.
  const std::string folder = UnremovableFolder(target_, &cause);
  if (!folder.empty())
    ToolFail("%s: %s cannot be replaced: %s", shown, folder.c_str(), strerror(cause));
}

// Runs once everything else stands at the temporary's top level: a name added later would be
// missing from the marker, and CheckReplaceable would refuse this report next time. Sorting makes
// the text independent of readdir's order.
void cReportDirectory::WriteMarker() {
  Json marker = {{"tool", "yassets"}, {"schema", kReportSchema}, {"run", runId_}};
  Json names = Json::array();
  std::vector<std::string> held = DirectoryNames(temporary_);
  std::sort(held.begin(), held.end());
  // The marker can already be there when Commit follows a CommitTakingPreviousThumbs that wrote it
  // and then returned false.
  for (const std::string& name : held)
    if (name != kReportMarker) names.push_back(name);
  marker["names"] = names;
  const std::string text = DumpJson(marker) + "\n";
  WriteWholeFile(temporary_ + "/" + kReportMarker, shownAs_, text.data(), text.size());
}

void cReportDirectory::Commit() {
  // Checked again: the target may have changed while the report was made.
  CheckReplaceable();
  WriteMarker();
  if (!exists_) {
    // Whatever appeared there since it was checked is not this run's to replace.
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0)
      ToolFail("%s: cannot be put in place: %s", shownAs_.c_str(), strerror(errno));
    committed_ = true;
    return;
  }
  // Exchanged, then the previous report (or empty folder), now at the
  // temporary's name, removed.
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0)
    ToolFail("%s: cannot be put in place: %s", shownAs_.c_str(), strerror(errno));
  // Set before the removal, which may end in a throw: the new report is in place from here on.
  committed_ = true;
  if (const int cause = RemoveTree(temporary_))
    ToolFail("%s: the previous report could not be removed from %s: %s", shownAs_.c_str(),
             temporary_.c_str(), strerror(cause));
}

bool cReportDirectory::CommitTakingPreviousThumbs(const std::unordered_set<std::string>& names,
                                                  const std::vector<std::string>& previousNames) {
  if (!replaces_ || names.empty()) return false;
  for (const std::string& name : DirectoryNames(temporary_))
    if (name != "report.json" && name != "index.html" && name != "thumbs") return false;
  const std::string thumbs = temporary_ + "/thumbs", previousThumbs = target_ + "/thumbs";
  struct stat info;
  // The new thumbs/ has to be empty because it ends up among the previous report's remains and is
  // deleted with them. A previous thumbs/ that is a link is not taken.
  if (!IsEmptyDirectory(thumbs) || lstat(previousThumbs.c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode))
    return false;
  CheckReplaceable();
  WriteMarker();
  // Two exchanges, microseconds apart: only a crash between them (no
  // signal is acted on there) would leave the previous report without its
  // images.
  if (renameat2(AT_FDCWD, thumbs.c_str(), AT_FDCWD, previousThumbs.c_str(), RENAME_EXCHANGE) != 0)
    return false;
  // The first exchange put the old images into the new report, so this one carries them back under
  // target_ with it. If it fails, the first is reversed so that Commit can start from the earlier
  // layout.
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
    renameat2(AT_FDCWD, thumbs.c_str(), AT_FDCWD, previousThumbs.c_str(), RENAME_EXCHANGE);
    return false;
  }
  // `previousThumbs` is spelled through target_, so it now leads to the images kept in the new
  // report. The last loop deletes there: "a.png" goes when `names` lacks "thumbs/a.png".
  committed_ = true;
  if (const int cause = RemoveTree(temporary_))  // the previous report's documents
    ToolFail("%s: the previous report could not be removed from %s: %s", shownAs_.c_str(),
             temporary_.c_str(), strerror(cause));
  // The images of assets no longer in the tree go.
  for (const std::string& name : previousNames)
    if (!names.count("thumbs/" + name)) RemoveTree(previousThumbs + "/" + name);
  return true;
}

// Keeps the 0700 mode from mkdtemp, and `parent` doubles as the name shown in an error.
cWorkDirectory::cWorkDirectory(const std::string& parent)
    : path_(MakeTemporaryDirectory(parent + "/.yassets-work-XXXXXX", parent)) {}
