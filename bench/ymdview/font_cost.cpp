// Where the overlay text's frame time goes on llvmpipe. In a private Xvfb,
// an 800 x 600 double-buffered window is cleared and swapped in a loop with
// different text loads drawn in a pixel projection; each load's frame time
// is compared with the bare clear-and-swap measured in the same run. Then
// the viewer's own window draws the walker with and without its HUD, bump
// mapping on and off: the HUD's share of the frame time.
//   ymdview_font_cost [seconds per sample] [runs]
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bump.h"
#include "font.h"
#include "studio.h"
#include "support/xvfb_server.h"
#include "viewer_window.h"
#include "ymdlib.h"
#include "ymdview.h"
#include "ystdlib.h"
#include "ywidgets.h"
#include "program_args.h"

// Two measurements share one timing function and one font. In the first, main puts each entry of a
// table of loads into the draw member of a BenchWindow, whose OnDraw clears and then calls it, and
// FrameTime renders the window in a loop. In the second, a ModelWindow draws the walker while main
// flips its hud flag and bumpEnabled between samples. Samples are gathered run by run and reduced
// to medians. The loads share one GL context, so each puts back the enables and filters it
// changed.
cViewerWindow* viewerWindow = nullptr;  // for the screenshot writer, unused here

namespace {

using namespace yWidgets;
using Clock = std::chrono::steady_clock;

class BenchWindow : public ywGLWindow {
 public:
  BenchWindow()
      : ywGLWindow(YWGL_DOUBLEBUFFER | YWGL_DEPTH, "font cost", nullptr, {800, 600, 0, 0}, 70, 70,
                   70) {}
  // Depth and alpha test are on by default, so the loads that switch one of them off show what
  // that test costs. GL_LEQUAL lets a later quad at the same depth draw over an earlier one.
  void OnInitGL() override {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.25f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  }
  // Bottom is h and top is 0, so y grows downwards and one unit is one pixel. Flat vertices at z =
  // 0 land in the middle of the depth range and pass against the cleared depth.
  void OnResize(int w, int h) override {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void OnDraw() override {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // An empty function means the frame is just the clear and the swap.
    if (draw) draw();
  }
  // The loads capture main's font and strings by reference, so those must outlive every frame
  // drawn with them.
  std::function<void()> draw;
};

// The viewer's window, with the HUD optional.
class ModelWindow : public cViewerWindow {
 public:
  ModelWindow(cStudioModel& model, cFont& font)
      : cViewerWindow({800, 600, 0, 0}, model, font), model_(model) {}
  void OnDraw() override {
    // While viewDirty is set the full draw runs even with hud off, so the short path below uses
    // viewMatrix only when it is not marked stale.
    if (hud || viewDirty) return cViewerWindow::OnDraw();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glLoadMatrixf(viewMatrix);
    model_.DrawModel();
    glPopMatrix();
  }
  bool hud = true;

 private:
  cStudioModel& model_;
};

// Takes its own copy to sort and needs at least one value. For an even count it gives the upper of
// the two middle values: of 4 samples, the third smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Covers a single pixel in the top left corner, so filling costs next to nothing and the time left
// is that of submitting the quad and changing state.
void OnePixelQuad() {
  glBegin(GL_QUADS);
  glVertex2s(0, 0), glVertex2s(0, 1), glVertex2s(1, 1), glVertex2s(1, 0);
  glEnd();
}

// Milliseconds per frame over `seconds`.
template <class Window>
double FrameTime(Window& window, double seconds) {
  // Twenty unmeasured frames get first-use work out of the way, and glFinish then waits for them
  // so that none of their drawing falls inside the measured span.
  for (int i = 0; i < 20; ++i) window.Render();
  glFinish();
  int frames = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    window.Render();
    ++frames;
  }
  // Waits until the counted frames are really drawn before the clock is read. The last frame may
  // run past the end time, so the division uses the elapsed time and not the requested one: 250
  // frames in 1.002 s give 4.008 ms.
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  ParseProgramArguments(argc, argv, "ymdview_font_cost",
                        "usage: ymdview_font_cost [SECONDS [RUNS]]\n  the overlay font's drawing cost (1 s, 3 runs)\n", 0, 2);
  const double seconds = argc > 1 ? atof(argv[1]) : 1.0;
  const int runs = argc > 2 ? atoi(argv[2]) : 3;
  ytest::XvfbServer server;
  // Both variables must be set before the first window is made, because the display connection and
  // Mesa's choice of driver read them then.
  setenv("DISPLAY", server.DisplayName().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);

  BenchWindow window;
  window.Create();
  window.Show();
  cFont font;
  font.BuildTexture();

  // About what the HUD draws: 45 strings, 400 characters.
  std::vector<std::string> lines;
  // Every third string has 20 characters and the others have one: 15 x 20 + 30 x 1 = 330
  // characters.
  for (int i = 0; i < 45; ++i) lines.push_back(std::string(i % 3 ? 1 : 20, 'A' + i % 26));
  const struct {
    const char* name;
    std::function<void()> draw;
  } loads[] = {
      {"clear and swap", nullptr},
      {"45 strings through cFont",
       [&] {
         // The strings go 12 pixels apart, from y = 12 to y = 540, so 45 of them stay below the
         // wrap at 580.
         int y = 0;
         for (const std::string& line : lines) font.DrawString(line.c_str(), 4, (y += 12) % 580);
       }},
      {"45 strings, one DrawTexts batch",
       [&] {
         // Static, so that the vector keeps its capacity and frames after the first do not
         // allocate. The entries point into lines, which does not change.
         static std::vector<cFontText> texts;
         texts.clear();
         int y = 0;
         for (const std::string& line : lines)
           texts.push_back(cFontText{line.c_str(), 4, (y += 12) % 580, {1, 1, 1, 1}});
         font.DrawTexts(texts.data(), (int)texts.size());
       }},
      {"one 400-character string",
       [&] {
         // Built on the first call only, so making the string is not part of the frame time.
         static std::string all(400, 'x');
         font.DrawString(all.c_str(), 0, 100);
       }},
      {"one 400-character string, no depth test",
       [&] {
         static std::string all(400, 'x');
         glDisable(GL_DEPTH_TEST);
         font.DrawString(all.c_str(), 0, 100);
         glEnable(GL_DEPTH_TEST);
       }},
      {"one 400-character string, no alpha test",
       [&] {
         static std::string all(400, 'x');
         glDisable(GL_ALPHA_TEST);
         font.DrawString(all.c_str(), 0, 100);
         glEnable(GL_ALPHA_TEST);
       }},
      {"one 400-character string, nearest filter",
       [&] {
         static std::string all(400, 'x');
         // The filter belongs to the bound texture, so the font has to be bound before it is
         // changed. It also outlasts the frame, which is why linear filtering is set again at the
         // end.
         font.DrawString("x", 0, 0);  // binds the font
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
         font.DrawString(all.c_str(), 0, 100);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
       }},
      {"45 empty blended quads",
       [&] {
         glEnable(GL_BLEND);
         for (int i = 0; i < 45; ++i) {
           // No vertices are sent, which leaves the cost of 90 blend function changes and 90 empty
           // begin and end pairs.
           glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
           glBegin(GL_QUADS);
           glEnd();
           glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
           glBegin(GL_QUADS);
           glEnd();
         }
         glDisable(GL_BLEND);
       }},
      {"45 x 2 one-pixel quads, blend switched",
       [&] {
         for (int i = 0; i < 45; ++i) {
           // Blending is switched on and off for every pair of quads here; the next load does it
           // once per frame, so the two differ by 44 enable and disable pairs.
           glEnable(GL_BLEND);
           glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
           OnePixelQuad();
           glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
           OnePixelQuad();
           glDisable(GL_BLEND);
         }
       }},
      {"90 one-pixel quads, blend func switched only",
       [&] {
         glEnable(GL_BLEND);
         for (int i = 0; i < 45; ++i) {
           glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
           OnePixelQuad();
           glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
           OnePixelQuad();
         }
         glDisable(GL_BLEND);
       }},
      {"90 one-pixel quads, colour switched only",
       [&] {
         for (int i = 0; i < 45; ++i) {
           glColor4f(1, 1, 1, 1);
           OnePixelQuad();
           glColor4f(1, 1, 0.25f, 1);
           OnePixelQuad();
         }
       }},
      {"90 one-pixel quads, blend enable toggled only",
       [&] {
         for (int i = 0; i < 90; ++i) {
           // Even quads are drawn unblended and odd ones blended. The last, number 89, leaves
           // blending on, hence the disable after the loop.
           if (i % 2)
             glEnable(GL_BLEND);
           else
             glDisable(GL_BLEND);
           OnePixelQuad();
         }
         glDisable(GL_BLEND);
       }},
      {"90 one-pixel quads, no state change",
       [&] {
         // The yardstick for the other 90-quad loads: what they take beyond this is the price of
         // their state changes.
         for (int i = 0; i < 90; ++i) {
           OnePixelQuad();
         }
       }},
  };
  std::vector<std::vector<double>> times(sizeof loads / sizeof loads[0]);
  // Each run goes through all loads once, so a slow spell of the machine is spread over them
  // instead of hitting one load's samples.
  for (int run = 0; run < runs; ++run)
    for (size_t i = 0; i < times.size(); ++i) {
      window.draw = loads[i].draw;
      times[i].push_back(FrameTime(window, seconds));
    }
  // Entry 0 must stay the bare clear and swap, as the printed differences are taken from it.
  const double base = Median(times[0]);
  printf("frame time on llvmpipe, 800 x 600, medians of %d runs\n", runs);
  for (size_t i = 0; i < times.size(); ++i)
    printf("  %-42s %7.3f ms  (+%.3f ms)\n", loads[i].name, Median(times[i]),
           Median(times[i]) - base);
  window.Destroy();

  // The walker in the viewer's window, as the viewer starts it.
  Y_MathLib_Initialize(0, 0, 0);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(1);
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(1);
  // The first word carries the table's size in bytes and is filled in before the table is handed
  // over.
  physicsTable[0] = sizeof physicsTable;
  InitializeEx(physicsTable);
  static cStudioModel model;
  ModelWindow viewer(model, font);
  viewer.Create();
  viewer.Show();
  // Built again because the viewer's window is a new one and textures belong to a GL context.
  font.BuildTexture();
  model.LoadFromFile(WALKER_MODEL);
  float position[3], angles[3];
  model.GetInitialView(viewer.fovHalfAngle, position, angles);
  viewer.PlaceCamera(position, angles);
  viewer.loading = false;
  // One full frame after placing the camera brings the view matrix up to date before any frame is
  // drawn without the HUD.
  viewer.Render();
  std::vector<double> withHud[2], withoutHud[2];
  // Index 1 holds the samples with bump mapping and index 0 those without. The two HUD settings
  // are timed back to back, so their difference suffers little from drift.
  for (int run = 0; run < runs; ++run)
    for (int bump : {1, 0}) {
      bumpEnabled = bump;
      viewer.hud = true;
      withHud[bump].push_back(FrameTime(viewer, seconds));
      viewer.hud = false;
      withoutHud[bump].push_back(FrameTime(viewer, seconds));
    }
  printf("the walker in the viewer's window\n");
  for (int bump : {1, 0}) {
    const double full = Median(withHud[bump]), bare = Median(withoutHud[bump]);
    // The share is relative to the full frame: 10 ms with the HUD and 8 ms without it give 20 %.
    printf("  bump mapping %-3s: %7.3f ms a frame, %7.3f ms without the HUD: HUD share %.1f %%\n",
           bump ? "on" : "off", full, bare, 100.0 * (full - bare) / full);
  }
  // The model and the bump mapping are shut down while the viewer's window still exists.
  model.FreeModel();
  Bump_Shutdown();
  viewer.Destroy();
  return 0;
}
