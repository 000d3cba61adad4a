// The model drawn by a real OpenGL implementation: Mesa's llvmpipe in a
// private Xvfb, which offers every extension bump mapping needs.
// gtest first: the X headers define None and Bool as macros.
#include <gtest/gtest.h>
// clang-format off
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
// clang-format on
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bump.h"
#include "studio.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/ytx_builder.h"
#include "toolkit/widgets/xvfb_environment.h"
#include "yexception.h"
#include "ymd_builder.h"
#include "ymdlib.h"

namespace {

// Window, viewport and sample positions derive from this side, so a pixel at kSide / 4 lies in the
// middle of the left half whatever the size.
constexpr int kSide = 64;
// Set only for the child process started below; it tells the test meant for the child that it is
// running there.
const char* const kChildVariable = "YMDVIEW_STUDIO_GL_CHILD";

// One small window with a current context for the whole program.
class GlWindow : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    // GLX_RGBA and GLX_DOUBLEBUFFER are flags without a value, the sizes are pairs, and None ends
    // the list. Double buffering matters because the tests read the back buffer, which no test
    // here swaps away.
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE,     8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                        8,        GLX_DOUBLEBUFFER, None};
    XVisualInfo* visual = glXChooseVisual(display_, 0, attributes);
    ASSERT_NE(visual, nullptr);
    Window root = RootWindow(display_, 0);
    XSetWindowAttributes set{};
    // The chosen visual may differ from the root window's, and the X server refuses a window whose
    // colormap does not belong to its visual, so the window gets a colormap of its own.
    set.colormap = XCreateColormap(display_, root, visual->visual, AllocNone);
    window_ = XCreateWindow(display_, root, 0, 0, kSide, kSide, 0, visual->depth, InputOutput,
                            visual->visual, CWColormap, &set);
    context_ = glXCreateContext(display_, visual, nullptr, True);
    // The visual is freed before the context is checked, so a failed check does not leak it.
    XFree(visual);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(glXMakeCurrent(display_, window_, context_));
  }
  void TearDown() override {
    // The display is null when opening it failed in SetUp, and then there is nothing to take down.
    if (!display_) return;
    // The context is released first, because a context that is still current is only marked for
    // deletion when it is destroyed.
    glXMakeCurrent(display_, 0, nullptr);
    if (context_) glXDestroyContext(display_, context_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  GLXContext context_ = nullptr;
};

// The initializer runs before main, which is the moment to register environments; the flag itself
// carries no information. googletest sets environments up in the order of registration and tears
// them down in reverse, so the X server is there before GlWindow connects and outlives its
// connection. googletest also takes ownership of both objects.
[[maybe_unused]] const bool registered = [] {
  ::testing::AddGlobalTestEnvironment(new yWidgetsTest::XvfbEnvironment);
  ::testing::AddGlobalTestEnvironment(new GlWindow);
  return true;
}();

// The tests share one context, so the state they depend on is set anew for each of them instead of
// being taken over from the test before.
class StudioGl : public ::testing::Test {
 protected:
  void SetUp() override {
    YMD_Initialize(nullptr, nullptr);
    YMD_EnableExceptions(true);
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
    glViewport(0, 0, kSide, kSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view spans -1 to 1 in x and y, which is exactly the extent of the quad, so it covers all
    // 64 x 64 pixels. The depth range leaves room on both sides of z = 0.
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Without culling the quad shows whichever way it is wound, and without the depth test a
    // second drawing at the same depth is not rejected, though the tests clear only the colour
    // buffer.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    bumpEnabled = false;  // each test switches it on itself
  }
  void TearDown() override {
    // The model is destroyed before the bump programs are shut down, and both happen while the
    // context is still current. That is why the model is held by pointer: a plain member would
    // live until after TearDown.
    model.reset();
    Bump_Shutdown();
  }

  // The red channel at (x, y) of the back buffer, from the bottom left.
  static int RedAt(int x, int y) {
    uint8_t rgba[4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return rgba[0];
  }

  std::string WriteTexture(const std::string& name, int width, int height,
                           const std::vector<uint8_t>& pixels) {
    // The crafted texture supplies a header for one frame of 3 bytes per pixel, so the pixels
    // passed in have to number width * height * 3 bytes.
    ytest::CraftedTexture texture = ytest::MakeCraftedTexture(width, height, 3, 1);
    texture.frames[0] = pixels;
    texture.Write(dir.File(name));
    return dir.File(name);
  }

  ytest::TempDir dir;
  std::unique_ptr<cStudioModel> model{new cStudioModel};
};

// One quad filling the view, in the z = 0 plane facing +z, with its
// tangent basis along x, y, z; texture "quad".
ymdbuild::Model QuadModel() {
  ymdbuild::Model m = ymdbuild::MinimalModel();
  ymdbuild::Submodel& s = m.bodyParts[0].models[0].submodel;
  s.positions = {
      {{0, 1, {-1, -1, 0}}}, {{0, 1, {1, -1, 0}}}, {{0, 1, {1, 1, 0}}}, {{0, 1, {-1, 1, 0}}}};
  ymdbuild::Mesh mesh;
  // The first number of a vertex picks its position and the last two are its texture coordinates.
  // They run from (0, 0) at the bottom left to (1, 1) at the top right, so the left half of the
  // texture lands on the left half of the view.
  mesh.vertices = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 1, 1}, {3, 0, 0, 0, 0, 1}};
  // Two triangles share the diagonal from vertex 0 to vertex 2, which gives the 2 triangles and 4
  // vertices that the counter tests expect.
  mesh.indices = {0, 1, 2, 0, 2, 3};
  s.meshes = {mesh};
  m.textures = {"quad"};
  m.skinFamilies = {{0}};
  return m;
}

TEST_F(StudioGl, BothProgramsLoadAndAreLeftDisabled) {
  // SetUp switched bump mapping off, so finding it enabled afterwards shows that Bump_Init itself
  // turns it on when the programs load.
  Bump_Init();
  EXPECT_TRUE(bumpSupported);
  EXPECT_TRUE(bumpEnabled);
  EXPECT_NE(bumpPrograms[0], 0u);
  EXPECT_NE(bumpPrograms[1], 0u);
  EXPECT_NE(bumpPrograms[0], bumpPrograms[1]);
  // A program left enabled would take over the drawing that is meant for the fixed pipeline, so
  // loading must end with both switched off.
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  Bump_Shutdown();
  EXPECT_EQ(bumpPrograms[0], 0u);
  EXPECT_EQ(bumpPrograms[1], 0u);
  Bump_Shutdown();  // nothing left: no call
}

TEST_F(StudioGl, ANormalMapWithReliefIsLitOnlyWithBumpMappingOn) {
  // Grey decal, no gloss; the normal map leans to +x on its left half
  // (0.7, 0, 0.7) and is flat on its right half.
  const int w = 8, h = 8;
  std::vector<uint8_t> grey(w * h * 3, 160), black(w * h * 3, 0), normals;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool relief = x < w / 2;
      // A byte b stands for b / 127.5 - 1: 217 gives about 0.7, 128 about 0 and 255 exactly 1.
      const uint8_t n[3] = {uint8_t(relief ? 217 : 128), 128, uint8_t(relief ? 217 : 255)};
      normals.insert(normals.end(), n, n + 3);
    }
  WriteTexture("quad.ytx", w, h, grey);
  WriteTexture("quad_n.ytx", w, h, normals);
  WriteTexture("quad_g.ytx", w, h, black);
  ytest::WriteFileBytes(dir.File("quad.ymd"), ymdbuild::Build(QuadModel()));

  Bump_Init();
  ASSERT_TRUE(Bump_Active());
  model->InitDefaultTextures();
  model->LoadFromFile(dir.File("quad.ymd").c_str());
  ASSERT_TRUE(model->textures[0].HasMap(STUDIO_MAP_NORMAL));
  // The light straight in front of the quad, the eye as well.
  model->lightOrigin[0] = model->lightOrigin[1] = 0;
  model->lightOrigin[2] = -100;
  model->eyeOrigin[0] = model->eyeOrigin[1] = 0;
  model->eyeOrigin[2] = 100;

  struct Case {
    bool bump;
    int left, right;
  } cases[] = {{true, 112, 160}, {false, 160, 160}, {true, 112, 160}};
  for (const Case& k : cases) {
    bumpEnabled = k.bump;
    glClear(GL_COLOR_BUFFER_BIT);
    model->DrawModel();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The samples at x = 16 and x = 48 are well away from the edge between the halves at 32, where
    // linear filtering mixes the two normals. The tolerance of 4 absorbs rounding.
    EXPECT_NEAR(RedAt(kSide / 4, kSide / 2), k.left, 4) << (k.bump ? "bump on" : "bump off");
    EXPECT_NEAR(RedAt(3 * kSide / 4, kSide / 2), k.right, 4) << (k.bump ? "bump on" : "bump off");
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  }
  // Three drawings were made, yet the numbers are those of one, so the counters start again with
  // each drawing.
  EXPECT_EQ(model->triangleCount, 2);
  EXPECT_EQ(model->vertexCount, 4);
}

TEST_F(StudioGl, CountersSkipBlankBodyPartsAndFollowTheLevel) {
  ymdbuild::Model m = QuadModel();
  ymdbuild::PartModel quad = m.bodyParts[0].models[0];
  ymdbuild::Submodel small = ymdbuild::MinimalModel().bodyParts[0].models[0].submodel;
  quad.lods = {{100, small}};
  ymdbuild::PartModel blank = quad;
  // The blank choice is a copy of the quad with only the flag changed. If the flag were ignored,
  // body 0 would count 4 triangles instead of 2.
  blank.drawn = false;
  m.bodyParts = {{"body", 1, {quad}}, {"head", 1, {blank, quad}}};
  ytest::WriteFileBytes(dir.File("parts.ymd"), ymdbuild::Build(m));
  model->LoadFromFile(dir.File("parts.ymd").c_str());
  struct Case {
    int body, lod, triangles, vertices;
  } cases[] = {{0, 0, 2, 4}, {1, 0, 4, 8}, {1, 1, 2, 6}, {0, 5, 1, 3}};
  for (const Case& k : cases) {
    model->body = k.body;
    model->lod = k.lod;
    model->DrawModel();
    EXPECT_EQ(model->triangleCount, k.triangles) << "body " << k.body << " lod " << k.lod;
    EXPECT_EQ(model->vertexCount, k.vertices) << "body " << k.body << " lod " << k.lod;
  }
}

TEST_F(StudioGl, OddRowsArriveIntactAndATextureTheDriverRefusesIsAWarning) {
  std::vector<uint8_t> pixels;
  // The 45 values run 0, 5, ... 220 without a repeat, so a row that arrives shifted or padded
  // cannot compare equal.
  for (int i = 0; i < 5 * 3 * 3; ++i) pixels.push_back(uint8_t(i * 5));
  const std::string odd = WriteTexture("odd.ytx", 5, 3, pixels);
  // The texture object is used directly here, without loading a model, so the test makes room for
  // its maps itself and frees them at the end.
  model->defaultTexture.AllocateMaps();
  ASSERT_TRUE(model->defaultTexture.LoadFromFile(STUDIO_MAP_DIFFUSE, odd.c_str()));
  model->defaultTexture.BindMap(STUDIO_MAP_DIFFUSE);
  // The spare 16 bytes leave room for padded rows: three rows of 16 bytes would be 48 instead of
  // 45, and a mistake would show in the comparison, not as a write past the buffer.
  std::vector<uint8_t> back(pixels.size() + 16, 0xEE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + pixels.size()), pixels);

  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  const std::string wide =
      WriteTexture("wide.ytx", maxSide + 1, 1, std::vector<uint8_t>(size_t(maxSide + 1) * 3, 7));
  // It has to be static because the handler is a plain function pointer, and a lambda converted to
  // one cannot capture a local variable.
  static std::string warning;
  Studio_SetWarningHandler([](const char* message) { warning = message; });
  // The call succeeds although the map stays empty: a refusal by the driver is reported through
  // the warning handler, not through the result, so callers have to ask HasMap. The checks below
  // also expect the OpenGL error to have been consumed.
  EXPECT_TRUE(model->defaultTexture.LoadFromFile(STUDIO_MAP_NORMAL, wide.c_str()));
  Studio_SetWarningHandler(nullptr);
  EXPECT_NE(warning.find("OpenGL refused"), std::string::npos) << warning;
  EXPECT_FALSE(model->defaultTexture.HasMap(STUDIO_MAP_NORMAL));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  model->defaultTexture.FreeMaps();
}

// Without the fragment-program extension, bump mapping is off and silent.
// Runs in a child process: Mesa reads the override once, at its first context.
TEST_F(StudioGl, WithoutFragmentProgramsBumpMappingIsUnsupportedAndSilent) {
  ytest::ChildProcess child(
      {"/proc/self/exe", "--gtest_filter=StudioGl.ChildWithoutFragmentPrograms"},
      {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_program"}, {kChildVariable, "1"}});
  ytest::ProcessResult result = child.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(result.exited) << child.Stderr();
  EXPECT_EQ(result.status, 0) << child.Stdout();
  // The exit status alone is not enough: googletest also returns 0 when the test was skipped or
  // the filter matched nothing, and then it reports 0 passed tests.
  EXPECT_NE(child.Stdout().find("[  PASSED  ] 1 test"), std::string::npos) << child.Stdout();
  EXPECT_EQ(child.Stdout().find("WARNING"), std::string::npos) << child.Stdout();
}

TEST_F(StudioGl, ChildWithoutFragmentPrograms) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run by the test above";
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // This makes sure the override took effect. The space at the end of the search text keeps longer
  // names that begin the same way, such as GL_ARB_fragment_program_shadow, from counting as a
  // match.
  ASSERT_EQ(strstr(extensions, "GL_ARB_fragment_program "), nullptr);
  Bump_Init();
  EXPECT_FALSE(bumpSupported);
  EXPECT_FALSE(bumpEnabled);
  EXPECT_EQ(bumpPrograms[0], 0u);
  EXPECT_EQ(bumpPrograms[1], 0u);
  // This turns the switch on by hand, and Bump_Active still answers false, so drawing code has to
  // ask it and not read bumpEnabled alone.
  bumpEnabled = !bumpEnabled;  // key U
  EXPECT_FALSE(Bump_Active());
}

}  // namespace
