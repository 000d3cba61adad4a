// Ready-made descriptions for tests.
#include "ymd_builder.h"

namespace ymdbuild {

Model MinimalModel() {
  Model model;
  model.name = "minimal";
  Bone root;
  root.name = "root";
  model.bones.push_back(root);

  Sequence idle;
  idle.label = "idle";
  model.sequences.push_back(idle);

  Submodel triangle;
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

}  // namespace ymdbuild
