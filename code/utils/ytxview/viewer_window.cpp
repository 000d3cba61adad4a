/*
 * Sets fixed OpenGL state once, keeps a pixel-exact projection in step with the window size, and
 * draws either a loading notice or the texture with its overlay text. Resizing stores the size
 * that drawing later passes to the texture. The texture, font and playback are held by reference,
 * so all three must outlive the window.
 */
#include "viewer_window.h"

#include <GL/gl.h>

#include <initializer_list>

#include "font.h"
#include "texture.h"

using namespace yWidgets;

namespace {
constexpr uint8_t kBackground = 70;
}

cTextureViewerWindow::cTextureViewerWindow(ywRect rect, cYtxTexture& texture, cFont& font,
                                           cPlayback& playback)
    : ywGLWindow(YWGL_DOUBLEBUFFER, "[Yorvane Texture Viewer]", nullptr, rect, kBackground,
                 kBackground, kBackground),
      width(0),
      height(0),
      loading(true),
      texture(texture),
      font(font),
      playback(playback) {}

cTextureViewerWindow::~cTextureViewerWindow() {}

void cTextureViewerWindow::OnKeyDown(int key) { HandleViewerKey(key, playback, texture); }

void cTextureViewerWindow::OnInitGL() {
  glShadeModel(GL_SMOOTH);
  for (GLenum cap : {GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_DITHER, GL_NORMALIZE, GL_AUTO_NORMAL,
                     GL_COLOR_LOGIC_OP, GL_INDEX_LOGIC_OP, GL_DEPTH_TEST})
    glDisable(cap);
  glEnable(GL_TEXTURE_2D);
  // Pixels with alpha 0 are dropped, so the magenta backdrop shows there;
  // everything else is drawn opaque (blending stays off for the image).
  glEnable(GL_ALPHA_TEST);
  // The threshold lies below 1/255 (about 0.0039), so an 8-bit alpha of 1 still passes.
  glAlphaFunc(GL_GREATER, 0.001f);
  glEnable(GL_CULL_FACE);
  // Culling goes by the winding seen on screen: with y growing downward and the default front
  // face, a quad must run top-left, bottom-left, bottom-right, top-right to be drawn.
  glCullFace(GL_BACK);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void cTextureViewerWindow::OnResize(int w, int h) {
  width = w;
  height = h;
  glViewport(0, 0, w, h);
  // One unit per pixel, origin at the top-left corner, y growing downward.
  glMatrixMode(GL_PROJECTION);
  // glOrtho multiplies the current matrix, so without this reset each resize would compound the
  // previous projection.
  glLoadIdentity();
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

void cTextureViewerWindow::OnDraw() {
  glClear(GL_COLOR_BUFFER_BIT);
  if (loading) {
    font.DrawString("Loading...", 350, 296);
    return;
  }
  texture.Draw(width, height);
  texture.DrawInfo(width, height, font);
}
