// The model viewer's view without a window: the fixed OpenGL state, the
// projection and the frame sequence (model, then HUD). The viewer window and
// ymdtool's offscreen renderer both draw through these, so a rendered image
// is the viewer's image.
#pragma once

#include <cstdint>

class cStudioModel;
class cFont;

// The window's background, 8-bit red = green = blue; cleared to with alpha 0.
constexpr uint8_t kStudioBackground = 70;

// Once per context, with it current: the fixed OpenGL state, bump mapping's
// programs and the model's default maps. Passes on Bump_Init's YException.
void StudioView_InitGL(cStudioModel& model);

// The perspective projection of a width x height view: x scale 1 (a
// horizontal half angle of 45 degrees), y scale width / height, near plane
// 0.1 and far plane 512, with the single-precision bit patterns
// 0xBF800CCD (column 2 row 2) and 0xBE4CD70B (column 3 row 2). Also returns
// the vertical half angle atan2(height, width).
float BuildProjection(int32_t width, int32_t height, float matrix[16]);

// Viewport and projection (BuildProjection) for a width x height view, the
// modelview matrix selected and reset; returns the vertical half angle.
float StudioView_SetProjection(int32_t width, int32_t height);

// The "Loading..." frame shown before the model is ready.
void StudioView_DrawLoading(int32_t width, int32_t height, cFont& font);

// The camera: position, angles in degrees (pitch, yaw, roll), the view
// matrix built from them and a flag that asks for it to be rebuilt.
struct StudioCameraRef {
  const float* origin;
  const float* angles;
  float* viewMatrix;
  int32_t* viewDirty;
};

// One frame: clear, the model seen from the camera, then the HUD when
// `hud`. A dirty view matrix is rebuilt first and the camera position is
// handed to the model's lighting.
void StudioView_DrawFrame(cStudioModel& model, const StudioCameraRef& camera, int32_t width,
                          int32_t height, cFont& font, bool hud);
