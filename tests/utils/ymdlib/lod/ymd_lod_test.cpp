// YMD_GetLodInfo: collecting, merging and sorting the LOD switch distances
// a body number reaches, and the LOD cache's limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "yexception.h"
#include "ymd_builder.h"
#include "ymdlib.h"

namespace {

using testing::ElementsAreArray;
using Distances = std::vector<float>;

constexpr float kPoison = -12345.f;

// One alternative model per entry of `models`, each with LOD levels at the
// given distances (levels hold empty submodels: only distances matter).
ymdbuild::BodyPart Part(const std::vector<Distances>& models, int base = 1) {
  ymdbuild::BodyPart part;
  part.base = base;
  for (const Distances& distances : models) {
    ymdbuild::PartModel model;
    for (float d : distances) model.lods.push_back({d, {}});
    part.models.push_back(model);
  }
  return part;
}

std::vector<uint8_t> Processed(const std::vector<ymdbuild::BodyPart>& parts) {
  ymdbuild::Model model = ymdbuild::MinimalModel();
  model.bodyParts = parts;
  std::vector<uint8_t> image = ymdbuild::Build(model);
  EXPECT_TRUE(YMD_Process(image.data(), static_cast<int>(image.size())));
  return image;
}

// The whole result of one call: count and the `maxCount` distances written.
struct LodInfo {
  int count;
  Distances distances;
};

LodInfo GetLodInfo(const std::vector<uint8_t>& image, int body = 0, int maxCount = 16) {
  Distances out(maxCount + 2, kPoison);  // two guard entries past maxCount
  int count = YMD_GetLodInfo(image.data(), body, out.data(), maxCount);
  EXPECT_EQ(out[maxCount], kPoison);
  EXPECT_EQ(out[maxCount + 1], kPoison);
  out.resize(std::max(0, std::min(count, maxCount)));
  return {count, out};
}

struct MergeCase {
  const char* name;
  std::vector<ymdbuild::BodyPart> parts;
  Distances expected;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class YmdLodMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(YmdLodMerge, CollectsDistinctDistancesInIncreasingOrder) {
  LodInfo info = GetLodInfo(Processed(GetParam().parts));
  EXPECT_EQ(info.count, static_cast<int>(GetParam().expected.size()));
  EXPECT_THAT(info.distances, ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YmdLodMerge,
    testing::Values(
        MergeCase{"NoLodEntries", {Part({{}})}, {0}},
        MergeCase{"CloserThanAThousandthCountsOnce", {Part({{100, 100.0005f}})}, {0, 100}},
        MergeCase{"TwoThousandthsApartCountTwice", {Part({{100, 100.002f}})}, {0, 100, 100.002f}},
        MergeCase{"NearZeroMergesWithFullDetail", {Part({{0.0005f}})}, {0}},
        MergeCase{"TwoPartsShareAndSort", {Part({{50, 200}}), Part({{200, 120}})},
                  {0, 50, 120, 200}},
        MergeCase{"EntriesOutOfOrder", {Part({{400, 100, 250}})}, {0, 100, 250, 400}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(YmdLod, BodyNumberChoosesEachPartsModel) {
  // base 2, three models: body numbers 0-1 model 0, 2-3 model 1, 4-5 model
  // 2, 6 model 0 again. The second part has an undrawn choice for body >= 1.
  ymdbuild::BodyPart legs = Part({{10}, {20}, {30}}, 2);
  ymdbuild::BodyPart hat = Part({{5}, {}});
  hat.models[1].drawn = false;
  const std::vector<uint8_t> image = Processed({legs, hat});
  const struct {
    int body;
    Distances expected;
  } rows[] = {{0, {0, 5, 10}}, {1, {0, 10}}, {2, {0, 5, 20}}, {5, {0, 30}}, {6, {0, 5, 10}}};
  for (const auto& row : rows)
    EXPECT_THAT(GetLodInfo(image, row.body).distances, ElementsAreArray(row.expected))
        << "body " << row.body;
}

TEST(YmdLod, MaxCountLimitsWhatIsWrittenNotTheCount) {
  const std::vector<uint8_t> image = Processed({Part({{300, 50, 120}})});
  LodInfo two = GetLodInfo(image, 0, 2);
  EXPECT_EQ(two.count, 4);
  EXPECT_THAT(two.distances, ElementsAreArray(Distances{0, 50}));
  EXPECT_EQ(GetLodInfo(image, 0, 0).count, 4);
  EXPECT_EQ(YMD_GetLodInfo(image.data(), 0, nullptr, 8), 4);
}

// The library's failures: file ymd_loadmesh, function YMD_GetLodInfo or
// _CheckLodCache, the given line.
void ExpectThrow(const std::vector<uint8_t>& image, const char* function, int line,
                 const char* message) {
  try {
    YMD_GetLodInfo(image.data(), 0, nullptr, 0);
    FAIL() << "no exception";
  } catch (const YException& e) {
    EXPECT_STREQ(e.message, message);
    EXPECT_STREQ(e.function, function);
    EXPECT_STREQ(e.file, "code/utils/ymdlib/ymd_loadmesh");
    EXPECT_EQ(e.line, line);
  }
}

TEST(YmdLod, RefusesUnprocessedAndEmptyModels) {
  const std::vector<uint8_t> unprocessed = ymdbuild::Build(ymdbuild::MinimalModel());
  const std::vector<uint8_t> empty = Processed({});
  ExpectThrow(unprocessed, "YMD_GetLodInfo", 816, "YMD buffer was not processed");
  ExpectThrow(empty, "YMD_GetLodInfo", 824, "YMD model is empty");

  YMD_EnableExceptions(false);
  for (const auto* image : {&unprocessed, &empty}) {
    Distances out(3, kPoison);
    EXPECT_EQ(YMD_GetLodInfo(image->data(), 0, out.data(), 3), 0);
    EXPECT_THAT(out, ElementsAreArray(Distances{0, 0, 0}));  // cleared before the failure
  }
  YMD_EnableExceptions(true);
}

// `count` distinct distances besides 0, found largest first so that the
// result also shows the sort.
std::vector<uint8_t> ManyDistances(int count) {
  Distances distances;
  for (int i = count; i >= 1; --i) distances.push_back(static_cast<float>(i));
  return Processed({Part({distances})});
}

TEST(YmdLod, CacheHoldsFullDetailAnd8191Distances) {
  LodInfo info = GetLodInfo(ManyDistances(8191), 0, YMD_LOD_CACHE_SIZE);
  EXPECT_EQ(info.count, 8192);
  EXPECT_EQ(info.distances[0], 0);
  EXPECT_EQ(info.distances[1], 1);
  EXPECT_EQ(info.distances[8191], 8191);
}

TEST(YmdLod, CacheOverflowThrowsOrDropsTheRest) {
  const std::vector<uint8_t> image = ManyDistances(8192);
  ExpectThrow(image, "_CheckLodCache", 790, "lod cache overflow");

  YMD_EnableExceptions(false);
  LodInfo info = GetLodInfo(image, 0, YMD_LOD_CACHE_SIZE);
  YMD_EnableExceptions(true);
  EXPECT_EQ(info.count, 8192);
  // 8192 down to 2 were kept; 1 came last and was dropped.
  EXPECT_EQ(info.distances[1], 2);
  EXPECT_EQ(info.distances[8191], 8192);
}

}  // namespace
