// Shared set-up of the viewer's tests: the OpenGL stand-in reset, ytxlib
// initialised as the viewer does it, and a scratch directory for fixtures.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fake_gl.h"
#include "support/ytx_builder.h"
#include "texture.h"
#include "yexception.h"

using ytest::CraftedTexture;
using ytest::MakeCraftedTexture;

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeGl();
    fakeGl.maxTextureSize = 2048;
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
  }

  // Writes `fixture` as name and loads it into `texture`.
  void Load(const CraftedTexture& fixture, const std::string& name = "t.ytx") {
    fixture.Write(dir.File(name));
    texture.LoadFromFile(dir.File(name).c_str());
  }

  // The exception a load of `path` throws; fails the test if there is none.
  YException LoadError(const std::string& path) {
    try {
      texture.LoadFromFile(path.c_str());
    } catch (const YException& e) {
      return e;
    }
    ADD_FAILURE() << "loading " << path << " did not fail";
    return YException("", 0, "", "no error");
  }

  ytest::TempDir dir;
  cYtxTexture texture;
};
