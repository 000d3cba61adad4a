// cViewerWindow: ymdview's 800 x 600 OpenGL window. It sets the GL state
// once, builds the projection, places the camera in front of the model,
// draws the model and the HUD, and turns keys and drags into changes of the
// model's state. The camera never moves after it is placed: drags move and
// turn the model instead.
#pragma once

#include <cstdint>

#include "studio_view.h"
#include "ywidgets.h"

class cFont;
class cStudioModel;

class cViewerWindow : public yWidgets::ywGLWindow {
 public:
  // Double-buffered with a depth buffer, on a grey (70, 70, 70) background;
  // shows "Loading..." until `loading` is cleared.
  cViewerWindow(yWidgets::ywRect rect, cStudioModel& model, cFont& font);
  ~cViewerWindow() override;

  void OnLeftButtonDown(int x, int y) override;
  void OnRightButtonDown(int x, int y) override;
  void OnLeftButtonUp(int x, int y) override;
  void OnRightButtonUp(int x, int y) override;
  void OnKeyDown(int key) override;
  void OnMouseMove(int x, int y) override;
  void OnInitGL() override;
  void OnDraw() override;
  void OnResize(int w, int h) override;
  virtual void SaveScreenshot();

  // Camera placement, set once by the main routine after loading.
  void PlaceCamera(const float position[3], const float angles[3]);

  int32_t width;
  int32_t height;
  bool loading;
  bool paused;
  int32_t viewDirty;
  float cameraOrigin[3];
  float cameraAngles[3];  // pitch, yaw, roll, degrees
  float fovHalfAngle;     // vertical, radians
  float viewMatrix[16];
  bool leftButtonDown;
  bool rightButtonDown;
  int32_t lastMouseX;
  int32_t lastMouseY;

 private:
  cStudioModel& model;
  cFont& font;
};

// --- what the window does, apart from X and OpenGL, for it and its tests

// What a key asks of the window itself after ApplyViewerKey has changed the
// model's state.
enum class ViewerKeyAction { Nothing, TogglePause, Screenshot };

// The key table. Letters arrive lower-case; keys not in the table do nothing.
ViewerKeyAction ApplyViewerKey(int key, cStudioModel& model);

// A pointer move by (dx, dy) pixels with the given buttons held: left turns
// the model, right moves it toward the camera and sideways, both move it
// sideways and up.
void DragModel(cStudioModel& model, bool left, bool right, int dx, int dy);
