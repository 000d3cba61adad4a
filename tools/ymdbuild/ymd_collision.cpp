/*
 * Turns model-space polygons into the physics library's serialized byte block: it flattens them
 * into per-face vertex counts and one coordinate array, asks the library for the size, then has it
 * fill a buffer of exactly that size.
 */
#include "physlib.h"
#include "ymd_builder.h"

namespace ymdbuild {

namespace {
// Model units per physics unit; the physics library also has the model's
// second and third axes exchanged.
constexpr float kModelUnitsPerPhysicsUnit = 39.37f;
}  // namespace

std::vector<uint8_t> SerializeCollision(const std::vector<CollisionPolygon>& polygons) {
  std::vector<int> vertexCounts;
  std::vector<float> xyz;
  for (const CollisionPolygon& polygon : polygons) {
    vertexCounts.push_back(static_cast<int>(polygon.size()));
    // Face boundaries survive only in `vertexCounts`, so the points must stay in polygon order.
    // The point (39.37, 0, 78.74) goes in as (1, 2, 0).
    for (const Vec3& p : polygon)
      xyz.insert(xyz.end(), {p.x / kModelUnitsPerPhysicsUnit, p.z / kModelUnitsPerPhysicsUnit,
                             p.y / kModelUnitsPerPhysicsUnit});
  }
  const int faceCount = static_cast<int>(vertexCounts.size());
  const int size = Phys_SerializePolygons(faceCount, vertexCounts.data(), xyz.data(), nullptr, 0);
  if (size < 0)
    throw std::invalid_argument("ymdbuild: the physics library refused the collision polygons");
  std::vector<uint8_t> block(static_cast<size_t>(size));
  if (Phys_SerializePolygons(faceCount, vertexCounts.data(), xyz.data(), block.data(), size) !=
      size)
    throw std::invalid_argument(
        "ymdbuild: the physics library changed its mind about the block size");
  return block;
}

}  // namespace ymdbuild
