// Shared helpers of the mesh-extraction tests: builder models processed
// into loadable images, one call of YMD_LoadMeshes with poisoned outputs,
// and an allocator that counts (and can refuse) what the library takes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "yexception.h"
#include "ymd_builder.h"
#include "ymdlib.h"

namespace loadmesh_test {

// Builds, scrambles and processes `model`; fails the test when the library
// refuses it.
std::vector<uint8_t> ProcessedImage(const ymdbuild::Model& model);

struct LoadArgs {
  float lodDistance = 0;
  int body = 0;
  int skin = 0;
  int sequence = 0;
};

// The outcome of one YMD_LoadMeshes call; releases its meshes.
struct Loaded {
  bool ok = false;
  YMD_LoadedMesh* meshes = nullptr;
  int count = 0;
  float boundsMin[3] = {};
  float boundsMax[3] = {};

  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() { YMD_FreeMeshes(meshes, count); }

  // Names of the output meshes in list order.
  std::vector<std::string> Names() const;
};

// Calls YMD_LoadMeshes with every output poisoned first. The exception
// switch is left as the caller set it.
void LoadInto(Loaded& result, const void* image, const LoadArgs& args = {});

// A still model: one root bone, one one-frame sequence, textures as given
// and one row 0, 1, 2, ... over them.
ymdbuild::Model StillModel(std::vector<std::string> textures);

// A submodel holding one triangle rigidly bound to `bone`, textured through
// skin column `skinRef`; `corner` is its first corner, the other two lie 1
// unit along x and along y from it.
ymdbuild::Submodel Triangle(int skinRef, ymdbuild::Vec3 corner = {}, int bone = 0);

// Allocation functions that count blocks in use and refuse the allocation
// numbered `failAt` (0 = the first after Reset) when it is not negative.
struct CountingAllocator {
  static void Install();  // YMD_Initialize with the two functions below
  static void Reset(int failAt = -1);
  static int allocations;  // allocations made since Reset
  static int outstanding;  // blocks not yet released
  static void* Alloc(size_t size);
  static void Free(void* pointer);
};

// Loads `image` once with the exception switch on and once with it off,
// with CountingAllocator installed and refusing allocation `failAt`. Both
// calls must fail, leave null and 0 in the outputs and keep no allocation.
// Returns what the first call threw (for its message, file and line); the
// switch is on again afterwards.
YException ExpectCleanFailure(const void* image, int failAt = -1);

// Switches the library's exceptions on again when a test ends.
class LoadMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    YMD_Initialize(nullptr, nullptr);
    YMD_EnableExceptions(true);
  }
  void TearDown() override {
    YMD_Initialize(nullptr, nullptr);
    YMD_EnableExceptions(true);
  }
};

}  // namespace loadmesh_test
