// The bundled sample: a jointed walker built from boxes.
//
// Model space has z up and x forward; lengths are in inches (the physics
// library's 39.37 units per metre). Every bone rests unrotated, so a point's
// vector in a bone's space is its model position minus the bone's rest
// position.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "ymd_builder.h"

namespace ymdbuild {

namespace {

constexpr float kPi = 3.14159265f;

// The order matters: parents come before their children, the pelvis is bone 0, whose movement
// PoseFrame takes out, and a shin and foot directly follow their thigh, as a forearm follows its
// arm, so the detail builders can reach them by adding 1 or 2.
enum WalkerBone {
  kPelvis,
  kSpine,
  kChest,
  kHead,
  kThighL,
  kShinL,
  kFootL,
  kThighR,
  kShinR,
  kFootR,
  kArmL,
  kForearmL,
  kArmR,
  kForearmR,
  kWalkerBoneCount
};

// Skin columns: the body's hide and the face.
enum { kSkinBody, kSkinFace };

using Weights = std::vector<std::pair<int, float>>;
using CornerWeights = std::function<Weights(Vec3 corner)>;

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

std::vector<Bone> WalkerBones() {
  struct Rest {
    const char* name;
    int parent;
    Vec3 position;
  };
  // Rows follow the WalkerBone order, since a row's place becomes the bone's number. Positions are
  // relative to the parent: the head rests at 36 + 4 + 10 + 8 = 58, a shin at 36 - 2 - 16 = 18.
  const Rest rest[kWalkerBoneCount] = {
      {"pelvis", -1, {0, 0, 36}},       {"spine", kPelvis, {0, 0, 4}},
      {"chest", kSpine, {0, 0, 10}},    {"head", kChest, {0, 0, 8}},
      {"thigh_l", kPelvis, {0, 4, -2}}, {"shin_l", kThighL, {0, 0, -16}},
      {"foot_l", kShinL, {0, 0, -15}},  {"thigh_r", kPelvis, {0, -4, -2}},
      {"shin_r", kThighR, {0, 0, -16}}, {"foot_r", kShinR, {0, 0, -15}},
      {"arm_l", kChest, {0, 10, 4}},    {"forearm_l", kArmL, {0, 0, -11}},
      {"arm_r", kChest, {0, -10, 4}},   {"forearm_r", kArmR, {0, 0, -11}},
  };
  std::vector<Bone> bones;
  for (const Rest& r : rest) {
    Bone bone;
    bone.name = r.name;
    bone.parent = r.parent;
    bone.position = r.position;
    bones.push_back(bone);
  }
  // The numbers pair up with the two controllers set in WalkerModel: 0 turns the head by up to 60
  // either way, 1 the chest by up to 30.
  bones[kHead].controllers[kRotZ] = 0;
  bones[kChest].controllers[kRotZ] = 1;
  return bones;
}

// Adds boxes to one submodel: eight shared corners in the position stream,
// a normal, tangent and binormal per face, and one mesh per skin column.
class BoxMaker {
 public:
  // Sums the relative positions into model-space rest positions. A parent must come before its
  // children, because its own sum is read from `rest_` here. `target` is kept by reference and has
  // to outlive the maker.
  BoxMaker(const std::vector<Bone>& bones, Submodel& target) : target_(target) {
    for (const Bone& bone : bones)
      rest_.push_back(bone.parent < 0 ? bone.position : rest_[bone.parent] + bone.position);
  }

  // A box carried by `bone`, whose corners are weighted by `weightsOf`.
  void Add(Box box, int skinRef, int bone, const CornerWeights& weightsOf) {
    struct Face {
      Vec3 normal, u, v;  // u x v = normal; u runs with s, v with t
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    const Vec3 center = (box.min + box.max) * 0.5f;
    const Vec3 half = (box.max - box.min) * 0.5f;
    // Comparing floats exactly works because each face reaches a corner as centre plus or minus
    // half on every axis, the other terms being zero. The map lives for one box, so touching boxes
    // keep separate corners and may weight them differently.
    std::map<std::array<float, 3>, int> corners;
    Mesh& mesh = MeshFor(skinRef);
    for (const Face& face : faces) {
      // Directions follow `bone` alone, even where the corners are blended between bones, so a
      // face's shading turns rigidly with the bone that carries the box.
      const int normal = Direction(target_.normals, bone, face.normal);
      const int tangent = Direction(target_.tangents, bone, face.u);
      const int binormal = Direction(target_.binormals, bone, face.v);
      // Boxes with the same skin share a mesh, so indices start after the vertices already there.
      // Each box adds 24 vertices, four per face, and the mesh's total must fit 16-bit indices.
      const uint16_t first = static_cast<uint16_t>(mesh.vertices.size());
      const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& sign : signs) {
        const Vec3 corner = center + Scale(face.normal, half) + Scale(face.u, half) * sign[0] +
                            Scale(face.v, half) * sign[1];
        const std::array<float, 3> key{{corner.x, corner.y, corner.z}};
        auto found = corners.find(key);
        if (found == corners.end()) {
          // The size is read before the push below, so it is the number the new entry is about to
          // get.
          found = corners.emplace(key, static_cast<int>(target_.positions.size())).first;
          target_.positions.push_back(Entry(corner, weightsOf(corner)));
        }
        mesh.vertices.push_back(VertexRef{found->second, normal, tangent, binormal,
                                          (sign[0] + 1) / 2, (sign[1] + 1) / 2});
      }
      // Clockwise seen from outside: the engine's visible winding (it culls
      // counter-clockwise triangles).
      for (int i : {0, 2, 1, 0, 3, 2}) mesh.indices.push_back(static_cast<uint16_t>(first + i));
    }
  }

 private:
  // Multiplies axis by axis, which turns a signed unit axis into the step from the box's centre to
  // that face.
  static Vec3 Scale(Vec3 axis, Vec3 half) {
    return {axis.x * half.x, axis.y * half.y, axis.z * half.z};
  }

  // At rest each bone puts the point back in the same place, so weights adding up to 1 reproduce
  // it exactly. The arm corner (2, 12, 56) is stored as (2, 2, 6 + 50 - 54 = 2) for the arm, which
  // rests at (0, 10, 54), and as (2, 12, 6) for the chest at (0, 0, 50).
  StreamEntry Entry(Vec3 point, const Weights& weights) const {
    StreamEntry entry;
    for (const auto& [bone, weight] : weights)
      entry.push_back(Influence{bone, weight, point - rest_[bone]});
    return entry;
  }

  static int Direction(std::vector<StreamEntry>& stream, int bone, Vec3 direction) {
    stream.push_back(StreamEntry{Influence{bone, 1, direction}});
    return static_cast<int>(stream.size()) - 1;
  }

  // The reference points into the `meshes` vector, so adding another mesh can invalidate it. Add
  // therefore asks once per box and creates no mesh while using it.
  Mesh& MeshFor(int skinRef) {
    for (Mesh& mesh : target_.meshes)
      if (mesh.skinRef == skinRef) return mesh;
    target_.meshes.push_back(Mesh{skinRef, {}, {}});
    return target_.meshes.back();
  }

  Submodel& target_;
  std::vector<Vec3> rest_;
};

Weights Only(int bone) { return {{bone, 1}}; }
Weights Joint(int upper, int lower) { return {{upper, 0.5f}, {lower, 0.5f}}; }

// Corners at height `topZ` take `top`, the others `bottom`.
CornerWeights Ends(float topZ, Weights top, Weights bottom) {
  // Captures copies, since the function outlives the arguments. The heights used here are whole
  // numbers, so centre plus half height gives `topZ` exactly and the top corners pass the test.
  return [=](Vec3 corner) { return corner.z >= topZ ? top : bottom; };
}

// A box from `inner` to `outer` across y on the left (+y) or right side.
Box Side(bool left, Vec3 min, Vec3 max) {
  // Mirroring negates y and also swaps its limits, or min would exceed max: 1.5 to 6.5 on the left
  // becomes -6.5 to -1.5 on the right.
  if (left) return {min, max};
  return {{min.x, -max.y, min.z}, {max.x, -min.y, max.z}};
}

// Levels of detail share the head; the body below it differs.
void AddHead(BoxMaker& boxes) {
  boxes.Add({{-4, -4, 57}, {5, 4, 67}}, kSkinFace, kHead, Ends(67, Only(kHead), Only(kHead)));
}

Submodel FullDetail(const std::vector<Bone>& bones) {
  Submodel s;
  BoxMaker boxes(bones, s);
  // The torso's top corners lean on the arm of their own side and a little
  // on the head; the hips' lower corners on the thigh of theirs.
  boxes.Add({{-4, -8, 40}, {4, 8, 56}}, kSkinBody, kSpine, [](Vec3 c) {
    // Equal shares of spine and pelvis, the same blend as the top of the hips box below, so the
    // two boxes move together at their seam.
    if (c.z < 56) return Joint(kSpine, kPelvis);
    return Weights{{kChest, 0.4f}, {kSpine, 0.3f}, {c.y > 0 ? kArmL : kArmR, 0.2f}, {kHead, 0.1f}};
  });
  boxes.Add({{-4, -7, 32}, {4, 7, 40}}, kSkinBody, kPelvis, [](Vec3 c) {
    if (c.z >= 40) return Joint(kPelvis, kSpine);
    return Weights{{kPelvis, 0.5f}, {c.y > 0 ? kThighL : kThighR, 0.3f}, {kSpine, 0.2f}};
  });
  AddHead(boxes);
  for (bool left : {true, false}) {
    const int thigh = left ? kThighL : kThighR, shin = thigh + 1, foot = thigh + 2;
    const int arm = left ? kArmL : kArmR, forearm = arm + 1;
    // Heights match the rest positions of the joints: thigh at 34, shin at 18, foot at 3. The
    // lower end of the thigh box and the upper end of the shin box use one blend, which keeps the
    // knee closed when it bends.
    boxes.Add(Side(left, {-2.5f, 1.5f, 18}, {2.5f, 6.5f, 34}), kSkinBody, thigh,
              Ends(34, Joint(kPelvis, thigh), Joint(thigh, shin)));
    boxes.Add(Side(left, {-2, 2, 3}, {2, 6, 18}), kSkinBody, shin,
              Ends(18, Joint(thigh, shin), Joint(shin, foot)));
    boxes.Add(Side(left, {-2, 1.5f, 0}, {7, 6.5f, 3}), kSkinBody, foot,
              Ends(3, Only(foot), Only(foot)));
    boxes.Add(Side(left, {-2, 8, 43}, {2, 12, 56}), kSkinBody, arm,
              Ends(56, Joint(kChest, arm), Joint(arm, forearm)));
    boxes.Add(Side(left, {-1.8f, 8.2f, 32}, {1.8f, 11.8f, 43}), kSkinBody, forearm,
              Ends(43, Joint(arm, forearm), Only(forearm)));
  }
  return s;
}

Submodel LowDetail(const std::vector<Bone>& bones) {
  Submodel s;
  BoxMaker boxes(bones, s);
  // One box stands in for both torso and hips, and below each limb is one box instead of three or
  // two: 6 boxes in all against 13 in full detail.
  boxes.Add({{-4, -8, 32}, {4, 8, 56}}, kSkinBody, kSpine,
            Ends(56, Joint(kChest, kSpine), Only(kPelvis)));
  AddHead(boxes);
  for (bool left : {true, false}) {
    const int thigh = left ? kThighL : kThighR, arm = left ? kArmL : kArmR;
    // The lower corners follow the shin alone, so bending the knee slants the whole leg box; the
    // foot bone moves nothing at this level.
    boxes.Add(Side(left, {-2.5f, 1.5f, 0}, {2.5f, 6.5f, 34}), kSkinBody, thigh,
              Ends(34, Joint(kPelvis, thigh), Only(thigh + 1)));
    boxes.Add(Side(left, {-2, 8, 32}, {2, 12, 56}), kSkinBody, arm,
              Ends(56, Joint(kChest, arm), Only(arm + 1)));
  }
  return s;
}

Submodel Helmet(const std::vector<Bone>& bones) {
  Submodel s;
  // Sits one unit outside the head box on each side and rises to 70 over its top at 67. It uses
  // the body's skin column, so it changes with the skin family as the hide does.
  BoxMaker(bones, s).Add({{-5, -5, 64}, {6, 5, 70}}, kSkinBody, kHead,
                         Ends(70, Only(kHead), Only(kHead)));
  return s;
}

// Keyframes of one channel over a looping cycle: frame f of `frames` maps
// to the phase 2 pi f / (frames - 1), so the last frame equals the first.
template <typename Curve>
std::vector<float> Cycle(int frames, Curve curve) {
  std::vector<float> values;
  // Needs at least two frames, as it divides by frames - 1. With 31 frames, frame 15 falls on
  // phase pi.
  for (int f = 0; f < frames; ++f) values.push_back(curve(2 * kPi * f / (frames - 1)));
  return values;
}

Sequence Named(const char* label, float frameRate, int frameCount, int activity) {
  Sequence s;
  s.label = label;
  s.frameRate = frameRate;
  s.frameCount = frameCount;
  s.activity = activity;
  return s;
}

Sequence Idle() {
  // 31 frames make 30 steps, so at 15 frames a second the loop lasts two seconds.
  Sequence s = Named("idle", 15, 31, 1);
  const int n = s.frameCount;
  AnimBlock block;
  // Keyframes replace the rest value rather than add to it, which is why the curve contains the
  // pelvis height of 36. It sinks to 35.7 at half cycle and comes back.
  block.Set(kPelvis, kPosZ, Cycle(n, [](float p) { return 36 - 0.15f * (1 - std::cos(p)); }))
      .Set(kSpine, kRotY, Cycle(n, [](float p) { return 0.03f * std::sin(p); }))
      .Set(kChest, kRotY, Cycle(n, [](float p) { return -0.04f * std::sin(p); }))
      .Set(kHead, kRotZ, Cycle(n, [](float p) { return 0.15f * std::sin(p); }))
      .Set(kArmL, kRotX, Cycle(n, [](float p) { return 0.06f + 0.03f * std::sin(p); }))
      .Set(kArmR, kRotX, Cycle(n, [](float p) { return -0.06f - 0.03f * std::sin(p); }));
  s.blocks.push_back(block);
  return s;
}

Sequence Walk() {
  Sequence s = Named("walk", 24, 25, 2);
  // Bit 0 stands for position x of bone 0; PoseFrame zeroes that channel, so the bounds do not
  // stretch along the stride.
  s.motionFlags = 0x1;  // the stride moves the pelvis forward; players hold it in place
  const int n = s.frameCount;
  AnimBlock block;
  // The stride is a ramp, not a wave: 0 at the first frame, 20 at frame 12, 40 at the last. Left
  // and right limbs use opposite signs, and the clamp at zero makes each knee bend one way only,
  // during its own half of the cycle. A single value, as for the forearms, holds for every frame.
  block.Set(kPelvis, kPosX, Cycle(n, [](float p) { return 40 * p / (2 * kPi); }))
      .Set(kPelvis, kPosZ, Cycle(n, [](float p) { return 35.6f + 0.8f * std::cos(2 * p); }))
      .Set(kPelvis, kRotZ, Cycle(n, [](float p) { return 0.1f * std::sin(p); }))
      .Set(kChest, kRotZ, Cycle(n, [](float p) { return -0.12f * std::sin(p); }))
      .Set(kThighL, kRotY, Cycle(n, [](float p) { return -0.45f * std::sin(p); }))
      .Set(kThighR, kRotY, Cycle(n, [](float p) { return 0.45f * std::sin(p); }))
      .Set(kShinL, kRotY, Cycle(n, [](float p) { return 0.7f * std::max(0.0f, std::cos(p)); }))
      .Set(kShinR, kRotY, Cycle(n, [](float p) { return 0.7f * std::max(0.0f, -std::cos(p)); }))
      .Set(kFootL, kRotY, Cycle(n, [](float p) { return -0.2f * std::sin(p); }))
      .Set(kFootR, kRotY, Cycle(n, [](float p) { return 0.2f * std::sin(p); }))
      .Set(kArmL, kRotY, Cycle(n, [](float p) { return 0.35f * std::sin(p); }))
      .Set(kArmR, kRotY, Cycle(n, [](float p) { return -0.35f * std::sin(p); }))
      .Set(kForearmL, kRotY, {-0.3f})
      .Set(kForearmR, kRotY, {-0.3f});
  s.blocks.push_back(block);
  return s;
}

// A 3 x 3 grid: the column follows blend 0 (yaw), the row blend 1 (pitch,
// row 0 at its setting 255).
Sequence Aim() {
  Sequence s = Named("aim", 10, 11, 3);
  s.blendType = {{kTurnZ, kTurnY}};
  s.blendStart = {{-45, -30}};
  s.blendEnd = {{45, 30}};
  const float degrees = kPi / 180;
  // Pitch runs down from 30 while `blendStart` begins at -30, so row 0 belongs to the upper end of
  // that blend.
  const float yaw[3] = {-45, 0, 45}, pitch[3] = {30, 0, -30};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Each angle is split between two bones in a chain: yaw between spine and chest, pitch
      // between chest and head. Row 0, column 2 gives 22.5 degrees of turn and -15 of look per
      // bone. The arms hang from the chest and inherit its half, so they add only the other half
      // to the quarter turn that lifts them level.
      const float turn = yaw[column] * degrees * 0.5f, look = -pitch[row] * degrees * 0.5f;
      AnimBlock block;
      block.Set(kSpine, kRotY, Cycle(s.frameCount, [](float p) { return 0.02f * std::sin(p); }))
          .Set(kSpine, kRotZ, {turn})
          .Set(kChest, kRotZ, {turn})
          .Set(kChest, kRotY, {look})
          .Set(kHead, kRotY, {look})
          .Set(kArmL, kRotY, {-kPi / 2 + look})
          .Set(kArmR, kRotY, {-kPi / 2 + look})
          .Set(kArmL, kRotX, {-0.15f})
          .Set(kArmR, kRotX, {0.15f});
      // Blocks are appended row by row, so the one for a row and column is at row * 3 + column.
      s.blocks.push_back(block);
    }
  }
  return s;
}

// Corners run counter-clockwise seen from outside in model space, unlike the mesh triangles.
// SerializeCollision exchanges two axes, which mirrors the shape and so reverses this order in
// physics space.
std::vector<CollisionPolygon> BoxPolygons(Box b) {
  const Vec3 l = b.min, h = b.max;
  return {
      {{h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}},
      {{l.x, h.y, l.z}, {l.x, l.y, l.z}, {l.x, l.y, h.z}, {l.x, h.y, h.z}},
      {{h.x, h.y, l.z}, {l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}},
      {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z}},
      {{l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}},
      {{l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, l.y, l.z}, {l.x, l.y, l.z}},
  };
}

}  // namespace

Model WalkerModel() {
  Model model;
  model.name = "walker";
  model.bones = WalkerBones();
  model.controllers = {Controller{kTurnZ, -60, 60, 0}, Controller{kTurnZ, -30, 30, 1}};
  // Origins and the three points after them are in the bone's own space, each point one unit from
  // the origin along x, y or z. The eyes come out at height 58 + 6 = 64, on the front of the head
  // box.
  model.attachments = {
      Attachment{"hand_l", kForearmL, {0, 0, -12}, {{{1, 0, -12}, {0, 1, -12}, {0, 0, -11}}}},
      Attachment{"hand_r", kForearmR, {0, 0, -12}, {{{1, 0, -12}, {0, 1, -12}, {0, 0, -11}}}},
      Attachment{"eyes", kHead, {5, 0, 6}, {{{6, 0, 6}, {5, 1, 6}, {5, 0, 7}}}},
  };
  // Hitbox groups: 1 head, 2 chest, 3 stomach, 4 left arm, 5 right arm,
  // 6 left leg, 7 right leg.
  model.hitboxes = {
      {kHead, 1, {{-4, -4, -1}, {5, 4, 9}}},
      {kChest, 2, {{-4, -8, 0}, {4, 8, 6}}},
      {kSpine, 3, {{-4, -8, 0}, {4, 8, 10}}},
      {kPelvis, 3, {{-4, -7, -4}, {4, 7, 4}}},
      {kArmL, 4, {{-2, -2, -11}, {2, 2, 2}}},
      {kForearmL, 4, {{-1.8f, -1.8f, -11}, {1.8f, 1.8f, 0}}},
      {kArmR, 5, {{-2, -2, -11}, {2, 2, 2}}},
      {kForearmR, 5, {{-1.8f, -1.8f, -11}, {1.8f, 1.8f, 0}}},
      {kThighL, 6, {{-2.5f, -2.5f, -16}, {2.5f, 2.5f, 0}}},
      {kShinL, 6, {{-2, -2, -15}, {2, 2, 0}}},
      {kThighR, 7, {{-2.5f, -2.5f, -16}, {2.5f, 2.5f, 0}}},
      {kShinR, 7, {{-2, -2, -15}, {2, 2, 0}}},
  };
  model.sequences = {Idle(), Walk(), Aim()};

  BodyPart body;
  body.name = "body";
  body.models.push_back(
      PartModel{true, FullDetail(model.bones), {LodLevel{300, LowDetail(model.bones)}}});
  BodyPart headgear;
  headgear.name = "headgear";
  // An empty choice that draws nothing, leaving the head bare; PoseBounds skips it but counts the
  // helmet whether or not it is chosen.
  headgear.models.push_back(PartModel{false, {}, {}});
  headgear.models.push_back(PartModel{true, Helmet(model.bones), {}});
  model.bodyParts = {body, headgear};

  model.textures = {"walker_hide", "walker_plates", "walker_face"};
  // Each row lists a texture per skin column. The body changes from "walker_hide" to
  // "walker_plates" in the second family, while the face keeps texture 2 in both.
  model.skinFamilies = {{0, 2}, {1, 2}};

  // Joint limits: knees and elbows hinge about y; the root has no joint.
  struct Limit {
    int bone;
    float swing, twist;
  };
  const Limit limits[] = {
      {kPelvis, 0, 0},         {kSpine, 0.5f, 0.3f},  {kChest, 0.5f, 0.3f},
      {kHead, 0.8f, 1.0f},     {kThighL, 1.2f, 0.5f}, {kShinL, 2.0f, 0.1f},
      {kThighR, 1.2f, 0.5f},   {kShinR, 2.0f, 0.1f},  {kArmL, 1.5f, 1.0f},
      {kForearmL, 2.2f, 0.2f}, {kArmR, 1.5f, 1.0f},   {kForearmR, 2.2f, 0.2f},
  };
  for (const Limit& limit : limits) {
    RagdollBone ragdoll;
    ragdoll.bone = limit.bone;
    // Relies on the hitboxes being filled in above. Each bone in `limits` has exactly one, so its
    // bounds double as the ragdoll's; the feet have neither a hitbox nor a limit.
    for (const Hitbox& hitbox : model.hitboxes)
      if (hitbox.bone == limit.bone) ragdoll.bounds = hitbox.bounds;
    const bool hinge = limit.bone == kShinL || limit.bone == kShinR || limit.bone == kForearmL ||
                       limit.bone == kForearmR;
    ragdoll.axis = hinge ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    ragdoll.swingLimit = limit.swing;
    ragdoll.twistLimit = limit.twist;
    model.ragdolls.push_back(ragdoll);
  }

  // Two boxes in model space, twelve polygons in all: one around the body, wide enough for the
  // arms at y = 12 and the toes at x = 7, and the head box from AddHead on top.
  std::vector<CollisionPolygon> hull = BoxPolygons({{-5, -12, 0}, {7, 12, 57}});
  const std::vector<CollisionPolygon> head = BoxPolygons({{-4, -4, 57}, {5, 4, 67}});
  hull.insert(hull.end(), head.begin(), head.end());
  // Throws std::invalid_argument if the physics library refuses the polygons, so building this
  // model can fail.
  model.collision = SerializeCollision(hull);
  return model;
}

BuildOptions WalkerBuildOptions() {
  BuildOptions options;
  options.seed = 0x574B4C52u;
  return options;
}

}  // namespace ymdbuild
