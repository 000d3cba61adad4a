/*
 * Grows a box per bone in an ordered map over all submodels, each entry adding one point to the
 * box of its heaviest bone, then copies the map out as hitboxes.
 */
#include "bone_hitboxes.h"

#include <algorithm>
#include <map>

namespace ymdconv {

std::vector<ymdbuild::Hitbox> BoneHitboxes(const std::vector<ymdbuild::Submodel>& submodels) {
  std::map<int, ymdbuild::Box> boxes;
  for (const ymdbuild::Submodel& submodel : submodels) {
    for (const ymdbuild::StreamEntry& entry : submodel.positions) {
      // max_element returns the end iterator for an empty range, which must not be dereferenced.
      if (entry.empty()) continue;
      const ymdbuild::Influence& heaviest =
          *std::max_element(entry.begin(), entry.end(),
                            [](const ymdbuild::Influence& a, const ymdbuild::Influence& b) {
                              return a.weight < b.weight;
                            });
      const ymdbuild::Vec3& p = heaviest.vector;
      // A bone's first point is both corners of its box, so (1,5,0) and then (3,2,0) give (1,2,0)
      // to (3,5,0).
      const auto [found, isNew] = boxes.try_emplace(heaviest.bone, ymdbuild::Box{p, p});
      ymdbuild::Box& box = found->second;
      if (isNew) continue;
      box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
      box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
  }
  std::vector<ymdbuild::Hitbox> hitboxes;
  for (const auto& [bone, box] : boxes) {
    ymdbuild::Hitbox hitbox;
    hitbox.bone = bone;
    hitbox.bounds = box;
    hitboxes.push_back(hitbox);
  }
  return hitboxes;
}

}  // namespace ymdconv
