/*
 * Poses a skeleton, then skins vertices with it. Each bone's base rotation and position become one
 * matrix, chained onto its parent's, and each entry's influences are moved by those matrices and
 * summed by weight.
 */
#include "rest_pose.h"

#include "ystdlib.h"

namespace lod {

std::vector<ymdbuild::Vec3> RestPositions(const std::vector<RestBone>& bones,
                                          const std::vector<ymdbuild::StreamEntry>& positions) {
  std::vector<std::array<float, 12>> matrices(bones.size());
  for (size_t b = 0; b < bones.size(); ++b) {
    float quaternion[4], local[12];
    Y_AngleQuaternion(&bones[b].value[3], quaternion);
    Y_QuaternionMatrix(quaternion, local);
    local[3] = bones[b].value[0];
    local[7] = bones[b].value[1];
    local[11] = bones[b].value[2];
    const int parent = bones[b].parent;
    // Only a parent earlier in the array has its matrix ready, so any other parent index is
    // handled like -1 and the bone becomes a root.
    if (parent >= 0 && size_t(parent) < b)
      Y_ConcatTransforms(matrices[size_t(parent)].data(), local, matrices[b].data());
    else
      std::copy(local, local + 12, matrices[b].begin());
  }
  std::vector<ymdbuild::Vec3> out(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    float sum[3] = {0, 0, 0};
    for (const ymdbuild::Influence& influence : positions[i]) {
      if (influence.bone < 0 || size_t(influence.bone) >= bones.size()) continue;
      const float v[3] = {influence.vector.x, influence.vector.y, influence.vector.z};
      float moved[3];
      Y_VectorTransform(v, matrices[size_t(influence.bone)].data(), moved);
      // The sum is not divided by the total weight, and an entry with no usable influence ends at
      // the origin.
      for (int c = 0; c < 3; ++c) sum[c] += influence.weight * moved[c];
    }
    out[i] = {sum[0], sum[1], sum[2]};
  }
  return out;
}

}  // namespace lod
