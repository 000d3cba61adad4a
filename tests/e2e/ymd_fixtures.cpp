#include "ymd_fixtures.h"

#include "support/temp_dir.h"

namespace e2e {

void WriteModelFile(const std::string& path, const ymdbuild::Model& model) {
  std::vector<uint8_t> image = ymdbuild::Build(model);
  ytest::WriteFileBytes(path, image);
}

ymdbuild::Model PanelModel() {
  using namespace ymdbuild;
  Model model = MinimalModel();
  model.name = "panel";
  Bone tip;
  tip.name = "tip";
  tip.parent = 0;
  tip.position = {0, 0, 10};  // the panel's centre, in view
  model.bones.push_back(tip);

  model.sequences.clear();
  for (auto [label, activity] : {std::pair{"alpha", 10}, {"beta", 0}, {"gamma", 21}}) {
    Sequence sequence;
    sequence.label = label;
    sequence.activity = activity;
    // Deeper than the panel: the camera stands back far enough to see all of it.
    sequence.bounds = {{-10, -5, 0}, {10, 5, 20}};
    model.sequences.push_back(sequence);
  }

  Submodel& panel = model.bodyParts[0].models[0].submodel;
  // The bottom corners on the root, the top ones on the tip.
  panel.positions = {
      {{0, 1, {0, -5, 0}}}, {{0, 1, {0, 5, 0}}}, {{1, 1, {0, 5, 10}}}, {{1, 1, {0, -5, 10}}}};
  Mesh& mesh = panel.meshes[0];
  mesh.vertices = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 1}, {2, 0, 0, 0, 1, 0}, {3, 0, 0, 0, 0, 0}};
  mesh.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  model.textures = {"panel"};
  return model;
}

std::string WalkerPath() { return YORVANE_SOURCE_DIR "/samples/models/walker.ymd"; }

}  // namespace e2e
