// ytxtool under memcheck on its worst inputs: headers that declare far more
// than the file holds, a frame that fails after others were written (the
// temporaries and the rollback), 16-bit PNGs, and a plain round trip.
// Any error or definite leak of the tool's own is a failure.
#include <png.h>

#include <chrono>

#include "support/child_process.h"
#include "support/ytx_builder.h"
#include "ytxtool_fixture.h"

namespace ytxtooltest {
namespace {

class YtxToolUnderValgrind : public YtxTool {
 public:
  // The tool's own exit status; 99 means memcheck found errors.
  int RunChecked(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"valgrind",
                                     "--tool=memcheck",
                                     "--error-exitcode=99",
                                     "--leak-check=full",
                                     "--errors-for-leak-kinds=definite",
                                     "--show-leak-kinds=definite",
                                     "-q",
                                     kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    ytest::ChildProcess tool(argv);
    const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(5));
    EXPECT_TRUE(ended.exited) << "signal " << ended.signal;
    EXPECT_NE(ended.status, 99) << tool.Stderr();
    return ended.status;
  }
};

TEST_F(YtxToolUnderValgrind, WorstInputsRunWithoutMemoryErrorsOrLeaks) {
  const ytest::Bytes oversized = ytest::OversizedTexture(46340, 1);
  WriteBytes("oversized.ytx", std::string(oversized.begin(), oversized.end()));
  WriteBytes("oversized.png", PngHeaderOnly(30000, 30000));
  std::vector<std::string> frames = WriteFrames("f", Pattern(33, 17, 4, 0), 3);
  png_image deep = {};
  deep.version = PNG_IMAGE_VERSION;
  deep.width = 33;
  deep.height = 17;
  deep.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
  const std::vector<uint16_t> pixels(33 * 17 * 4, 0xFFFF);
  ASSERT_TRUE(
      png_image_write_to_file(&deep, Path("deep.png").c_str(), 0, pixels.data(), 0, nullptr));

  EXPECT_EQ(RunChecked({"encode", Path("t.ytx"), frames[0], frames[1], frames[2]}), 0);
  EXPECT_EQ(RunChecked({"encode", Path("deep.ytx"), Path("deep.png")}), 0);
  EXPECT_EQ(RunChecked({"info", Path("t.ytx")}), 0);
  WriteBytes("t_000.png", "kept");  // replaced by the round trip, kept by the failure
  EXPECT_EQ(RunChecked({"decode", Path("t.ytx"), Path("t_")}), 0);

  const std::string good = ReadText("t.ytx");
  ytest::YtxFile broken = ytest::YtxFile::Parse(ytest::Bytes(good.begin(), good.end()));
  broken.frames[2].rgb = {0x83, 1, 2, 3};
  broken.frames[2].record.rgbLength = 4;
  broken.frames[2].record.rgbCompression = 1;
  const ytest::Bytes image = broken.Serialize();
  WriteBytes("broken.ytx", std::string(image.begin(), image.end()));
  EXPECT_EQ(RunChecked({"decode", Path("broken.ytx"), Path("t_")}), 1);
  EXPECT_EQ(RunChecked({"decode", Path("oversized.ytx"), Path("o_")}), 1);
  EXPECT_EQ(RunChecked({"info", Path("oversized.ytx")}), 1);
  EXPECT_EQ(RunChecked({"encode", Path("o.ytx"), Path("oversized.png")}), 1);
}

}  // namespace
}  // namespace ytxtooltest
