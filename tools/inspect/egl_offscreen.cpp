#include "egl_offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace {

constexpr GLenum kMaxRenderbufferSize = 0x84E8;  // GL_MAX_RENDERBUFFER_SIZE, OpenGL 3.0

bool HasExtension(const char* list, const char* name) {
  const size_t length = strlen(name);
  for (const char* p = list; p && (p = strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == ' ' || p[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

EGLDisplay OpenSurfacelessDisplay() {
  // NOTE: with no vendor library at all, GLVND answers the client query with null.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    ToolFail("no EGL display: EGL lacks Mesa's surfaceless platform (is libegl-mesa0 installed?)");
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                               EGL_DEFAULT_DISPLAY, nullptr)
                                          : EGL_NO_DISPLAY;
  if (display == EGL_NO_DISPLAY) ToolFail("no EGL display: the surfaceless platform gave none");
  EGLint major, minor;
  if (!eglInitialize(display, &major, &minor))
    ToolFail("no EGL display: the surfaceless display cannot be initialised (EGL error 0x%04X)",
             eglGetError());
  return display;
}

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint name) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, name, &value);
  return value;
}

// The format the viewer's window gets from glXChooseVisual: 8 bits per
// colour channel, no alpha, the deepest depth buffer on offer (at least 24
// bits), the smallest stencil, one sample. NOTE: Mesa lists 10-bit colour
// first, and its 32-bit depth buffer offsets the wireframe's lines by
// another amount than a 24-bit one: either would change pixels.
EGLConfig ChooseViewerConfig(EGLDisplay display) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE,
                           EGL_PBUFFER_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_DEPTH_SIZE,
                           24,
                           EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count < 1) count = 0;
  std::vector<EGLConfig> configs(size_t(count > 0 ? count : 1));
  eglChooseConfig(display, wanted, configs.data(), count, &count);
  EGLConfig best = nullptr;
  EGLint bestRank[3] = {};
  for (EGLint i = 0; i < count; ++i) {
    const EGLConfig c = configs[size_t(i)];
    const bool eightBits = Attribute(display, c, EGL_RED_SIZE) == 8 &&
                           Attribute(display, c, EGL_GREEN_SIZE) == 8 &&
                           Attribute(display, c, EGL_BLUE_SIZE) == 8;
    if (!eightBits || Attribute(display, c, EGL_SAMPLES) != 0) continue;
    // Higher is better: no alpha, then depth bits, then fewer stencil bits.
    const EGLint rank[3] = {Attribute(display, c, EGL_ALPHA_SIZE) == 0,
                            Attribute(display, c, EGL_DEPTH_SIZE),
                            -Attribute(display, c, EGL_STENCIL_SIZE)};
    if (!best || std::lexicographical_compare(bestRank, bestRank + 3, rank, rank + 3)) {
      best = c;
      std::copy(rank, rank + 3, bestRank);
    }
  }
  if (!best)
    ToolFail(
        "no EGL context: no configuration with 8-bit RGB, a 24-bit depth buffer and "
        "OpenGL pbuffers");
  return best;
}

// Refuses a size over what EGL says its pbuffers hold or what the context
// can draw into, naming the limit, before any pixel memory is asked for.
// NOTE: Mesa makes pbuffers past its stated maximum, but slowly and at great
// cost (16384 x 16384 took 3 GB); the stated maximum is what EGL promises.
void CheckRenderSize(EGLDisplay display, EGLConfig config, EGLContext context, int width,
                     int height) {
  struct Limit {
    EGLint width, height;
    const char* name;
  };
  std::vector<Limit> limits;
  const EGLint pbufferWidth = Attribute(display, config, EGL_MAX_PBUFFER_WIDTH);
  const EGLint pbufferHeight = Attribute(display, config, EGL_MAX_PBUFFER_HEIGHT);
  if (pbufferWidth > 0 && pbufferHeight > 0)
    limits.push_back({pbufferWidth, pbufferHeight, "EGL_MAX_PBUFFER_WIDTH x HEIGHT"});
  // The GL's own limits need the context current; without a surface where EGL allows that.
  if (HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") &&
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    GLint viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(kMaxRenderbufferSize, &renderbuffer);
    glGetError();  // a context without renderbuffers leaves it 0
    if (viewport[0] > 0 && viewport[1] > 0)
      limits.push_back({viewport[0], viewport[1], "GL_MAX_VIEWPORT_DIMS"});
    if (renderbuffer > 0)
      limits.push_back({renderbuffer, renderbuffer, "GL_MAX_RENDERBUFFER_SIZE"});
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  for (const Limit& limit : limits) {
    if (width > limit.width || height > limit.height)
      ToolFail("%d x %d pixels: this OpenGL renders offscreen at most %d x %d (%s)", width, height,
               limit.width, limit.height, limit.name);
  }
  const EGLint pixels = Attribute(display, config, EGL_MAX_PBUFFER_PIXELS);
  if (pixels > 0 && int64_t(width) * height > pixels)
    ToolFail(
        "%d x %d pixels: this OpenGL renders offscreen at most %d pixels "
        "(EGL_MAX_PBUFFER_PIXELS)",
        width, height, pixels);
}

}  // namespace

cEglOffscreen::cEglOffscreen(int width, int height) : width_(width), height_(height) {
  display_ = OpenSurfacelessDisplay();
  try {
    if (!eglBindAPI(EGL_OPENGL_API)) ToolFail("no EGL context: EGL offers no desktop OpenGL");
    const EGLConfig config = ChooseViewerConfig(display_);
    // No version asked for: the newest compatibility context, which keeps
    // the immediate mode and the ARB programs the viewer draws with.
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT)
      ToolFail("no EGL context: OpenGL context creation failed (EGL error 0x%04X)", eglGetError());
    CheckRenderSize(display_, config, context_, width, height);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, surfaceAttributes);
    if (surface_ == EGL_NO_SURFACE)
      ToolFail("no EGL surface: a %d x %d pbuffer cannot be made (EGL error 0x%04X)", width, height,
               eglGetError());
    if (!eglMakeCurrent(display_, surface_, surface_, context_))
      ToolFail("no EGL context: it cannot be made current (EGL error 0x%04X)", eglGetError());
  } catch (...) {
    Release();
    throw;
  }
}

cEglOffscreen::~cEglOffscreen() { Release(); }

void cEglOffscreen::Release() {
  if (!display_) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_) eglDestroySurface(display_, surface_);
  if (context_) eglDestroyContext(display_, context_);
  eglTerminate(display_);
  eglReleaseThread();
  display_ = context_ = surface_ = nullptr;
}

void cEglOffscreen::ReadPixels(uint8_t* rgb) const {
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  // OpenGL reads the bottom row first.
  const size_t stride = size_t(width_) * 3;
  std::vector<uint8_t> row(stride);
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
    uint8_t* upper = rgb + size_t(top) * stride;
    uint8_t* lower = rgb + size_t(bottom) * stride;
    memcpy(row.data(), upper, stride);
    memcpy(upper, lower, stride);
    memcpy(lower, row.data(), stride);
  }
}
