/*
 * Sets up the fixed OpenGL state and draws the viewer's two kinds of screen, the loading text and
 * the model with its optional HUD. StudioView_InitGL comes first, with a context current, and
 * StudioView_SetProjection follows whenever the window size changes, because frames are drawn with
 * the projection it leaves loaded. The 2D passes replace that projection and the culled side only
 * for their own duration. Between calls the matrix mode is modelview.
 */
#include "studio_view.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bump.h"
#include "font.h"
#include "studio.h"
#include "ystdlib.h"

namespace {

constexpr int kLoadingX = 350, kLoadingY = 296;

// Copying the bytes gives the exact float for a bit pattern without breaking the aliasing rules,
// as a pointer cast would.
float FromBits(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// The 2D passes ("Loading...", the HUD): pixel coordinates with y down.
void BeginPixelProjection(int32_t width, int32_t height) {
  // The perspective matrix is saved on the stack, so each call needs its EndPixelProjection. The
  // modelview matrix is not reset and still applies to the text.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  // Text quads are counter-clockwise on screen.
  glCullFace(GL_BACK);
}

void EndPixelProjection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glCullFace(GL_FRONT);
}

}  // namespace

void StudioView_InitGL(cStudioModel& model) {
  glShadeModel(GL_SMOOTH);
  for (GLenum cap : {GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE, GL_DITHER, GL_FOG,
                     GL_AUTO_NORMAL, GL_COLOR_LOGIC_OP, GL_INDEX_LOGIC_OP})
    glDisable(cap);
  glEnable(GL_DEPTH_TEST);
  // With less-or-equal, geometry drawn a second time at the same depth still passes.
  glDepthFunc(GL_LEQUAL);
  glDepthRange(0.0, 10.0);  // the far value is clamped to 1
  glDepthMask(GL_TRUE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  // Fragments with alpha of 0.25 or less are dropped: a texel alpha of 63 (0.247) fails and 64
  // (0.251) passes.
  glAlphaFunc(GL_GREATER, 0.25f);
  glPointSize(5.0f);
  // Clockwise-wound triangles are the visible ones.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glFrontFace(GL_CCW);
  // Blending stays off: the text drawer switches it on per call.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glPolygonOffset(-1.0f, -4.0f);  // the wireframe overlay's lift
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Bump_Init();
  model.InitDefaultTextures();
}

// Fills a column-major perspective matrix whose horizontal field of view is fixed at 90 degrees,
// the vertical one following from the aspect. At 640 x 480 the tangent is 0.75, so matrix[5] is
// 1.333 and the returned half angle is about 0.64 radians, the vertical half.
float BuildProjection(int32_t width, int32_t height, float matrix[16]) {
  const float fovHalfAngle = (float)atan2((double)height, (double)width);
  memset(matrix, 0, 16 * sizeof(float));
  matrix[0] = 1.0f;
  matrix[5] = 1.0f / tanf(fovHalfAngle);
  matrix[10] = FromBits(0xBF800CCD);  // -(far + near) / (far - near), near 0.1, far 512
  matrix[11] = -1.0f;
  matrix[14] = FromBits(0xBE4CD70B);  // -2 far near / (far - near)
  return fovHalfAngle;
}

float StudioView_SetProjection(int32_t width, int32_t height) {
  float projection[16];
  const float fovHalfAngle = BuildProjection(width, height, projection);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return fovHalfAngle;
}

void StudioView_DrawLoading(int32_t width, int32_t height, cFont& font) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  BeginPixelProjection(width, height);
  font.DrawString("Loading...", kLoadingX, kLoadingY);
  EndPixelProjection();
}

void StudioView_DrawFrame(cStudioModel& model, const StudioCameraRef& camera, int32_t width,
                          int32_t height, cFont& font, bool hud) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The view matrix and the model's eye position are refreshed together, and only when flagged.
  // Whoever changes the camera's origin or angles must set the flag, or the old view is drawn.
  if (*camera.viewDirty) {
    const float negatedOrigin[3] = {-camera.origin[0], -camera.origin[1], -camera.origin[2]};
    Y_BuildViewMatrix(-camera.angles[2], -camera.angles[0], -camera.angles[1], negatedOrigin,
                      camera.viewMatrix);
    *camera.viewDirty = 0;
    memcpy(model.eyeOrigin, camera.origin, sizeof model.eyeOrigin);
  }
  // Restoring the modelview matrix afterwards keeps the camera's transform out of the HUD pass.
  glPushMatrix();
  glLoadMatrixf(camera.viewMatrix);
  model.DrawModel();
  glPopMatrix();

  BeginPixelProjection(width, height);
  if (hud) model.DrawHUD(width, height, font);
  EndPixelProjection();
}
