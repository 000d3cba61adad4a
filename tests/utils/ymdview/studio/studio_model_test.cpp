// Loading a model file and the viewing state the keys change.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>

#include "fake_gl.h"
#include "studio_fixture.h"

namespace studiotest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using ModelLoad = StudioTest;

// The missing file fails when it is opened, while the empty file, the folder and the pipe fail
// when they are read. The expected line number, 266 or 275, tells the two apart.
TEST_F(ModelLoad, FilesThatCannotBeReadFailWithThePathAndLeaveTheModelEmpty) {
  mkdir(dir.File("folder.ymd").c_str(), 0700);
  mkfifo(dir.File("fifo.ymd").c_str(), 0600);  // opening must not wait for a writer
  Write({}, "empty.ymd");
  struct Case {
    std::string path;
    int line;
    std::string message;
  } cases[] = {
      {dir.File("missing.ymd"), 266, "Couldn't open \"" + dir.File("missing.ymd") + "\""},
      {dir.File("empty.ymd"), 275, "Couldn't read \"" + dir.File("empty.ymd") + "\""},
      {dir.File("folder.ymd"), 275, "Couldn't read \"" + dir.File("folder.ymd") + "\""},
      {dir.File("fifo.ymd"), 275, "Couldn't read \"" + dir.File("fifo.ymd") + "\""},
      // Quotes a shell may leave around the name are not part of it.
      {"\"" + dir.File("missing.ymd") + "\"", 266,
       "Couldn't open \"" + dir.File("missing.ymd") + "\""},
  };
  for (const Case& k : cases) {
    // Without a loaded model the null checks below would pass even if a failed load left the old
    // one in place.
    Load(SmallModel());  // something to release first
    YException e = LoadError(k.path);
    EXPECT_EQ(e.message, k.message);
    EXPECT_EQ(e.line, k.line) << k.path;
    EXPECT_STREQ(e.file, "code/utils/ymdview/studio");
    EXPECT_STREQ(e.function, "cStudioModel :: LoadFromFile");
    EXPECT_EQ(model->header, nullptr) << k.path;
    EXPECT_EQ(model->textures, nullptr);
  }
}

// The stored path is compared with the bare one, so the quotes must be gone from `path` as well as
// from the name that is opened.
TEST_F(ModelLoad, QuotedNameOpensTheFileAndKeepsThePathWithoutQuotes) {
  std::string path = Write(ymdbuild::Build(SmallModel()), "q.ymd");
  model->LoadFromFile(("\"" + path + "\"").c_str());
  EXPECT_NE(model->header, nullptr);
  EXPECT_STREQ(model->path, path.c_str());
}

// Models the fixed buffers cannot hold, and models that cannot be shown,
// are refused by ymdlib's whole-model check; the viewer passes its message on.
TEST_F(ModelLoad, ModelsBeyondTheBuffersOrWithoutSequenceOrSkinAreRefused) {
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // `change` edits the description before the image is built; `patch` overwrites fields in the
  // finished image, where a count can be set to 0 without the builder taking part. A case uses one
  // of them and leaves the other null.
  struct Case {
    const char* what;
    std::function<void(ymdbuild::Model&)> change;
    Patch patch;
    const char* problem;
  } cases[] = {
      {"129 bones", [](ymdbuild::Model& m) { m.bones.resize(129); }, nullptr,
       "bone count 129 out of range 0 to 128"},
      {"8193 positions",
       [](ymdbuild::Model& m) {
         m.bodyParts[0].models[0].submodel.positions.resize(8193, {{0, 1, {}}});
       },
       nullptr, "position count 8193 out of range 0 to 8192"},
      {"controller slot 8",
       [](ymdbuild::Model& m) {
         ymdbuild::Controller c;
         c.slot = 8;
         m.controllers.push_back(c);
       },
       nullptr, "controller 0: slot 8 out of range"},
      {"no sequence", nullptr,
       [](std::vector<uint8_t>& image) { ymdbuild::Poke<int32_t>(image, 200, 0); }, "no sequence"},
      {"no skin family", nullptr,
       [](std::vector<uint8_t>& image) { ymdbuild::Poke<int32_t>(image, 236, 0); },
       "no skin family"},
  };
  for (const Case& k : cases) {
    ymdbuild::Model description = SmallModel();
    if (k.change) k.change(description);
    // Patches need the plain image, because they write at fixed offsets; scrambling comes last and
    // gives the bytes the form the loader expects.
    std::vector<uint8_t> image = ymdbuild::BuildPlain(description).image;
    if (k.patch) k.patch(image);
    ymdbuild::Scramble(image);
    YException e = LoadError(Write(image, "limit.ymd"));
    // The start of the message and the problem are checked separately, so the text between them is
    // left open.
    EXPECT_THAT(e.message, StartsWith("Bad YMD data (")) << k.what;
    EXPECT_THAT(e.message, HasSubstr(k.problem)) << k.what;
    EXPECT_STREQ(e.function, "YMD_Process");
    EXPECT_EQ(model->header, nullptr);
  }
}

// The first load shows the starting values, the second that they come back after each of them has
// been moved away.
TEST_F(ModelLoad, ALoadResetsTheStateAndASecondLoadReleasesTheFirst) {
  ymdbuild::Model description = SmallModel(3, 2);
  Load(description, "a.ymd");
  EXPECT_EQ(model->sequence, 0);
  EXPECT_EQ(model->skin, 0);
  EXPECT_EQ(model->lod, 0);
  EXPECT_EQ(model->lodCount, 1);
  EXPECT_EQ(model->flags, STUDIO_WEIGHTING);
  EXPECT_EQ(model->selectedBone, -1);
  EXPECT_EQ(model->transformDirty, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(model->origin[i], 0);
    EXPECT_EQ(model->angles[i], 0);
  }
  ASSERT_NE(model->textures, nullptr);
  EXPECT_EQ(model->textures[0].mapCount, STUDIO_MAPS);

  // Three sequences and two skins are in the model, so 2 and 1 are valid choices that differ from
  // the defaults. Toggling STUDIO_WEIGHTING, which is on after a load, turns it off, so the flags
  // differ too.
  model->SelectSequence(2);
  model->SelectSkin(1);
  model->SelectMapMode(2);
  model->ToggleDisplayFlags(STUDIO_SKELETON | STUDIO_WEIGHTING);
  model->frame = 5;
  Load(description, "b.ymd");
  EXPECT_EQ(model->sequence, 0);
  EXPECT_EQ(model->skin, 0);
  EXPECT_EQ(model->mapMode, 0);
  EXPECT_EQ(model->flags, STUDIO_WEIGHTING);
  EXPECT_EQ(model->frame, 0);

  model->FreeModel();
  EXPECT_EQ(model->header, nullptr);
  EXPECT_EQ(model->angles[1], 180);  // FreeModel's own placement
  model->FreeModel();                // harmless on an empty model
}

using ModelState = StudioTest;

// Sequences, skins, levels and map modes wrap by their count: with three sequences, 7 becomes 1
// and -1 becomes 2. Bones have the extra value -1, the one a load sets: 10 of 10 gives -1, while a
// request of -1 or -2 gives the last bone, 9.
TEST_F(ModelState, SelectionsWrapAround) {
  ymdbuild::Model description = SmallModel(3, 2);
  description.bones.resize(10);
  for (int i = 1; i < 10; ++i) description.bones[i].parent = 0;
  // Two body parts whose LOD sets have 2 and 0 further levels.
  ymdbuild::PartModel& first = description.bodyParts[0].models[0];
  first.lods.resize(2, ymdbuild::LodLevel{100, first.submodel});
  first.lods[1].distance = 200;
  // Adding a part can move the existing ones in memory, so `first` must not be used from here on.
  // The copy loses its levels again, and the expected count of 3 is the larger set's 2 further
  // levels plus the base level.
  description.bodyParts.push_back(description.bodyParts[0]);
  description.bodyParts[1].models[0].lods.clear();
  Load(description);
  EXPECT_EQ(model->lodCount, 3);

  struct Case {
    const char* what;
    // Pointers to members let one loop run every selector and read back the field it sets.
    void (cStudioModel::*select)(int);
    int32_t cStudioModel::*member;
    int request, expected;
  } cases[] = {
      {"sequence 3 of 3", &cStudioModel::SelectSequence, &cStudioModel::sequence, 3, 0},
      {"sequence -1", &cStudioModel::SelectSequence, &cStudioModel::sequence, -1, 2},
      {"sequence 7", &cStudioModel::SelectSequence, &cStudioModel::sequence, 7, 1},
      {"skin 2 of 2", &cStudioModel::SelectSkin, &cStudioModel::skin, 2, 0},
      {"skin -1", &cStudioModel::SelectSkin, &cStudioModel::skin, -1, 1},
      {"lod 3 of 3", &cStudioModel::SelectLod, &cStudioModel::lod, 3, 0},
      {"lod -1", &cStudioModel::SelectLod, &cStudioModel::lod, -1, 2},
      {"map 4", &cStudioModel::SelectMapMode, &cStudioModel::mapMode, 4, 0},
      {"map -1", &cStudioModel::SelectMapMode, &cStudioModel::mapMode, -1, 3},
      {"map 2", &cStudioModel::SelectMapMode, &cStudioModel::mapMode, 2, 2},
      {"bone 10 of 10", &cStudioModel::SelectBone, &cStudioModel::selectedBone, 10, -1},
      {"bone -1", &cStudioModel::SelectBone, &cStudioModel::selectedBone, -1, 9},
      {"bone -2", &cStudioModel::SelectBone, &cStudioModel::selectedBone, -2, 9},
      {"bone 0", &cStudioModel::SelectBone, &cStudioModel::selectedBone, 0, 0},
  };
  for (const Case& k : cases) {
    // A frame other than 0 makes the restart visible that choosing a sequence brings with it.
    model->frame = 4;
    (model.get()->*k.select)(k.request);
    EXPECT_EQ(model.get()->*k.member, k.expected) << k.what;
    if (k.select == &cStudioModel::SelectSequence) {
      EXPECT_EQ(model->frame, 0) << k.what;
    }
  }

  // Without a model the level count is 1 and nothing else moves.
  model->FreeModel();
  model->SelectLod(5);
  model->SelectSequence(2);
  EXPECT_EQ(model->lodCount, 1);
  EXPECT_EQ(model->sequence, 0);
}

// The expected setting is the value's share of the range times 255, cut to a whole number. In -90
// to 90 the value 0 lies halfway, and 127.5 becomes 127. For the range 90 to -90 the value 10
// turns into -10, which is 100 of 180 degrees from the start: 141.7, so 141. In 300 to 420 the
// value 0 counts as 360, again halfway. Translations are held at the ends instead of wrapped, and
// a range without length gives 0.
TEST_F(ModelState, ControllerSettingIsTheValuesPlaceInItsRange) {
  struct Case {
    const char* what;
    int type;
    float start, end, value;
    int expected;
  } cases[] = {
      {"middle of a symmetric turn", ymdbuild::kTurnZ, -90, 90, 0, 127},
      {"a full turn wraps -30 to 330", ymdbuild::kTurnY, 0, 360, -30, 233},
      {"a backwards range negates first", ymdbuild::kTurnX, 90, -90, 10, 141},
      {"two turns wrap 400 to 40", ymdbuild::kTurnZ, 0, 720, 400, 14},
      {"short range moves by a turn", ymdbuild::kTurnZ, 300, 420, 0, 127},
      {"translation below the range", ymdbuild::kMoveX, 0, 10, -5, 0},
      {"translation above the range", ymdbuild::kMoveX, 0, 10, 50, 255},
      {"translation inside", ymdbuild::kMoveY, -10, 10, 5, 191},
      {"empty range", ymdbuild::kMoveX, 4, 4, 4, 0},
  };
  for (const Case& k : cases) {
    ymdbuild::Model description = SmallModel();
    ymdbuild::Controller c;
    c.type = k.type;
    c.start = k.start;
    c.end = k.end;
    // The record has index 0 but slot 3, so a lookup by index instead of by slot would miss it.
    c.slot = 3;
    description.controllers = {c};
    Load(description);
    model->SetControllerValue(3, k.value);
    EXPECT_EQ(model->controllerSettings[3], k.expected) << k.what;
    // A slot without a record keeps its setting.
    model->controllerSettings[5] = 9;
    model->SetControllerValue(5, 0.0f);
    EXPECT_EQ(model->controllerSettings[5], 9) << k.what;
  }
}

// Both blends belong to sequence 0, whose four blocks serve two settings. The settings are stored
// in the model, not per sequence, which is why they outlast the change to sequence 1.
TEST_F(ModelState, BlendSettingsFollowTheCurrentSequence) {
  ymdbuild::Model description = SmallModel(2);
  description.sequences[0].blendType = {ymdbuild::kTurnZ, ymdbuild::kMoveX};
  description.sequences[0].blendStart = {-45, 0};
  description.sequences[0].blendEnd = {45, 10};
  description.sequences[0].blocks.resize(4);
  Load(description);
  // Set at load from the value 0: the middle of -45..45, the start of 0..10.
  EXPECT_EQ(model->blendSettings[0], 127);
  EXPECT_EQ(model->blendSettings[1], 0);
  model->SetBlendValue(1, 5.0f);
  EXPECT_EQ(model->blendSettings[1], 127);
  // 40 lies 85 degrees into the 90-degree range, and 85 / 90 * 255 is 240.8, cut to 240.
  model->SetBlendValue(0, 400.0f);  // a turn toward the middle: 40
  EXPECT_EQ(model->blendSettings[0], 240);
  // Sequence 1 has no blends: choosing it keeps the stored settings.
  model->SelectSequence(1);
  EXPECT_EQ(model->blendSettings[0], 240);
  EXPECT_EQ(model->blendSettings[1], 127);
}

TEST_F(ModelState, InitialViewLooksAtTheSequenceBox) {
  // Starting at 1 shows that the call writes zeros when no model is loaded: a pair left untouched
  // would sum to 2.
  float position[3] = {1, 1, 1}, angles[3] = {1, 1, 1};
  const float fov = atan2f(600, 800);
  model->GetInitialView(fov, position, angles);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(position[i] + angles[i], 0) << "no model: all zero";

  ymdbuild::Model description = SmallModel(2);
  // Only sequence 1 gets this box, so the view must come from the selected sequence. The box is 60
  // high with its middle at z 30. The expected position is 60 away along x and 22.5 above that
  // middle, and atan(22.5 / 60) is the 20.556 degrees of downward pitch.
  description.sequences[1].bounds = {{-10, -10, 0}, {10, 10, 60}};
  Load(description);
  model->SelectSequence(1);
  model->GetInitialView(fov, position, angles);
  EXPECT_NEAR(position[0], 60, 1e-4);
  EXPECT_NEAR(position[1], 0, 1e-6);
  EXPECT_NEAR(position[2], 52.5, 1e-5);
  EXPECT_NEAR(angles[0], 20.556, 1e-3);
  EXPECT_EQ(angles[1], 180);
  EXPECT_EQ(angles[2], 0);
}

// Turns and moves add to the present placement, and each must mark the transform as changed; the
// mark is cleared by hand beforehand so that it can be seen to return.
TEST_F(ModelState, PlacementMovesTurnsAndResets) {
  Load(SmallModel());
  model->transformDirty = 0;
  const float turn[3] = {5, 2, 0};
  model->Rotate(turn);
  model->Rotate(turn);
  EXPECT_EQ(model->angles[0], 10);
  EXPECT_EQ(model->angles[1], 4);
  EXPECT_EQ(model->transformDirty, 1);
  const float far[3] = {0, 350, 0};
  model->Rotate(far);  // 354 degrees is -6
  EXPECT_NEAR(model->angles[1], -6, 1e-4);

  model->transformDirty = 0;
  const float move[3] = {0, 1.5f, -0.6f};
  model->Translate(move);
  EXPECT_EQ(model->origin[1], 1.5f);
  EXPECT_EQ(model->origin[2], -0.6f);
  EXPECT_EQ(model->transformDirty, 1);

  // The frame is moved as well, since resetting the placement also restarts the animation.
  model->frame = 3;
  model->ResetPlacement();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model->origin[i] + model->angles[i], 0);
  EXPECT_EQ(model->frame, 0);

  // The flags are flipped, not set: weighting is on after the load and goes off, wireframe goes
  // on.
  model->ToggleDisplayFlags(STUDIO_WIREFRAME | STUDIO_WEIGHTING);
  EXPECT_EQ(model->flags, STUDIO_WIREFRAME);
}

TEST_F(ModelState, AnimationAdvancesAndWrapsAtTheLastFrame) {
  struct Case {
    const char* what;
    int frameCount;
    float start;
    std::vector<float> steps;
    float expected;
  } cases[] = {
      {"half a second at 10/s", 11, 0, {0.5f}, 5},
      {"one step past the end", 11, 0, {1.2f}, 2},
      {"carried over steps", 11, 0, {0.6f, 0.6f}, 2},
      {"exactly the last frame starts again", 11, 0, {1.0f}, 0},
      {"one frame stands still", 1, 0.5f, {0.3f}, 0},
      {"a step back stays inside", 11, 3, {-0.1f}, 2},
  };
  for (const Case& k : cases) {
    ymdbuild::Model description = SmallModel();
    description.sequences[0].frameCount = k.frameCount;
    description.sequences[0].frameRate = 10;
    Load(description);
    // This has to follow the load, which sets the frame back to 0.
    model->frame = k.start;
    for (float step : k.steps) model->AdvanceAnimation(step);
    EXPECT_NEAR(model->frame, k.expected, 1e-5) << k.what;
  }
  model->FreeModel();
  model->AdvanceAnimation(1.0f);  // nothing loaded: nothing moves
  EXPECT_EQ(model->frame, 0);
}

// A frame that became NaN would fail the comparison with 0, since NaN equals nothing, and would
// otherwise stay NaN through every later step.
TEST_F(ModelState, ARateThatIsNotAFiniteNumberRestartsPlayback) {
  for (float rate : {NAN, INFINITY}) {
    ymdbuild::Model description = SmallModel();
    description.sequences[0].frameCount = 11;
    description.sequences[0].frameRate = rate;
    Load(description);
    model->AdvanceAnimation(0.1f);
    EXPECT_EQ(model->frame, 0);
  }
}

}  // namespace
}  // namespace studiotest
