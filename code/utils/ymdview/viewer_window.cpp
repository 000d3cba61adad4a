#include "viewer_window.h"

#include <GL/gl.h>

#include <cstring>
#include <initializer_list>

#include "bump.h"
#include "font.h"
#include "screenshot.h"
#include "studio.h"
#include "ystdlib.h"

using namespace yWidgets;

namespace {
constexpr uint8_t kBackground = 70;
constexpr int kLoadingX = 350, kLoadingY = 296;
}  // namespace

cViewerWindow::cViewerWindow(ywRect rect, cStudioModel& model, cFont& font)
    : ywGLWindow(YWGL_DOUBLEBUFFER | YWGL_DEPTH, "[Yorvane Model Viewer]", nullptr, rect,
                 kBackground, kBackground, kBackground),
      width(0),
      height(0),
      loading(true),
      paused(false),
      viewDirty(1),
      cameraOrigin{0, 0, 0},
      cameraAngles{0, 0, 0},
      fovHalfAngle(0),
      viewMatrix{},
      leftButtonDown(false),
      rightButtonDown(false),
      lastMouseX(0),
      lastMouseY(0),
      model(model),
      font(font) {}

cViewerWindow::~cViewerWindow() {}

void cViewerWindow::OnLeftButtonDown(int x, int y) {
  leftButtonDown = true;
  lastMouseX = x;
  lastMouseY = y;
}

void cViewerWindow::OnRightButtonDown(int x, int y) {
  rightButtonDown = true;
  lastMouseX = x;
  lastMouseY = y;
}

void cViewerWindow::OnLeftButtonUp(int, int) { leftButtonDown = false; }
void cViewerWindow::OnRightButtonUp(int, int) { rightButtonDown = false; }

void cViewerWindow::OnMouseMove(int x, int y) {
  DragModel(model, leftButtonDown, rightButtonDown, x - lastMouseX, y - lastMouseY);
  lastMouseX = x;
  lastMouseY = y;
}

void cViewerWindow::OnKeyDown(int key) {
  switch (ApplyViewerKey(key, model)) {
    case ViewerKeyAction::TogglePause:
      paused = !paused;
      break;
    case ViewerKeyAction::Screenshot:
      SaveScreenshot();
      break;
    case ViewerKeyAction::Nothing:
      break;
  }
}

void cViewerWindow::SaveScreenshot() { TakeScreenshot(); }

void cViewerWindow::PlaceCamera(const float position[3], const float angles[3]) {
  memcpy(cameraOrigin, position, sizeof cameraOrigin);
  memcpy(cameraAngles, angles, sizeof cameraAngles);
  viewDirty = 1;
}

void cViewerWindow::OnInitGL() {
  glShadeModel(GL_SMOOTH);
  for (GLenum cap : {GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_DITHER, GL_FOG,
                     GL_AUTO_NORMAL, GL_COLOR_LOGIC_OP, GL_INDEX_LOGIC_OP})
    glDisable(cap);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(0.0, 10.0);  // the far value is clamped to 1
  glDepthMask(GL_TRUE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.25f);
  glPointSize(5.0f);
  // Clockwise-wound triangles are the visible ones.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glFrontFace(GL_CCW);
  // Blending stays off: the text drawer switches it on per call.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glPolygonOffset(-1.0f, -4.0f);  // the wireframe overlay's lift
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Bump_Init();
  model.InitDefaultTextures();
}

void cViewerWindow::OnResize(int w, int h) {
  width = w;
  height = h;
  float projection[16];
  fovHalfAngle = BuildProjection(w, h, projection);
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void cViewerWindow::BeginPixelProjection() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  // Text quads are counter-clockwise on screen.
  glCullFace(GL_BACK);
}

void cViewerWindow::EndPixelProjection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glCullFace(GL_FRONT);
}

void cViewerWindow::OnDraw() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (loading) {
    BeginPixelProjection();
    font.DrawString("Loading...", kLoadingX, kLoadingY);
    EndPixelProjection();
    return;
  }
  if (viewDirty) {
    float negatedOrigin[3] = {-cameraOrigin[0], -cameraOrigin[1], -cameraOrigin[2]};
    Y_BuildViewMatrix(-cameraAngles[2], -cameraAngles[0], -cameraAngles[1], negatedOrigin,
                      viewMatrix);
    viewDirty = 0;
    memcpy(model.eyeOrigin, cameraOrigin, sizeof model.eyeOrigin);
  }
  glPushMatrix();
  glLoadMatrixf(viewMatrix);
  model.DrawModel();
  glPopMatrix();

  BeginPixelProjection();
  model.DrawHUD(width, height, font);
  EndPixelProjection();
}
