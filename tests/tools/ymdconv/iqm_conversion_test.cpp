// ymdconv on IQM files the tests write: joints, skin, frames and faces
// arrive as the file means them.
#include <assimp/vector3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "iqm_fixture.h"
#include "iqm_format.h"
#include "support/temp_dir.h"
#include "tools/ymdconv/conversion_checks.h"

namespace ymdconv_test {
namespace {

aiVector3D Position(const YMD_LoadedVertex& v) {
  return aiVector3D(v.position[0], v.position[1], v.position[2]);
}
aiVector3D Normal(const YMD_LoadedVertex& v) {
  return aiVector3D(v.normal[0], v.normal[1], v.normal[2]);
}

TEST(IqmConversionTest, JointsSkinFramesAndFacesArriveAsTheFileMeansThem) {
  ytest::TempDir work;
  const std::string input = work.File("small.iqm"), output = work.File("small.ymd");
  ytest::WriteFileBytes(input, WriteIqm(SmallIqm()));
  // The whole animation, and its last frame on its own.
  const ToolRun run = RunYmdconv(
      {input, output, "--no-textures", "--sequence", "bend:0-2", "--sequence", "bent:2-2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ProcessedModel model(output);
  ASSERT_EQ(model.Header().boneCount, 2);
  EXPECT_EQ(model.BoneName(0), "hip");
  EXPECT_EQ(model.BoneName(1), "knee");
  EXPECT_EQ(model.Sequence(0).frameCount, 3);
  EXPECT_EQ(model.Sequence(0).frameRate, 10);

  // z up stays z up. In frame 2 the knee (0, 0, 1) has turned 90 degrees
  // about x: the top vertex, all the knee's, goes from (0, 0.5, 2) to
  // (0, -1, 1.5); the middle one, 127/255 the knee's, to (0, 1, 2 x 127/255).
  const auto rest = model.Pose(0), bent = model.Pose(1);
  ASSERT_EQ(rest.size(), 1u);
  ASSERT_EQ(rest[0].size(), 3u);
  const aiVector3D expected[2][3] = {{{0, 0, 0}, {0, 1, 0}, {0, 0.5f, 2}},
                                     {{0, 0, 0}, {0, 1, 2 * 127 / 255.0f}, {0, -1, 1.5f}}};
  for (int v = 0; v < 3; ++v) {
    EXPECT_LT((Position(rest[0][v]) - expected[0][v]).Length(), 1e-4) << "rest vertex " << v;
    EXPECT_LT((Position(bent[0][v]) - expected[1][v]).Length(), 1e-3) << "bent vertex " << v;
  }
  // The engine's front faces are clockwise seen from the front: the
  // triangle, drawn in its index order, faces where its normals point (-x).
  const YMD_Mesh& mesh = model.At<YMD_Mesh>(model.Submodel().meshOffset);
  ASSERT_EQ(mesh.triangleCount, 1);
  const uint16_t* index = &model.At<uint16_t>(mesh.indexOffset);
  const aiVector3D a = Position(rest[0][index[0]]), b = Position(rest[0][index[1]]),
                   c = Position(rest[0][index[2]]);
  const aiVector3D clockwiseFront = (c - a) ^ (b - a);
  EXPECT_GT(clockwiseFront * Normal(rest[0][0]), 0);
  EXPECT_LT(Normal(rest[0][0]).x, -0.99f);
}

TEST(IqmConversionTest, ADamagedFileIsRefusedInOneLine) {
  ytest::TempDir work;
  const std::string input = work.File("bad.iqm");
  std::vector<uint8_t> bytes = WriteIqm(SmallIqm());
  Put32(bytes, offsetof(ymdconv::iqm::Header, jointCount), 1000);  // more than the file holds
  ytest::WriteFileBytes(input, bytes);
  const ToolRun run = RunYmdconv({input, work.File("bad.ymd")});
  EXPECT_NE(run.exitCode, 0);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_NE(lines[0].find(input + ": joints ("), std::string::npos) << lines[0];
  EXPECT_EQ(DirectoryEntries(work.Path()).size(), 1u);
}

}  // namespace
}  // namespace ymdconv_test
