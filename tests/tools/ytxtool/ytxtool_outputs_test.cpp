// ytxtool never loses a user's file: a refused run leaves every existing
// file as it was (bytes, mode, type, links), a successful one replaces only
// what it names and keeps what the name pointed at, and an interrupted one
// leaves no temporary behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "support/child_process.h"
#include "support/ytx_builder.h"
#include "ytxtool_fixture.h"

namespace ytxtooltest {
namespace {

// Looks at the whole relative path, so a temporary in a subdirectory is found too. Unnamed files
// have no directory entry and cannot show up here.
bool HasTemporaries(const DirectoryState& state) {
  for (const auto& entry : state)
    if (Contains(entry.first, ".ytxtool-")) return true;
  return false;
}

using ytest::WritesInto;

// Whether the file system of `directory` offers unnamed files (O_TMPFILE).
bool OffersUnnamedFiles(const std::string& directory) {
  // O_TMPFILE takes a directory and creates a file without a name in it, which disappears when
  // closed, so the probe itself leaves nothing. Where this is not supported the open fails.
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Each test starts with f0.png to f2.png (6 x 3 RGBA, seeds 1 to 3), three.ytx encoded from them
// and an empty directory "out". Existing user files are then added with Keep.
class YtxToolOutputs : public YtxTool {
 protected:
  void SetUp() override {
    WriteFrames("f", Pattern(6, 3, 4, 0), 3);
    // The PNGs must exist before this run. If a step fails here, googletest skips the test body,
    // so no test works on half a setup.
    ASSERT_EQ(
        Run({"encode", Path("three.ytx"), Path("f0.png"), Path("f1.png"), Path("f2.png")}).exitCode,
        0);
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  }

 public:
  // Public because the table's set-up lambdas are not members of the class. chmod sets the mode
  // exactly, whereas the mode at creation depends on the umask.
  void Keep(const std::string& name, const std::string& text, mode_t mode = 0644) {
    WriteBytes(name, text);
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
};

// Each row builds one situation, snapshots the scratch directory, runs the tool and expects an
// identical snapshot afterwards. The set-up functions are plain function pointers, so their
// lambdas capture nothing and reach the fixture through `t`.
TEST_F(YtxToolOutputs, RefusedRunsLeaveEveryExistingFileAsItWas) {
  const std::string three = Path("three.ytx"), f0 = Path("f0.png"), prefix = Path("out/f_");
  const struct {
    const char* what;
    void (*setUp)(YtxToolOutputs*);
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"a later name is a directory",
       [](YtxToolOutputs* t) {
         // Frame 0 could be written here, and only frame 1 meets the directory. "mine" survives
         // only if the names are checked, or the results held back, before the first file is
         // replaced.
         t->Keep("out/f_000.png", "mine");
         mkdir(t->Path("out/f_001.png").c_str(), 0755);
       },
       {"decode", three, prefix},
       "out/f_001.png: a directory, not a regular file"},
      {"the output is the input by name",
       [](YtxToolOutputs* t) { link(t->Path("f0.png").c_str(), t->Path("same.ytx").c_str()); },
       {"encode", Path("same.ytx"), Path("same.ytx")},
       "same.ytx: is the input"},
      {"the output is a hard link to an input",
       [](YtxToolOutputs* t) { link(t->Path("f0.png").c_str(), t->Path("hard.ytx").c_str()); },
       {"encode", Path("hard.ytx"), f0},
       "hard.ytx: is the input " + f0},
      {"the output is a symbolic link to an input",
       [](YtxToolOutputs* t) { symlink("f0.png", t->Path("soft.ytx").c_str()); },
       {"encode", Path("soft.ytx"), f0},
       "soft.ytx: is the input"},
      {"a frame name leads to the input",
       [](YtxToolOutputs* t) { symlink("../three.ytx", t->Path("out/f_001.png").c_str()); },
       {"decode", three, prefix},
       "out/f_001.png: is the input"},
      {"two frame names are one file",
       [](YtxToolOutputs* t) {
         // Frames 0 and 2 would end up in one file, the later overwriting the earlier. The name
         // between them, f_001.png, does not exist.
         t->Keep("out/f_000.png", "mine");
         link(t->Path("out/f_000.png").c_str(), t->Path("out/f_002.png").c_str());
       },
       {"decode", three, prefix},
       "out/f_002.png: is the same file as"},
      {"a FIFO",
       [](YtxToolOutputs* t) { mkfifo(t->Path("fifo.ytx").c_str(), 0600); },
       {"encode", Path("fifo.ytx"), f0},
       "fifo.ytx: a FIFO, not a regular file"},
      {"a link to a device",
       [](YtxToolOutputs* t) { symlink("/dev/null", t->Path("null.ytx").c_str()); },
       {"encode", Path("null.ytx"), f0},
       "null.ytx: a character device, not a regular file"},
      {"a link to nothing",
       [](YtxToolOutputs* t) { symlink("nowhere.png", t->Path("out/f_000.png").c_str()); },
       {"decode", three, prefix},
       "out/f_000.png: symbolic link to a missing file"},
      {"a frame fails after others were written",
       [](YtxToolOutputs* t) {
         // Frames 0 and 1 are intact and the names are all usable, so the failure comes only from
         // decoding frame 2. The user's file under frame 0's name must still be there then.
         t->Keep("out/f_000.png", "mine");
         const std::string three = t->ReadText("three.ytx");
         ytest::YtxFile file = ytest::YtxFile::Parse(ytest::Bytes(three.begin(), three.end()));
         file.frames[2].rgb = {0x83, 1, 2, 3};  // 4 pixels of 18
         // The record has to agree with the four replacement bytes, so that the missing pixels are
         // what is wrong with the frame.
         file.frames[2].record.rgbLength = 4;
         file.frames[2].record.rgbCompression = 1;
         const ytest::Bytes image = file.Serialize();
         t->WriteBytes("broken.ytx", std::string(image.begin(), image.end()));
       },
       {"decode", Path("broken.ytx"), prefix},
       "broken.ytx: frame 2: YTX"},
  };
  struct stat devNull;
  // /dev/null lies outside the scratch directory, and the snapshot of a link to it holds just the
  // target's name. Its inode number is kept to notice a run that replaced the device.
  ASSERT_EQ(stat("/dev/null", &devNull), 0);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    row.setUp(this);
    // Taken after the row's set-up, so files left in the scratch directory by earlier rows are in
    // both snapshots and do not disturb the comparison.
    const DirectoryState before = SnapshotDirectory(dir_.Path());
    Result result = Run(row.args);
    ExpectOneLineFailure(result);
    EXPECT_TRUE(Contains(result.err, row.message)) << result.err;
    EXPECT_EQ(SnapshotDirectory(dir_.Path()), before);
    struct stat after;
    EXPECT_TRUE(stat("/dev/null", &after) == 0 && S_ISCHR(after.st_mode) &&
                after.st_ino == devNull.st_ino);
    // Rows reuse names such as out/f_000.png, and mkdir, link or symlink would fail on a leftover.
    // rm removes a symbolic link and not its target, so three.ytx outlives the row that links to
    // it.
    ASSERT_EQ(system(("rm -rf " + Path("out") + "/*").c_str()), 0);
  }
}

// The old files have differing modes, so a file created afresh with one default mode could not
// pass for a preserved one. One decode covers a plain file, a symbolic link and a hard link, and
// one encode an existing texture.
TEST_F(YtxToolOutputs, ReplacingKeepsPermissionsLinksAndWhatLinksPointAt) {
  Keep("out/f_000.png", "private", 0600);
  Keep("target.png", "linked to", 0640);
  // The target is relative to "out", where the link lies, and so leads to target.png in the
  // scratch directory.
  ASSERT_EQ(symlink("../target.png", Path("out/f_001.png").c_str()), 0);
  Keep("out/f_002.png", "hard linked", 0604);
  ASSERT_EQ(link(Path("out/f_002.png").c_str(), Path("other.png").c_str()), 0);
  Keep("old.ytx", "an old texture", 0600);

  ASSERT_EQ(Run({"decode", Path("three.ytx"), Path("out/f_")}).exitCode, 0);
  ASSERT_EQ(Run({"encode", Path("old.ytx"), Path("f0.png")}).exitCode, 0);
  const DirectoryState after = SnapshotDirectory(dir_.Path());
  const struct {
    const char* name;
    char type;
    unsigned mode, links;
    int frameSeed;  // the frame the file now holds; 0: not a PNG
  } expected[] = {
      {"out/f_000.png", 'f', 0600, 1, 1},
      {"out/f_001.png", 'l', 0777, 1, 0},  // still a link, to the same file
      {"target.png", 'f', 0640, 1, 2},     // which now holds frame 1
      {"out/f_002.png", 'f', 0604, 2, 3},  // both names see the new frame
      {"other.png", 'f', 0604, 2, 3},
      {"old.ytx", 'f', 0600, 1, 0},
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.name);
    const EntryState& state = after.at(row.name);
    EXPECT_EQ(state.type, row.type);
    EXPECT_EQ(state.mode, row.mode);
    EXPECT_EQ(state.links, row.links);
    // Seeds are one above the frame number: target.png, reached through f_001.png, must hold frame
    // 1 and so Pattern seed 2. Seed 0 is therefore free to mark rows without a PNG.
    if (row.frameSeed) {
      EXPECT_EQ(ReadPngFile(Path(row.name)).pixels, Pattern(6, 3, 4, row.frameSeed).pixels);
    }
  }
  EXPECT_EQ(after.at("out/f_001.png").contents, "../target.png");
  // old.ytx has no pixels to compare in the table; that info accepts it shows that the old text
  // was replaced by a texture.
  EXPECT_EQ(Run({"info", Path("old.ytx")}).exitCode, 0);
  EXPECT_FALSE(HasTemporaries(after));
  // A new file gets what the umask allows, as from any program.
  mode_t mask = umask(0);
  // The umask can be read only by setting it, so it is put back at once, before the tool starts
  // and inherits it. With a mask of 022 the new file's mode must be 0666 & ~022 = 0644.
  umask(mask);
  ASSERT_EQ(Run({"decode", Path("three.ytx"), Path("new_")}).exitCode, 0);
  EXPECT_EQ(SnapshotDirectory(dir_.Path()).at("new_000.png").mode, 0666u & ~mask);
}

// With a NAME_MAX of 255 the prefix has 248 letters and the texture's stem 251. A temporary named
// by adding to the output's name would be too long here, though the output itself is allowed.
TEST_F(YtxToolOutputs, NamesAtTheFileNameLimitCanBeWritten) {
  const std::string prefix(NAME_MAX - 7, 'p');  // prefix + "000.png" is NAME_MAX long
  const std::string texture = std::string(NAME_MAX - 4, 't') + ".ytx";
  Result decoded = Run({"decode", Path("three.ytx"), Path(prefix)});
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
  EXPECT_EQ(ReadPngFile(Path(prefix + "002.png")).pixels, Pattern(6, 3, 4, 3).pixels);
  Result encoded = Run({"encode", Path(texture), Path("f0.png")});
  EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
  EXPECT_EQ(Run({"info", Path(texture)}).exitCode, 0);
}

// For each signal a decode is started, caught while it has files open in "out", and ended. "out"
// must be empty after each round, which also gives the next round a clean start.
TEST_F(YtxToolOutputs, AnInterruptedOrKilledDecodeLeavesNoTemporaryBehind) {
  // Enough frames of noise that writing them takes a while.
  ytest::TextureParams params{YTX_EIGHTBITALPHA, 64, 64, 4, 10.0f};
  std::vector<ytest::Bytes> frames;
  // 255 frames of 64 x 64 x 4 bytes come to 4177920 bytes of pixels.
  for (int f = 0; f < 255; ++f) frames.push_back(ytest::MakePixels(64, 64, 4, f, 1.0));
  ytest::WriteTextureFile(Path("long.ytx"), {params, frames});
  // Nothing can clean up after SIGKILL: only unnamed temporaries leave
  // nothing then.
  std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP};
  if (OffersUnnamedFiles(Path("out"))) signals.push_back(SIGKILL);

  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    // A shell may start the tests with SIGINT or SIGHUP ignored, which the
    // tool would inherit and keep.
    struct sigaction standard = {}, previous;
    standard.sa_handler = SIG_DFL;
    // The disposition of SIGKILL cannot be changed: the call would fail and leave `previous`
    // unset, so both sigaction calls are skipped for it.
    if (signal != SIGKILL) sigaction(signal, &standard, &previous);
    ytest::ChildProcess tool({kTool, "decode", Path("long.ytx"), Path("out/l_")});
    // The default is needed only while the child starts; afterwards the test process gets its own
    // disposition back.
    if (signal != SIGKILL) sigaction(signal, &previous, nullptr);
    // Every temporary exists from before the first frame is decoded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until the tool holds a file in "out", since a signal sent earlier would prove nothing
    // about temporaries. The loop also stops when the tool ends or after 30 seconds.
    while (!WritesInto(tool.Pid(), Path("out")) && tool.Running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(tool.Running()) << "the decode ended before it could be interrupted";
    kill(tool.Pid(), signal);
    const ytest::ProcessResult ended = tool.Wait(std::chrono::seconds(30));
    // The tool has to die from the signal itself; cleaning up and then exiting with a status would
    // not pass.
    EXPECT_EQ(ended.signal, signal);
    // Asks for an empty directory instead of calling HasTemporaries, so finished frames such as
    // l_000.png count as leftovers too.
    EXPECT_TRUE(SnapshotDirectory(Path("out")).empty());
  }
}

}  // namespace
}  // namespace ytxtooltest
