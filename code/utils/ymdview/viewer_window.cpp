/*
 * Connects window events to the model and to the shared StudioView drawing functions. Input
 * handlers change the model or the remembered buttons and pointer position, a resize stores the
 * size and half angle, and a draw picks the loading frame or the model by `loading`. The main
 * routine computes the camera placement from that half angle, so a resize has to come first.
 */
#include "viewer_window.h"

#include <cstring>

#include "font.h"
#include "screenshot.h"
#include "studio.h"
#include "studio_view.h"

using namespace yWidgets;

// The view starts dirty, so the first model frame builds the matrix, which is all zeros until
// then.
cViewerWindow::cViewerWindow(ywRect rect, cStudioModel& model, cFont& font)
    : ywGLWindow(YWGL_DOUBLEBUFFER | YWGL_DEPTH, "[Yorvane Model Viewer]", nullptr, rect,
                 kStudioBackground, kStudioBackground, kStudioBackground),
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

// The position is stored even with no button held, so a drag starts without a jump: from x 100 to
// 104, dx is 4.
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
  // The matrix itself is rebuilt by the next StudioView_DrawFrame.
  viewDirty = 1;
}

void cViewerWindow::OnInitGL() { StudioView_InitGL(model); }

void cViewerWindow::OnResize(int w, int h) {
  width = w;
  height = h;
  fovHalfAngle = StudioView_SetProjection(w, h);
}

void cViewerWindow::OnDraw() {
  if (loading)
    StudioView_DrawLoading(width, height, font);
  else
    StudioView_DrawFrame(model, StudioCameraRef{cameraOrigin, cameraAngles, viewMatrix, &viewDirty},
                         width, height, font, true);
}
