// What the HUD says and where: the text layout as data, computed from the
// model's state without OpenGL, so it can be checked as tables.
#pragma once

#include <cstdint>

#include "ymd_format.h"

// The values the HUD shows, read fresh every frame.
struct HudState {
  const YMD_Header* header;  // processed image; null: nothing is loaded
  const char* path;
  int32_t triangleCount;
  int32_t vertexCount;
  int32_t sequence;
  int32_t skin;
  int32_t lod;
  int32_t lodCount;
  const char* mapName;  // of the current map mode
  uint32_t flags;       // display flags (STUDIO_*)
  bool bumpShown;       // bump mapping supported and switched on
};

struct HudColour {
  float r, g, b, a;
};

constexpr HudColour kHudWhite{1, 1, 1, 1};
constexpr HudColour kHudYellow{1, 1, 0.25f, 1};
constexpr HudColour kHudGrey{0.5f, 0.5f, 0.5f, 1};

struct HudText {
  char text[272];  // the longest is the 259-character path
  int32_t x, y;    // top-left corner, pixels, y down
  HudColour colour;
};

// Left column, up to 9 sequence rows, nine toggle lines of up to three
// pieces each and the bottom line.
constexpr int kHudMaxTexts = 80;

struct HudLayout {
  HudText texts[kHudMaxTexts];
  int count;
};

// The HUD of `state` in a client area of width x height, in drawing order.
// Nothing when no model is loaded.
void LayoutHUD(const HudState& state, int32_t width, int32_t height, HudLayout* layout);

// The name of an activity number, or null when the table has none.
const char* ActivityName(int32_t activity);
