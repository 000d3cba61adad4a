// OutputFiles' all-or-nothing commit: when one output cannot be put in
// place, the ones already placed are undone, whichever way they were placed.
#include "output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "png_io.h"
#include "tool_error.h"
#include "ytxtool_fixture.h"

namespace ytxtooltest {
namespace {

// Both kinds of temporary: unnamed where the file system offers them, and
// the named ones used where it does not.
TEST(OutputFiles, ACommitThatFailsPartWayRestoresEveryOutput) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporaries" : "named temporaries");
    ytest::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
      ytest::WriteFileBytes(dir.File(name), ytest::Bytes(text.begin(), text.end()));
    };
    write("renamed", "old renamed");   // replaced by a rename
    write("inplace", "old in place");  // rewritten in place: it has a second name
    ASSERT_EQ(link(dir.File("inplace").c_str(), dir.File("second").c_str()), 0);
    const DirectoryState before = SnapshotDirectory(dir.Path());
    {
      const std::vector<std::string> names = {dir.File("renamed"), dir.File("new"),
                                              dir.File("inplace"), dir.File("last")};
      OutputFiles outputs(unnamed);
      outputs.Prepare(names, {});
      for (size_t i = 0; i < names.size(); ++i)
        ytest::WriteFileBytes(outputs.Temporary(i), {'N', 'E', 'W'});
      // A directory with something in it appears where the last output goes,
      // so its rename fails after the others were placed.
      ASSERT_EQ(mkdir(dir.File("last").c_str(), 0755), 0);
      write("last/x", "x");
      EXPECT_THROW(outputs.Commit(), ToolError);
    }
    DirectoryState after = SnapshotDirectory(dir.Path());
    after.erase("last");
    after.erase("last/x");
    EXPECT_EQ(after, before);  // "new" and every temporary gone, the rest as it was
  }
}

// /dev/full fails every write as a full disk does: the message gives the
// cause, whichever way the output was written.
TEST(OutputFiles, AFullDiskIsNamedAsTheCause) {
  PngImage image;
  image.width = image.height = 64;
  image.channels = 3;
  image.pixels.assign(64 * 64 * 3, 7);
  const struct {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"bytes", [] { WriteWholeFile("/dev/full", "out.ymd", "twelve bytes", 12); }},
      {"PNG", [&] { WritePng("/dev/full", image, "out.png"); }},
  };
  for (const auto& c : cases) {
    try {
      c.write();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(": No space left on device"), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace ytxtooltest
