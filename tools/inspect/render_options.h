// What ymdtool render draws: the viewer's state after the keys and drags
// the options stand for, shared by every tool that renders a model.
#pragma once

#include <cstdint>
#include <string>

#include "render_view.h"

// Frames first, first + step, ... up to last, one image each.
struct FrameSeries {
  float first = 0, last = 0, step = 1;
  int Count() const;
  float Frame(int index) const { return first + step * float(index); }
};

struct RenderOptions {
  std::string model;
  std::string output;
  std::string sequence;  // an index or a label; empty: sequence 0
  bool hasFrame = false;
  float frame = 0;
  bool hasTime = false;
  float time = 0;  // seconds played from the start of the sequence
  bool hasSeries = false;
  FrameSeries series;
  int skin = 0;
  int lod = 0;
  int map = 0;       // 0 diffuse, 1 normal, 2 gloss, 3 white
  bool bump = true;  // as the viewer starts
  bool weights = true;
  int bone = -1;          // -1: none selected
  uint32_t overlays = 0;  // STUDIO_* display flags
  bool hud = false;
  int width = 800, height = 600;
  float rotate[2] = {0, 0};  // pitch, yaw in degrees, as a left drag adds them
  float translate[3] = {0, 0, 0};
  ViewKind view = ViewKind::kViewer;  // where the camera is placed
  // Moving outputs (.webp, .gif, or a turntable's .png series).
  float fps = 0;      // 0: the sequence's own rate
  int quality = -1;   // WebP: -1 lossless, else lossy 0 to 100
  int turntable = 0;  // views of one turn about the vertical axis; 0: none
};

// Series output names: "out.png" gives "out0000.png", "out0001.png", ... with
// at least four digits and as many as the last index needs.
std::string SeriesName(const std::string& output, int index, int count);
