#include "offscreen_render.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bump.h"
#include "egl_offscreen.h"
#include "fit_view.h"
#include "font.h"
#include "output_files.h"
#include "physlib.h"
#include "png_io.h"
#include "studio.h"
#include "studio_internal.h"
#include "studio_view.h"
#include "tool_error.h"
#include "yexception.h"
#include "ymdlib.h"
#include "ystdlib.h"
#include "ytxlib.h"

void InitializeRenderLibraries() {
  Y_MathLib_Initialize(0, 0, 0);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(true);
  memset(physicsTable, 0, sizeof physicsTable);
  physicsTable[0] = sizeof physicsTable;
  if (!InitializeEx(physicsTable)) ToolFail("the physics library cannot be initialised");
}

void ShutdownRenderLibraries() {
  if (physicsTable[PHYS_WORD_SHUTDOWN])
    reinterpret_cast<PhysShutdownFunc>(physicsTable[PHYS_WORD_SHUTDOWN])();
  memset(physicsTable, 0, sizeof physicsTable);
}

void WithRenderLibraries(const std::function<void()>& work) {
  InitializeRenderLibraries();
  try {
    work();
  } catch (...) {
    ShutdownRenderLibraries();
    throw;
  }
  ShutdownRenderLibraries();
}

namespace {

const YMD_Sequence& SequenceAt(const YMD_Header* header, int32_t index) {
  return StudioRecord<YMD_Sequence>(header, header->sequenceOffset, index);
}

// An index, or the label of one of the model's sequences.
int32_t ResolveSequence(const YMD_Header* header, const RenderOptions& options) {
  const std::string& wanted = options.sequence;
  if (wanted.empty()) return 0;
  char* end = nullptr;
  const long index = strtol(wanted.c_str(), &end, 10);
  if (*end == '\0') {
    if (index < 0 || index >= header->sequenceCount)
      ToolFail("--sequence %s: %s has sequences 0 to %d", wanted.c_str(), options.model.c_str(),
               header->sequenceCount - 1);
    return int32_t(index);
  }
  std::string labels;
  for (int32_t i = 0; i < header->sequenceCount; ++i) {
    const YMD_Sequence& sequence = SequenceAt(header, i);
    const std::string label(sequence.label, strnlen(sequence.label, sizeof sequence.label));
    if (label == wanted) return i;
    labels += (i ? ", " : "") + label;
  }
  ToolFail("--sequence: %s has no sequence labelled \"%s\" (it has %s)", options.model.c_str(),
           wanted.c_str(), labels.c_str());
}

void CheckRange(const char* option, int value, int count, const RenderOptions& options,
                const char* what) {
  if (value < 0 || value >= count)
    ToolFail("%s %d: %s has %s 0 to %d", option, value, options.model.c_str(), what, count - 1);
}

void CheckFrame(const char* option, float frame, const YMD_Sequence& sequence) {
  const float last = float(sequence.frameCount - 1);
  if (!(frame >= 0 && frame <= last))
    ToolFail("%s %g: sequence \"%.64s\" has frames 0 to %g", option, frame, sequence.label, last);
}

// The frames to draw; nothing outside the current sequence.
std::vector<float> FramesToDraw(const RenderOptions& options, const YMD_Sequence& sequence) {
  if (!options.hasSeries) {
    if (options.hasFrame) CheckFrame("--frame", options.frame, sequence);
    return {options.frame};
  }
  CheckFrame("--frames", options.series.first, sequence);
  CheckFrame("--frames", options.series.last, sequence);
  std::vector<float> frames;
  for (int i = 0; i < options.series.Count(); ++i) frames.push_back(options.series.Frame(i));
  return frames;
}

// The model's state after the keys and drags the options stand for, each
// checked against the model first.
void ApplyViewerState(cStudioModel& model, const RenderOptions& options) {
  const YMD_Header* header = model.header;
  model.SelectSequence(ResolveSequence(header, options));
  CheckRange("--skin", options.skin, header->skinFamilyCount, options, "skins");
  model.SelectSkin(options.skin);
  CheckRange("--lod", options.lod, model.lodCount, options, "LOD levels");
  model.SelectLod(options.lod);
  model.SelectMapMode(options.map);
  // The viewer starts with no bone selected; SelectBone(-1) would pick the last.
  if (options.bone != -1) {
    CheckRange("--bone", options.bone, header->boneCount, options, "bones");
    model.SelectBone(options.bone);
  }
  if (!options.weights) model.ToggleDisplayFlags(STUDIO_WEIGHTING);
  model.ToggleDisplayFlags(options.overlays);
  bumpEnabled = options.bump;
  const float turn[3] = {options.rotate[0], options.rotate[1], 0};
  if (turn[0] != 0 || turn[1] != 0) model.Rotate(turn);
  if (options.translate[0] != 0 || options.translate[1] != 0 || options.translate[2] != 0)
    model.Translate(options.translate);
}

}  // namespace

cOffscreenRenderer::cOffscreenRenderer(int width, int height)
    : width_(width), height_(height), context_(width, height), model_(new cStudioModel) {
  StudioView_InitGL(*model_);
  fovHalfAngle_ = StudioView_SetProjection(width, height);
  const float grey = float(kStudioBackground) * 0.003921569f;
  glClearColor(grey, grey, grey, 0.0f);
  font_.BuildTexture();
}

cOffscreenRenderer::~cOffscreenRenderer() {
  model_->FreeModel();
  model_->defaultTexture.FreeMaps();
  Bump_Shutdown();
}

std::vector<float> cOffscreenRenderer::Begin(const RenderOptions& options) {
  if (options.width != width_ || options.height != height_)
    ToolFail("%s: a %dx%d render asked of a %dx%d context", options.model.c_str(), options.width,
             options.height, width_, height_);
  hud_ = options.hud;
  try {
    model_->LoadFromFile(options.model.c_str());
  } catch (const YException& error) {
    ToolFail("%s: %s", options.model.c_str(), error.message);
  }
  // The viewer places its camera once, in front of sequence 0, before any key.
  model_->GetInitialView(fovHalfAngle_, cameraOrigin_, cameraAngles_);
  viewDirty_ = 1;
  ApplyViewerState(*model_, options);
  if (options.view == ViewKind::kFit) PlaceFittingCamera();
  const YMD_Sequence& sequence = SequenceAt(model_->header, model_->sequence);
  std::vector<float> frames = FramesToDraw(options, sequence);
  if (options.hasTime) SetTime(options.time);
  return frames;
}

// Frames what the chosen state draws over the whole sequence, so a series
// or an animation keeps one camera. The posed vertices rather than the
// sequence's recorded box: the box also holds every other LOD level and
// body part choice, and converted or hand-made models often carry a box
// that does not match their poses at all (yassets reports those). A model
// with no finite position keeps the viewer's camera.
void cOffscreenRenderer::PlaceFittingCamera() {
  constexpr int kFramesSampled = 32;
  float mins[3], maxs[3];
  if (!model_->GetPosedBounds(kFramesSampled, mins, maxs)) return;
  FitView(mins, maxs, fovHalfAngle_, cameraOrigin_, cameraAngles_);
  viewDirty_ = 1;
}

void cOffscreenRenderer::SetTime(float seconds) {
  model_->frame = 0;
  model_->AdvanceAnimation(seconds);
  // NOTE: AdvanceFrames restarts a texture that passes its last frame at 0,
  // right for the viewer's small steps but not for one step of many loops.
  for (int32_t i = 0; model_->textures && i < model_->header->textureCount; ++i) {
    cStudioTexture& texture = model_->textures[i];
    if (!texture.glNames || !texture.info || !texture.currentFrame) continue;
    for (int m = 0; m < texture.mapCount; ++m) {
      const YTX_Info& info = texture.info[m];
      if (!texture.glNames[m] || info.frameCount <= 1) continue;
      const float at = fmodf(info.frameRate * seconds, float(info.frameCount));
      texture.currentFrame[m] = at >= 0 ? at : 0;  // NaN and a negative rate: the first frame
    }
  }
}

void cOffscreenRenderer::MoveCameraTo(float distance) {
  const YMD_Sequence& sequence = SequenceAt(model_->header, model_->sequence);
  float centre[3], away[3];
  for (int i = 0; i < 3; ++i) {
    centre[i] = 0.5f * (sequence.boundsMin[i] + sequence.boundsMax[i]);
    away[i] = cameraOrigin_[i] - centre[i];
  }
  const float length = std::sqrt(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]);
  if (!(length > 0)) return;
  for (int i = 0; i < 3; ++i) cameraOrigin_[i] = centre[i] + away[i] / length * distance;
  cameraAngles_[0] = std::atan2(away[2], std::hypot(away[0], away[1])) * 57.295776f;
  viewDirty_ = 1;
}

void cOffscreenRenderer::GetCamera(float origin[3], float angles[3]) const {
  std::memcpy(origin, cameraOrigin_, sizeof cameraOrigin_);
  std::memcpy(angles, cameraAngles_, sizeof cameraAngles_);
}

void cOffscreenRenderer::SetCamera(const float origin[3], const float angles[3]) {
  std::memcpy(cameraOrigin_, origin, sizeof cameraOrigin_);
  std::memcpy(cameraAngles_, angles, sizeof cameraAngles_);
  viewDirty_ = 1;
}

void cOffscreenRenderer::Draw(uint8_t* rgb) {
  StudioView_DrawFrame(*model_,
                       StudioCameraRef{cameraOrigin_, cameraAngles_, viewMatrix_, &viewDirty_},
                       width_, height_, font_, hud_);
  context_.ReadPixels(rgb);
}

void cOffscreenRenderer::End() { model_->FreeModel(); }

namespace {

std::string GlString(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "unknown";
}

void RenderAll(const RenderOptions& options, const OutputFiles& outputs,
               const std::vector<std::string>& names, const RenderedImageHook& eachImage) {
  cOffscreenRenderer renderer(options.width, options.height);
  const std::vector<float> frames = renderer.Begin(options);
  const std::string glRenderer = GlString(GL_RENDERER) + ", " + GlString(GL_VERSION);

  PngImage image;
  image.width = options.width;
  image.height = options.height;
  image.channels = 3;
  image.pixels.resize(size_t(options.width) * size_t(options.height) * 3);
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!options.hasTime) renderer.model().frame = frames[i];
    renderer.Draw(image.pixels.data());
    WritePng(outputs.Temporary(i), image, names[i], PngCompression::kFastest);
    if (eachImage) eachImage(i, image, glRenderer, outputs.Temporary(i));
  }
}

}  // namespace

void RenderModel(const RenderOptions& options, const RenderedImageHook& eachImage) {
  std::vector<std::string> names;
  const int count = options.hasSeries ? options.series.Count() : 1;
  for (int i = 0; i < count; ++i)
    names.push_back(options.hasSeries ? SeriesName(options.output, i, count) : options.output);

  // Every output name is checked and claimed before anything is drawn; the
  // model is never overwritten, and the series appears whole or not at all.
  OutputFiles outputs;
  outputs.Prepare(names, IdentifyInputs({options.model}));
  WithRenderLibraries([&] { RenderAll(options, outputs, names, eachImage); });
  outputs.Commit();
}
