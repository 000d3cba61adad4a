// Playing, stepping and scaling a loaded texture, by key and by clock, and
// where the image is drawn.
#include "controls.h"
#include "viewer_test_base.h"
#include "ywidgets.h"

namespace {

using namespace yWidgets;

using Playback = ViewerTest;

// Loads crafted textures into the viewer and checks which frame is shown, at what scale and where
// it is drawn. Time reaches the texture directly through Update or through AdvancePlayback, which
// turns clock readings into seconds; keys go through HandleViewerKey. The cPlayback object holds
// the pause state and the last clock reading, while the texture keeps its own frame position and
// scale. Drawing is checked through the batches recorded in fakeGl, which is shared and therefore
// reset between cases.
TEST_F(Playback, UpdateWrapsToExactlyTheFirstFrame) {
  Load(MakeCraftedTexture(2, 2, 4, 5));  // 10 frames a second
  // 0.25 s at 10 frames a second is position 2.5, shown as frame 2.
  texture.Update(0.25f);
  EXPECT_EQ(texture.ShownFrame(), 2);
  texture.Update(0.3f);  // 5.5 would be past the last frame
  EXPECT_EQ(texture.ShownFrame(), 0);
  // Had the wrap kept the extra 0.5, this step would reach 1.0 and show frame 1.
  texture.Update(0.05f);  // restarted at 0, not at 0.5
  EXPECT_EQ(texture.ShownFrame(), 0);
}

TEST_F(Playback, HugeFrameRateStillWrapsToTheFirstFrame) {
  CraftedTexture fixture = MakeCraftedTexture(2, 2, 4, 3);
  fixture.info.frameRate = 3e38f;  // finite, but a second of it overflows to infinity
  Load(fixture);
  // The position reaches about 3e35. Converting that to int is undefined in C++, so the wrap has
  // to be decided while it is still a float.
  texture.Update(0.001f);  // far past what an int frame number holds
  EXPECT_EQ(texture.ShownFrame(), 0);
  texture.Update(1.0f);
  EXPECT_EQ(texture.ShownFrame(), 0);
}

TEST_F(Playback, OneFrameNeverMoves) {
  Load(MakeCraftedTexture(2, 2, 4, 1));
  texture.Update(10.0f);
  // Stepping wraps around, and with one frame both neighbours are that frame itself.
  texture.StepFrame(+1);
  EXPECT_EQ(texture.ShownFrame(), 0);
  texture.StepFrame(-1);
  EXPECT_EQ(texture.ShownFrame(), 0);
}

TEST_F(Playback, KeysPauseStepAndScale) {
  Load(MakeCraftedTexture(16, 16, 4, 3));
  cPlayback playback;
  // The rows run in order on one texture and one playback, so each starts from the state the
  // previous row left.
  struct Step {
    int key;
    bool animate;
    int frame;
    int scale;
  } steps[] = {
      {YWK_RIGHT, true, 0, 0},                              // cursor keys do nothing while playing
      {YWK_SPACE, false, 0, 0},   {YWK_LEFT, false, 2, 0},  // first wraps to last
      {YWK_RIGHT, false, 0, 0},                             // last wraps to first
      {YWK_DOWN, false, 1, 0},    {YWK_UP, false, 0, 0},
      {'+', false, 0, 0},  // main-keyboard plus and minus are not the keypad's
      {YWK_KP_PLUS, false, 0, 1}, {YWK_KP_PLUS, false, 0, 2},
      {'-', false, 0, 2},         {YWK_KP_MINUS, false, 0, 1},
      {YWK_SPACE, true, 0, 1},    {YWK_ESCAPE, true, 0, 1},
  };
  for (const Step& s : steps) {
    HandleViewerKey(s.key, playback, texture);
    EXPECT_EQ(playback.animate, s.animate) << "key " << s.key;
    EXPECT_EQ(texture.ShownFrame(), s.frame) << "key " << s.key;
    EXPECT_EQ(texture.Scale(), s.scale) << "key " << s.key;
  }
}

TEST_F(Playback, ClockPlaysWhileAnimatingAndDropsTimeWhilePaused) {
  Load(MakeCraftedTexture(2, 2, 4, 5));
  cPlayback playback;
  // Clock values are in milliseconds; this sets the starting point by hand.
  playback.clock.last = 1000;
  AdvancePlayback(1000, playback, texture);  // the clock has not moved
  // A clock that goes backwards must not move the stored reading either.
  AdvancePlayback(999, playback, texture);
  EXPECT_EQ(playback.clock.last, 1000);
  AdvancePlayback(1150, playback, texture);  // 0.15 s at 10 frames a second
  EXPECT_EQ(texture.ShownFrame(), 1);
  EXPECT_EQ(playback.clock.last, 1150);

  playback.animate = false;
  // Time passing during a pause moves the stored reading but not the frame.
  AdvancePlayback(5000, playback, texture);
  EXPECT_EQ(texture.ShownFrame(), 1);
  EXPECT_EQ(playback.clock.last, 5000);
  playback.animate = true;
  // Only the 100 ms since the last reading count: position 1.5 becomes 2.5. Counting from 1150
  // instead would add 39.5 frames and wrap to the first.
  AdvancePlayback(5100, playback, texture);  // resumes where it stopped
  EXPECT_EQ(texture.ShownFrame(), 2);
}

TEST_F(Playback, ScaleGrowsOnlyWhileBothSidesAreBelow512) {
  struct Case {
    int width, height;
    // Doublings allowed before a side reaches 512: 256 stops after one, 300 still doubles once to
    // 600, and a single pixel needs nine. One side at 512 is enough to forbid any.
    int maxScale;
  } cases[] = {
      {256, 256, 1}, {300, 300, 1}, {511, 2, 1},     {512, 2, 0},
      {2, 512, 0},   {1, 1, 9},     {1024, 1024, 0},
  };
  for (const Case& k : cases) {
    ResetFakeGl();
    fakeGl.maxTextureSize = 1024;
    Load(MakeCraftedTexture(k.width, k.height, 1, 1));
    // Shrinking at scale 0 has no effect.
    texture.ChangeScale(false);
    EXPECT_EQ(texture.Scale(), 0);
    // Twelve tries are more than the largest expected result, so it is the limit that stops the
    // growth.
    for (int i = 0; i < 12; ++i) texture.ChangeScale(true);
    EXPECT_EQ(texture.Scale(), k.maxScale) << k.width << " x " << k.height;
  }
}

TEST_F(Playback, ImageIsCentredOverAMagentaBackdropAndCappedAt512) {
  struct Case {
    int width, height, scaleSteps, windowWidth, windowHeight;
    // The corner is half the space left over, rounded down: for the 3 x 5 image (801 - 3) / 2 =
    // 399 and (600 - 5) / 2 = 297. An image larger than the window gets a negative corner: (300 -
    // 512) / 2 = -106.
    int x0, y0, x1, y1;
  } cases[] = {
      {256, 256, 0, 800, 600, 272, 172, 528, 428},
      {256, 256, 1, 800, 600, 144, 44, 656, 556},
      {300, 300, 1, 800, 600, 144, 44, 656, 556},    // 600 capped to 512
      {1024, 256, 0, 800, 600, 144, 172, 656, 428},  // each side capped on its own
      {3, 5, 0, 801, 600, 399, 297, 402, 302},
      {1024, 8, 0, 300, 20, -106, 6, 406, 14},  // arithmetic shift of a negative
  };
  for (const Case& k : cases) {
    ResetFakeGl();
    fakeGl.maxTextureSize = 1024;
    Load(MakeCraftedTexture(k.width, k.height, 4, 2));
    for (int i = 0; i < k.scaleSteps; ++i) texture.ChangeScale(true);
    // Moves off frame 0, so that drawing the first texture regardless would be noticed.
    texture.StepFrame(+1);
    // Drops anything recorded so far, leaving only the batches of this Draw.
    fakeGl.batches.clear();
    texture.Draw(k.windowWidth, k.windowHeight);

    // Fatal because both entries are used below. The order matters too: the backdrop has to come
    // first to lie beneath the image.
    ASSERT_EQ(fakeGl.batches.size(), 2u);
    const FakeBatch& backdrop = fakeGl.batches[0];
    const FakeBatch& image = fakeGl.batches[1];
    EXPECT_FALSE(backdrop.texturing);
    EXPECT_EQ(std::vector<float>(backdrop.color, backdrop.color + 3),
              (std::vector<float>{1, 0, 1}));
    EXPECT_TRUE(image.texturing);
    EXPECT_EQ(std::vector<float>(image.color, image.color + 3), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(image.texture, std::next(fakeGl.textures.begin())->first);  // frame 1
    // Corners run (x0, y0), (x0, y1), (x1, y1), (x1, y0), and the texture coordinates follow the
    // same order with t = 0 at y0.
    const int xs[4] = {k.x0, k.x0, k.x1, k.x1}, ys[4] = {k.y0, k.y1, k.y1, k.y0};
    const float ss[4] = {0, 0, 1, 1}, ts[4] = {0, 1, 1, 0};
    // Both quads must cover exactly the same rectangle.
    for (const FakeBatch* batch : {&backdrop, &image}) {
      ASSERT_EQ(batch->quads.size(), 1u);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(batch->quads[0].x[i], xs[i]) << k.width << " x " << k.height << " corner " << i;
        EXPECT_EQ(batch->quads[0].y[i], ys[i]) << k.width << " x " << k.height << " corner " << i;
      }
    }
    // Only the image is checked for texture coordinates, as the backdrop is drawn without
    // texturing.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(image.quads[0].s[i], ss[i]);
      EXPECT_EQ(image.quads[0].t[i], ts[i]);
    }
  }
}

}  // namespace
