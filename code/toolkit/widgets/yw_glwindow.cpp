// The OpenGL window: visual choice, context, and the frame hooks.
#include "yw_internal.h"

namespace yWidgets {

ywGLXAttributes BuildGLXAttributes(uint32_t modeFlags) {
  ywGLXAttributes list{};
  auto add = [&list](int value) { list.values[list.count++] = value; };
  add(GLX_RGBA);
  add(GLX_RED_SIZE), add(8);
  add(GLX_GREEN_SIZE), add(8);
  add(GLX_BLUE_SIZE), add(8);
  if (modeFlags & YWGL_DOUBLEBUFFER) add(GLX_DOUBLEBUFFER);
  if (modeFlags & YWGL_ALPHA) add(GLX_ALPHA_SIZE), add(8);
  if (modeFlags & YWGL_DEPTH) add(GLX_DEPTH_SIZE), add(24);
  if (modeFlags & YWGL_STENCIL) add(GLX_STENCIL_SIZE), add(8);
  list.values[list.count] = None;
  return list;
}

void BackgroundClearColor(const XColor& color, float rgb[3]) {
  const float scale = 1.0f / 255.0f;
  rgb[0] = static_cast<float>(color.red / 257) * scale;
  rgb[1] = static_cast<float>(color.green / 257) * scale;
  rgb[2] = static_cast<float>(color.blue / 257) * scale;
}

ywGLWindow::ywGLWindow(uint32_t modeFlags, const char* title, ywWindow* parent, ywRect rect,
                       uint8_t red, uint8_t green, uint8_t blue)
    : ywWindow(title, parent, rect, red, green, blue),
      modeFlags(modeFlags),
      ready(0),
      context(nullptr) {}

// NOTE: releases the context and visual itself, so a window deleted without
// Destroy (the viewers' error path) leaks neither.
ywGLWindow::~ywGLWindow() { ReleaseGL(); }

void ywGLWindow::Create() {
  // A created window keeps its context; creating again only re-registers it.
  if (handle) {
    ywWindow::Create();
    return;
  }
  Display* display = GetDisplay();
  ywGLXAttributes attributes = BuildGLXAttributes(modeFlags);
  visualInfo = glXChooseVisual(display, 0, attributes.values);
  if (visualInfo) depth = visualInfo->depth;

  ywWindow::Create();

  // Without a visual the window falls back to the root visual, and no
  // context is asked for.
  if (visualInfo) context = glXCreateContext(display, visualInfo, nullptr, True);
  if (!context) throw ywException("glXCreateContext failed");
  if (!glXMakeCurrent(display, handle, context)) throw ywException("glXMakeCurrent failed");

  float rgb[3];
  BackgroundClearColor(color.xcolor, rgb);
  glClearColor(rgb[0], rgb[1], rgb[2], 0.0f);

  OnInitGL();
  ywRect size = GetRect();
  OnResize(size.width, size.height);
  ready = 1;
}

void ywGLWindow::Destroy() {
  ReleaseGL();
  ywWindow::Destroy();
}

// Clears ready first, so a Render later in the same pass draws nothing. The
// context is released from the thread before it is destroyed, so it is freed
// now rather than when it stops being current.
void ywGLWindow::ReleaseGL() {
  ready = 0;
  if (context) {
    Display* display = GetDisplay();
    if (glXGetCurrentContext() == context) glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    context = nullptr;
  }
  if (visualInfo) {
    XFree(visualInfo);
    visualInfo = nullptr;
  }
}

void ywGLWindow::OnPaint() { Render(); }

void ywGLWindow::Render() {
  if (!ready) return;
  OnDraw();
  if (modeFlags & YWGL_DOUBLEBUFFER) glXSwapBuffers(GetDisplay(), GetHandle());
}

void ywGLWindow::OnInitGL() {}
void ywGLWindow::OnDraw() {}
void ywGLWindow::OnResize(int, int) {}

}  // namespace yWidgets
