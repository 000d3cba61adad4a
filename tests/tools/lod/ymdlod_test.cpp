// ymdlod as a user runs it: levels added to a built model and nothing else
// changed, its input never written, its command line checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "ymd_builder.h"
#include "ymd_format.h"
#include "ymdlib.h"

namespace {

// The exit code stays -1 unless the tool ended by exiting.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// Runs the built tool and waits for at most a minute. A run that did not exit by itself reports
// -1, which matches none of the codes the tests expect, so a crash cannot pass for a refusal.
ToolRun RunYmdlod(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {YORVANE_BINARY_DIR "/bin/ymdlod"};
  argv.insert(argv.end(), args.begin(), args.end());
  ytest::ChildProcess tool(argv);
  const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(1));
  return {ended.exited ? ended.status : -1, tool.Stdout(), tool.Stderr()};
}

// The file's image after ymdlib has processed it in memory; the file itself keeps its bytes. Both
// models go through this, so their images can be compared byte for byte.
std::vector<uint8_t> Processed(const std::string& path) {
  std::vector<uint8_t> image = ytest::ReadFileBytes(path);
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  YMD_Process(image.data(), int(image.size()));
  return image;
}

TEST(YmdlodTest, AddsLevelsAndLeavesEverythingElseAsItWas) {
  ytest::TempDir work;
  const std::string in = work.File("sphere.ymd"), out = work.File("sphere_lods.ymd");
  ytest::WriteFileBytes(in, ymdbuild::Build(ymdbuild::SphereModel(24, 32)));
  const ToolRun run = RunYmdlod({in, out, "--lods", "3", "--lod-pixels", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Three levels are added to level 0, which counts as one too.
  EXPECT_NE(run.out.find("4 level(s)"), std::string::npos) << run.out;

  const std::vector<uint8_t> before = Processed(in), after = Processed(out);
  float distances[8];
  EXPECT_EQ(YMD_GetLodInfo(after.data(), 0, distances, 8), 4);
  EXPECT_GT(distances[1], 0.01f);
  // Only the level set's count and offset changed in the original bytes.
  const YMD_Header& header = *reinterpret_cast<const YMD_Header*>(before.data());
  int32_t set;
  // The first body part's modelOffset leads to an int32 that is itself an offset from the start of
  // the image: where the level set lies.
  std::memcpy(&set, before.data() + reinterpret_cast<const YMD_BodyPart*>(
                                        before.data() + header.bodyPartOffset)->modelOffset,
              sizeof set);
  // The loop below indexes both images by the old size, so this has to stop the test. What was
  // added lies past that size and is not compared.
  ASSERT_GT(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // The span left out starts at lodCount, so any bytes of the set before it must still match.
    const bool inSet =
        i >= size_t(set) + offsetof(YMD_LodSet, lodCount) && i < size_t(set) + sizeof(YMD_LodSet);
    if (!inSet) {
      ASSERT_EQ(before[i], after[i]) << "byte " << i;
    }
  }
}

TEST(YmdlodTest, NeverWritesOntoItsInput) {
  ytest::TempDir work;
  const std::string in = work.File("sphere.ymd"), link = work.File("link.ymd");
  const std::vector<uint8_t> bytes = ymdbuild::Build(ymdbuild::SphereModel(8, 8));
  ytest::WriteFileBytes(in, bytes);
  // A hard link is a second name for the same file with no path to resolve, so comparing path
  // text, even made canonical, would miss it.
  ASSERT_EQ(::link(in.c_str(), link.c_str()), 0);
  for (const std::string& output : {in, link, work.Path() + "/./sphere.ymd"}) {
    const ToolRun run = RunYmdlod({in, output, "--lods", "2"});
    EXPECT_EQ(run.exitCode, 1) << output;
    // One newline means the refusal is a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ytest::ReadFileBytes(in), bytes);
  }
}

TEST(YmdlodTest, RefusesBadCommandLinesAndModels) {
  ytest::TempDir work;
  const std::string in = work.File("in.ymd"), out = work.File("out.ymd");
  ymdbuild::Model broken = ymdbuild::MinimalModel();
  // Bone 0 names bone 5 as its parent. Only the last case, whose command line is good, depends on
  // this: it expects exit code 1 and the input's path in the message.
  broken.bones[0].parent = 5;
  ytest::WriteFileBytes(in, ymdbuild::Build(broken));
  // Code 2 is for a bad command line, 1 for a model that is refused. The counts 0 and 17 lie just
  // outside the range 1 to 16.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{in, out}, 2, "needs --lods N"},
      {{in, out, "--lods", "0"}, 2, "--lods needs a count from 1 to 16"},
      {{in, out, "--lods", "17"}, 2, "--lods needs a count from 1 to 16"},
      {{in, out, "--lods", "2", "--lod-ratio", "1"}, 2, "--lod-ratio needs"},
      {{in, out, "--lods", "2", "--lod-pixels", "-1"}, 2, "--lod-pixels needs"},
      {{in, out, "--lods", "2", "--frobnicate"}, 2, "unknown option"},
      {{in, "--lods", "2"}, 2, "needs MODEL.ymd and OUT.ymd"},
      {{in, out, "--lods", "2"}, 1, in.c_str()},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunYmdlod(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // A refused run must not leave even an empty output behind. The folder is shared, so a file
    // left by one case fails the later ones too.
    EXPECT_FALSE(ytest::FilesIn(work.Path()).count("out.ymd")) << c.says;
  }
}

}  // namespace
