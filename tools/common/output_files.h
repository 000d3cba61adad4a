// The output files of one ytxtool run, which appear all together or not at
// all and never cost the user a file.
//
// Every name is checked before anything is written: an existing output must
// be a regular file (a symbolic link is followed to the file it names), and
// no output may be one of the inputs or another output (device and inode
// compared, not spelling). Each output is written to a temporary file beside
// its target carrying the target's permission bits: an unnamed one (O_TMPFILE)
// where the file system offers it, so that even a killed run leaves nothing
// behind, named only while Commit runs; otherwise one named so that it fits
// wherever the target's name fits. Commit puts every output in place or,
// when one cannot be, restores what was there before. Temporaries are
// removed on every exit path, SIGINT, SIGTERM, SIGHUP and SIGPIPE included.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Throws ToolError "shownAs: what: CAUSE", CAUSE being the system's text for
// `error` ("No space left on device" on a full disk), or without it when
// `error` is 0: for writes whose library says only that they failed.
[[noreturn]] void FailWrite(const std::string& shownAs, const std::string& what, int error);

// Writes `size` bytes to `path` (an output's temporary) and closes it; a
// failure throws as FailWrite, naming `shownAs`.
void WriteWholeFile(const std::string& path, const std::string& shownAs, const void* data,
                    size_t size);

// The identity of an existing file.
struct FileId {
  dev_t device;
  ino_t inode;
};

struct InputFile {
  std::string path;
  FileId id;
};

// The identity of each input (a symbolic link followed); throws ToolError
// naming the first that cannot be examined.
std::vector<InputFile> IdentifyInputs(const std::vector<std::string>& paths);

// The most outputs one run may have (a texture has at most 255 frames).
constexpr int kMaxOutputFiles = 1000;

class OutputFiles {
 public:
  // `unnamed` false: named temporaries only, as where O_TMPFILE is missing.
  explicit OutputFiles(bool unnamed = true) : unnamed_(unnamed) {}
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // Removes every temporary and backup still held.
  ~OutputFiles();

  // Checks every name in `paths` against the rules above and `inputs`, then
  // creates a temporary for each. Throws ToolError naming the first refused
  // name (the first name, for more than kMaxOutputFiles); nothing is then
  // left behind.
  void Prepare(const std::vector<std::string>& paths, const std::vector<InputFile>& inputs);
  // Where output `index` (in the order given to Prepare) is to be written,
  // by name: for an unnamed temporary, its /proc/self/fd name.
  const std::string& Temporary(size_t index) const { return outputs_[index].temporary; }
  // Puts every output in place. A renamed output replaces its target in one
  // step; a target with other hard links is rewritten in place, so that every
  // name keeps seeing it. If any output cannot be put in place, the outputs
  // already placed are restored and ToolError is thrown.
  void Commit();

 private:
  struct Output {
    std::string name;    // as the user gave it, for messages
    std::string target;  // the file the name leads to, a symbolic link followed
    bool exists = false;
    bool inPlace = false;  // rewritten in place: the target has other hard links
    mode_t mode = 0;       // permission bits the written file gets
    uid_t owner = 0;
    gid_t group = 0;
    FileId id{};
    std::string temporary;
    int unnamed = -1;      // the unnamed temporary's descriptor, or -1
    std::string backup;    // the target's previous contents while Commit runs
    bool changed = false;  // Commit has (or may have) changed the target
  };

  void Backup(Output* output);
  void Place(Output* output);
  std::string RestoreChanged();
  void DropBackups();
  void DropTemporary(Output* output);

  bool unnamed_ = true;
  std::vector<Output> outputs_;
};
