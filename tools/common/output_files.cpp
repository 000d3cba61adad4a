#include "output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tool_error.h"
#include "write_all.h"

namespace {

// --- files removed when a signal ends the run

// A temporary per output, and the backups Commit makes one at a time.
constexpr int kCleanupSlots = kMaxOutputFiles + 8;
char* g_cleanup[kCleanupSlots];
volatile sig_atomic_t g_cleanupUsed = 0;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

void RemoveAndEnd(int signal) {
  for (int i = 0; i < g_cleanupUsed; ++i)
    if (g_cleanup[i]) unlink(g_cleanup[i]);
  // Ends the run as the signal would have: the status shows what ended it.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Holds back the cleanup signals while it lives: the handler never sees a
// half-changed list, and Commit is never cut off between its steps.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : kCleanupSignals) {
    struct sigaction current;
    sigaction(s, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup stays ignored
    struct sigaction action = {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (int t : kCleanupSignals) sigaddset(&action.sa_mask, t);
    sigaction(s, &action, nullptr);
  }
}

// Both with signals held.
void Track(const std::string& path) {
  InstallHandlers();
  int slot = 0;
  while (slot < g_cleanupUsed && g_cleanup[slot]) ++slot;
  if (slot == kCleanupSlots) ToolFail("%s: too many output files", path.c_str());
  g_cleanup[slot] = strdup(path.c_str());
  if (!g_cleanup[slot]) ToolFail("out of memory");
  if (slot == g_cleanupUsed) g_cleanupUsed = slot + 1;
}

void Untrack(const std::string& path) {
  for (int i = 0; i < g_cleanupUsed; ++i) {
    if (g_cleanup[i] && path == g_cleanup[i]) {
      free(g_cleanup[i]);
      g_cleanup[i] = nullptr;
    }
  }
}

// --- plain file helpers

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool SameFile(const FileId& a, const FileId& b) {
  return a.device == b.device && a.inode == b.inode;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// An empty file in `directory` under a name of fixed length (so it fits
// wherever a name in that directory fits), owned and permitted like the
// output it stands in for. Called with signals held; the name is tracked.
std::string CreateTemporary(const std::string& directory, const std::string& forName, mode_t mode,
                            bool chown, uid_t owner, gid_t group) {
  std::string path = directory + ".ytxtool-XXXXXX";
  Fd file{mkstemp(&path[0])};
  if (file.fd < 0) {
    ToolFail("%s: cannot create a file in %s: %s", forName.c_str(),
             directory.empty() ? "." : directory.c_str(), strerror(errno));
  }
  try {
    Track(path);
  } catch (const ToolError&) {
    unlink(path.c_str());
    throw;
  }
  // The owner before the mode: a change of owner clears set-id bits. Another
  // user's file keeps at least its group where we may give it.
  if (chown && fchown(file.fd, owner, group) != 0 &&
      fchown(file.fd, static_cast<uid_t>(-1), group) != 0) {
    // The new file then belongs to us, with the old file's permission bits.
  }
  fchmod(file.fd, mode);
  return path;
}

// An unnamed file in `directory` (O_TMPFILE), owned and permitted like the
// output it stands in for: a killed run leaves nothing of it behind. -1 when
// the file system offers none, or /proc is missing (its descriptor's
// /proc/self/fd name is how it is written to and linked in).
int CreateUnnamed(const std::string& directory, mode_t mode, bool chown, uid_t owner, gid_t group) {
#ifdef O_TMPFILE
  int fd = open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat status;
  if (stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &status) != 0) {
    close(fd);
    return -1;
  }
  if (chown && fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    // The new file then belongs to us, with the old file's permission bits.
  }
  fchmod(fd, mode);
  return fd;
#else
  (void)directory, (void)mode, (void)chown, (void)owner, (void)group;
  return -1;
#endif
}

// Gives the unnamed file `fd` a fresh temporary name in `directory`, tracked
// for removal. Called with signals held.
std::string NameUnnamed(int fd, const std::string& directory, const std::string& forName) {
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  for (;;) {
    // mkstemp finds a free name; the link takes it over once it is free again.
    std::string path = directory + ".ytxtool-XXXXXX";
    Fd reserved{mkstemp(&path[0])};
    if (reserved.fd < 0) {
      ToolFail("%s: cannot create a file in %s: %s", forName.c_str(),
               directory.empty() ? "." : directory.c_str(), strerror(errno));
    }
    unlink(path.c_str());
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Track(path);
      return path;
    }
    if (errno != EEXIST) ToolFail("%s: cannot put in place: %s", forName.c_str(), strerror(errno));
  }
}

// Writes the whole of `from` over `to` in place (same inode), cut to the new
// length and synced. 0 or the errno of the first failure.
int CopyInPlace(const std::string& from, const std::string& to) {
  // Never waits on a FIFO put in a file's place since it was checked.
  Fd in{open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (in.fd < 0) return errno;
  Fd out{open(to.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)};
  if (out.fd < 0) return errno;
  struct stat inStatus, outStatus;
  if (fstat(in.fd, &inStatus) != 0 || fstat(out.fd, &outStatus) != 0) return errno;
  if (!S_ISREG(inStatus.st_mode) || !S_ISREG(outStatus.st_mode)) return EINVAL;
  char buffer[65536];
  off_t total = 0;
  for (;;) {
    ssize_t got = read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    if (const int error = WriteAll(out.fd, buffer, size_t(got))) return error;
    total += got;
  }
  if (ftruncate(out.fd, total) != 0 || fsync(out.fd) != 0) return errno;
  return 0;
}

int SyncFile(const std::string& path) {
  Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0 || fsync(file.fd) != 0) return errno;
  return 0;
}

}  // namespace

void FailWrite(const std::string& shownAs, const std::string& what, int error) {
  if (error == 0) ToolFail("%s: %s", shownAs.c_str(), what.c_str());
  ToolFail("%s: %s: %s", shownAs.c_str(), what.c_str(), strerror(error));
}

void WriteWholeFile(const std::string& path, const std::string& shownAs, const void* data,
                    size_t size) {
  Fd file{open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0) FailWrite(shownAs, "cannot write", errno);
  if (const int error = WriteAll(file.fd, data, size)) FailWrite(shownAs, "cannot write", error);
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) FailWrite(shownAs, "cannot write", errno);
}

std::vector<InputFile> IdentifyInputs(const std::vector<std::string>& paths) {
  std::vector<InputFile> inputs;
  for (const std::string& path : paths) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) ToolFail("%s: %s", path.c_str(), strerror(errno));
    inputs.push_back({path, {status.st_dev, status.st_ino}});
  }
  return inputs;
}

OutputFiles::~OutputFiles() {
  SignalsHeld held;
  for (Output& output : outputs_) {
    DropTemporary(&output);
    if (!output.backup.empty()) unlink(output.backup.c_str());
  }
}

void OutputFiles::DropTemporary(Output* output) {
  if (output->unnamed >= 0) {
    close(output->unnamed);  // an unnamed file goes with its last descriptor
    output->unnamed = -1;
  } else if (!output->temporary.empty()) {
    unlink(output->temporary.c_str());
    Untrack(output->temporary);
  }
  output->temporary.clear();
}

void OutputFiles::Prepare(const std::vector<std::string>& paths,
                          const std::vector<InputFile>& inputs) {
  if (paths.size() > size_t(kMaxOutputFiles))
    ToolFail("%s: %zu output files; one run writes at most %d", paths.front().c_str(), paths.size(),
             kMaxOutputFiles);
  std::vector<Output> planned;
  for (const std::string& name : paths) {
    Output output;
    output.name = output.target = name;
    output.mode = NewFileMode();
    if (name.empty() || name.back() == '/') ToolFail("\"%s\" is not a file name", name.c_str());
    struct stat status;
    if (lstat(name.c_str(), &status) != 0) {
      if (errno != ENOENT) ToolFail("%s: %s", name.c_str(), strerror(errno));
      planned.push_back(output);
      continue;
    }
    if (S_ISLNK(status.st_mode)) {
      // Written through to the file it names, which keeps the link.
      char* resolved = realpath(name.c_str(), nullptr);
      if (!resolved && errno == ENOENT)
        ToolFail("%s: symbolic link to a missing file; not writing through it", name.c_str());
      if (!resolved) ToolFail("%s: %s", name.c_str(), strerror(errno));
      output.target = resolved;
      free(resolved);
      if (stat(output.target.c_str(), &status) != 0)
        ToolFail("%s: %s", name.c_str(), strerror(errno));
    }
    if (!S_ISREG(status.st_mode))
      ToolFail("%s: %s, not a regular file; not replacing it", name.c_str(),
               KindOf(status.st_mode));
    output.exists = true;
    output.inPlace = status.st_nlink > 1;
    output.mode = status.st_mode & 0777;
    output.owner = status.st_uid;
    output.group = status.st_gid;
    output.id = {status.st_dev, status.st_ino};
    for (const InputFile& input : inputs) {
      if (SameFile(output.id, input.id))
        ToolFail("%s: is the input %s; not overwriting it", name.c_str(), input.path.c_str());
    }
    for (const Output& earlier : planned) {
      if (earlier.exists && SameFile(output.id, earlier.id))
        ToolFail("%s: is the same file as %s", name.c_str(), earlier.name.c_str());
    }
    planned.push_back(output);
  }

  SignalsHeld held;
  for (Output& output : planned) {
    const std::string directory = DirectoryOf(output.target);
    if (unnamed_)
      output.unnamed =
          CreateUnnamed(directory, output.mode, output.exists, output.owner, output.group);
    if (output.unnamed >= 0)
      output.temporary = "/proc/self/fd/" + std::to_string(output.unnamed);
    else
      output.temporary = CreateTemporary(directory, output.name, output.mode, output.exists,
                                         output.owner, output.group);
    outputs_.push_back(output);
  }
}

void OutputFiles::Backup(Output* output) {
  output->backup = CreateTemporary(DirectoryOf(output->target), output->name, output->mode, true,
                                   output->owner, output->group);
  Untrack(output->backup);  // signals are held until Commit has dealt with it
  if (!output->inPlace) {
    // A second name for the old file costs nothing and keeps everything about it.
    unlink(output->backup.c_str());
    if (link(output->target.c_str(), output->backup.c_str()) == 0) return;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
      int error = errno;
      output->backup.clear();
      ToolFail("%s: cannot keep the previous contents: %s", output->name.c_str(), strerror(error));
    }
    // No hard links here: a copy of the old contents (below), renamed back if needed.
    output->backup = CreateTemporary(DirectoryOf(output->target), output->name, output->mode, true,
                                     output->owner, output->group);
    Untrack(output->backup);
  }
  if (int error = CopyInPlace(output->target, output->backup))
    ToolFail("%s: cannot keep the previous contents: %s", output->name.c_str(), strerror(error));
}

void OutputFiles::Place(Output* output) {
  output->changed = true;
  if (output->inPlace) {
    if (int error = CopyInPlace(output->temporary, output->target))
      ToolFail("%s: cannot write: %s", output->name.c_str(), strerror(error));
    return;
  }
  if (output->unnamed >= 0) {
    // A name only now, with signals held, for the one-step rename below.
    output->temporary = NameUnnamed(output->unnamed, DirectoryOf(output->target), output->name);
    close(output->unnamed);
    output->unnamed = -1;
  }
  if (rename(output->temporary.c_str(), output->target.c_str()) != 0) {
    output->changed = false;  // a failed rename changes nothing
    ToolFail("%s: cannot put in place: %s", output->name.c_str(), strerror(errno));
  }
  Untrack(output->temporary);
  output->temporary.clear();
}

std::string OutputFiles::RestoreChanged() {
  std::string lost;
  for (Output& output : outputs_) {
    if (!output.changed) continue;
    bool restored;
    if (!output.exists) {
      restored = unlink(output.target.c_str()) == 0;
    } else if (output.inPlace) {
      restored = CopyInPlace(output.backup, output.target) == 0;
    } else {
      restored = rename(output.backup.c_str(), output.target.c_str()) == 0;
      if (restored) output.backup.clear();
    }
    if (restored || !output.exists) continue;
    // Never delete the only copy left of what the user had.
    lost += "; " + output.name + " could not be restored, its previous contents are in " +
            output.backup;
    output.backup.clear();
  }
  return lost;
}

void OutputFiles::Commit() {
  SignalsHeld held;
  // What replaces a file must be on disk before the old contents go, or a
  // crash could leave neither. A new file costs no one anything if it is lost.
  for (const Output& output : outputs_) {
    if (!output.exists) continue;
    if (int error = SyncFile(output.temporary))
      ToolFail("%s: cannot write: %s", output.name.c_str(), strerror(error));
  }
  try {
    for (Output& output : outputs_) {
      if (output.exists) Backup(&output);
    }
    for (Output& output : outputs_) Place(&output);
  } catch (const ToolError& error) {
    std::string lost = RestoreChanged();
    DropBackups();
    ToolFail("%s%s", error.what(), lost.c_str());
  }
  DropBackups();
  for (Output& output : outputs_) DropTemporary(&output);
  outputs_.clear();
}

void OutputFiles::DropBackups() {
  for (Output& output : outputs_) {
    if (!output.backup.empty()) unlink(output.backup.c_str());
    output.backup.clear();
  }
}
