// cTextureViewerWindow: ytxview's 800 x 600 OpenGL window.
#pragma once

#include "controls.h"
#include "ywidgets.h"

class cFont;
class cYtxTexture;

class cTextureViewerWindow : public yWidgets::ywGLWindow {
 public:
  // Shows "Loading..." until SetLoaded.
  cTextureViewerWindow(yWidgets::ywRect rect, cYtxTexture& texture, cFont& font,
                       cPlayback& playback);
  ~cTextureViewerWindow() override;

  // Only clears the flag; the picture changes at the next OnDraw, so the caller has to ask for a
  // redraw.
  void SetLoaded() { loading = false; }

  void OnKeyDown(int key) override;
  void OnInitGL() override;
  void OnDraw() override;
  void OnResize(int w, int h) override;

 private:
  // Size from the last OnResize; both are 0 until the first one.
  int32_t width;
  int32_t height;
  bool loading;
  cYtxTexture& texture;
  cFont& font;
  cPlayback& playback;
};
