// ymdconv never loses a skeleton or an animation silently: when the file
// declares joints or animations that Assimp's import does not deliver, the
// conversion warns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conversion_checks.h"
#include "support/temp_dir.h"

namespace ymdconv_test {
namespace {

void Put(ytest::Bytes& bytes, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
}
void PutU32(ytest::Bytes& bytes, uint32_t value) { Put(bytes, &value, 4); }
void PutF32(ytest::Bytes& bytes, float value) { Put(bytes, &value, 4); }

// An IQM file with one triangle, `joints` joints in a chain and `animations`
// animations of no frames (little-endian host assumed, as IQM is).
ytest::Bytes Iqm(uint32_t joints, uint32_t animations) {
  const std::string text("\0tri\0joint\0anim\0", 16);
  constexpr uint32_t kHeader = 124, kMesh = 24, kArray = 20, kJoint = 48, kAnim = 20;
  const uint32_t ofsText = kHeader, ofsMeshes = ofsText + uint32_t(text.size());
  const uint32_t ofsArrays = ofsMeshes + kMesh, ofsPositions = ofsArrays + kArray;
  const uint32_t ofsTriangles = ofsPositions + 9 * 4, ofsJoints = ofsTriangles + 3 * 4;
  const uint32_t ofsAnims = ofsJoints + joints * kJoint, size = ofsAnims + animations * kAnim;
  ytest::Bytes file;
  Put(file, "INTERQUAKEMODEL", 16);
  for (uint32_t field : {2u,      size,       0u,        uint32_t(text.size()),
                         ofsText, 1u,         ofsMeshes, 1u,
                         3u,      ofsArrays,  1u,        ofsTriangles,
                         0u,      joints,     ofsJoints, 0u,
                         0u,      animations, ofsAnims,  0u,
                         0u,      0u,         0u,        0u,
                         0u,      0u,         0u})
    PutU32(file, field);
  Put(file, text.data(), text.size());
  for (uint32_t field : {1u, 0u, 0u, 3u, 0u, 1u}) PutU32(file, field);        // mesh "tri"
  for (uint32_t field : {0u, 0u, 7u, 3u, ofsPositions}) PutU32(file, field);  // float3 positions
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) PutF32(file, v);
  for (uint32_t index : {0u, 1u, 2u}) PutU32(file, index);
  for (uint32_t j = 0; j < joints; ++j) {
    PutU32(file, 5);                // "joint"
    PutU32(file, uint32_t(j) - 1);  // parent: the previous joint, -1 for the first
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) PutF32(file, v);
  }
  for (uint32_t a = 0; a < animations; ++a) {
    for (uint32_t field : {11u, 0u, 0u}) PutU32(file, field);  // "anim", no frames
    PutF32(file, 30);
    PutU32(file, 0);
  }
  return file;
}

TEST(DeclaredMotionTest, WarnsWhenTheImportLosesJointsOrAnimations) {
  struct Case {
    const char* what;
    const char* extension;
    ytest::Bytes source;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      // IQM is read by ymdconv itself, which delivers what the file has.
      {"IQM without a skeleton", "iqm", Iqm(0, 0), {}},
      {"IQM with 3 joints and 2 animations", "iqm", Iqm(3, 2), {}},
      {"MD5 mesh with 2 joints",
       "md5mesh",
       ytest::Bytes(kMd5Mesh, kMd5Mesh + strlen(kMd5Mesh)),
       {"the file declares 2 joint(s) but the import delivered no bone: the skeleton is lost"}},
  };
  for (const Case& c : cases) {
    ytest::TempDir work;
    const std::string source = work.File(std::string("in.") + c.extension);
    ytest::WriteFileBytes(source, c.source);
    const ToolRun run = RunYmdconv({source, work.File("out.ymd"), "--no-textures"});
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings)
      expected.push_back("ymdconv: warning: " + warning);
    EXPECT_EQ(Lines(run.err), expected) << c.what;
  }
}

}  // namespace
}  // namespace ymdconv_test
