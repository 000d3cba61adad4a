// ymdview's debug overlays, switched with their keys in a private X server
// and read back from the window, on a model that puts each item at a known
// place (ymdview_overlay_fixture.h). Every check compares with frames of the
// same run: with the model lit per pixel, the model's own colours are not
// worth predicting, only whether an overlay pixel covers them or not.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/processes.h"
#include "harness/window_image.h"
#include "harness/x_session.h"
#include "support/temp_dir.h"
#include "ymd_builder.h"
#include "ymd_fixtures.h"
#include "ymdview_overlay_fixture.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using ytest::TempDir;
using ColourTest = std::function<bool(Rgb)>;

constexpr int kTolerance = 3;

// --- colours the overlays draw with

bool Is(Rgb colour, int r, int g, int b) {
  return Near(colour, Rgb{uint8_t(r), uint8_t(g), uint8_t(b)}, kTolerance);
}
bool IsOrange(Rgb c) { return Is(c, 255, 178, 0); }
bool IsRed(Rgb c) { return Is(c, 255, 0, 0); }
bool IsGreen(Rgb c) { return Is(c, 0, 255, 0); }
bool IsBlue(Rgb c) { return Is(c, 0, 0, 255); }
bool IsYellow(Rgb c) { return Is(c, 255, 255, 0); }
bool IsWhite(Rgb c) { return Is(c, 255, 255, 255); }
bool IsRagdollBox(Rgb c) { return Is(c, 204, 0, 204); }
bool IsLimitArc(Rgb c) { return Is(c, 0, 255, 204); }
bool IsHitbox(Rgb c) { return Is(c, 204, 0, 0); }
bool IsModelBox(Rgb c) { return Is(c, 204, 0, 255); }
bool IsSequenceBox(Rgb c) { return Is(c, 0, 204, 255); }
// Attachment axes fade from red to white.
bool IsRedToWhite(Rgb c) { return c.r >= 252 && std::abs(int(c.g) - int(c.b)) <= kTolerance; }
// Wireframe corners run from (w, 1 - w, 0) to white along the edges.
bool IsWeightBlend(Rgb c) {
  // Blends of (w, 1 - w, 0) and white: g - b and r - b add up to 255 - b.
  return std::abs(int(c.r) + int(c.g) - int(c.b) - 255) <= 2 * kTolerance;
}

// --- the HUD's text, which overlays may pass under

bool InHud(int x, int y) {
  return y < 24 || (x < 320 && y < 240) || (x >= 620 && y < 175) || y >= 570;
}

// --- probes

// Some pixel within `radius` of (x, y) passes `test`: lines land on one of
// two pixel columns or rows depending on rounding.
bool FoundNear(const WindowImage& image, ScreenPoint p, const ColourTest& test, int radius = 2) {
  for (int y = int(std::lround(p.y)) - radius; y <= int(std::lround(p.y)) + radius; ++y)
    for (int x = int(std::lround(p.x)) - radius; x <= int(std::lround(p.x)) + radius; ++x)
      if (x >= 0 && y >= 0 && x < image.Width() && y < image.Height() && test(image.At(x, y)))
        return true;
  return false;
}

// Every pixel within `radius` of (x, y) is as in `before`.
bool UnchangedNear(const WindowImage& image, const WindowImage& before, ScreenPoint p,
                   int radius = 2) {
  for (int y = int(std::lround(p.y)) - radius; y <= int(std::lround(p.y)) + radius; ++y)
    for (int x = int(std::lround(p.x)) - radius; x <= int(std::lround(p.x)) + radius; ++x)
      if (image.At(x, y) != before.At(x, y)) return false;
  return true;
}

int CountNear(const WindowImage& image, ScreenPoint p, const ColourTest& test, int radius) {
  int count = 0;
  for (int y = int(std::lround(p.y)) - radius; y <= int(std::lround(p.y)) + radius; ++y)
    for (int x = int(std::lround(p.x)) - radius; x <= int(std::lround(p.x)) + radius; ++x)
      count += test(image.At(x, y));
  return count;
}

// Pixels outside the HUD that differ from `before` and fail `allowed`.
std::string StrayPixels(const WindowImage& image, const WindowImage& before,
                        const ColourTest& allowed) {
  int count = 0;
  std::string first;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      if (InHud(x, y) || image.At(x, y) == before.At(x, y) || allowed(image.At(x, y))) continue;
      if (count++ < 5)
        first +=
            " (" + std::to_string(x) + ", " + std::to_string(y) + ") " + ToString(image.At(x, y));
    }
  return count ? std::to_string(count) + " stray pixels:" + first : "";
}

class YmdviewOverlaysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<XvfbServer>();
    session_ = std::make_unique<XSession>(server_->DisplayName());
    files_ = std::make_unique<TempDir>();
    WriteModelFile(files_->File("overlays.ymd"), OverlayModel(true));
    WriteModelFile(files_->File("nocollision.ymd"), OverlayModel(false));
  }
  static void TearDownTestSuite() {
    session_.reset();
    server_.reset();
    files_.reset();
  }

  void Open(const std::string& name) {
    viewer_ = std::make_unique<SteadyViewer>(*server_, *session_, files_->File(name));
    ASSERT_TRUE(viewer_->WaitUntilShown());
    baseline_ = viewer_->Current();
  }
  void TearDown() override { viewer_.reset(); }

  static std::unique_ptr<XvfbServer> server_;
  static std::unique_ptr<XSession> session_;
  static std::unique_ptr<TempDir> files_;
  std::unique_ptr<SteadyViewer> viewer_;
  WindowImage baseline_{800, 600};
};

std::unique_ptr<XvfbServer> YmdviewOverlaysTest::server_;
std::unique_ptr<XSession> YmdviewOverlaysTest::session_;
std::unique_ptr<TempDir> YmdviewOverlaysTest::files_;

struct Probe {
  const char* what;
  ScreenPoint at;
  ColourTest colour;
};

struct OverlayCase {
  const char* name;
  KeySym key;
  ColourTest drawsWith;        // every pixel it changes outside the HUD
  std::vector<Probe> visible;  // where it shows, in its colour
  std::vector<Probe> hidden;   // where the quad in front hides it
};

ColourTest AnyOf(std::vector<ColourTest> tests) {
  return [tests](Rgb c) {
    for (const auto& test : tests)
      if (test(c)) return true;
    return false;
  };
}

std::vector<OverlayCase> OverlayCases() {
  const ColourTest none = [](Rgb) { return false; };
  return {
      {"skeleton",
       XK_k,
       AnyOf({IsOrange, IsBlue, IsRed}),
       {{"link to the child, through the quad", Project(0, -5, 0), IsOrange},
        {"root joint", Project(0, -5, -5), IsRed},
        {"child joint", Project(0, -5, 5), IsBlue},
        {"tip joint", Project(0, 0, 5), IsBlue}},
       {}},
      {"ragdoll",
       XK_r,
       AnyOf({IsOrange, IsRed, IsBlue, IsGreen, IsYellow, IsLimitArc, IsRagdollBox}),
       {{"link to the child, through the quad", Project(0, -5, 0), IsOrange},
        {"root joint", Project(0, -5, -5), IsRed},
        {"child joint", Project(0, -5, 5), IsBlue},
        {"tip joint without a ragdoll record", Project(0, 0, 5), IsGreen},
        {"root axis arrow", Project(0, -2, -5), IsRed},
        {"child swing circle", Project(0, -7, 5), IsLimitArc},
        {"child twist sector", Project(1.848f, -4.235f, 5), IsYellow},
        {"child joint box", Project(0, -2, 4.5f), IsRagdollBox}},
       {{"root joint box behind the quad", Project(0, -6, 0), none},
        {"root joint box behind the quad", Project(0, -4, 0), none}}},
      {"hitboxes",
       XK_h,
       IsHitbox,
       {{"left edge below the quad", Project(0, 3, -4), IsHitbox},
        {"top edge", Project(0, 5, 5), IsHitbox}},
       {{"left edge behind the quad", Project(0, 3, 0), none},
        {"right edge behind the quad", Project(0, 7, 0), none}}},
      {"bounding boxes",
       XK_b,
       AnyOf({IsModelBox, IsSequenceBox}),
       {{"model box, left edge", Project(0, -17, -8), IsModelBox},
        {"model box, right edge", Project(0, 17, -8), IsModelBox},
        {"model box, top edge", Project(0, 5, 13), IsModelBox},
        {"sequence box beside the quad", Project(0, -18, 0), IsSequenceBox}},
       {{"sequence box behind the quad", Project(0, 0, 0), none}}},
      {"attachments",
       XK_a,
       AnyOf({IsRedToWhite, IsGreen}),
       {{"origin", Project(0, -14, -5), IsGreen},
        {"axis below the quad", Project(0, -14, -3.5f), IsRedToWhite},
        {"axis through the quad", Project(0, -14, -2.25f), IsRedToWhite},
        {"second axis", Project(0, -12.5f, -5), IsRedToWhite}},
       {}},
      {"tangent basis",
       XK_t,
       AnyOf({IsRed, IsGreen, IsBlue}),
       {{"tangent at the upper left corner", Project(5, -11.5f, 2.5f), IsRed},
        {"binormal at the upper left corner", Project(5, -12.5f, 2.5f), IsGreen},
        {"normal at the upper left corner", Project(5.5f, -12, 2), IsBlue},
        {"tangent at the upper right corner", Project(5, 12.5f, 2.5f), IsRed},
        {"binormal at the upper right corner", Project(5, 11.5f, 2.5f), IsGreen}},
       {}},
      {"wireframe",
       XK_w,
       IsWhite,
       {{"left edge", Project(5, -12, 0), IsWhite},
        {"top edge", Project(5, 0, 2), IsWhite},
        {"diagonal", Project(5, 0, 0), IsWhite}},
       {}},
      {"collision",
       XK_c,
       IsYellow,
       {{"left edge below the quad", Project(0, 11, -4), IsYellow},
        {"top edge", Project(0, 13, 5), IsYellow}},
       {{"left edge behind the quad", Project(0, 11, 0), none},
        {"right edge behind the quad", Project(0, 15, 0), none}}},
  };
}

TEST_F(YmdviewOverlaysTest, EachKeyShowsItsOverlayWhereExpectedAndNothingElse) {
  Open("overlays.ymd");
  for (const OverlayCase& c : OverlayCases()) {
    SCOPED_TRACE(c.name);
    const WindowImage shown = viewer_->Press(c.key);
    for (const Probe& probe : c.visible)
      EXPECT_TRUE(FoundNear(shown, probe.at, probe.colour))
          << probe.what << " at (" << probe.at.x << ", " << probe.at.y << ")";
    for (const Probe& probe : c.hidden)
      EXPECT_TRUE(UnchangedNear(shown, baseline_, probe.at))
          << probe.what << " at (" << probe.at.x << ", " << probe.at.y << ")";
    EXPECT_EQ(StrayPixels(shown, baseline_, c.drawsWith), "");
    EXPECT_EQ(DifferentPixels(viewer_->Press(c.key), baseline_), 0) << "switched off again";
  }
}

// Each overlay puts back the state it changes: switched on one after the
// other and off in reverse order, every step back gives the frame from
// before that overlay came on, so none changed how the later ones or the
// model draw.
TEST_F(YmdviewOverlaysTest, SwitchingOneOverlayLeavesTheOthersAsTheyWere) {
  Open("overlays.ymd");
  const KeySym keys[] = {XK_w, XK_t, XK_r, XK_h, XK_b, XK_a, XK_c};
  std::vector<WindowImage> before;
  for (KeySym key : keys) {
    before.push_back(viewer_->Current());
    viewer_->Press(key);
  }
  for (int i = int(std::size(keys)) - 1; i >= 0; --i) {
    SCOPED_TRACE(XKeysymToString(keys[i]));
    EXPECT_EQ(DifferentPixels(viewer_->Press(keys[i]), before[i]), 0);
  }
}

TEST_F(YmdviewOverlaysTest, RagdollReplacesTheSkeleton) {
  Open("overlays.ymd");
  const WindowImage skeleton = viewer_->Press(XK_k);
  const WindowImage both = viewer_->Press(XK_r);
  // The tip bone has no ragdoll record: a blue point of size 5 in the
  // skeleton, a green one of size 3 in the ragdoll view.
  const ScreenPoint tip = Project(0, 0, 5);
  EXPECT_GE(CountNear(skeleton, tip, IsBlue, 4), 16);
  EXPECT_EQ(CountNear(both, tip, IsBlue, 4), 0);
  EXPECT_GE(CountNear(both, tip, IsGreen, 4), 4);
  EXPECT_LE(CountNear(both, tip, IsGreen, 4), 12);
  // Switching the skeleton off under the ragdoll changes nothing but the
  // HUD's skeleton line.
  const WindowImage ragdollOnly = viewer_->Press(XK_k);
  EXPECT_EQ(StrayPixels(ragdollOnly, both, [](Rgb) { return false; }), "");
}

TEST_F(YmdviewOverlaysTest, WireframeColoursTheSelectedBonesWeights) {
  Open("overlays.ymd");
  viewer_->Press(XK_w);
  viewer_->Press(XK_F4);  // bone 0
  const WindowImage weighted = viewer_->Current();
  // Corner 0 is bone 0's alone, corner 1 half its, corner 2 not at all,
  // corner 3 a quarter (as its second influence). Probed a little inside
  // each corner along an edge, where the colour is nearly the corner's.
  const auto near = [](int r, int g, int b) {
    return [=](Rgb c) {
      return std::abs(c.r - r) <= 20 && std::abs(c.g - g) <= 20 && std::abs(c.b - b) <= 20;
    };
  };
  EXPECT_TRUE(FoundNear(weighted, Project(5, -12, -1.8f), near(255, 0, 0), 1)) << "corner 0";
  EXPECT_TRUE(FoundNear(weighted, Project(5, -12, 1.8f), near(128, 128, 0), 1)) << "corner 1";
  EXPECT_TRUE(FoundNear(weighted, Project(5, 11.7f, 2), near(255, 255, 255), 1)) << "corner 2";
  EXPECT_TRUE(FoundNear(weighted, Project(5, 11.7f, -2), near(64, 191, 0), 1)) << "corner 3";
  EXPECT_EQ(StrayPixels(weighted, baseline_, IsWeightBlend), "");

  // Weighting off: only first influences count, so corner 1 turns red and
  // corner 3 white.
  const WindowImage firstBones = viewer_->Press(XK_v);
  EXPECT_TRUE(FoundNear(firstBones, Project(5, -12, 1.8f), near(255, 0, 0), 1)) << "corner 1";
  EXPECT_TRUE(FoundNear(firstBones, Project(5, 11.7f, -2), near(255, 255, 255), 1)) << "corner 3";
}

TEST_F(YmdviewOverlaysTest, ModelWithoutCollisionDrawsNothingForC) {
  Open("nocollision.ymd");
  const WindowImage switched = viewer_->Press(XK_c);
  EXPECT_EQ(StrayPixels(switched, baseline_, [](Rgb) { return false; }), "");
}

}  // namespace
}  // namespace e2e
