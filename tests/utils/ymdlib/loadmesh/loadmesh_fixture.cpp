/*
 * Prepares model images, runs loads against them and checks that failing loads leave nothing
 * behind. A Loaded owns what LoadInto stores in it and frees it on destruction, so allocation
 * balances are read only after it goes out of scope. The allocator's counters are static and
 * shared by every test in the process, so Reset has to come before each measured load, while no
 * counted block is in use.
 */
#include "loadmesh_fixture.h"

#include <cstdlib>
#include <cstring>

namespace loadmesh_test {

using namespace ymdbuild;

std::vector<uint8_t> ProcessedImage(const Model& model) {
  std::vector<uint8_t> image = Build(model);
  EXPECT_TRUE(YMD_Process(image.data(), static_cast<int>(image.size())));
  return image;
}

std::vector<std::string> Loaded::Names() const {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.emplace_back(meshes[i].name);
  return names;
}

// If the library throws, the assignment to ok is skipped and a fresh Loaded keeps false. Pass an
// empty one: meshes already held would be overwritten without being freed.
void LoadInto(Loaded& result, const void* image, const LoadArgs& args) {
  // Poison: the call must overwrite every output it promises.
  result.meshes = reinterpret_cast<YMD_LoadedMesh*>(uintptr_t{0xDEADBEEF});
  result.count = -7;
  for (int c = 0; c < 3; ++c) result.boundsMin[c] = result.boundsMax[c] = -12345.0f;
  result.ok = YMD_LoadMeshes(image, args.lodDistance, args.body, args.skin, args.sequence,
                             result.boundsMin, result.boundsMax, &result.meshes, &result.count);
}

Model StillModel(std::vector<std::string> textures) {
  Model model;
  Bone root;
  root.name = "root";
  model.bones.push_back(root);
  model.sequences.push_back(Sequence{});
  model.textures = std::move(textures);
  return model;
}

Submodel Triangle(int skinRef, Vec3 corner, int bone) {
  Submodel submodel;
  const Vec3 corners[3] = {
      corner, {corner.x + 1, corner.y, corner.z}, {corner.x, corner.y + 1, corner.z}};
  for (const Vec3& c : corners) submodel.positions.push_back({{bone, 1, c}});
  submodel.normals = {{{bone, 1, {0, 0, 1}}}};
  submodel.tangents = {{{bone, 1, {1, 0, 0}}}};
  submodel.binormals = {{{bone, 1, {0, 1, 0}}}};
  Mesh mesh;
  mesh.skinRef = skinRef;
  // Position, normal, tangent and binormal entry, then s and t. The direction streams hold one
  // entry each, so all three vertices use entry 0.
  mesh.vertices = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 0, 1}};
  mesh.indices = {0, 1, 2};
  submodel.meshes.push_back(mesh);
  return submodel;
}

YException ExpectCleanFailure(const void* image, int failAt) {
  CountingAllocator::Install();
  YException thrown(nullptr, 0, nullptr, "no exception");
  for (bool exceptions : {true, false}) {
    const std::string what = exceptions ? "switch on" : "switch off";
    YMD_EnableExceptions(exceptions);
    CountingAllocator::Reset(failAt);
    {
      // The inner scope destroys loaded before the outstanding count is checked.
      Loaded loaded;
      try {
        LoadInto(loaded, image);
        EXPECT_FALSE(exceptions) << what << ": no exception";
      } catch (const YException& e) {
        EXPECT_TRUE(exceptions) << what << ": " << e.message;
        thrown = e;
      }
      EXPECT_FALSE(loaded.ok) << what;
      EXPECT_EQ(loaded.meshes, nullptr) << what;
      EXPECT_EQ(loaded.count, 0) << what;
    }
    EXPECT_EQ(CountingAllocator::outstanding, 0) << what;
  }
  // The loop's last pass left the switch off.
  YMD_EnableExceptions(true);
  return thrown;
}

int CountingAllocator::allocations = 0;
int CountingAllocator::outstanding = 0;
static int g_failAt = -1;

void CountingAllocator::Install() { YMD_Initialize(Alloc, Free); }

void CountingAllocator::Reset(int failAt) {
  allocations = 0;
  outstanding = 0;
  g_failAt = failAt;
}

void* CountingAllocator::Alloc(size_t size) {
  // The number is compared before it is incremented, so 0 refuses the first request and -1 none. A
  // refused request still counts in allocations, but not in outstanding.
  if (allocations++ == g_failAt) return nullptr;
  void* block = malloc(size);
  if (!block) return nullptr;
  // Fresh blocks hold garbage, never zeros the library could rely on.
  memset(block, 0xA5, size);
  ++outstanding;
  return block;
}

void CountingAllocator::Free(void* pointer) {
  EXPECT_NE(pointer, nullptr);
  --outstanding;
  free(pointer);
}

}  // namespace loadmesh_test
