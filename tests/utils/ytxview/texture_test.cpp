// Loading a texture file and uploading its frames.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "viewer_test_base.h"

namespace {

using ::testing::HasSubstr;

using TextureLoad = ViewerTest;

// Loads 5 x 3 textures of two frames at each pixel size. Their rows are 5, 10, 15 and 20 bytes
// long, so the first three sizes would come out skewed under OpenGL's default row alignment of 4.
TEST_F(TextureLoad, UploadsEveryFrameInTheFormatOfItsPixelSize) {
  // Odd widths leave rows that are not a multiple of 4 bytes long: the upload
  // must read them packed, not padded.
  struct Case {
    int bytes;
    GLenum format;
  } cases[] = {{1, GL_LUMINANCE}, {2, GL_LUMINANCE_ALPHA}, {3, GL_RGB}, {4, GL_RGBA}};
  for (const Case& k : cases) {
    ResetFakeGl();
    CraftedTexture fixture = MakeCraftedTexture(5, 3, k.bytes, 2);
    Load(fixture);
    ASSERT_TRUE(texture.IsLoaded());
    ASSERT_EQ(fakeGl.textures.size(), 2u) << "bytes " << k.bytes;
    int frame = 0;
    // The n-th texture visited is compared with frame n, so this relies on the container giving
    // the textures in upload order.
    for (const auto& [name, uploaded] : fakeGl.textures) {
      // Legacy OpenGL takes a component count of 1 to 4 as internal format, so the byte count
      // itself is expected.
      EXPECT_EQ(uploaded.internalFormat, k.bytes);
      EXPECT_EQ(uploaded.format, k.format);
      EXPECT_EQ(uploaded.width, 5);
      EXPECT_EQ(uploaded.height, 3);
      EXPECT_EQ(uploaded.pixels, fixture.frames[frame++]) << "bytes " << k.bytes;
      EXPECT_EQ(uploaded.parameters.at(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
      EXPECT_EQ(uploaded.parameters.at(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
      EXPECT_EQ(uploaded.parameters.at(GL_TEXTURE_WRAP_S), GL_CLAMP);
      EXPECT_EQ(uploaded.parameters.at(GL_TEXTURE_WRAP_T), GL_CLAMP);
    }
  }
}

TEST_F(TextureLoad, KeepsTheRecordAndThePathWithoutQuotes) {
  CraftedTexture fixture = MakeCraftedTexture(4, 2, 4, 3);
  fixture.info.flags |= YTX_CLAMP | YTX_CUBEMAP;
  fixture.Write(dir.File("q.ytx"));
  std::string quoted = "\"" + dir.File("q.ytx") + "\"";
  // The file was written under the plain name, so this load succeeds only if the quotes are taken
  // off before opening.
  texture.LoadFromFile(quoted.c_str());
  EXPECT_STREQ(texture.Path(), dir.File("q.ytx").c_str());
  EXPECT_EQ(memcmp(&texture.Info(), &fixture.info, sizeof(YTX_Info)), 0);
  EXPECT_EQ(texture.ShownFrame(), 0);
  EXPECT_EQ(texture.Scale(), 0);
}

// The first texture has 3 frames and the second 2, so 5 names would remain if the old frames were
// not deleted. Scale and frame are changed in between, so that the zeros at the end must come from
// the second load.
TEST_F(TextureLoad, LoadingAgainReleasesThePreviousFramesAndResetsPosition) {
  Load(MakeCraftedTexture(4, 4, 4, 3), "a.ytx");
  texture.ChangeScale(true);
  texture.StepFrame(+1);
  Load(MakeCraftedTexture(2, 2, 3, 2), "b.ytx");
  EXPECT_EQ(fakeGl.liveNames.size(), 2u);
  EXPECT_EQ(fakeGl.textures.size(), 2u);
  EXPECT_EQ(texture.ShownFrame(), 0);
  EXPECT_EQ(texture.Scale(), 0);
}

TEST_F(TextureLoad, FileWithoutFramesLoadsNothingAndEndsTheRead) {
  Load(MakeCraftedTexture(8, 8, 4, 0));
  EXPECT_FALSE(texture.IsLoaded());
  EXPECT_TRUE(fakeGl.textures.empty());
  // Forgets the calls made while loading, so that the check after Draw sees only what drawing did.
  fakeGl.calls.clear();
  texture.Draw(800, 600);
  EXPECT_TRUE(fakeGl.calls.empty());
  // The read was ended: the next file opens.
  Load(MakeCraftedTexture(2, 2, 1, 1));
  EXPECT_TRUE(texture.IsLoaded());
}

// Only the missing file fails at opening; the folder, the empty file, the pipe and the device must
// be turned away as unreadable, with the path in the message.
TEST_F(TextureLoad, FilesThatCantBeReadAreReportedByName) {
  std::string missing = dir.File("missing.ytx");
  std::string folder = dir.File("folder.ytx");
  std::string empty = dir.File("empty.ytx");
  std::string pipe = dir.File("pipe.ytx");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  fclose(fopen(empty.c_str(), "wb"));
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // opening must not wait for a writer
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "Couldn't open \"" + missing + "\""}, {folder, "Couldn't read \"" + folder + "\""},
      {empty, "Couldn't read \"" + empty + "\""},     {pipe, "Couldn't read \"" + pipe + "\""},
      {"/dev/null", "Couldn't read \"/dev/null\""},
  };
  for (const Case& k : cases) {
    YException e = LoadError(k.path);
    EXPECT_STREQ(e.message, k.message.c_str());
    EXPECT_STREQ(e.function, "cYtxTexture :: LoadFromFile");
    EXPECT_STREQ(e.file, "code/utils/ytxview/texture");
    EXPECT_FALSE(texture.IsLoaded());
  }
}

TEST_F(TextureLoad, RefusesRecordsThatCantBeDrawn) {
  // One less than the 65-pixel sides in the table. The expected text "1 to 64" needs this limit to
  // hold through the ResetFakeGl calls in the loop.
  fakeGl.maxTextureSize = 64;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    CraftedTexture fixture;
    const char* message;
  } cases[] = {
      {"5 bytes", MakeCraftedTexture(2, 2, 4, 1),
       "has 5 bytes per pixel; only 1 to 4 can be shown"},
      {"format", MakeCraftedTexture(2, 2, 1, 1),
       "has pixel format 0x1908, which does not match 1 bytes"},
      {"NaN rate", MakeCraftedTexture(2, 2, 3, 2), "has frame rate nan"},
      {"negative rate", MakeCraftedTexture(2, 2, 3, 2), "has frame rate -10"},
      {"infinite rate", MakeCraftedTexture(2, 2, 3, 2), "has frame rate inf"},
      {"too wide", MakeCraftedTexture(65, 2, 3, 1),
       "is 65 x 2 pixels; this display shows textures of 1 to 64"},
      {"too high", MakeCraftedTexture(1, 65, 1, 1), "is 1 x 65 pixels"},
  };
  // These indexes follow the order of the table, so a row inserted before them must shift them.
  // Each line spoils one field of a finished fixture, which ties the refusal to that field.
  cases[0].fixture.info.bytes = 5;
  cases[1].fixture.info.glFormat = GL_RGBA;
  // The rate rows have two frames because a one-frame texture may carry a NaN rate, as the next
  // test shows.
  cases[2].fixture.info.frameRate = nan;
  cases[3].fixture.info.frameRate = -10;
  cases[4].fixture.info.frameRate = inf;
  for (Case& k : cases) {
    ResetFakeGl();
    k.fixture.Write(dir.File("bad.ytx"));
    YException e = LoadError(dir.File("bad.ytx"));
    EXPECT_THAT(e.message, HasSubstr(k.message)) << k.what;
    EXPECT_FALSE(texture.IsLoaded()) << k.what;
    EXPECT_TRUE(fakeGl.textures.empty()) << k.what;
  }
  // Each refusal ended its read: a good file still opens.
  Load(MakeCraftedTexture(2, 2, 4, 1));
  EXPECT_TRUE(texture.IsLoaded());
}

TEST_F(TextureLoad, AOneFrameTextureNeedsNoFrameRate) {
  CraftedTexture fixture = MakeCraftedTexture(2, 2, 4, 1);
  fixture.info.frameRate = std::numeric_limits<float>::quiet_NaN();
  Load(fixture);
  EXPECT_TRUE(texture.IsLoaded());
}

TEST_F(TextureLoad, DamagedFileFailsWithTheReadersMessageAndLeavesNothingLoaded) {
  CraftedTexture fixture = MakeCraftedTexture(4, 4, 4, 3);
  size_t whole = fixture.Image().size();
  // Cut inside the header, inside the information record, and inside the
  // last frame (after two frames were uploaded).
  for (size_t length : {size_t(3), size_t(50), whole - 5}) {
    ResetFakeGl();
    fixture.Write(dir.File("cut.ytx"), length);
    YException e = LoadError(dir.File("cut.ytx"));
    EXPECT_STRNE(e.message, "") << length;
    EXPECT_FALSE(texture.IsLoaded()) << length;
    // In the longest cut two frames already have texture names when the load fails, and these must
    // be deleted too.
    EXPECT_TRUE(fakeGl.liveNames.empty()) << length;
  }
  Load(fixture);
  EXPECT_TRUE(texture.IsLoaded());
}

}  // namespace
