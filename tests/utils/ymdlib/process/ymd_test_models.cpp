/*
 * Describes one model in memory that fills the format's tables, and copies built images into
 * exactly sized heap blocks. Small helpers make skinned quads and blended sequences, and FullModel
 * joins them with bones, controllers, skins and collision data. Its tables refer to each other by
 * position, so the order of entries matters. The validation tests patch fields by those same
 * positions and counts, so a change to the model can call for a change there.
 */
#include "ymd_test_models.h"

#include <algorithm>
#include <cstring>

namespace ymdtest {

using namespace ymdbuild;

namespace {

Submodel WeightedQuad(float size) {
  Submodel quad;
  // Entries with 1, 2, 3 and 4 influences, plus one with none.
  quad.positions = {
      {{0, 1, {0, 0, 0}}},
      {{0, 0.5f, {size, 0, 0}}, {1, 0.5f, {size, -10, 0}}},
      {{0, 0.25f, {size, size, 0}}, {1, 0.25f, {size, 0, 0}}, {2, 0.5f, {size, -20, 0}}},
      {{0, 0.25f, {0, size, 0}}, {1, 0.25f, {0, 0, 0}}, {2, 0.25f, {0, -20, 0}},
       {1, 0.25f, {0, 1, 0}}},
      {},
  };
  quad.normals = {{{0, 1, {0, 0, 1}}}, {{1, 1, {0, 0, 1}}}};
  quad.tangents = {{{0, 1, {1, 0, 0}}}};
  quad.binormals = {{{0, 1, {0, 1, 0}}}, {{2, 1, {0, 1, 0}}}};
  Mesh front;
  front.skinRef = 0;
  // No vertex uses position 4, the entry without influences; it is only present in the stream. The
  // third index is 0 throughout because there is a single tangent.
  front.vertices = {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 1, 0}, {2, 0, 0, 0, 1, 1}, {3, 1, 0, 1, 0, 1}};
  front.indices = {0, 1, 2, 0, 2, 3};
  Mesh back = front;
  back.skinRef = 1;
  back.indices = {2, 1, 0};
  quad.meshes = {front, back};
  return quad;
}

// Per-frame keys of one channel: a ramp with a plateau, so the encoder makes
// runs that store fewer values than they span.
std::vector<float> Ramp(int frames, float step) {
  std::vector<float> keys;
  // With 5 frames and step 1 the keys are 0, 1, 2, 2, 2; a single frame gives just 0.
  for (int f = 0; f < frames; ++f) keys.push_back(step * std::min(f, frames / 2));
  return keys;
}

Sequence Blended(const char* label, int blocks, int frames) {
  Sequence sequence;
  sequence.label = label;
  sequence.frameCount = frames;
  // Only sequences with more than two blocks blend on a second axis.
  sequence.blendType = {{kTurnY, blocks > 2 ? kTurnX : 0}};
  sequence.blendStart = {{-45, -30}};
  sequence.blendEnd = {{45, 30}};
  for (int b = 0; b < blocks; ++b) {
    AnimBlock block;
    block.Set(0, kPosZ, Ramp(frames, 0.5f * (b + 1)));
    block.Set(1, kRotX, Ramp(frames, 0.01f * (b + 1)));
    block.Set(2, kRotZ, {0.1f * b});
    sequence.blocks.push_back(block);
  }
  return sequence;
}

}  // namespace

Model FullModel() {
  Model model;
  model.name = "full";
  Bone root, arm, hand;
  root.name = "root";
  arm.name = "arm";
  arm.parent = 0;
  arm.position = {0, 0, 20};
  // An index into model.controllers, not a slot: the hand's 1 below picks the entry for slot 7.
  arm.controllers[kRotZ] = 0;
  hand.name = "hand";
  hand.parent = 1;
  hand.position = {10, 0, 0};
  hand.controllers[kPosX] = 1;
  model.bones = {root, arm, hand};

  model.controllers = {{kTurnZ, -90, 90, 0}, {kMoveX, 0, 10, 7}};
  model.attachments = {{"grip", 2, {1, 2, 3}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}};
  model.hitboxes = {{0, 0, {{-5, -5, 0}, {5, 5, 20}}}, {2, 1, {{-1, -1, -1}, {1, 1, 1}}}};

  Sequence idle;
  idle.label = "idle";
  idle.frameCount = 1;
  model.sequences = {idle, Blended("walk", 1, 12), Blended("lean", 2, 5),
                     Blended("look", 4, 3), Blended("aim", 9, 2)};

  PartModel torso{true, WeightedQuad(10), {{100, WeightedQuad(5)}, {400, WeightedQuad(2)}}};
  PartModel hidden;
  hidden.drawn = false;
  BodyPart body{"body", 1, {torso, hidden}};
  BodyPart head{"head", 2, {PartModel{true, WeightedQuad(3), {}}}};
  model.bodyParts = {body, head};

  model.textures = {"skin", "face", "skin_alt"};
  // Skin reference 0 becomes texture 0 or 2 depending on the family, while reference 1 is texture
  // 1 in both.
  model.skinFamilies = {{0, 1}, {2, 1}};
  model.ragdolls = {{2, {{-1, -1, -1}, {1, 1, 1}}, {0, 0, 1}, 0.5f, 0.25f},
                    {0, {{-5, -5, 0}, {5, 5, 20}}, {1, 0, 0}, 0, 0}};
  model.collision = SerializeCollision({{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
                                        {{0, 0, 0}, {0, 10, 0}, {0, 0, 10}}});
  return model;
}

// bytes_ is declared before size_ and so is initialised first, which is why the minimum is worked
// out twice instead of reading size_.
HeapImage::HeapImage(const std::vector<uint8_t>& image, size_t length)
    : bytes_(new uint8_t[std::min(length, image.size())]), size_(std::min(length, image.size())) {
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (size_) memcpy(bytes_.get(), image.data(), size_);
}

}  // namespace ymdtest
