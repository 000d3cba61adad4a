// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks gtest's headers
#include "ymdview_overlay_fixture.h"
// clang-format on

#include <thread>

namespace e2e {

using ymdbuild::Vec3;

namespace {

constexpr float kEyeX = 20;            // the first camera's x
constexpr double kPixelsAtUnit = 400;  // pixels per unit at depth 1
constexpr double kCentreX = 400, kCentreY = 300;

// Rest positions in model space. Influence offsets are measured from these points, and the hitbox,
// attachment and ragdoll numbers below are relative to their bone, so moving a bone moves all of
// them on screen.
const Vec3 kRootAt{0, -5, -5};
const Vec3 kChildAt{0, -5, 5};

Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A position entry at model point `p`, pulled by bone 0 and bone 1 with the
// given weights (0 leaves that influence out), in the order `rootFirst` says.
ymdbuild::StreamEntry PositionAt(Vec3 p, float rootWeight, float childWeight,
                                 bool rootFirst = true) {
  // Each offset is the point minus the bone's rest position, so every influence alone already
  // lands on p. Corner 1 at (5, -12, 2) is (5, -7, 7) from the root and (5, -7, -3) from the
  // child.
  ymdbuild::StreamEntry root, child;
  if (rootWeight > 0) root.push_back({0, rootWeight, Minus(p, kRootAt)});
  if (childWeight > 0) child.push_back({1, childWeight, Minus(p, kChildAt)});
  // Order matters: with weighting switched off the viewer colours a corner by its first influence
  // only, which is why corner 3 lists the child first.
  ymdbuild::StreamEntry entry = rootFirst ? root : child;
  const ymdbuild::StreamEntry& rest = rootFirst ? child : root;
  entry.insert(entry.end(), rest.begin(), rest.end());
  return entry;
}

ymdbuild::Submodel Occluder() {
  ymdbuild::Submodel quad;
  quad.positions = {PositionAt({5, -12, -2}, 1, 0), PositionAt({5, -12, 2}, 0.5f, 0.5f),
                    PositionAt({5, 12, 2}, 0, 1), PositionAt({5, 12, -2}, 0.25f, 0.75f, false)};
  quad.tangents = {{{0, 1, {0, 1, 1}}}};
  quad.binormals = {{{0, 1, {0, -1, 1}}}};
  quad.normals = {{{0, 1, {1, 0, 0}}}};
  ymdbuild::Mesh mesh;
  // Each vertex has its own position entry; the other indices stay 0 because the quad has a single
  // tangent, binormal and normal.
  for (int i = 0; i < 4; ++i) mesh.vertices.push_back({i, 0, 0, 0, 0, 0});
  // Clockwise on screen: the viewer culls counter-clockwise faces.
  mesh.indices = {0, 1, 2, 0, 2, 3};
  quad.meshes.push_back(mesh);
  return quad;
}

}  // namespace

ScreenPoint Project(float x, float y, float z) {
  // Valid only for x below 20, where depth is positive. Window y grows downwards, hence the minus:
  // (0, -5, 5) has depth 20 and lands at (300, 200).
  const double depth = kEyeX - x;
  return {kCentreX + kPixelsAtUnit * y / depth, kCentreY - kPixelsAtUnit * z / depth};
}

ymdbuild::Model OverlayModel(bool withCollision) {
  ymdbuild::Model model;
  model.name = "overlays";
  model.bones.resize(3);
  model.bones[0].name = "root";
  model.bones[0].position = kRootAt;
  model.bones[1].name = "child";
  model.bones[1].parent = 0;
  // Relative to the parent, here (0, 0, 10); the tip's (0, 5, 0) then adds up to (0, 0, 5).
  model.bones[1].position = Minus(kChildAt, kRootAt);
  model.bones[2].name = "tip";
  model.bones[2].parent = 1;
  model.bones[2].position = {0, 5, 0};

  ymdbuild::Sequence still;
  still.label = "still";
  // Centre x -12 plus the depth 32 puts the camera at x = 20; the box stays
  // behind the quad (x = 5).
  still.bounds = {{-28, -19, 0}, {4, 19, 0}};
  model.sequences.push_back(still);
  model.bounds = {{0, -17, -13}, {0, 17, 13}};

  ymdbuild::BodyPart body;
  body.name = "body";
  body.models.push_back(ymdbuild::PartModel{true, Occluder(), {}});
  model.bodyParts.push_back(body);
  model.textures = {"skin"};

  ymdbuild::Hitbox hitbox;
  hitbox.bone = 0;
  hitbox.bounds = {{0, 8, 0}, {0, 12, 10}};
  model.hitboxes.push_back(hitbox);

  ymdbuild::Attachment attachment;
  attachment.name = "hand";
  attachment.bone = 0;
  attachment.origin = {0, -9, 0};
  // Axes are end points in the bone's space, not directions: (0, -9, 3) lies 3 above the origin
  // (0, -9, 0).
  attachment.axes = {{{0, -9, 3}, {0, -6, 0}, {3, -9, 0}}};
  model.attachments.push_back(attachment);

  ymdbuild::RagdollBone rootJoint;
  rootJoint.bone = 0;
  // With the root added, z runs from -2 to 2, which is 40 pixels either side of the centre; the
  // nearer quad covers 53, so it hides these side edges.
  rootJoint.bounds = {{0, -1, 3}, {0, 1, 7}};
  rootJoint.axis = {0, 1, 0};
  rootJoint.swingLimit = 0.7853982f;
  rootJoint.twistLimit = 0;
  ymdbuild::RagdollBone childJoint;
  childJoint.bone = 1;
  childJoint.bounds = {{0, 1, -1}, {0, 3, 1}};
  childJoint.axis = {0, 0, 1};
  childJoint.swingLimit = 0;
  childJoint.twistLimit = 0.7853982f;
  model.ragdolls = {rootJoint, childJoint};

  if (withCollision)
    model.collision =
        ymdbuild::SerializeCollision({{{0, 11, -5}, {0, 15, -5}, {0, 15, 5}, {0, 11, 5}}});
  return model;
}

// Walks the size of `a`, so `b` must be at least as large.
int DifferentPixels(const WindowImage& a, const WindowImage& b) {
  int count = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) count += a.At(x, y) != b.At(x, y);
  return count;
}

SteadyViewer::SteadyViewer(const XvfbServer& server, XSession& session, const std::string& model,
                           const std::vector<std::string>& wrapper, const Environment& extraEnv,
                           Milliseconds patience)
    : session_(session), run_(server, {model}, "", wrapper, extraEnv), patience_(patience) {}

SteadyViewer::~SteadyViewer() {
  if (!closed_) Close();
}

bool SteadyViewer::WaitUntilShown() {
  window_ = run_.WaitUntilShown(session_, patience_);
  return window_ && Settle();
}

WindowImage SteadyViewer::Press(std::initializer_list<KeySym> keysyms) {
  const WindowImage before = Current();
  for (KeySym keysym : keysyms) EXPECT_TRUE(session_.PressKey(window_, keysym));
  // Waits for a change before settling, since the old frame is itself steady and could be returned
  // before the viewer has handled the keys. Keys that alter no pixel therefore fail here after the
  // full patience.
  EXPECT_TRUE(session_.WaitForImage(
      window_, [&](const WindowImage& image) { return DifferentPixels(image, before) > 0; },
      patience_))
      << "no frame changed after " << XKeysymToString(*keysyms.begin()) << " and what followed";
  return Current();
}

WindowImage SteadyViewer::Current() {
  // A failed settle is recorded as a test failure, and the caller still gets the last frame that
  // did settle, or the initial image if none has.
  Settle();
  return last_;
}

ProcessResult SteadyViewer::Close() {
  // Set before the wait so the destructor doesn't close a second time.
  closed_ = true;
  return run_.CloseAndWait(session_, patience_);
}

bool SteadyViewer::Settle() {
  // Accepts any content; only steadiness counts.
  auto image = session_.WaitForSettledImage(
      window_, [](const WindowImage&) { return true; }, patience_);
  if (image) {
    last_ = *image;
    return true;
  }
  ADD_FAILURE() << "the window never settled";
  return false;
}

}  // namespace e2e
