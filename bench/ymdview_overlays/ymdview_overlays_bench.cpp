// What the debug overlays cost on llvmpipe: frames per second of an 800 x 600
// window showing (a) nothing (clear and swap), (b) the walker as ymdview draws
// it, bump mapping on, and (c) the walker with every overlay switched on.
// The three are interleaved, one sample of each per round, so drift of this
// machine's speed hits them alike; medians over the rounds are printed, with
// the overlays' cost per frame against the model's own.
//   ymdview_overlays_bench [rounds] [seconds per sample]
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "bump.h"
#include "font.h"
#include "physlib.h"
#include "studio.h"
#include "support/xvfb_server.h"
#include "viewer_window.h"
#include "yexception.h"
#include "ymdlib.h"
#include "ymdview.h"
#include "ystdlib.h"
#include "ytxlib.h"
#include "ywidgets.h"
#include "program_args.h"

using namespace yWidgets;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 800, kHeight = 600;
constexpr uint32_t kAllOverlays = STUDIO_SKELETON | STUDIO_ATTACHMENTS | STUDIO_HITBOXES |
                                  STUDIO_BBOXES | STUDIO_TANGENTS | STUDIO_COLLISION |
                                  STUDIO_RAGDOLL | STUDIO_WIREFRAME;

// Static like the viewer's: the model object holds its skinning streams.
cStudioModel model;
cFont font;

}  // namespace

// The viewer's window global, which its screenshot code reads.
cViewerWindow* viewerWindow = nullptr;

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Frames per second over `seconds` of clear, draw, swap, with the model
// animating as in the viewer when `model` is given.
double FramesPerSecond(cViewerWindow& window, cStudioModel* model, double seconds) {
  int frames = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start, now = start;
  while (std::chrono::duration<double>(now - start).count() < seconds) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (model) {
      glPushMatrix();
      glLoadMatrixf(window.viewMatrix);
      model->DrawModel();
      glPopMatrix();
    }
    glXSwapBuffers(GetDisplay(), window.GetHandle());
    ++frames;
    now = Clock::now();
    if (model) model->AdvanceAnimation(std::chrono::duration<float>(now - last).count());
    last = now;
  }
  glFinish();
  return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "ymdview_overlays_bench",
                        "usage: ymdview_overlays_bench [ROUNDS [SECONDS]]\n  ymdview's overlays' frame cost (5 rounds of 2 s)\n", 0, 2);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const double seconds = argc > 2 ? std::max(0.2, atof(argv[2])) : 2.0;
  try {
    // Static, so that it outlives the toolkit's display connection, which
    // closes at exit.
    static ytest::XvfbServer server;
    setenv("DISPLAY", server.DisplayName().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The viewer's own window gives the frames its GL state and projection.
    SetProgramName("ymdview_overlays_bench");
    auto window = std::make_unique<cViewerWindow>(CenteredOnScreen(kWidth, kHeight), model, font);
    window->Create();
    viewerWindow = window.get();
    window->Show();
    font.BuildTexture();
    Y_MathLib_Initialize(0, 0, 0);
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
    YMD_Initialize(nullptr, nullptr);
    YMD_EnableExceptions(true);
    physicsTable[0] = sizeof physicsTable;
    if (!InitializeEx(physicsTable)) {
      fprintf(stderr, "ERROR: Failed to initialize physics API\n");
      return 1;
    }
    model.LoadFromFile(YORVANE_SOURCE_DIR "/samples/models/walker.ymd");
    float eye[3], eyeAngles[3];
    model.GetInitialView(window->fovHalfAngle, eye, eyeAngles);
    window->PlaceCamera(eye, eyeAngles);
    window->loading = false;
    window->Render();  // builds the view matrix

    // Every configuration once per round, so that drift of the machine's
    // speed hits them alike.
    const uint32_t plain = model.flags;
    const struct {
      const char* name;
      bool drawModel;
      uint32_t flags;
    } configurations[] = {
        {"empty frame (clear, swap)", false, plain},
        {"walker", true, plain},
        {"walker, all overlays on", true, plain | kAllOverlays},
        {"  wireframe", true, plain | STUDIO_WIREFRAME},
        {"  tangent basis", true, plain | STUDIO_TANGENTS},
        {"  skeleton", true, plain | STUDIO_SKELETON},
        {"  ragdoll", true, plain | STUDIO_RAGDOLL},
        {"  hitboxes", true, plain | STUDIO_HITBOXES},
        {"  bounding boxes", true, plain | STUDIO_BBOXES},
        {"  attachments", true, plain | STUDIO_ATTACHMENTS},
        {"  collision", true, plain | STUDIO_COLLISION},
    };
    const size_t count = std::size(configurations);
    std::vector<std::vector<double>> samples(count);
    for (int round = 0; round < rounds; ++round)
      for (size_t c = 0; c < count; ++c) {
        model.flags = configurations[c].flags;
        samples[c].push_back(
            FramesPerSecond(*window, configurations[c].drawModel ? &model : nullptr, seconds));
      }
    std::vector<double> ms(count);
    for (size_t c = 0; c < count; ++c) ms[c] = 1000 / Median(samples[c]);

    printf("walker, 800 x 600, llvmpipe, bump mapping %s; medians of %d rounds of %.1f s\n",
           Bump_Active() ? "on" : "off", rounds, seconds);
    printf("%-28s %10s %9s %12s\n", "", "frames/s", "ms", "added ms");
    for (size_t c = 0; c < count; ++c) {
      printf("%-28s %10.1f %9.2f", configurations[c].name, 1000 / ms[c], ms[c]);
      if (c >= 2) printf(" %12.2f", ms[c] - ms[1]);
      printf("\n");
    }
    const double modelMs = ms[1] - ms[0], overlaysMs = ms[2] - ms[1];
    printf("frame rate with all overlays / without: %.2f\n", ms[1] / ms[2]);
    printf("all overlays' cost / the walker's own: %.2f (%.2f ms / %.2f ms per frame)\n",
           overlaysMs / modelMs, overlaysMs, modelMs);
    model.FreeModel();
    Bump_Shutdown();
    reinterpret_cast<PhysShutdownFunc>(physicsTable[PHYS_WORD_SHUTDOWN])();
    window->Destroy();
    viewerWindow = nullptr;
    return 0;
  } catch (const YException& e) {
    fprintf(stderr, "ERROR: %s\n", e.message);
  } catch (const std::exception& e) {
    fprintf(stderr, "ERROR: %s\n", e.what());
  }
  return 1;
}
