// The bundled sample as the model viewer meets it: the committed files in
// samples/models, processed by ymdlib, with every texture beside the model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/temp_dir.h"
#include "ymd_builder.h"
#include "ymd_format.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace ymdbuild {
namespace {

const std::string kSampleDir = std::string(YORVANE_SOURCE_DIR) + "/samples/models";

// Loads and processes the sample afresh for each test. A fatal failure in SetUp keeps the test
// body from running, so the tests can rely on a processed image and a filled header.
class WalkerSample : public testing::Test {
 protected:
  void SetUp() override {
    image_ = ytest::ReadFileBytes(kSampleDir + "/walker.ymd");
    ASSERT_GT(image_.size(), 320u);
    YMD_Initialize(nullptr, nullptr);
    YMD_EnableExceptions(true);
    ASSERT_TRUE(YMD_Process(image_.data(), static_cast<int>(image_.size())));
    // The header is copied only after YMD_Process has worked on the buffer in place; the tests
    // take their offsets and counts from this copy.
    header_ = Peek<YMD_Header>(image_, 0);
  }

  // Texture names of the meshes YMD_LoadMeshes makes for a body and skin.
  std::set<std::string> MeshNames(int body, int skin, int* vertices = nullptr) {
    // Starting from null and zero lets the loop below pass over nothing if the load fails, since
    // EXPECT_TRUE does not stop the function.
    YMD_LoadedMesh* meshes = nullptr;
    int count = 0;
    float min[3], max[3];
    EXPECT_TRUE(YMD_LoadMeshes(image_.data(), 0, body, skin, 0, min, max, &meshes, &count));
    std::set<std::string> names;
    if (vertices) *vertices = 0;
    for (int i = 0; i < count; ++i) {
      // The set keeps its own copy of the name, so the result outlives YMD_FreeMeshes. It also
      // sorts the names and merges meshes that share a texture, which is why the tests can list
      // them in alphabetical order.
      names.insert(meshes[i].name);
      if (vertices) *vertices += meshes[i].vertexCount;
    }
    YMD_FreeMeshes(meshes, count);
    return names;
  }

  std::vector<uint8_t> image_;
  YMD_Header header_{};
};

TEST_F(WalkerSample, CarriesWhatTheViewerShows) {
  EXPECT_EQ(header_.flags & YMD_FLAG_WEIGHTED, YMD_FLAG_WEIGHTED);
  std::vector<std::string> labels;
  std::vector<int> blends;
  for (int i = 0; i < header_.sequenceCount; ++i) {
    // Sequence records lie back to back from sequenceOffset, so record i starts i record sizes
    // further on.
    const auto seq = Peek<YMD_Sequence>(image_, header_.sequenceOffset + i * sizeof(YMD_Sequence));
    labels.push_back(seq.label);
    blends.push_back(seq.blendCount);
  }
  EXPECT_THAT(labels, testing::ElementsAre("idle", "walk", "aim"));
  EXPECT_THAT(blends, testing::ElementsAre(1, 1, 9));
  EXPECT_EQ(header_.skinFamilyCount, 2);
  EXPECT_GT(header_.attachmentCount, 0);
  EXPECT_GT(header_.hitboxCount, 0);
  EXPECT_GT(header_.ragdollCount, 0);
  EXPECT_GT(header_.collisionSize, 0);

  float distances[4] = {};
  // The count includes the base level: 2 means the full model and one reduced level, whose
  // distance is in slot 1.
  EXPECT_EQ(YMD_GetLodInfo(image_.data(), 0, distances, 4), 2);
  EXPECT_FLOAT_EQ(distances[1], 300);
}

TEST_F(WalkerSample, SkinsSwapTexturesAndTheHelmetAddsGeometry) {
  EXPECT_THAT(MeshNames(0, 0), testing::ElementsAre("walker_face", "walker_hide"));
  EXPECT_THAT(MeshNames(0, 1), testing::ElementsAre("walker_face", "walker_plates"));
  int bare = 0, helmeted = 0;
  MeshNames(0, 0, &bare);
  MeshNames(1, 0, &helmeted);
  EXPECT_EQ(helmeted, bare + 24) << "one box: six faces of four corners";
}

TEST_F(WalkerSample, EveryTextureLiesBesideTheModel) {
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  for (int i = 0; i < header_.textureCount; ++i) {
    const auto texture = Peek<YMD_Texture>(image_, header_.textureOffset + i * sizeof(YMD_Texture));
    for (const char* suffix : {"", "_n"}) {
      const std::string path = kSampleDir + "/" + texture.name + suffix + ".ytx";
      // Only the "_n" file of walker_face is skipped. The empty suffix makes *suffix zero, so its
      // plain texture is still read.
      if (*suffix && texture.name == std::string("walker_face")) continue;
      const std::vector<uint8_t> file = ytest::ReadFileBytes(path);
      YTX_Info info{};
      ASSERT_TRUE(YTX_BeginReadSized(file.data(), static_cast<int64_t>(file.size()), &info))
          << path;
      EXPECT_GE(info.frameCount, 1) << path;
      // Ends the read begun above before the next texture starts its own.
      YTX_EndRead();
    }
  }
}

TEST(WalkerModel, CommittedSampleIsUpToDate) {
  // This holds only while Build gives the same bytes for the same model and options. Comparing
  // inside EXPECT_TRUE makes a failure print the message below instead of both byte vectors.
  EXPECT_TRUE(Build(WalkerModel(), WalkerBuildOptions()) ==
              ytest::ReadFileBytes(kSampleDir + "/walker.ymd"))
      << "samples/models is out of date: regenerate it with `ymdbuild sample samples/models`";
}

TEST(WalkerModel, VerticesCarryOneToFourInfluences) {
  const Model walker = WalkerModel();
  std::set<size_t> counts;
  // Gathers the distinct influence counts of the first model's vertices; the set is ordered, so a
  // missing count or one above four shows up at once.
  for (const StreamEntry& entry : walker.bodyParts[0].models[0].submodel.positions)
    counts.insert(entry.size());
  EXPECT_THAT(counts, testing::ElementsAre(1u, 2u, 3u, 4u));
}

}  // namespace
}  // namespace ymdbuild
