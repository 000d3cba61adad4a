/*
 * Draws a model over and over into either one animation file or a numbered series of PNG views.
 * RenderAnimation settles and claims the output names, then RenderPlanned starts the renderer,
 * asks PlanFrames how many frames there are and whether time moves, and hands one shared drawing
 * step to the animation writer or to the PNG loop. Everything is written to temporary paths and
 * committed at the very end, so an error thrown on the way skips the commit.
 */
#include "animation_render.h"

#include <cstring>
#include <string>
#include <vector>

#include "animation_writer.h"
#include "offscreen_render.h"
#include "output_files.h"
#include "png_io.h"
#include "progress_line.h"
#include "studio.h"
#include "studio_internal.h"
#include "tool_error.h"

namespace {

// What each frame of the output shows.
struct FramePlan {
  int count = 0;
  bool walks = false;  // frame k has its own moment of the sequence
  float rate = 0;      // the sequence's frames per second
  float fps = 0;       // frames per second shown
};

FramePlan PlanFrames(const RenderOptions& options, const cStudioModel& model, bool animated) {
  const YMD_Sequence& sequence =
      StudioRecord<YMD_Sequence>(model.header, model.header->sequenceOffset, model.sequence);
  // The label may fill its array without a terminating zero, so its length is bounded by the
  // array.
  const std::string label(sequence.label, strnlen(sequence.label, sizeof sequence.label));
  FramePlan plan;
  plan.rate = sequence.frameRate;
  const bool still = options.hasFrame || options.hasTime;
  if (options.turntable > 0) {
    plan.count = options.turntable;
    plan.walks = !still && (options.hasSeries || !options.sequence.empty());
  } else {
    if (still)
      ToolFail("--frame and --time choose one moment: an animation plays --frames or a sequence");
    plan.walks = true;
    // The last frame coincides with the first of the next loop.
    plan.count = options.hasSeries ? options.series.Count() : sequence.frameCount - 1;
    // A 31-frame sequence gives 30 output frames, 0 to 29; a one-frame sequence gives 0 and stops
    // here.
    if (plan.count < 1)
      ToolFail("%s: sequence \"%s\" has one frame: there is nothing to animate",
               options.model.c_str(), label.c_str());
  }
  // RenderPlanned divides by the rate whenever the plan walks. The negated comparison turns away
  // NaN as well as zero and negative rates.
  if (plan.walks && !(plan.rate > 0))
    ToolFail("%s: sequence \"%s\" has frame rate %g: it cannot be played", options.model.c_str(),
             label.c_str(), double(plan.rate));
  plan.fps = options.fps > 0 ? options.fps : plan.rate;
  if (animated && !(plan.fps > 0))
    ToolFail("%s: sequence \"%s\" has no frame rate to show frames at: give --fps",
             options.model.c_str(), label.c_str());
  return plan;
}

// The sequence frame that frame k of the output shows.
float PlannedFrame(const RenderOptions& options, int k) {
  // The modulo starts the series over when a turntable has more views than the series has frames:
  // with 10 of them, view 12 shows entry 2.
  return options.hasSeries ? options.series.Frame(k % options.series.Count()) : float(k);
}

void RenderPlanned(const RenderOptions& options, bool animated, AnimationFormat format,
                   const OutputFiles& outputs, const std::vector<std::string>& names) {
  cOffscreenRenderer renderer(options.width, options.height);
  const std::vector<float> frames = renderer.Begin(options);
  cStudioModel& model = renderer.model();
  const FramePlan plan = PlanFrames(options, model, animated);
  // Set once only: with --frame the plan never walks, so draw leaves the model's frame alone.
  if (options.hasFrame) model.frame = frames[0];
  // draw goes back to these angles before each turn, so a view depends on k alone and not on the
  // views drawn before it. A GIF may ask for the same frame twice.
  float placed[3];
  memcpy(placed, model.angles, sizeof placed);

  const auto draw = [&](int k, uint8_t* rgb) {
    if (plan.walks) renderer.SetTime(PlannedFrame(options, k) / plan.rate);
    if (options.turntable > 0) {
      memcpy(model.angles, placed, sizeof placed);
      // With 8 views, view 2 is turned by 90 degrees; the last, view 7, stops at 315, one step
      // short of repeating view 0.
      const float turn[3] = {0, float(360.0 * k / options.turntable), 0};
      model.Rotate(turn);
    }
    renderer.Draw(rgb);
  };

  if (animated) {
    AnimationSettings settings;
    settings.format = format;
    settings.width = options.width;
    settings.height = options.height;
    settings.frameCount = plan.count;
    settings.fps = plan.fps;
    settings.quality = options.quality;
    // Counts draws, not frames, because a large GIF draws each frame twice.
    ProgressLine progress("frames", AnimationDrawCount(settings));
    WriteAnimation(outputs.Temporary(0), names[0], settings, [&](int k, uint8_t* rgb) {
      draw(k, rgb);
      progress.Step();
    });
    return;
  }
  PngImage image;
  image.width = options.width;
  image.height = options.height;
  image.channels = 3;
  image.pixels.resize(size_t(options.width) * size_t(options.height) * 3);
  ProgressLine progress("views", plan.count);
  // A turntable's plan.count is options.turntable, the same number of names that RenderAnimation
  // made.
  for (int k = 0; k < plan.count; ++k) {
    draw(k, image.pixels.data());
    WritePng(outputs.Temporary(size_t(k)), image, names[size_t(k)], PngCompression::kFastest);
    progress.Step();
  }
}

}  // namespace

bool IsAnimationRender(const RenderOptions& options) {
  AnimationFormat format;
  return options.turntable > 0 || AnimationFormatOf(options.output, &format);
}

void RenderAnimation(const RenderOptions& options) {
  AnimationFormat format = AnimationFormat::kWebp;
  const bool animated = AnimationFormatOf(options.output, &format);
  // A negative quality means that none was given.
  if (options.quality >= 0 && !(animated && format == AnimationFormat::kWebp))
    ToolFail("--quality is for .webp outputs");
  std::vector<std::string> names;
  if (animated) {
    names.push_back(options.output);
  } else {
    for (int k = 0; k < options.turntable; ++k)
      names.push_back(SeriesName(options.output, k, options.turntable));
  }
  // Every name is checked and claimed before anything is drawn.
  OutputFiles outputs;
  outputs.Prepare(names, IdentifyInputs({options.model}));
  WithRenderLibraries([&] { RenderPlanned(options, animated, format, outputs, names); });
  outputs.Commit();
}
