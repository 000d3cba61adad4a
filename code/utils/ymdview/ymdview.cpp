// ymdview: shows one .ymd model in an 800 x 600 window, plays its sequences
// and lets the keyboard and mouse change how it is shown.
#include "ymdview.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bump.h"
#include "font.h"
#include "physlib.h"
#include "studio.h"
#include "sysbase.h"
#include "viewer_window.h"
#include "yexception.h"
#include "ymdlib.h"
#include "ystdlib.h"
#include "ytxlib.h"
#include "yw_app.h"
#include "ywidgets.h"

#define Y_SOURCE_FILE "code/utils/ymdview/ymdview"

using namespace yWidgets;

cViewerWindow* viewerWindow = nullptr;

namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr char kUsageText[] = "Usage: ymdview <filename.ymd>\n";

char modelPath[260];
// Constructed in this order, so the font is destroyed before the model.
cStudioModel model;
cFont font;

void OpenWindow() {
  SetProgramName("ymdview");
  ywRect rect = CenteredOnScreen(kWindowWidth, kWindowHeight);
  viewerWindow = new cViewerWindow(rect, model, font);
  viewerWindow->Create();
  viewerWindow->Show();
}

void InitializeLibraries() {
  Y_MathLib_Initialize(0, 0, 0);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(1);
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(1);
  physicsTable[0] = sizeof physicsTable;
  if (!InitializeEx(physicsTable)) Y_THROW("viewerMain", "Failed to initialize physics API");
}

void ShowModel() {
  float position[3], angles[3];
  model.GetInitialView(viewerWindow->fovHalfAngle, position, angles);
  viewerWindow->PlaceCamera(position, angles);

  char name[260];
  Y_ExtractFileName(modelPath, name, sizeof name);
  Y_StripQuotes(name);
  viewerWindow->SetTitle(va("%s [%s]", name, "Yorvane Model Viewer"));
  viewerWindow->loading = false;
  viewerWindow->Refresh();
}

// Never blocks and has no frame cap: redraws as fast as the swap allows, and
// the animation follows the clock.
void RunFrameLoop() {
  ywFrameClock clock;
  clock.last = Plat_Milliseconds();
  while (PumpEvents(GetWindowList())) {
    viewerWindow->Render();
    float seconds = TakeElapsedSeconds(clock, Plat_Milliseconds(), viewerWindow->paused);
    if (seconds > 0.0f) model.AdvanceAnimation(seconds);
  }
}

void Shutdown() {
  model.FreeModel();
  Bump_Shutdown();
  if (physicsTable[PHYS_WORD_SHUTDOWN])
    reinterpret_cast<PhysShutdownFunc>(physicsTable[PHYS_WORD_SHUTDOWN])();
  // NOTE: after an error the window still holds its GL context, which only
  // Destroy releases (a closed window has already been destroyed).
  if (viewerWindow) viewerWindow->Destroy();
  delete viewerWindow;
  viewerWindow = nullptr;
}

}  // namespace

int viewerMain() {
  memset(physicsTable, 0, sizeof physicsTable);
  try {
    OpenWindow();
    font.BuildTexture();
    usleep(20000);
    viewerWindow->Render();  // "Loading..."
    InitializeLibraries();
    model.LoadFromFile(modelPath);
    ShowModel();
    RunFrameLoop();
  } catch (ywException& e) {
    fprintf(stderr, "ERROR: %s\n", e.message);
  } catch (YException& e) {
    fprintf(stderr, "ERROR: %s\n", e.message);
  }
  Shutdown();
  return 0;
}

int main(int argc, char** argv) {
  if (!ChooseFileArgument(argc, argv, ".ymd", modelPath)) {
    fputs(kUsageText, stdout);
    return 1;
  }
  return viewerMain();
}
