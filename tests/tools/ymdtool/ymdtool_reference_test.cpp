// Real renders of the walker compared with each other, with npm's
// pixelmatch as an outside reference, and render --reference keeping a
// series of reference images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "rgb_png.h"
#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// This directory may be absent; the test looks for pixelmatch in it before using it.
const std::string kNodeModules = YORVANE_SOURCE_DIR "/tests/node/node_modules";
const std::string kPixelmatchCount = YORVANE_SOURCE_DIR "/tests/tools/ymdtool/pixelmatch_count.mjs";

class YmdToolReference : public testing::Test {
 protected:
  // Runs once, before the first test of the suite. Dropping DISPLAY from this process means a
  // child that inherits its environment gets no X display to draw on.
  static void SetUpTestSuite() { unsetenv("DISPLAY"); }
  std::string Out(const std::string& name) const { return dir_.File(name); }
  // Renders the walk sequence with further options added at the end. It is void so that ASSERT can
  // be used, but a failed ASSERT leaves only this helper, not the test that called it.
  void Render(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> args = {"render", kWalker, Out(name), "--sequence", "walk"};
    args.insert(args.end(), options.begin(), options.end());
    const Result result = RunTool(args);
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
  }
  ytest::TempDir dir_;
};

// A bounding box with inclusive edges that starts empty, its minimum above its maximum. Adding (5,
// 3) and then (2, 7) gives x 2 to 5 and y 3 to 7. An empty box counts as Inside any box that holds
// a pixel, so callers must make sure separately that something was added.
struct Box {
  // The minima start above any image coordinate and the maxima below 0, so the first Add sets all
  // four.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  bool Inside(const Box& outer) const {
    return x0 >= outer.x0 && y0 >= outer.y0 && x1 <= outer.x1 && y1 <= outer.y1;
  }
};

TEST_F(YmdToolReference, WalkerFramesAgainstEachOtherAndAgainstPixelmatch) {
  Render("frame0.png", {"--frame", "0", "--size", "400x300"});
  Render("frame1.png", {"--frame", "1", "--size", "400x300"});
  Render("turned.png", {"--frame", "0", "--size", "400x300", "--rotate", "0,1"});
  Render("small.png", {"--frame", "0", "--size", "200x150"});
  const std::string frame0 = Out("frame0.png");

  const Result same = RunTool({"compare", frame0, frame0});
  EXPECT_EQ(same.exitCode, 0);
  // The whole output is compared, final newline included; 120000 is 400 x 300.
  EXPECT_EQ(same.out,
            "match: 0 of 120000 pixels (0.00 %), largest distance 0.00; anti-aliasing 0\n");
  EXPECT_EQ(RunTool({"compare", frame0, Out("turned.png")}).exitCode, 1);
  const Result sizes = RunTool({"compare", frame0, Out("small.png")});
  // Sizes that differ make the pair impossible to compare, hence 2 and not the 1 that the turned
  // walker gives.
  EXPECT_EQ(sizes.exitCode, 2);
  EXPECT_THAT(sizes.err, HasSubstr("is 400x300, " + Out("small.png") + " is 200x150"));

  // The next frame of the walk: the diff's red pixels lie in the changed
  // region, and that region lies where the two renders' bytes differ.
  const Result walked =
      RunTool({"compare", frame0, Out("frame1.png"), "--json", "--diff", Out("d.png")});
  ASSERT_EQ(walked.exitCode, 1) << walked.err;
  const nlohmann::json figures = nlohmann::json::parse(walked.out);
  // Together with the equal red count below, this makes sure the red box is not empty, as an empty
  // one would pass the Inside check.
  EXPECT_GT(figures["differing"].get<int>(), 100);
  const nlohmann::json& region = figures["changedRegion"];
  Box reported;
  reported.Add(region["x"], region["y"]);
  // Width and height count pixels while Box holds the last pixel itself, hence the - 1: x 5 with
  // width 1 ends at 5.
  reported.Add(region["x"].get<int>() + region["width"].get<int>() - 1,
               region["y"].get<int>() + region["height"].get<int>() - 1);
  const RgbImage a = ReadRgbPng(frame0), b = ReadRgbPng(Out("frame1.png"));
  const RgbImage diff = ReadRgbPng(Out("d.png"));
  Box red, bytes;
  int redCount = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      // Any byte that differs counts here, however little, so this box also takes in changes too
      // small for the tool's tolerance.
      if (memcmp(a.At(x, y), b.At(x, y), 3) != 0) bytes.Add(x, y);
      const uint8_t* p = diff.At(x, y);
      // Pure red marks a differing pixel in the diff image; nothing else in it may have that
      // colour or the count below would be too high.
      if (p[0] == 255 && p[1] == 0 && p[2] == 0) {
        red.Add(x, y);
        ++redCount;
      }
    }
  }
  EXPECT_EQ(redCount, figures["differing"].get<int>());
  // The two checks nest the boxes: red within the reported region, and that region within the
  // pixels whose bytes changed.
  EXPECT_TRUE(red.Inside(reported));
  EXPECT_TRUE(reported.Inside(bytes));

  // pixelmatch on the same pairs, at the same tolerances, counts the same
  // differing pixels.
  struct stat status;
  // The skip leaves the test here, after the checks above have already run, so a machine without
  // the npm packages still tests the tool on its own.
  if (stat((kNodeModules + "/pixelmatch").c_str(), &status) != 0)
    GTEST_SKIP() << "npm ci in tests/node brings pixelmatch";
  // Three pairs laid end to end: pair i is at 2i and 2i + 1, so i = 1 compares frame0 with turned.
  const std::vector<std::string> pairs = {
      frame0, Out("frame1.png"), frame0, Out("turned.png"), Out("frame1.png"), Out("turned.png")};
  // Kept as text so that the script and the tool are given exactly the same characters.
  for (const char* tolerance : {"0.05", "0.1", "0.2"}) {
    SCOPED_TRACE(tolerance);
    std::vector<std::string> node = {"node", kPixelmatchCount, kNodeModules, tolerance};
    node.insert(node.end(), pairs.begin(), pairs.end());
    ytest::ChildProcess reference(node, {});
    ASSERT_TRUE(reference.Wait(std::chrono::minutes(1)).exited);
    const nlohmann::json counts = nlohmann::json::parse(reference.Stdout());
    // One count for each pair, in the order the files were passed.
    ASSERT_EQ(counts.size(), 3u) << reference.Stderr();
    for (size_t i = 0; i < 3; ++i) {
      // The exit status is left unchecked, as it depends on the ratio; only the number of
      // differing pixels has to agree.
      const Result ours =
          RunTool({"compare", pairs[2 * i], pairs[2 * i + 1], "--tolerance", tolerance, "--json"});
      EXPECT_EQ(nlohmann::json::parse(ours.out)["differing"], counts[i]) << pairs[2 * i + 1];
    }
  }
}

// Enough to notice any rewrite of a file: replacing it changes the inode, writing in place changes
// the time, and the bytes show new content. Comparing bytes alone would miss a file rewritten with
// the same content.
struct FileState {
  ino_t inode;
  timespec modified;
  ytest::Bytes bytes;
  bool operator==(const FileState& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && bytes == o.bytes;
  }
};

FileState StateOf(const std::string& path) {
  // Zeroed first, because the check below is an EXPECT and the fields are read even when stat
  // fails.
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return {status.st_ino, status.st_mtim, ytest::ReadFileBytes(path)};
}

// The PNG at `path` with `from` in its text chunks replaced by `to` (same
// length), its checksum mended: a reference as another renderer drew it.
void ReplaceInText(const std::string& path, const std::string& from, const std::string& to) {
  ytest::Bytes png = ytest::ReadFileBytes(path);
  // Starts after the 8-byte signature and goes from chunk to chunk. A chunk is 4 bytes of length,
  // 4 of type, the data and 4 of checksum, so 12 bytes must remain for even an empty one.
  for (size_t at = 8; at + 12 <= png.size();) {
    // Lengths are stored with the high byte first. The cast keeps the first byte's shift by 24 out
    // of an int's sign bit.
    const uint32_t length =
        uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    // Only the first text chunk is looked at: the function either changes it and returns or fails
    // there.
    if (memcmp(&png[at + 4], "tEXt", 4) == 0) {
      auto begin = png.begin() + long(at) + 8, end = begin + length;
      auto found = std::search(begin, end, from.begin(), from.end());
      ASSERT_NE(found, end) << "no \"" << from << "\" in " << path;
      // Overwrites in place, so a longer text would run into what follows and a shorter one would
      // leave old characters behind. "llvmpipe" and "otherGPU" both have 8.
      std::copy(to.begin(), to.end(), found);
      // A PNG checksum covers the type and the data but not the length field, hence length + 4
      // bytes from the type onwards. Left as it was, it would no longer match the changed text.
      const uint32_t crc = uint32_t(crc32(0, &png[at + 4], length + 4));
      for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
      ytest::WriteFileBytes(path, png);
      return;
    }
    // The header chunk holds 13 bytes, so the walk goes from 8 to 33.
    at += 12 + length;
  }
  FAIL() << "no text chunk in " << path;
}

TEST_F(YmdToolReference, UpdateWritesWhatIsMissingOrChangedAndNeverAMatchingReference) {
  // Every run renders frames 0 to 2 with the same options, so only the extra arguments and the
  // state of the reference files change between runs. The frame number goes in before the
  // extension: ref.png becomes ref0000.png to ref0002.png.
  const auto render = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"render",  kWalker,       Out("out.png"), "--sequence",
                                     "walk",    "--frames",    "0:2",          "--size",
                                     "160x120", "--reference", Out("ref.png")};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  };
  // Without --update-reference a missing reference is an error and not a difference, so the status
  // is 2.
  const Result missing = render({});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_THAT(missing.err, HasSubstr("ref0000.png: no such reference image"));

  const Result first = render({"--update-reference"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  for (const char* name : {"ref0000.png", "ref0001.png", "ref0002.png"})
    EXPECT_THAT(first.out, HasSubstr("wrote " + Out(name) + " (was missing)"));
  // The reference says which GL drew it; the render does not.
  const Result described = RunTool({"compare", Out("ref0000.png"), Out("out0000.png"), "--json"});
  EXPECT_EQ(described.exitCode, 0);
  const nlohmann::json renderers = nlohmann::json::parse(described.out)["renderers"];
  EXPECT_TRUE(renderers["reference"].is_string());
  EXPECT_TRUE(renderers["candidate"].is_null());

  // One reference matches, one is of another frame, one is gone.
  const FileState kept = StateOf(Out("ref0000.png"));
  // Reference 1 now holds the picture of frame 2, a valid image with the wrong content, which the
  // update has to report as changed.
  ytest::WriteFileBytes(Out("ref0001.png"), ytest::ReadFileBytes(Out("ref0002.png")));
  ASSERT_EQ(unlink(Out("ref0002.png").c_str()), 0);
  const Result second = render({"--update-reference"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr("wrote " + Out("ref0001.png") + " (changed)"));
  EXPECT_THAT(second.out, HasSubstr("wrote " + Out("ref0002.png") + " (was missing)"));
  EXPECT_THAT(second.out, Not(HasSubstr("ref0000.png")));
  // Equal inode and time, not just equal bytes: the matching reference was not written again.
  EXPECT_TRUE(StateOf(Out("ref0000.png")) == kept);

  // The same pixels stored another way still match (decoded, not skipped).
  const RgbImage stored = ReadRgbPng(Out("ref0002.png"));
  png_image recoded = {};
  // libpng's simplified interface wants the struct zeroed and its version set before use.
  recoded.version = PNG_IMAGE_VERSION;
  recoded.width = png_uint_32(stored.width);
  recoded.height = png_uint_32(stored.height);
  recoded.format = PNG_FORMAT_RGB;
  // A row stride of 0 means rows without padding, as ReadRgbPng returns them. The new file has no
  // text chunk naming a renderer either, and must still match.
  ASSERT_TRUE(png_image_write_to_file(&recoded, Out("ref0002.png").c_str(), 0, stored.rgb.data(), 0,
                                      nullptr));
  const Result clean = render({"--diff", Out("diff.png")});
  EXPECT_EQ(clean.exitCode, 0) << clean.err;
  // An exact match, so no frame may be named when all three agree.
  EXPECT_EQ(clean.out, "reference: 0 of 3 frames differ\n");

  // A frame that differs is named, and only it gets a diff image; a
  // reference from another renderer is pointed out.
  ytest::WriteFileBytes(Out("ref0001.png"), ytest::ReadFileBytes(Out("ref0000.png")));
  // Changes only the text, so frame 0 still matches by its pixels. It needs references drawn by
  // Mesa's llvmpipe, since the helper fails when that name is not found.
  ReplaceInText(Out("ref0000.png"), "llvmpipe", "otherGPU");
  const Result differs = render({"--diff", Out("diff.png")});
  // The 1 comes from frame 1 alone, whose reference now shows frame 0; another renderer's name
  // gives just a note.
  EXPECT_EQ(differs.exitCode, 1) << differs.err;
  EXPECT_THAT(differs.out, HasSubstr(Out("ref0001.png") + " (frame 1): differ: "));
  EXPECT_THAT(differs.out, HasSubstr("reference: 1 of 3 frames differ"));
  EXPECT_THAT(differs.err, HasSubstr("note: " + Out("ref0000.png") + " was drawn by \"otherGPU"));
  const std::set<std::string> files = FilesIn(dir_.Path());
  EXPECT_EQ(files.count("diff0001.png"), 1u);
  // The earlier matching run was given the same --diff path, so this also shows that it left no
  // images for these two frames.
  EXPECT_EQ(files.count("diff0000.png") + files.count("diff0002.png"), 0u);
}

}  // namespace
}  // namespace ymdtool_test
