// Shared set-up of the model's tests: the libraries initialised as the
// viewer initialises them, a scratch directory, and builder-made models
// written there and loaded into a fresh cStudioModel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "studio.h"
#include "support/temp_dir.h"
#include "yexception.h"
#include "ymd_builder.h"

namespace studiotest {

// A model with one root bone at the origin, `sequences` one-frame
// sequences, `skins` skin families over one texture "skin" and one body
// part holding one rigid triangle.
ymdbuild::Model SmallModel(int sequences = 1, int skins = 1);

// An identity 3 x 4 bone matrix with translation `t`.
void SetBone(float bone[3][4], float tx, float ty, float tz);

class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds `model`, writes it as `name` in the scratch directory and loads it.
  void Load(const ymdbuild::Model& model, const std::string& name = "model.ymd");
  // Writes `image` (a whole file) as `name` and returns its path.
  std::string Write(const std::vector<uint8_t>& image, const std::string& name);
  // The exception a load of `path` throws; fails the test if there is none.
  YException LoadError(const std::string& path);

  ytest::TempDir dir;
  std::unique_ptr<cStudioModel> model{new cStudioModel};
};

}  // namespace studiotest
