// The viewer's key table and drags, on a model loaded against the OpenGL
// stand-in.
#include <gtest/gtest.h>

#include "bump.h"
#include "studio_fixture.h"
#include "viewer_window.h"
#include "ywidgets.h"

namespace {

using namespace yWidgets;
using studiotest::SmallModel;

class ViewerInput : public studiotest::StudioTest {};

// What the keys in the table can change, gathered so that a step can compare all of it at once. A
// key that alters a second field by mistake then fails too.
struct State {
  int32_t sequence, skin, lod, mapMode, selectedBone;
  uint32_t flags;
  bool bump;
  bool operator==(const State& o) const {
    return sequence == o.sequence && skin == o.skin && lod == o.lod && mapMode == o.mapMode &&
           selectedBone == o.selectedBone && flags == o.flags && bump == o.bump;
  }
};

// bumpEnabled is a global and not part of the model, so it is read separately.
State StateOf(const cStudioModel& m) {
  return State{m.sequence, m.skin, m.lod, m.mapMode, m.selectedBone, m.flags, bumpEnabled};
}

// The steps form one run and their order matters: each starts from the state the last one left.
// BACKSPACE from sequence 0 wraps to 2, for example, and the SPACE after it wraps back to 0.
TEST_F(ViewerInput, KeyTable) {
  Load(SmallModel(3, 2));
  // The global outlives a single test, so it is given a known value before the first state is
  // taken.
  bumpEnabled = true;
  State s = StateOf(*model);
  ASSERT_EQ(s.selectedBone, -1);
  struct Step {
    int key;
    // Makes the expected change on the State copy. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    void (*change)(State&);
    ViewerKeyAction action;
  } steps[] = {
      {YWK_SPACE, [](State& s) { s.sequence = 1; }, ViewerKeyAction::Nothing},
      {YWK_BACKSPACE, [](State& s) { s.sequence = 0; }, ViewerKeyAction::Nothing},
      {YWK_BACKSPACE, [](State& s) { s.sequence = 2; }, ViewerKeyAction::Nothing},
      {YWK_SPACE, [](State& s) { s.sequence = 0; }, ViewerKeyAction::Nothing},
      {'s', [](State& s) { s.skin = 1; }, ViewerKeyAction::Nothing},
      {'s', [](State& s) { s.skin = 0; }, ViewerKeyAction::Nothing},
      {'l', [](State&) {}, ViewerKeyAction::Nothing},  // one level: stays at 0
      {'m', [](State& s) { s.mapMode = 1; }, ViewerKeyAction::Nothing},
      {'m', [](State& s) { s.mapMode = 2; }, ViewerKeyAction::Nothing},
      {'m', [](State& s) { s.mapMode = 3; }, ViewerKeyAction::Nothing},
      {'m', [](State& s) { s.mapMode = 0; }, ViewerKeyAction::Nothing},
      {'a', [](State& s) { s.flags ^= STUDIO_ATTACHMENTS; }, ViewerKeyAction::Nothing},
      {'b', [](State& s) { s.flags ^= STUDIO_BBOXES; }, ViewerKeyAction::Nothing},
      {'c', [](State& s) { s.flags ^= STUDIO_COLLISION; }, ViewerKeyAction::Nothing},
      {'h', [](State& s) { s.flags ^= STUDIO_HITBOXES; }, ViewerKeyAction::Nothing},
      {'k', [](State& s) { s.flags ^= STUDIO_SKELETON; }, ViewerKeyAction::Nothing},
      {'r', [](State& s) { s.flags ^= STUDIO_RAGDOLL; }, ViewerKeyAction::Nothing},
      {'t', [](State& s) { s.flags ^= STUDIO_TANGENTS; }, ViewerKeyAction::Nothing},
      {'v', [](State& s) { s.flags ^= STUDIO_WEIGHTING; }, ViewerKeyAction::Nothing},
      {'w', [](State& s) { s.flags ^= STUDIO_WIREFRAME; }, ViewerKeyAction::Nothing},
      {'k', [](State& s) { s.flags ^= STUDIO_SKELETON; }, ViewerKeyAction::Nothing},
      {'u', [](State& s) { s.bump = false; }, ViewerKeyAction::Nothing},
      {'u', [](State& s) { s.bump = true; }, ViewerKeyAction::Nothing},
      // One bone: F4 runs none, 0, none; F3 from none and from 0 goes to the last, 0.
      {YWK_F4, [](State& s) { s.selectedBone = 0; }, ViewerKeyAction::Nothing},
      {YWK_F4, [](State& s) { s.selectedBone = -1; }, ViewerKeyAction::Nothing},
      {YWK_F3, [](State& s) { s.selectedBone = 0; }, ViewerKeyAction::Nothing},
      {YWK_F3, [](State& s) { s.selectedBone = 0; }, ViewerKeyAction::Nothing},
      {YWK_PAUSE, [](State&) {}, ViewerKeyAction::TogglePause},
      {YWK_F5, [](State&) {}, ViewerKeyAction::Screenshot},
      // Not in the table; letters arrive lower-case, so 'K' is not a key.
      {YWK_ESCAPE, [](State&) {}, ViewerKeyAction::Nothing},
      {YWK_LEFT, [](State&) {}, ViewerKeyAction::Nothing},
      {'1', [](State&) {}, ViewerKeyAction::Nothing},
      {'K', [](State&) {}, ViewerKeyAction::Nothing},
      {YWK_F6, [](State&) {}, ViewerKeyAction::Nothing},
  };
  for (const Step& step : steps) {
    // The expected state moves on by itself and is never read back from the model. After one wrong
    // key, later steps can therefore fail as well, and the first failure is the one to look at.
    step.change(s);
    EXPECT_EQ(ApplyViewerKey(step.key, *model), step.action) << "key " << step.key;
    EXPECT_TRUE(StateOf(*model) == s) << "key " << step.key;
  }
}

TEST_F(ViewerInput, EnterPutsThePlacementBack) {
  Load(SmallModel(2));
  // One drag with the left button turns the model and one with the right moves it, so that both
  // angles and origin have something to put back. The frame is set by hand below.
  DragModel(*model, true, false, 10, 4);
  DragModel(*model, false, true, 10, 4);
  model->frame = 0.5f;
  EXPECT_EQ(ApplyViewerKey(YWK_ENTER, *model), ViewerKeyAction::Nothing);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(model->origin[i], 0.0f);
    EXPECT_EQ(model->angles[i], 0.0f);
  }
  EXPECT_EQ(model->frame, 0.0f);
}

// 10 pixels right and 4 down with each button combination.
TEST_F(ViewerInput, DragsTurnAndMoveByHalfAUnitAPixel) {
  Load(SmallModel());
  // The left button alone changes only angles: 4 pixels down give 2 in the first and 10 pixels
  // right give 5 in the second. The right button alone changes origin[0] and origin[1], while both
  // together change origin[1] and origin[2] and leave the angles as they were. With no button held
  // nothing moves.
  struct Case {
    bool left, right;
    float angles[3], origin[3];
  } cases[] = {
      {true, false, {2, 5, 0}, {0, 0, 0}},
      {false, true, {0, 0, 0}, {2, 1.5f, 0}},
      {true, true, {0, 0, 0}, {0, 1.5f, -0.6f}},
      {false, false, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    model->ResetPlacement();
    // Cleared after the reset, so that a mark left by the reset or by an earlier case cannot be
    // taken for one set by the drag.
    model->transformDirty = 0;
    DragModel(*model, c.left, c.right, 10, 4);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(model->angles[i], c.angles[i]) << c.left << c.right << " " << i;
      EXPECT_FLOAT_EQ(model->origin[i], c.origin[i]) << c.left << c.right << " " << i;
    }
    // A drag with no button held must not mark the transform as changed.
    EXPECT_EQ(model->transformDirty != 0, c.left || c.right);
  }
}

}  // namespace
