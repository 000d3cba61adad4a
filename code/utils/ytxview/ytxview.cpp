// ytxview: shows one .ytx texture over a magenta backdrop, plays its frames
// and scales it from the keyboard.
#include <unistd.h>

#include <cstdio>

#include "arguments.h"
#include "controls.h"
#include "font.h"
#include "sysbase.h"
#include "texture.h"
#include "viewer_window.h"
#include "yexception.h"
#include "ystdlib.h"
#include "ywidgets.h"

using namespace yWidgets;

namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

// Constructed in this order, so the texture outlives the font at exit.
cYtxTexture texture;
cFont font;
cPlayback playback;
cTextureViewerWindow* window = nullptr;

void OpenWindow() {
  SetProgramName("ytxview");
  window = new cTextureViewerWindow(CenteredOnScreen(kWindowWidth, kWindowHeight), texture, font,
                                    playback);
  window->Create();
  window->Show();
}

void LoadTexture(const char* texturePath) {
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  texture.LoadFromFile(texturePath);

  char name[260];
  Y_ExtractFileName(texturePath, name, sizeof name);
  Y_StripQuotes(name);
  window->SetTitle(va("%s [%s]", name, "Yorvane Texture Viewer"));
  window->SetLoaded();
  window->Refresh();
}

// Never blocks and has no frame cap: redraws as fast as the swap allows.
void RunFrameLoop() {
  playback.clock.last = Plat_Milliseconds();
  while (PumpEvents(GetWindowList())) {
    window->Render();
    AdvancePlayback(Plat_Milliseconds(), playback, texture);
  }
}

int ViewerMain(const char* texturePath) {
  try {
    OpenWindow();
    font.BuildTexture();
    usleep(20000);
    window->Render();  // "Loading..."
    LoadTexture(texturePath);
    RunFrameLoop();
  } catch (ywException& e) {
    fprintf(stderr, "ERROR: %s\n", e.message);
  } catch (YException& e) {
    fprintf(stderr, "ERROR: %s\n", e.message);
  }
  // Destroy first: after an error the window still holds its GL context,
  // which only Destroy releases (a closed window has already been destroyed).
  if (window) window->Destroy();
  delete window;
  window = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char texturePath[260];
  if (!ChooseTexturePath(argc, argv, texturePath)) {
    fputs(kUsageText, stdout);
    return 1;
  }
  return ViewerMain(texturePath);
}
