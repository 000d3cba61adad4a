// The viewer's model, state and drawing in an offscreen context: ymdtool
// render, and any tool that draws models without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "egl_offscreen.h"
#include "font.h"
#include "png_io.h"
#include "render_options.h"
#include "studio.h"

// The libraries brought up as the viewer's start-up brings them up, once per
// process before any renderer, and shut down after the last one.
void InitializeRenderLibraries();
void ShutdownRenderLibraries();
// Runs `work` between the two, shutting down whether it returns or throws.
void WithRenderLibraries(const std::function<void()>& work);

// One offscreen context of a fixed size with the viewer's GL state and font,
// reused for any number of models one after the other (one per process: the
// viewer's model is a single static object).
class cOffscreenRenderer {
 public:
  // Throws ToolError when there is no EGL context of that size.
  cOffscreenRenderer(int width, int height);
  ~cOffscreenRenderer();
  cOffscreenRenderer(const cOffscreenRenderer&) = delete;
  cOffscreenRenderer& operator=(const cOffscreenRenderer&) = delete;

  // Loads options.model, places the camera as options.view asks and applies
  // the options as the viewer's keys and drags would. Returns the frames to
  // draw. Throws ToolError (one line) for a model the viewer cannot load or an
  // option out of the model's range.
  std::vector<float> Begin(const RenderOptions& options);
  int width() const { return width_; }
  int height() const { return height_; }
  // The model as loaded by Begin: set its frame, advance its time.
  cStudioModel& model() { return *model_; }
  // The moment `seconds` into playing the sequence from its first frame: the
  // frame playback has reached and every animated texture at the frame its
  // own clock has reached, wrapping as the viewer's do.
  void SetTime(float seconds);
  // Moves the camera along the line from the centre of the current
  // sequence's box to where Begin placed it, to `distance` from that centre,
  // and turns it to look at the centre: the view at a viewing distance.
  void MoveCameraTo(float distance);
  // The camera as it stands, and placing it, so that two models can be
  // drawn from one view.
  void GetCamera(float origin[3], float angles[3]) const;
  void SetCamera(const float origin[3], const float angles[3]);
  // Draws the current state into `rgb` (width x height x 3 bytes, top row first).
  void Draw(uint8_t* rgb);
  // Releases the model (Begin does too, before loading the next one).
  void End();

 private:
  void PlaceFittingCamera();

  int width_;
  int height_;
  cEglOffscreen context_;
  // About 400 KB of skinning buffers: on the heap, and only in a process
  // that draws.
  std::unique_ptr<cStudioModel> model_;
  cFont font_;
  bool hud_ = false;
  float fovHalfAngle_ = 0;
  float cameraOrigin_[3] = {};
  float cameraAngles_[3] = {};
  float viewMatrix_[16] = {};
  int32_t viewDirty_ = 1;
};

// Loads the model, applies the options as the viewer's keys and drags would,
// draws each requested frame and writes the image or the series. Nothing is
// written unless every image was made. Throws ToolError (one line) for a
// model the viewer cannot load, an option out of the model's range, no EGL
// context, or an image that cannot be written.
// `eachImage`, when given, sees every image once it is drawn and written
// to `writtenTo` (a temporary that keeps the image until the run ends),
// with the renderer that drew it ("GL_RENDERER, GL_VERSION"); what it
// throws ends the run as a failure would, before anything is put in place.
using RenderedImageHook =
    std::function<void(size_t index, const PngImage& image, const std::string& glRenderer,
                       const std::string& writtenTo)>;
void RenderModel(const RenderOptions& options, const RenderedImageHook& eachImage = {});
