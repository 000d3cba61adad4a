// ymdconv --animation: animations kept in files of their own (IQM with or
// without joint names, MD5 .md5anim) become sequences of the model, mapped
// by joint name; what cannot be mapped is refused in one line.
#include <assimp/vector3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "iqm_fixture.h"
#include "iqm_format.h"
#include "support/temp_dir.h"
#include "tools/ymdconv/conversion_checks.h"

namespace ymdconv_test {
namespace {

aiVector3D Position(const YMD_LoadedVertex& v) {
  return aiVector3D(v.position[0], v.position[1], v.position[2]);
}

// Two frames for the fixture's joints: the knee turned 90 degrees about x in
// the first (w <= 0 is implied), at rest in the second.
const char kMd5Anim[] = R"(MD5Version 10
commandline ""
numFrames 2
numJoints 2
frameRate 12
numAnimatedComponents 1
hierarchy {
	"hip"	-1 0 0	// comment
	"knee"	0 8 0
}
bounds {
	( -1 -1 -1 ) ( 1 1 1 )
	( -1 -1 -1 ) ( 1 1 1 )
}
baseframe {
	( 0 0 0 ) ( 0 0 0 )
	( 0 0 1 ) ( 0 0 0 )
}
frame 0 {
	-0.70710678
}
frame 1 {
	0
}
)";

// Throws when `from` is absent, so a case can't quietly run on the unaltered text after kMd5Anim
// is edited. Just the first occurrence is replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no \"" + from + "\" in the text");
  return text.replace(at, from.size(), to);
}

// googletest builds a new fixture for each test, so each test gets its own directory with the
// input files written here. The model file carries no animations, which means that the sequences
// found in a conversion of it come from the --animation arguments.
class AnimationMergeTest : public testing::Test {
 protected:
  AnimationMergeTest() {
    IqmFixture model = SmallIqm();
    model.animations.clear();
    ytest::WriteFileBytes(work_.File("model.iqm"), WriteIqm(model));

    // Names its joints: moves the hip up by 0.5 and a tail the model lacks;
    // the knee is left alone.
    IqmFixture named = SmallIqm();
    // With no vertex positions the file is left with joints and animation, the shape of a file
    // that exists for its motion.
    named.positions.clear();
    // The hip stays joint 0 and the tail takes the knee's place as joint 1. The file therefore has
    // a joint the model lacks and lacks one the model has, so both directions of the mapping are
    // exercised.
    named.joints = {named.joints[0], {"tail", 0, {{1, 0, 0}}, {{0, 0, 0, 1}}}};
    named.animations[0].name = "wag";
    named.animations[0].frameRate = 5;
    // One inner list per frame, holding one entry per joint: translation, rotation quaternion,
    // scale. The hip is at z 0.5 in both frames, while the tail moves in y so that there is real
    // motion to ignore.
    named.animations[0].frames = {
        {{{0, 0, 0.5f, 0, 0, 0, 1, 1, 1, 1}}, {{1, 0, 0, 0, 0, 0, 1, 1, 1, 1}}},
        {{{0, 0, 0.5f, 0, 0, 0, 1, 1, 1, 1}}, {{1, 0.5f, 0, 0, 0, 0, 1, 1, 1, 1}}}};
    ytest::WriteFileBytes(work_.File("named.iqm"), WriteIqm(named));

    // Poses only, as Cube 2's animation files: frame 0 has the knee bent
    // 90 degrees about x.
    IqmFixture poses = SmallIqm();
    poses.positions.clear();
    poses.jointNames = false;
    auto& frames = poses.animations[0].frames;
    // The swap puts the bent pose first because Pose() looks at frame 0 only.
    std::swap(frames[0], frames[2]);
    ytest::WriteFileBytes(work_.File("poses.iqm"), WriteIqm(poses));

    // The knee's x position (a constant, the pose's offset) not a number.
    std::vector<uint8_t> nan = WriteIqm(poses);
    const float notANumber = NAN;
    // The address is the pose table's start from the header, plus one Pose to step over the hip,
    // plus the place of the offset array, whose first float is x. Copying bytes avoids assuming
    // that the spot is aligned for a float.
    std::memcpy(&nan[Get32(nan, offsetof(ymdconv::iqm::Header, poseOffset)) +
                     sizeof(ymdconv::iqm::Pose) + offsetof(ymdconv::iqm::Pose, offset)],
                &notANumber, sizeof notANumber);
    ytest::WriteFileBytes(work_.File("nan.iqm"), nan);

    // Two copies of one animation that differ in name alone: enough to check that a file can add
    // several sequences, and that a single =NAME for both is refused.
    IqmFixture two = SmallIqm();
    two.positions.clear();
    two.animations.push_back(two.animations[0]);
    two.animations[0].name = "one";
    two.animations[1].name = "two";
    ytest::WriteFileBytes(work_.File("two.iqm"), WriteIqm(two));

    IqmFixture other = poses;
    other.joints.push_back({"toe", 1, {{0, 0, 1}}, {{0, 0, 0, 1}}});
    // A frame needs an entry for each joint, so the added toe repeats the knee's. The file then
    // has 3 unnamed poses against the model's 2 joints, and order alone can't map them.
    for (auto& frame : other.animations[0].frames) frame.push_back(frame[1]);
    ytest::WriteFileBytes(work_.File("other.iqm"), WriteIqm(other));

    const std::string md5(kMd5Mesh);
    ytest::WriteFileBytes(work_.File("mesh.md5mesh"), ytest::Bytes(md5.begin(), md5.end()));
  }

  void WriteText(const std::string& name, const std::string& text) {
    ytest::WriteFileBytes(work_.File(name), ytest::Bytes(text.begin(), text.end()));
  }

  ytest::TempDir work_;
};

TEST_F(AnimationMergeTest, EachFileAddsItsAnimationsMappedByJointName) {
  const std::string output = work_.File("out.ymd");
  // A name after = replaces the label from the file, so "bend" of poses.iqm becomes "bent". The
  // sequences are expected in the order of the arguments, with both animations of two.iqm at the
  // end.
  const ToolRun run = RunYmdconv(
      {work_.File("model.iqm"), output, "--no-textures", "--animation", work_.File("named.iqm"),
       "--animation", work_.File("poses.iqm=bent"), "--animation", work_.File("two.iqm")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Comparing the whole output also shows what draws no warning: the knee that named.iqm leaves
  // out, and the nameless joints of poses.iqm.
  EXPECT_EQ(Lines(run.err),
            std::vector<std::string>{"ymdconv: warning: " + work_.File("named.iqm") +
                                     ": 1 joint(s) the model lacks, their motion ignored: tail"});
  const ProcessedModel model(output);
  ASSERT_EQ(model.Header().boneCount, 2);
  ASSERT_EQ(model.Header().sequenceCount, 4);
  const struct {
    const char* label;
    float rate;
    int frames;
  } kSequences[] = {{"wag", 5, 2}, {"bent", 10, 3}, {"one", 10, 3}, {"two", 10, 3}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_STREQ(model.Sequence(s).label, kSequences[s].label);
    EXPECT_EQ(model.Sequence(s).frameRate, kSequences[s].rate) << kSequences[s].label;
    EXPECT_EQ(model.Sequence(s).frameCount, kSequences[s].frames) << kSequences[s].label;
  }
  // wag: everything 0.5 up, the knee at its rest place above the hip.
  EXPECT_LT((Position(model.Pose(0)[0][2]) - aiVector3D(0, 0.5f, 2.5f)).Length(), 1e-4);
  // bent: the poses without names drive hip and knee in order.
  EXPECT_LT((Position(model.Pose(1)[0][2]) - aiVector3D(0, -1, 1.5f)).Length(), 1e-3);
}

TEST_F(AnimationMergeTest, AnMd5AnimOfAnyNameIsReadAndNamedAfterItsFile) {
  WriteText("walk.md5anim", kMd5Anim);
  const std::string output = work_.File("out.ymd");
  const ToolRun run = RunYmdconv({work_.File("model.iqm"), output, "--no-textures", "--animation",
                                  work_.File("walk.md5anim")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ProcessedModel model(output);
  ASSERT_EQ(model.Header().sequenceCount, 1);
  EXPECT_STREQ(model.Sequence(0).label, "walk");
  EXPECT_EQ(model.Sequence(0).frameRate, 12);
  EXPECT_EQ(model.Sequence(0).frameCount, 2);
  // Vertex 2 rests at (0, 0.5, 2) and the knee at (0, 0, 1), so it lies (0, 0.5, 1) from the knee.
  // A quarter turn about x makes that (0, -1, 0.5), and adding the knee gives (0, -1, 1.5). The
  // frame's x of -0.7071 with an implied w of -0.7071 is the same rotation as both positive.
  EXPECT_LT((Position(model.Pose(0)[0][2]) - aiVector3D(0, -1, 1.5f)).Length(), 1e-3);
}

TEST_F(AnimationMergeTest, WhatCannotBeMappedIsRefusedInOneLine) {
  struct Case {
    const char* what;
    std::string model, animation, file;  // file: an .md5anim's text, written as the animation
    // The start of the expected line after "ymdconv: ". The case of the absent file stops after
    // the path and colon, leaving the wording of the reason open.
    std::string message;
  };
  const std::string dir = work_.Path() + "/";
  const Case kCases[] = {
      {"=NAME on two animations", "model.iqm", "two.iqm=walk", "",
       dir + "two.iqm: holds 2 animations; =walk names a single one"},
      {"poses for another skeleton", "model.iqm", "other.iqm", "",
       dir + "other.iqm: names no joints, and its 3 poses do not match the model's 2 IQM joints"},
      {"poses for a model that is not IQM", "mesh.md5mesh", "poses.iqm", "",
       dir + "poses.iqm: names no joints, and its 2 poses do not match the model's 0 IQM joints"},
      {"a value that is not a number", "model.iqm", "nan.iqm", "",
       dir + "nan.iqm: animation \"bend\" channel \"knee\" has a position that is not finite"},
      {"no such file", "model.iqm", "missing.md5anim", "", dir + "missing.md5anim: "},
      {"a file without animation", "model.iqm", "model.iqm", "",
       dir + "model.iqm: holds no animation"},
      {"MD5 version", "model.iqm", "bad.md5anim",
       Replaced(kMd5Anim, "MD5Version 10", "MD5Version 11"),
       dir + "bad.md5anim: line 1: MD5Version 11 (only 10 is read)"},
      {"MD5 parent not earlier", "model.iqm", "bad.md5anim",
       Replaced(kMd5Anim, "\"knee\"\t0", "\"knee\"\t1"),
       dir + "bad.md5anim: line 9: joint 1 (\"knee\") has parent 1, not an earlier joint"},
      {"MD5 components past the frames'", "model.iqm", "bad.md5anim",
       Replaced(kMd5Anim, "\"knee\"\t0 8 0", "\"knee\"\t0 24 0"),
       dir + "bad.md5anim: line 9: joint 1 (\"knee\") animates components past the 1 the frames "
             "hold"},
      {"MD5 frames out of order", "model.iqm", "bad.md5anim",
       Replaced(kMd5Anim, "frame 1 {", "frame 0 {"),
       dir + "bad.md5anim: line 22: frame 1 is not the next frame"},
      {"MD5 not a number", "model.iqm", "bad.md5anim", Replaced(kMd5Anim, "-0.70710678", "nan"),
       dir + "bad.md5anim: line 20: \"nan\" where a number belongs"},
      {"MD5 cut short", "model.iqm", "bad.md5anim",
       std::string(kMd5Anim).substr(0, std::string(kMd5Anim).find("frame 1")),
       dir + "bad.md5anim: line 22: the file ends too soon"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (!c.file.empty()) WriteText("bad.md5anim", c.file);
    const ToolRun run = RunYmdconv({work_.File(c.model), work_.File("out.ymd"), "--no-textures",
                                    "--animation", work_.File(c.animation)});
    // A tool that was killed has exit code -1 and would pass here too; the check of its message
    // below tells a refusal from a crash.
    EXPECT_NE(run.exitCode, 0);
    const std::vector<std::string> lines = Lines(run.err);
    // Must stop the test when it fails, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(lines[0].rfind("ymdconv: " + c.message, 0), 0u) << lines[0];
    const std::vector<std::string> entries = DirectoryEntries(work_.Path());
    // The cases share one directory, so an output left behind by one of them would fail those
    // after it as well.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "out.ymd"), 0);
  }
}

}  // namespace
}  // namespace ymdconv_test
