// The HUD drawn over every frame of the model view.
#include <GL/gl.h>

#include "bump.h"
#include "font.h"
#include "hud_layout.h"
#include "studio.h"

namespace {

HudState StateOf(const cStudioModel& model) {
  return HudState{model.header,      model.path,     model.triangleCount,
                  model.vertexCount, model.sequence, model.skin,
                  model.lod,         model.lodCount, cStudioModel::MapName(model.mapMode),
                  model.flags,       Bump_Active()};
}

}  // namespace

void cStudioModel::DrawHUD(int width, int height, cFont& font) {
  if (!header) return;
  static HudLayout layout;  // about 23 KB: kept off the stack, reused every frame
  LayoutHUD(StateOf(*this), width, height, &layout);
  static cFontText texts[kHudMaxTexts];
  for (int i = 0; i < layout.count; ++i) {
    const HudText& text = layout.texts[i];
    const HudColour& c = text.colour;
    texts[i] = cFontText{text.text, text.x, text.y, {c.r, c.g, c.b, c.a}};
  }
  // One batch: on llvmpipe each string drawn on its own would cost a
  // blend-state change.
  font.DrawTexts(texts, layout.count);
  glColor4f(1, 1, 1, 1);
}
