#include "previews.h"

#include <algorithm>
#include <cmath>

#include "animation_writer.h"
#include "asset_checker.h"
#include "offscreen_render.h"

namespace {

// Beyond these a preview would be a still picture or a blur: not worth a file.
constexpr double kSlowestFps = 0.1;
constexpr double kFastestFps = 1000;

}  // namespace

bool PlanPreview(int frameCount, float rate, PreviewPlan* plan) {
  const int playable = frameCount - 1;
  if (playable < 1 || !std::isfinite(rate) || !(rate > 0)) return false;
  const int frames = std::min(playable, kPreviewMaxFrames);
  // The whole sequence in the same time: fewer frames, each shown longer.
  const double fps = double(rate) * frames / playable;
  if (fps < kSlowestFps || fps > kFastestFps) return false;
  plan->frames = frames;
  plan->fps = fps;
  plan->secondsStep = double(playable) / frames / double(rate);
  return true;
}

std::string PreviewName(const std::string& path) {
  std::string name = ThumbnailName(path);
  return name.replace(name.size() - 4, 4, ".webp");
}

void WritePreview(cOffscreenRenderer& renderer, const PreviewPlan& plan, int width, int height,
                  const std::string& path, const std::string& shownAs) {
  AnimationSettings settings;
  settings.format = AnimationFormat::kWebp;
  settings.width = width;
  settings.height = height;
  settings.frameCount = plan.frames;
  settings.fps = plan.fps;
  settings.quality = kPreviewQuality;
  WriteAnimation(path, shownAs, settings, [&](int k, uint8_t* rgb) {
    renderer.SetTime(float(plan.secondsStep * k));
    renderer.Draw(rgb);
  });
}
