/*
 * Prepares and clears the state that the model tests share. SetUp switches both file libraries to
 * exceptions and has the physics table filled; TearDown drops the model before it shuts that
 * library down. In between, Load builds a description, Write puts the bytes in the scratch
 * directory, and the model reads them back from there.
 */
#include "studio_fixture.h"

#include <cstring>

#include "support/temp_dir.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace studiotest {

ymdbuild::Model SmallModel(int sequences, int skins) {
  ymdbuild::Model m = ymdbuild::MinimalModel();
  m.sequences.resize(sequences);
  for (int i = 0; i < sequences; ++i) m.sequences[i].label = "seq" + std::to_string(i);
  m.skinFamilies.assign(skins, std::vector<int16_t>{0});
  return m;
}

void SetBone(float bone[3][4], float tx, float ty, float tz) {
  const float identity[3][4] = {{1, 0, 0, tx}, {0, 1, 0, ty}, {0, 0, 1, tz}};
  memcpy(bone, identity, sizeof identity);
}

void StudioTest::SetUp() {
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  memset(physicsTable, 0, sizeof physicsTable);
  // The table's first word carries its size in bytes when it is handed over; the rest is zero.
  physicsTable[0] = sizeof physicsTable;
  ASSERT_NE(InitializeEx(physicsTable), 0);
}

void StudioTest::TearDown() {
  // The model goes first, while the physics entries are still in place.
  model.reset();
  auto shutdown = reinterpret_cast<PhysShutdownFunc>(physicsTable[PHYS_WORD_SHUTDOWN]);
  if (shutdown) shutdown();
  memset(physicsTable, 0, sizeof physicsTable);
}

std::string StudioTest::Write(const std::vector<uint8_t>& image, const std::string& name) {
  const std::string path = dir.File(name);
  ytest::WriteFileBytes(path, image);
  return path;
}

void StudioTest::Load(const ymdbuild::Model& description, const std::string& name) {
  model->LoadFromFile(Write(ymdbuild::Build(description), name).c_str());
}

YException StudioTest::LoadError(const std::string& path) {
  try {
    model->LoadFromFile(path.c_str());
  } catch (const YException& e) {
    return e;
  }
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned.
  ADD_FAILURE() << "loading " << path << " did not fail";
  return YException("", 0, "", "no error");
}

}  // namespace studiotest
