// Posing: channel sampling at fractional frames, blend-block choice,
// controller adjustments and the bone hierarchy.
#include <gmock/gmock.h>

#include <cmath>

#include "studio_fixture.h"

namespace studiotest {
namespace {

using ymdbuild::kPosX;
using ymdbuild::kPosY;
using ymdbuild::kPosZ;
using ymdbuild::kRotX;
using ymdbuild::kRotZ;

uint16_t Run(int stored, int span) { return uint16_t(stored | span << 8); }

// Rotation angles of a bone matrix that turns about one axis only.
float AngleZ(const float m[3][4]) { return atan2f(m[1][0], m[0][0]); }
float AngleX(const float m[3][4]) { return atan2f(m[2][1], m[1][1]); }

class Pose : public StudioTest {
 protected:
  void PoseAt(float frame) {
    model->frame = frame;
    model->BuildBoneTransforms();
  }
  const float (*Bone(int i))[4] { return model->boneTransforms[i]; }
};

// Three root bones over 11 frames:
//   bone 0 position x and rotation z: a run storing 2 values (100, 200)
//     over 5 frames, then one storing 6 (300, 310, ... 350);
//   bone 1 position y and rotation x: a run storing a value for each of its
//     2 frames (100, 200), then one storing 9 (300 ...);
//   bone 2 position z: one value per frame, 0, 10, ... 100.
ymdbuild::Model SampledModel() {
  ymdbuild::Model m = SmallModel();
  m.bones.resize(3);
  m.sequences[0].frameCount = 11;
  const std::vector<uint16_t> longRun = {Run(2, 5), 100, 200, Run(6, 6), 300,
                                         310,       320, 330, 340,       350};
  const std::vector<uint16_t> fullRun = {Run(2, 2), 100, 200, Run(9, 9), 300, 310, 320,
                                         330,       340, 350, 360,       370, 380};
  ymdbuild::AnimBlock block;
  block.SetSlots(0, kPosX, longRun).SetSlots(0, kRotZ, longRun);
  block.SetSlots(1, kPosY, fullRun).SetSlots(1, kRotX, fullRun);
  std::vector<float> ramp;
  for (int f = 0; f <= 10; ++f) ramp.push_back(10.0f * f);
  block.Set(2, kPosZ, ramp);
  m.sequences[0].blocks = {block};
  for (int b = 0; b < 2; ++b) {
    m.bones[b].scale = {1, 1, 1, 0.001f, 0.001f, 0.001f};
  }
  return m;
}

TEST_F(Pose, RunsAreLookedUpAndPositionsAndRotationsDifferAtARunsEnd) {
  Load(SampledModel());
  struct Case {
    float frame;
    float posX, rotZ;  // raw values of bone 0
    float posY, rotX;  // raw values of bone 1
  } cases[] = {
      {0, 100, 100, 100, 100},
      {1, 200, 200, 200, 200},
      {3, 200, 200, 310, 310},
      // Inside stored values both interpolate.
      {0.5f, 150, 150, 150, 150},
      // The repeated part of a run does not interpolate. At the last frame
      // of a run that stores every frame, only the rotation moves on.
      {1.5f, 200, 200, 200, 250},
      {2.5f, 200, 200, 305, 305},
      // The last frame of a run that repeats: both move toward the next run.
      {4.5f, 250, 250, 325, 325},
      {5.5f, 305, 305, 335, 335},
  };
  for (const Case& k : cases) {
    PoseAt(k.frame);
    EXPECT_NEAR(Bone(0)[0][3], k.posX, 1e-3) << "frame " << k.frame;
    EXPECT_NEAR(AngleZ(Bone(0)), k.rotZ * 0.001f, 1e-5) << "frame " << k.frame;
    EXPECT_NEAR(Bone(1)[1][3], k.posY, 1e-3) << "frame " << k.frame;
    EXPECT_NEAR(AngleX(Bone(1)), k.rotX * 0.001f, 1e-5) << "frame " << k.frame;
  }
}

TEST_F(Pose, TheFrameSplitsIntoWholeFrameAndFraction) {
  Load(SampledModel());
  struct Case {
    float frame, posZ;
  } cases[] = {
      {0.25f, 2.5f},  {9.5f, 95},  // k 9, s 0.5
      {10, 100},                   // the last frame itself
      {10.5f, 0},                  // past the last frame: frame 0
      {-0.5f, -0.1f},              // raised to -0.01: k 0, s -0.01
      {NAN, 0},       {INFINITY, 0},
  };
  for (const Case& k : cases) {
    PoseAt(k.frame);
    EXPECT_NEAR(Bone(2)[2][3], k.posZ, 1e-4) << "frame " << k.frame;
  }
}

// Block b of each sequence holds bone 0 at x = b.
ymdbuild::Model BlendedModel() {
  ymdbuild::Model m = SmallModel(4);
  const int counts[] = {9, 4, 2, 1};
  for (int q = 0; q < 4; ++q) {
    for (int b = 0; b < counts[q]; ++b) {
      ymdbuild::AnimBlock block;
      block.Set(0, kPosX, {float(b)});
      m.sequences[q].blocks.push_back(block);
    }
  }
  return m;
}

TEST_F(Pose, BlendSettingsChooseAndMixTheBlocks) {
  Load(BlendedModel());
  struct Case {
    int sequence;
    uint8_t s0, s1;
    float block;
  } cases[] = {
      {0, 0, 0, 6},   {0, 255, 255, 2}, {0, 255, 0, 8},     {0, 0, 255, 0},   {0, 128, 128, 3.992f},
      {1, 0, 0, 0},   {1, 255, 0, 1},   {1, 0, 255, 2},     {1, 255, 255, 3}, {1, 128, 0, 0.502f},
      {2, 0, 255, 0}, {2, 255, 0, 1},   {2, 64, 0, 0.251f}, {3, 255, 255, 0},
  };
  for (const Case& k : cases) {
    model->sequence = k.sequence;
    model->blendSettings[0] = k.s0;
    model->blendSettings[1] = k.s1;
    PoseAt(0);
    EXPECT_NEAR(Bone(0)[0][3], k.block, 2e-3)
        << "sequence " << k.sequence << " settings " << int(k.s0) << ", " << int(k.s1);
  }
}

TEST_F(Pose, ControllersAdjustTheirChannels) {
  ymdbuild::Model m = SmallModel();
  auto controller = [](int type, float start, float end, int slot) {
    ymdbuild::Controller c;
    c.type = type;
    c.start = start;
    c.end = end;
    c.slot = slot;
    return c;
  };
  m.controllers = {controller(ymdbuild::kMoveX, 0, 10, 0), controller(ymdbuild::kTurnZ, 0, 90, 1),
                   controller(ymdbuild::kMoveY | ymdbuild::kWraps, 2, 4, 2),
                   controller(ymdbuild::kMoveZ | ymdbuild::kWraps, 0, 64, 7)};
  m.bones[0].controllers = {0, 2, 3, -1, -1, 1};
  Load(m);
  struct Case {
    const char* what;
    uint8_t settings[8];
    float x, y, z, angle;
  } cases[] = {
      {"all at 0", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 2, 0, 0},
      {"all at 255", {255, 255, 0, 0, 0, 0, 0, 255}, 10, 2, 64, float(M_PI / 2)},
      // 360/256 per step on a wrapping slot; slot 7 ignores the wrap.
      {"wrapping slot at 128", {0, 0, 128, 0, 0, 0, 0, 0}, 0, 182, 0, 0},
      {"halfway", {51, 128, 0, 0, 0, 0, 0, 51}, 2, 2, 12.8f, float(128 / 255.0 * M_PI / 2)},
  };
  for (const Case& k : cases) {
    memcpy(model->controllerSettings, k.settings, 8);
    PoseAt(0);
    EXPECT_NEAR(Bone(0)[0][3], k.x, 1e-4) << k.what;
    EXPECT_NEAR(Bone(0)[1][3], k.y, 1e-4) << k.what;
    EXPECT_NEAR(Bone(0)[2][3], k.z, 1e-4) << k.what;
    EXPECT_NEAR(AngleZ(Bone(0)), k.angle, 1e-5) << k.what;
  }
}

TEST_F(Pose, ChildrenFollowTheirParentAndMotionIsTakenOutOfTheRoot) {
  ymdbuild::Model m = SmallModel(2);
  m.bones.resize(2);
  m.bones[0].position = {1, 2, 3};
  m.bones[0].rotation = {0, 0, float(M_PI / 2)};
  m.bones[1].parent = 0;
  m.bones[1].position = {4, 0, 0};
  m.sequences[1].motionFlags = 0x1 | 0x4;
  Load(m);
  PoseAt(0);
  const float root[3] = {1, 2, 3}, child[3] = {1, 6, 3};
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(Bone(0)[r][3], root[r], 1e-5);
    EXPECT_NEAR(Bone(1)[r][3], child[r], 1e-5);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Bone(1)[r][c], Bone(0)[r][c], 1e-6);
  }
  EXPECT_NEAR(AngleZ(Bone(1)), M_PI / 2, 1e-6);

  model->SelectSequence(1);
  PoseAt(0);
  EXPECT_NEAR(Bone(0)[0][3], 0, 1e-6);
  EXPECT_NEAR(Bone(0)[1][3], 2, 1e-6);
  EXPECT_NEAR(Bone(0)[2][3], 0, 1e-6);

  model->sequence = 7;  // beyond the model: sequence 0 again
  PoseAt(0);
  EXPECT_EQ(model->sequence, 0);
  EXPECT_NEAR(Bone(0)[0][3], 1, 1e-6);
}

}  // namespace
}  // namespace studiotest
