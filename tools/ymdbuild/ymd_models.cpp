// Ready-made descriptions for tests.
#include <cmath>

#include "ymd_builder.h"

namespace ymdbuild {

Model MinimalModel() {
  Model model;
  model.name = "minimal";
  Bone root;
  root.name = "root";
  model.bones.push_back(root);

  // No blocks are given, so PoseBounds poses this sequence from the bones' rest values, as one
  // still block.
  Sequence idle;
  idle.label = "idle";
  model.sequences.push_back(idle);

  Submodel triangle;
  // Each entry has a single influence: bone 0 at full weight. The three vertices below differ in
  // position but share entry 0 of the other three streams.
  triangle.positions = {{{0, 1, {0, 0, 0}}}, {{0, 1, {10, 0, 0}}}, {{0, 1, {0, 10, 0}}}};
  triangle.normals = {{{0, 1, {0, 0, 1}}}};
  triangle.tangents = {{{0, 1, {1, 0, 0}}}};
  triangle.binormals = {{{0, 1, {0, 1, 0}}}};
  Mesh mesh;
  mesh.vertices = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 0, 1}};
  mesh.indices = {0, 1, 2};
  triangle.meshes.push_back(mesh);

  BodyPart body;
  body.name = "body";
  body.models.push_back(PartModel{true, triangle, {}});
  model.bodyParts.push_back(body);

  model.textures = {"skin"};
  return model;
}

Model SphereModel(int rings, int segments) {
  constexpr float kRadius = 10, kPi = 3.14159265f;
  const Vec3 centre{0, 0, kRadius};
  Model model;
  model.name = "sphere";
  Bone root, top;
  root.name = "root";
  top.name = "top";
  top.parent = 0;
  top.position = centre;
  model.bones = {root, top};

  Sequence bend;
  bend.label = "bend";
  bend.frameCount = 2;
  bend.blocks.resize(1);
  // Bone 1 is "top". These values replace its rest rotation of 0, so neither of the two frames
  // shows the rest pose.
  bend.blocks[0].Set(1, kRotX, {0.6f, 1.0f});
  model.sequences.push_back(bend);

  // Stream entries per distinct point: the two poles, then ring by ring.
  Submodel sphere;
  // Must match the order of the addPoint calls below. The modulo folds the seam column onto column
  // 0: with 8 segments, ring 2, segment 8 gives 2 + 8 + 0 = 10, the same entry as segment 0.
  auto entryOf = [&](int ring, int segment) {
    if (ring == 0) return 0;
    if (ring == rings) return 1;
    return 2 + (ring - 1) * segments + segment % segments;
  };
  auto addPoint = [&](float theta, float phi) {
    const Vec3 n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    const Vec3 p{centre.x + kRadius * n.x, centre.y + kRadius * n.y, centre.z + kRadius * n.z};
    // The float kPi lies slightly above pi, so its sine is a tiny negative number; hence the
    // absolute value and the tolerance. At a pole every phi names the same point, so a fixed
    // tangent is used.
    const bool atPole = std::fabs(std::sin(theta)) < 1e-6f;
    const Vec3 tangent = atPole ? Vec3{1, 0, 0} : Vec3{-std::sin(phi), std::cos(phi), 0};
    const Vec3 binormal{n.y * tangent.z - n.z * tangent.y, n.z * tangent.x - n.x * tangent.z,
                        n.x * tangent.y - n.y * tangent.x};
    // The upper half bends with "top", more the higher it is.
    const float w = p.z > centre.z ? (p.z - centre.z) / kRadius : 0;
    // The root sits at the origin, so its vector is the model position itself. The weights add up
    // to 1: a point 5 above the centre gets 0.5 from each bone.
    StreamEntry position{{0, 1 - w, p}}, normal{{0, 1 - w, n}}, tangents{{0, 1 - w, tangent}},
        binormals{{0, 1 - w, binormal}};
    if (w > 0) {
      position.push_back({1, w, {p.x - centre.x, p.y - centre.y, p.z - centre.z}});
      normal.push_back({1, w, n});
      tangents.push_back({1, w, tangent});
      binormals.push_back({1, w, binormal});
    }
    // All four streams grow together, so one entry number serves for position, normal, tangent and
    // binormal.
    sphere.positions.push_back(position);
    sphere.normals.push_back(normal);
    sphere.tangents.push_back(tangents);
    sphere.binormals.push_back(binormals);
  };
  addPoint(0, 0);
  addPoint(kPi, 0);
  for (int ring = 1; ring < rings; ++ring)
    for (int segment = 0; segment < segments; ++segment)
      addPoint(kPi * float(ring) / float(rings), 2 * kPi * float(segment) / float(segments));

  // Two meshes, upper and lower half, each with its own references; the
  // last column repeats the first at s = 1 (a texture seam).
  for (int half = 0; half < 2; ++half) {
    Mesh mesh;
    mesh.skinRef = half;
    // Both halves include ring rings / 2 and refer to the same stream entries there, so they stay
    // joined when the sphere bends.
    const int firstRing = half == 0 ? 0 : rings / 2, lastRing = half == 0 ? rings / 2 : rings;
    // References count from the mesh's own first ring, with segments + 1 per ring to leave room
    // for the seam. They must fit in 16 bits, which bounds the two arguments.
    auto refOf = [&](int ring, int segment) {
      return uint16_t((ring - firstRing) * (segments + 1) + segment);
    };
    for (int ring = firstRing; ring <= lastRing; ++ring)
      for (int segment = 0; segment <= segments; ++segment) {
        const int entry = entryOf(ring, segment);
        mesh.vertices.push_back({entry, entry, entry, entry, float(segment) / float(segments),
                                 float(ring) / float(rings)});
      }
    // Clockwise seen from outside, as the engine shows front faces.
    for (int ring = firstRing; ring < lastRing; ++ring)
      for (int segment = 0; segment < segments; ++segment) {
        // At a pole one edge of the quad shrinks to a point, so the triangle holding that edge
        // would have no area; this test drops it at the top, the next at the bottom.
        if (ring != 0)
          mesh.indices.insert(mesh.indices.end(), {refOf(ring, segment), refOf(ring, segment + 1),
                                                   refOf(ring + 1, segment)});
        if (ring + 1 != rings)
          mesh.indices.insert(mesh.indices.end(),
                              {refOf(ring, segment + 1), refOf(ring + 1, segment + 1),
                               refOf(ring + 1, segment)});
      }
    sphere.meshes.push_back(mesh);
  }

  BodyPart body;
  body.name = "body";
  body.models.push_back(PartModel{true, sphere, {}});
  model.bodyParts.push_back(body);
  model.textures = {"upper", "lower"};
  return model;
}

}  // namespace ymdbuild
