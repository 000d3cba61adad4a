// Skinning one entry and whole streams, and the choice of each body part's
// submodel by body number and level of detail.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "studio_fixture.h"

namespace studiotest {
namespace {

// A bone matrix turning by `degrees` about z and moving by t, set up
// independently of the code under test.
void SetTurnZ(float bone[3][4], double degrees, float tx, float ty, float tz) {
  // The sines and cosines are computed in double and narrowed once, so the matrix is as exact as
  // float allows.
  const double r = degrees * M_PI / 180;
  const float m[3][4] = {
      {float(cos(r)), float(-sin(r)), 0, tx}, {float(sin(r)), float(cos(r)), 0, ty}, {0, 0, 1, tz}};
  memcpy(bone, m, sizeof m);
}

// m applied to v in double precision, with or without its translation.
void Apply(const float m[3][4], const float v[3], bool point, double out[3]) {
  // Directions such as normals turn with the bone but do not move with it, so they leave out the
  // fourth column.
  for (int r = 0; r < 3; ++r)
    out[r] = double(m[r][0]) * v[0] + double(m[r][1]) * v[1] + double(m[r][2]) * v[2] +
             (point ? m[r][3] : 0.0);
}

class Skin : public StudioTest {
 protected:
  // The matrices are written straight into the model, so these tests need neither a loaded file
  // nor a pose. Bones 3, 5, 6 and 7 are the ones that the weight tables below refer to.
  void SetUp() override {
    StudioTest::SetUp();
    SetTurnZ(model->boneTransforms[3], 90, 1, 2, 3);
    SetTurnZ(model->boneTransforms[5], 0, 10, 0, 0);
    SetTurnZ(model->boneTransforms[6], 30, 0, -4, 1);
    SetTurnZ(model->boneTransforms[7], -45, 2, 2, 2);
  }
};

// An entry has one vector per influence, each meant for its own bone. Weighted, the result is the
// sum of weight times moved vector. For the first case as a point, bone 3 takes (1, 0, 0) to (1,
// 3, 3) and bone 5 takes (0, 1, 0) to (10, 1, 0); at 0.7 and 0.3 that makes (3.7, 2.4, 2.1).
// Without weighting the first bone alone gives (1, 3, 3), its stored weight ignored.
TEST_F(Skin, OneEntryFollowsItsWeightedBonesOrItsFirstBoneAlone) {
  const YMD_Vector vectors[5] = {{1, 0, 0}, {0, 1, 0}, {2, 3, 4}, {-1, 0, 5}, {9, 9, 9}};
  struct Case {
    const char* what;
    YMD_Weights weights;
    bool weighting;
  } cases[] = {
      {"two bones, weighted", {2, {3, 5}, {0.7f, 0.3f}}, true},
      {"two bones, first alone", {2, {3, 5}, {0.7f, 0.3f}}, false},
      {"unnormalised weights stay as stored", {2, {3, 5}, {0.5f, 0.8f}}, true},
      {"one bone at half weight", {1, {6}, {0.5f}}, true},
      {"one bone at half weight, first alone", {1, {6}, {0.5f}}, false},
      {"three bones", {3, {7, 3, 6}, {0.2f, 0.3f, 0.5f}}, true},
      {"four bones", {4, {5, 6, 7, 3}, {0.1f, 0.2f, 0.3f, 0.4f}}, true},
      {"four bones, first alone", {4, {5, 6, 7, 3}, {0.1f, 0.2f, 0.3f, 0.4f}}, false},
      {"no influence", {0, {200, 200}, {1, 1}}, true},
      {"no influence, first alone", {0, {200, 200}, {1, 1}}, false},
  };
  for (const Case& k : cases) {
    model->flags = k.weighting ? uint32_t(STUDIO_WEIGHTING) : 0u;
    for (bool point : {true, false}) {
      double expected[3] = {0, 0, 0};
      // With a count of 0 no bone is used in either mode and the result is the zero vector,
      // whatever the bone and weight fields contain.
      const int used = k.weighting ? k.weights.count : (k.weights.count > 0 ? 1 : 0);
      for (int i = 0; i < used; ++i) {
        const float v[3] = {vectors[i].x, vectors[i].y, vectors[i].z};
        double moved[3];
        Apply(model->boneTransforms[k.weights.bone[i]], v, point, moved);
        const double w = k.weighting ? k.weights.weight[i] : 1.0;
        for (int c = 0; c < 3; ++c) expected[c] += w * moved[c];
      }
      // NaN is near no number, so a component that is left unwritten fails the comparison.
      float out[3] = {NAN, NAN, NAN};
      const YMD_Vector* next = point ? model->SkinPoint(vectors, k.weights, out)
                                     : model->SkinVector(vectors, k.weights, out);
      // The returned pointer moves on by the full influence count even when only the first vector
      // was used; otherwise the next entry of a stream would start at the wrong vector.
      EXPECT_EQ(next, vectors + k.weights.count) << k.what << ": one vector per influence";
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], expected[c], 1e-5) << k.what << (point ? " point" : " vector");
    }
  }
}

// The selected bone is 5 throughout. With weighting, a weight w gives red w and green 1 - w, so
// 0.25 gives (0.25, 0.75, 0). Without it only the entry's first bone counts, and the colour is
// full red even at weight 0.25.
TEST(BoneMark, WeightColoursTheSelectedBonesEntriesOrTheFirstBoneAloneIsRed) {
  struct Case {
    const char* what;
    YMD_Weights weights;
    bool weighting;
    bool marked;
    float colour[3];
  } cases[] = {
      {"second influence at 0.25", {2, {3, 5}, {0.75f, 0.25f}}, true, true, {0.25f, 0.75f, 0}},
      {"first influence, whole", {1, {5}, {1}}, true, true, {1, 0, 0}},
      {"not among the influences", {2, {3, 4}, {0.5f, 0.5f}}, true, false, {}},
      {"past the influence count", {1, {3, 5}, {1, 1}}, true, false, {}},
      {"no influence", {0, {5}, {1}}, true, false, {}},
      {"weighting off: not the first bone", {2, {3, 5}, {0.75f, 0.25f}}, false, false, {}},
      {"weighting off: the first bone, red", {2, {5, 3}, {0.25f, 0.75f}}, false, true, {1, 0, 0}},
  };
  for (const Case& k : cases) {
    float colour[3] = {-1, -1, -1};
    ASSERT_EQ(Studio_BoneMark(k.weights, 5, k.weighting, colour), k.marked) << k.what;
    // The colour has a meaning only for a marked entry, so it is not checked for the others.
    if (!k.marked) continue;
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(colour[c], k.colour[c]) << k.what;
  }
}

// Four bones, and streams whose entries have 0 to 4 influences each.
ymdbuild::Model MixedModel() {
  ymdbuild::Model m = SmallModel();
  m.bones.resize(4);
  for (int b = 1; b < 4; ++b) m.bones[b].parent = b - 1;
  ymdbuild::Submodel& s = m.bodyParts[0].models[0].submodel;
  // Influence i uses bone i, and the seed makes the vectors differ from entry to entry, so one
  // read from the wrong place shows. The weights 0.2, 0.3, 0.4 and 0.5 do not sum to 1, so
  // normalising them would show too.
  auto entry = [](int count, float seed) {
    ymdbuild::StreamEntry e;
    for (int i = 0; i < count; ++i)
      e.push_back({i, 0.2f + 0.1f * i, {seed + i, seed * 2 - i, 1.5f * i - seed}});
    return e;
  };
  s.positions.clear();
  // The influence counts run 0, 1, 2, 3, 4 and start over, eight times in all, so entries of every
  // size follow one another.
  for (int i = 0; i < 40; ++i) s.positions.push_back(entry(i % 5, float(i)));
  s.normals = {entry(4, 1), entry(0, 2), entry(2, 3)};
  s.tangents = {entry(3, 4)};
  s.binormals = {entry(1, 5), entry(4, 6)};
  return m;
}

TEST_F(Skin, WholeStreamsFollowTheRuleEntryByEntry) {
  const ymdbuild::Model description = MixedModel();
  Load(description);
  SetTurnZ(model->boneTransforms[0], 10, 1, 0, 0);
  SetTurnZ(model->boneTransforms[1], 90, 1, 2, 3);
  SetTurnZ(model->boneTransforms[2], -60, 0, 0, 7);
  SetTurnZ(model->boneTransforms[3], 170, -3, 1, 0);
  model->SetupSubmodel(0);
  ASSERT_NE(model->currentSubmodel, nullptr);
  const ymdbuild::Submodel& s = description.bodyParts[0].models[0].submodel;
  // Sources and streams are listed in the same order, so that one index, `kind`, picks matching
  // ones in both.
  const std::vector<ymdbuild::StreamEntry>* sources[YMD_STREAM_COUNT] = {&s.positions, &s.normals,
                                                                         &s.tangents, &s.binormals};
  float(*const streams[YMD_STREAM_COUNT])[3] = {model->xformVerts, model->xformNormals,
                                                model->xformTangents, model->xformBinormals};
  for (bool weighting : {true, false}) {
    // Poisoned, so that entries past each stream show if they were written.
    for (auto stream : streams)
      std::fill(&stream[0][0], &stream[0][0] + YMD_MAX_STREAM_ENTRIES * 3,
                std::numeric_limits<float>::quiet_NaN());
    Studio_SkinSubmodel(model->header, *model->currentSubmodel, model->boneTransforms, weighting,
                        streams);
    for (int kind = 0; kind < YMD_STREAM_COUNT; ++kind) {
      const auto& entries = *sources[kind];
      for (size_t e = 0; e < entries.size(); ++e) {
        double expected[3] = {0, 0, 0};
        // Without weighting the loop stops after the first influence, which then counts with a
        // factor of 1.
        for (size_t i = 0; i < entries[e].size() && (weighting || i == 0); ++i) {
          const ymdbuild::Influence& in = entries[e][i];
          const float v[3] = {in.vector.x, in.vector.y, in.vector.z};
          double moved[3];
          // Only the position stream takes the bone's translation; the other three hold
          // directions.
          Apply(model->boneTransforms[in.bone], v, kind == YMD_STREAM_POSITION, moved);
          for (int c = 0; c < 3; ++c) expected[c] += (weighting ? in.weight : 1.0) * moved[c];
        }
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(streams[kind][e][c], expected[c], 1e-4)
              << "stream " << kind << " entry " << e << (weighting ? " weighted" : " first bone");
      }
      // The first slot after the stream must still hold its NaN, which shows that skinning stopped
      // at the entry count.
      EXPECT_TRUE(std::isnan(streams[kind][entries.size()][0])) << "stream " << kind;
    }
  }
}

// The model of a part is body / base, wrapped by the number of models. With base 2 and three
// models, bodies 0 and 1 choose model 0, body 2 the blank one, body 4 model 2, and body 6 model 0
// again. A level beyond the last is lowered to it: 9 becomes 2, and model 2, which has no further
// levels, stays at 0.
TEST_F(Skin, BodyNumberAndLevelChooseTheSubmodel) {
  ymdbuild::Model m = SmallModel();
  ymdbuild::BodyPart& part = m.bodyParts[0];
  part.base = 2;
  ymdbuild::PartModel withLods = part.models[0];
  withLods.lods = {{100, withLods.submodel}, {200, withLods.submodel}};
  ymdbuild::PartModel blank = part.models[0];
  blank.drawn = false;
  part.models = {withLods, blank, part.models[0]};
  // Adding the copy can move the parts in memory, so `part` must not be used after this; the lines
  // below index the vector instead.
  m.bodyParts.push_back(m.bodyParts[0]);
  m.bodyParts[1].base = 1;
  m.bodyParts[1].models = {withLods};

  // The builder's layout is kept because it tells where each submodel record lies in the file.
  ymdbuild::BuiltModel built = ymdbuild::BuildPlain(m);
  std::vector<uint8_t> image = built.image;
  ymdbuild::Scramble(image);
  model->LoadFromFile(Write(image, "parts.ymd").c_str());

  struct Case {
    int part, body, lod;
    int model, level;  // model -1: nothing drawn
  } cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 1, 0, 1},
      {0, 0, 2, 0, 2},
      {0, 0, 9, 0, 2},
      {0, 1, 1, 0, 1},
      {0, 2, 0, -1, 0},
      {0, 4, 2, 2, 0},
      {0, 6, 1, 0, 1},
      {1, 4, 1, 0, 1},
      // A part number beyond the model reads part 0.
      {2, 0, 1, 0, 1},
  };
  for (const Case& k : cases) {
    model->body = k.body;
    model->lod = k.lod;
    model->SetupSubmodel(k.part);
    const std::string what = "part " + std::to_string(k.part) + " body " + std::to_string(k.body) +
                             " lod " + std::to_string(k.lod);
    // An undrawn model must clear currentSubmodel, which may still point to the submodel of the
    // case before.
    if (k.model < 0) {
      EXPECT_EQ(model->currentSubmodel, nullptr) << what;
      continue;
    }
    ASSERT_NE(model->currentSubmodel, nullptr) << what;
    const int layoutPart = k.part < 2 ? k.part : 0;
    // The header is the start of the loaded image, so the distance from it is the record's file
    // offset. This tells the levels apart although their contents are copies of one submodel.
    const int32_t offset = int32_t(reinterpret_cast<const uint8_t*>(model->currentSubmodel) -
                                   reinterpret_cast<const uint8_t*>(model->header));
    EXPECT_EQ(offset, built.layout.bodyPart[layoutPart].model[k.model].levels[k.level].record)
        << what;
  }
}

}  // namespace
}  // namespace studiotest
