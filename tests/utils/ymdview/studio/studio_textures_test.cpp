// Materials: where texture files are looked for, how they are read and
// uploaded, the generated default maps and texture animation.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "fake_gl.h"
#include "studio_fixture.h"
#include "support/ytx_builder.h"

namespace studiotest {
namespace {

using ::testing::HasSubstr;
using ytest::CraftedTexture;
using ytest::MakeCraftedTexture;

// The result is the path up to a directory whose name begins with "system", with "base" put in its
// place, or the path above a directory named "models" as it stands. So "/game/system.old/bin"
// gives "/game/base", while "/data/models/props" gives "/data" with nothing added.
TEST(TextureRoot, IsFoundAboveTheCurrentDirectory) {
  struct Case {
    const char* cwd;
    const char* root;
  } cases[] = {
      {"/game/system/bin", "/game/base"},
      {"/game/system/", "/game/base"},
      {"/game/Systems/x", "/game/base"},  // six characters, any case
      {"/game/system.old/bin", "/game/base"},
      {"/data/models/props", "/data"},
      {"/data/MODELS", "/data"},
      {"/a/models/system/b", "/a/models/base"},  // system wins over models
      {"/a/system/models/b", "/a/base"},
      {"/nothing/here", ""},
      {"/", ""},
      {"", ""},
      {"system", "/base"},
  };
  for (const Case& k : cases) {
    // The buffer starts with text, so the rows that expect "" prove that a search without a match
    // writes an empty string instead of leaving the caller's buffer alone.
    char root[260] = "unchanged";
    Studio_FindTextureRoot(k.cwd, root);
    EXPECT_STREQ(root, k.root) << k.cwd;
  }
}

// The map number picks the suffix: none for 0, "_n" for 1, "_g" for 2. The first candidate drops
// the directory part of the name, with either kind of slash ending it, and the second keeps that
// part as written: "chars\\skin" is sought as "/m/skin.ytx" and then as
// "/r/textures/chars\\skin.ytx".
TEST(TextureCandidates, NextToTheModelThenInTheRootsTexturesDirectory) {
  struct Case {
    const char *model, *root, *name;
    int map;
    std::vector<std::string> paths;
  } cases[] = {
      {"/m/a.ymd", "/r", "skin", 0, {"/m/skin.ytx", "/r/textures/skin.ytx"}},
      {"/m/a.ymd", "/r", "skin", 1, {"/m/skin_n.ytx", "/r/textures/skin_n.ytx"}},
      {"/m/a.ymd", "/r", "skin", 2, {"/m/skin_g.ytx", "/r/textures/skin_g.ytx"}},
      {"/m/a.ymd", "/r", "chars/skin", 0, {"/m/skin.ytx", "/r/textures/chars/skin.ytx"}},
      {"/m/a.ymd", "/r", "chars\\skin", 0, {"/m/skin.ytx", "/r/textures/chars\\skin.ytx"}},
      // A name with an extension gets none added, suffix or not.
      {"/m/a.ymd", "/r", "skin.tga", 1, {"/m/skin.tga_n", "/r/textures/skin.tga_n"}},
      // A model named without a directory lies in the current one.
      {"a.ymd", "/r", "skin", 0, {"./skin.ytx", "/r/textures/skin.ytx"}},
      // No root, no second place.
      {"/m/a.ymd", "", "skin", 0, {"/m/skin.ytx"}},
  };
  for (const Case& k : cases) {
    char paths[2][260];
    const int count = Studio_TextureCandidates(k.model, k.root, k.name, k.map, paths);
    // This has to stop the test on a mismatch, because the loop below uses the returned count to
    // index the expected paths and a larger count would read past them.
    ASSERT_EQ(count, int(k.paths.size())) << k.name;
    for (int i = 0; i < count; ++i) EXPECT_EQ(paths[i], k.paths[i]) << k.name << " " << k.map;
  }
}

// The working directory belongs to the whole process and decides where textures are looked for, so
// this fixture saves it, lets a test change it and puts it back afterwards.
class Materials : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    ResetFakeGl();
    ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
  }
  void TearDown() override {
    // The process leaves the test's directory before the base class cleans up. Otherwise the next
    // test would resolve relative paths against a directory left over from this one.
    ASSERT_EQ(chdir(savedCwd), 0);
    StudioTest::TearDown();
  }

  // mkdir creates one level at a time, so the path is built up piece by piece:
  // "game/base/textures" makes "game", then "game/base", then "game/base/textures". The result of
  // mkdir is ignored on purpose of reuse: several calls share the level "game", which exists after
  // the first.
  void MakeDirs(const std::string& relative) {
    std::string path = dir.Path();
    size_t start = 0;
    while (start < relative.size()) {
      size_t end = relative.find('/', start);
      // The last piece has no slash after it and runs to the end of the string; start then becomes
      // size + 1, which ends the loop.
      if (end == std::string::npos) end = relative.size();
      path += "/" + relative.substr(start, end - start);
      mkdir(path.c_str(), 0700);
      start = end + 1;
    }
  }

  // A model whose texture records have these names, one skin family.
  static ymdbuild::Model WithTextures(std::vector<std::string> names) {
    ymdbuild::Model m = SmallModel();
    m.textures = names;
    std::vector<int16_t> row;
    // The row maps index i to texture i, so three names give {0, 1, 2} and no texture record is
    // left out of the skin family.
    for (size_t i = 0; i < names.size(); ++i) row.push_back(int16_t(i));
    m.skinFamilies = {row};
    return m;
  }

  // The uploaded pixels of map `map` of texture object `texture`, frame 0.
  const FakeTexture& Uploaded(int texture, int map) {
    // at() throws for a name the fake does not hold, so a map that was not uploaded fails the test
    // here instead of comparing against empty pixels.
    return fakeGl.textures.at(model->textures[texture].glNames[map][0]);
  }

  char savedCwd[4096];
};

TEST_F(Materials, MapsAreFoundNextToTheModelOrUnderTheTextureRoot) {
  MakeDirs("game/system/bin");
  MakeDirs("game/base/textures/chars");
  MakeDirs("game/models");
  // The three textures differ in size or pixel width, so a file assigned to the wrong map or the
  // wrong texture cannot pass the pixel comparisons below.
  CraftedTexture diffuse = MakeCraftedTexture(4, 2, 3, 1);
  CraftedTexture normal = MakeCraftedTexture(2, 2, 3, 1);
  CraftedTexture other = MakeCraftedTexture(1, 1, 4, 1);
  diffuse.Write(dir.File("game/base/textures/chars/skin.ytx"));
  normal.Write(dir.File("game/models/skin_n.ytx"));
  other.Write(dir.File("game/models/other.ytx"));
  // This has to come before the load, since the texture root follows from the working directory:
  // "game/system/bin" leads to "game/base". The diffuse map exists only there, and the normal map
  // only next to the model, so the maps of one texture are looked up independently of each other.
  ASSERT_EQ(chdir(dir.File("game/system/bin").c_str()), 0);

  std::string path = dir.File("game/models/m.ymd");
  ytest::WriteFileBytes(path, ymdbuild::Build(WithTextures({"chars/skin", "other", "none"})));
  model->LoadFromFile(path.c_str());

  ASSERT_NE(model->textures, nullptr);
  const cStudioTexture& skin = model->textures[0];
  EXPECT_TRUE(skin.HasMap(STUDIO_MAP_DIFFUSE));
  EXPECT_TRUE(skin.HasMap(STUDIO_MAP_NORMAL));
  EXPECT_FALSE(skin.HasMap(STUDIO_MAP_GLOSS));  // drawn from the default gloss map
  EXPECT_FALSE(skin.HasMap(STUDIO_MAP_WHITE));
  EXPECT_EQ(Uploaded(0, STUDIO_MAP_DIFFUSE).pixels, diffuse.frames[0]);
  EXPECT_EQ(Uploaded(0, STUDIO_MAP_NORMAL).pixels, normal.frames[0]);
  EXPECT_EQ(Uploaded(1, STUDIO_MAP_DIFFUSE).pixels, other.frames[0]);
  EXPECT_EQ(model->textures[0].info[STUDIO_MAP_DIFFUSE].width, 4);
  // No file exists for "none" in either place. That is not an error: the load goes through and the
  // texture simply has no maps of its own.
  for (int map = 0; map < STUDIO_MAPS; ++map) EXPECT_FALSE(model->textures[2].HasMap(map));

  model->FreeModel();
  EXPECT_TRUE(fakeGl.liveNames.empty()) << "every texture name deleted";
}

// The row length is what matters in these sizes. With OpenGL's default row alignment of 4, the
// second row of the 5-pixel RGB image would be read from byte 16 instead of byte 15, and the
// pixels after the first row would be shifted.
TEST_F(Materials, FramesAreUploadedPackedInTheirFormatWithTheirWrapMode) {
  struct Case {
    int width, height, bytes, frames;
    bool clamp;
    GLenum format;
  } cases[] = {
      {5, 3, 3, 2, false, GL_RGB},  // 15-byte rows: packed, not padded to 16
      {3, 1, 4, 1, true, GL_RGBA},
      {7, 2, 1, 3, false, GL_LUMINANCE},
      {1, 5, 2, 1, true, GL_LUMINANCE_ALPHA},
  };
  for (const Case& k : cases) {
    ResetFakeGl();
    CraftedTexture texture = MakeCraftedTexture(k.width, k.height, k.bytes, k.frames);
    if (k.clamp) texture.info.flags |= YTX_CLAMP;
    texture.Write(dir.File("skin.ytx"));
    Load(WithTextures({"skin"}));
    const cStudioTexture& loaded = model->textures[0];
    ASSERT_TRUE(loaded.HasMap(STUDIO_MAP_DIFFUSE));
    // The whole info block is compared as bytes, so the flags, sizes and rates kept with the
    // loaded texture have to match the file's exactly.
    EXPECT_EQ(memcmp(&loaded.info[0], &texture.info, sizeof(YTX_Info)), 0);
    for (int f = 0; f < k.frames; ++f) {
      const FakeTexture& up = fakeGl.textures.at(loaded.glNames[0][f]);
      EXPECT_EQ(up.pixels, texture.frames[f]) << k.width << "x" << k.height << " frame " << f;
      // The internal format is given in the old OpenGL way, as a number of components from 1 to 4,
      // which here equals the bytes per pixel.
      EXPECT_EQ(up.internalFormat, k.bytes);
      EXPECT_EQ(up.format, k.format);
      const GLint wrap = k.clamp ? GL_CLAMP : GL_REPEAT;
      EXPECT_EQ(up.parameters.at(GL_TEXTURE_WRAP_S), wrap);
      EXPECT_EQ(up.parameters.at(GL_TEXTURE_WRAP_T), wrap);
      EXPECT_EQ(up.parameters.at(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
      EXPECT_EQ(up.parameters.at(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
  }
}

TEST_F(Materials, AFileWithoutFramesLeavesItsMapEmptyAndTheNextFileStillLoads) {
  CraftedTexture empty = MakeCraftedTexture(2, 2, 3, 1);
  // The count in the header and the list of frames are emptied together, so the file agrees with
  // itself and is merely without pictures, not damaged.
  empty.info.frameCount = 0;
  empty.frames.clear();
  empty.Write(dir.File("a.ytx"));
  MakeCraftedTexture(2, 2, 3, 1).Write(dir.File("b.ytx"));
  Load(WithTextures({"a", "b"}));
  EXPECT_FALSE(model->textures[0].HasMap(STUDIO_MAP_DIFFUSE));
  EXPECT_TRUE(model->textures[1].HasMap(STUDIO_MAP_DIFFUSE));
}

TEST_F(Materials, FilesThatCannotBeShownEndTheLoadWithoutLeavingTextures) {
  // An empty change leaves the texture as crafted, and a cut of SIZE_MAX leaves the file at full
  // length, so a row causes just the one failure it names.
  struct Case {
    const char* what;
    std::function<void(CraftedTexture&)> change;
    size_t cut;
    GLenum driverError;
    const char* message;
  } cases[] = {
      {"a format that does not match the pixel size",
       [](CraftedTexture& t) { t.info.glFormat = GL_RGBA; }, SIZE_MAX, GL_NO_ERROR,
       "has pixel format 0x1908, which does not match 3 bytes per pixel"},
      {"a damaged file", nullptr, 40, GL_NO_ERROR, "YTX"},
      {"a texture the driver refuses", nullptr, SIZE_MAX, GL_INVALID_VALUE, "OpenGL refused"},
  };
  for (const Case& k : cases) {
    ResetFakeGl();
    // With two frames, a name made for the first one would still be alive if the failed load did
    // not give it back.
    CraftedTexture texture = MakeCraftedTexture(3, 3, 3, 2);
    if (k.change) k.change(texture);
    texture.Write(dir.File("skin.ytx"), k.cut);
    fakeGl.uploadError = k.driverError;
    const std::string path = Write(ymdbuild::Build(WithTextures({"skin"})), "m.ymd");
    YException e = LoadError(path);
    EXPECT_THAT(e.message, HasSubstr(k.message)) << k.what;
    EXPECT_EQ(model->header, nullptr) << k.what;
    EXPECT_EQ(model->textures, nullptr) << k.what;
    EXPECT_TRUE(fakeGl.liveNames.empty()) << k.what;
    // ytxlib's read was ended: the next load reads again.
    fakeGl.uploadError = GL_NO_ERROR;
    MakeCraftedTexture(2, 2, 3, 1).Write(dir.File("skin.ytx"));
    // The same model object is used again after the failure, so this also shows that the failed
    // load left it in a state from which it can load.
    model->LoadFromFile(path.c_str());
    EXPECT_TRUE(model->textures[0].HasMap(STUDIO_MAP_DIFFUSE)) << k.what;
  }
}

TEST_F(Materials, DefaultMapsAreGeneratedOnce) {
  model->InitDefaultTextures();
  const cStudioTexture& defaults = model->defaultTexture;
  // The pixels on both sides of 15 and 16 pin down the checkerboard's 16-pixel squares: (15, 15)
  // is magenta, (16, 0) and (0, 16) are black, and (16, 16) is magenta again. The normal map's
  // {128, 128, 255} stands for a normal pointing straight out, so it adds no relief.
  struct Pixel {
    int map, x, y;
    uint8_t rgba[4];
  } pixels[] = {
      {0, 0, 0, {255, 0, 255, 255}},    {0, 15, 15, {255, 0, 255, 255}},
      {0, 16, 0, {0, 0, 0, 255}},       {0, 0, 16, {0, 0, 0, 255}},
      {0, 16, 16, {255, 0, 255, 255}},  {0, 31, 31, {255, 0, 255, 255}},
      {1, 7, 20, {128, 128, 255, 255}}, {2, 31, 0, {80, 80, 80, 80}},
      {3, 5, 9, {255, 255, 255, 255}},
  };
  for (const Pixel& p : pixels) {
    ASSERT_TRUE(defaults.HasMap(p.map));
    const FakeTexture& up = fakeGl.textures.at(defaults.glNames[p.map][0]);
    ASSERT_EQ(up.width, 32);
    ASSERT_EQ(up.height, 32);
    EXPECT_EQ(up.format, GL_RGBA);
    // A row is 32 pixels of 4 bytes, hence 128. Pixel (16, 16) starts at 16 * 128 + 16 * 4 = 2112.
    const uint8_t* got = &up.pixels[size_t(p.y) * 128 + p.x * 4];
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(p.rgba, p.rgba + 4))
        << "map " << p.map << " (" << p.x << ", " << p.y << ")";
    EXPECT_EQ(up.parameters.at(GL_TEXTURE_WRAP_S), GL_REPEAT);
  }
  // They survive the model.
  Load(SmallModel());
  model->FreeModel();
  EXPECT_TRUE(defaults.HasMap(STUDIO_MAP_WHITE));
}

// The position advances by step times rate: 0.7 * 5 = 3.5. Once it is no longer within the frames
// it goes to 0 and is not wrapped: 1.9 s gives 9.5, another 0.3 s gives 11, and the result is 0,
// not 1. A negative or NaN position ends at 0 as well, so it cannot become a frame index.
TEST_F(Materials, AnimatedMapsPlayAtTheirRateAndStartAgainPastTheLastFrame) {
  struct Case {
    const char* what;
    int frames;
    float rate;
    std::vector<float> steps;
    float expected;
  } cases[] = {
      {"0.7 s at 5/s", 10, 5, {0.7f}, 3.5f},
      {"exactly 2 s is past the last frame", 10, 5, {2.0f}, 0},
      {"the fraction past the end is dropped", 10, 5, {1.9f, 0.3f}, 0},
      {"one frame never moves", 1, 5, {0.7f}, 0},
      {"a negative rate starts again", 10, -5, {0.1f}, 0},
      {"a rate that is not a number starts again", 10, NAN, {0.1f}, 0},
  };
  for (const Case& k : cases) {
    ResetFakeGl();
    CraftedTexture texture = MakeCraftedTexture(2, 2, 3, k.frames);
    texture.info.frameRate = k.rate;
    texture.Write(dir.File("skin.ytx"));
    ymdbuild::Model m = WithTextures({"skin"});
    m.sequences[0].frameCount = 100;  // a one-frame sequence stops texture animation
    Load(m);
    for (float step : k.steps) model->AdvanceAnimation(step);
    const cStudioTexture& loaded = model->textures[0];
    EXPECT_NEAR(loaded.currentFrame[0], k.expected, 1e-5) << k.what;
    // The fraction stays in currentFrame, but binding rounds down, so position 3.5 shows frame 3.
    loaded.BindMap(0);
    EXPECT_EQ(fakeGl.bound, loaded.glNames[0][int(floorf(k.expected))]) << k.what;
  }

  // A one-frame sequence holds its textures still.
  CraftedTexture texture = MakeCraftedTexture(2, 2, 3, 10);
  texture.Write(dir.File("skin.ytx"));
  Load(WithTextures({"skin"}));
  // The model here keeps the single-frame sequence, unlike the cases above, which lengthen it. The
  // texture has ten frames, so the sequence alone is what holds it at 0.
  model->AdvanceAnimation(0.5f);
  EXPECT_EQ(model->textures[0].currentFrame[0], 0);
}

TEST(MapName, NamesTheFourMaps) {
  const char* names[] = {"???", "diffuse", "normal", "gloss", "white", "???"};
  for (int map = -1; map <= 4; ++map) EXPECT_STREQ(cStudioModel::MapName(map), names[map + 1]);
}

}  // namespace
}  // namespace studiotest
