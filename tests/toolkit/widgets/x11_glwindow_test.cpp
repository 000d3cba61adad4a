// The OpenGL window against Xvfb with Mesa's software renderer.
// First: it brings gtest in before the X headers define None and Bool.
// clang-format off
#include "test_windows.h"
// clang-format on
#include <GL/gl.h>

using namespace yWidgets;
using namespace yWidgetsTest;

namespace {

Display* D() { return GetDisplay(); }

std::unique_ptr<RecordingGLWindow> MakeGLWindow(uint32_t modeFlags) {
  return std::make_unique<RecordingGLWindow>(modeFlags, "gl", nullptr, kRect, 70, 70, 70);
}

int DrawCount(const RecordingGLWindow& window) {
  return static_cast<int>(window.Only({"Draw"}).size());
}

GLint Integer(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

// One pixel of what the server shows in the window.
unsigned long WindowPixel(Window window, int x, int y) {
  XImage* image = XGetImage(D(), window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

// Renders one frame and checks that the window shows it: the background
// grey in the middle, the red square in the bottom-left corner.
void ExpectOneFrameShown(RecordingGLWindow& window) {
  window.calls.clear();
  window.Render();
  EXPECT_EQ(window.calls, Calls{"Draw"});
  glFinish();
  XSync(D(), False);
  EXPECT_EQ(WindowPixel(window.GetHandle(), 32, 24) & 0xFFFFFF, 0x464646ul);
  EXPECT_EQ(WindowPixel(window.GetHandle(), 3, 44) & 0xFFFFFF, 0xFF0000ul);
}

TEST(ywGLWindowX11, CreateRunsTheHooksOnceAndTheFrameShowsTheBackground) {
  auto window = MakeGLWindow(YWGL_DOUBLEBUFFER | YWGL_DEPTH);
  window->Render();
  EXPECT_TRUE(window->calls.empty()) << "Render before Create draws nothing";

  window->Create();
  // Refresh during creation paints before the context exists: no drawing.
  EXPECT_EQ(window->calls, (Calls{"Create", "Paint", "InitGL", "Resize 64 48"}));
  ASSERT_NE(window->Context(), nullptr);
  EXPECT_EQ(glXGetCurrentContext(), window->Context());
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[0], 70.0f / 255.0f);
  EXPECT_FLOAT_EQ(clear[1], 70.0f / 255.0f);
  EXPECT_FLOAT_EQ(clear[2], 70.0f / 255.0f);
  EXPECT_FLOAT_EQ(clear[3], 0.0f);
  EXPECT_EQ(Integer(GL_DOUBLEBUFFER), GL_TRUE);
  EXPECT_GE(Integer(GL_DEPTH_BITS), 24);

  CreateAndShow(*window);
  ExpectOneFrameShown(*window);
}

TEST(ywGLWindowX11, ModeFifteenGetsAlphaDepthAndStencil) {
  auto window = MakeGLWindow(15);
  window->Create();
  EXPECT_GE(Integer(GL_ALPHA_BITS), 8);
  EXPECT_GE(Integer(GL_DEPTH_BITS), 24);
  EXPECT_GE(Integer(GL_STENCIL_BITS), 8);
  EXPECT_EQ(Integer(GL_DOUBLEBUFFER), GL_TRUE);
}

TEST(ywGLWindowX11, SingleBufferedWindowsDrawWithoutSwapping) {
  auto window = MakeGLWindow(0);
  CreateAndShow(*window);
  EXPECT_EQ(Integer(GL_DOUBLEBUFFER), GL_FALSE);
  ExpectOneFrameShown(*window);
}

TEST(ywGLWindowX11, AnExposeDrawsExactlyOneFrame) {
  auto window = MakeGLWindow(YWGL_DOUBLEBUFFER);
  CreateAndShow(*window);
  // The mapping's own exposures came with its MapNotify.
  XSync(D(), False);
  PumpEvents(GetWindowList());
  window->calls.clear();

  XClearArea(D(), window->GetHandle(), 0, 0, 0, 0, True);
  ASSERT_TRUE(PumpUntil([&] { return DrawCount(*window) > 0; }));
  XSync(D(), False);
  PumpEvents(GetWindowList());
  EXPECT_EQ(window->calls, (Calls{"Paint", "Draw"}));
}

TEST(ywGLWindowX11, DestroyReleasesTheContextAndStopsDrawing) {
  auto window = MakeGLWindow(YWGL_DOUBLEBUFFER | YWGL_DEPTH);
  CreateAndShow(*window);
  window->Destroy();
  EXPECT_EQ(window->Context(), nullptr);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_EQ(GetWindowList()->Count(), 0);
  window->calls.clear();
  window->Render();
  window->Destroy();
  EXPECT_TRUE(window->calls.empty());

  // Created again, it gets a new context and draws.
  window->Create();
  EXPECT_NE(window->Context(), nullptr);
  window->calls.clear();
  window->Render();
  EXPECT_EQ(window->calls, Calls{"Draw"});
}

TEST(ywGLWindowX11, DeletingACreatedWindowReleasesItsContext) {
  auto window = MakeGLWindow(YWGL_DOUBLEBUFFER);
  window->Create();
  ASSERT_NE(glXGetCurrentContext(), nullptr);
  window.reset();
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_EQ(GetWindowList()->Count(), 0);
}

}  // namespace
