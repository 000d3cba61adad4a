// The viewer's key table and drags: everything they change is the model's
// state (and bump mapping's switch), so they need neither X nor OpenGL.
#include "bump.h"
#include "studio.h"
#include "viewer_window.h"

using namespace yWidgets;

// Changes to the model are made here, while pause and screenshot are returned because they belong
// to the window. Stepping keys pass the current value plus or minus one with no range check, so
// backspace at sequence 0 asks SelectSequence for -1.
ViewerKeyAction ApplyViewerKey(int key, cStudioModel& model) {
  switch (key) {
    case YWK_ENTER:
      model.ResetPlacement();
      break;
    case YWK_SPACE:
      model.SelectSequence(model.sequence + 1);
      break;
    case YWK_BACKSPACE:
      model.SelectSequence(model.sequence - 1);
      break;
    case 'a':
      model.ToggleDisplayFlags(STUDIO_ATTACHMENTS);
      break;
    case 'b':
      model.ToggleDisplayFlags(STUDIO_BBOXES);
      break;
    case 'c':
      model.ToggleDisplayFlags(STUDIO_COLLISION);
      break;
    case 'h':
      model.ToggleDisplayFlags(STUDIO_HITBOXES);
      break;
    case 'k':
      model.ToggleDisplayFlags(STUDIO_SKELETON);
      break;
    case 'l':
      model.SelectLod(model.lod + 1);
      break;
    case 'm':
      model.SelectMapMode(model.mapMode + 1);
      break;
    case 'r':
      model.ToggleDisplayFlags(STUDIO_RAGDOLL);
      break;
    case 's':
      model.SelectSkin(model.skin + 1);
      break;
    case 't':
      model.ToggleDisplayFlags(STUDIO_TANGENTS);
      break;
    case 'u':
      bumpEnabled = !bumpEnabled;
      break;
    case 'v':
      model.ToggleDisplayFlags(STUDIO_WEIGHTING);
      break;
    case 'w':
      model.ToggleDisplayFlags(STUDIO_WIREFRAME);
      break;
    case YWK_PAUSE:
      return ViewerKeyAction::TogglePause;
    case YWK_F3:
      model.SelectBone(model.selectedBone - 1);
      break;
    case YWK_F4:
      model.SelectBone(model.selectedBone + 1);
      break;
    case YWK_F5:
      return ViewerKeyAction::Screenshot;
    default:
      break;
  }
  return ViewerKeyAction::Nothing;
}

// Half a unit per pixel, before the 0.3 that scales some of the translations. With dx 10 and dy 4,
// a is 5 and b is 2: left alone rotates by {2, 5, 0}, right alone translates by {2, 1.5, 0}, both
// translate by {0, 1.5, -0.6}. With no button held the model stays as it is.
void DragModel(cStudioModel& model, bool left, bool right, int dx, int dy) {
  const float a = 0.5f * (float)dx, b = 0.5f * (float)dy;
  // Both buttons must be tested first, or the left branch would take the drag.
  if (left && right) {
    // Window y grows downward, hence the minus: dragging up raises the model.
    const float delta[3] = {0.0f, 0.3f * a, -0.3f * b};
    model.Translate(delta);
  } else if (left) {
    const float delta[3] = {b, a, 0.0f};
    model.Rotate(delta);
  } else if (right) {
    const float delta[3] = {b, 0.3f * a, 0.0f};
    model.Translate(delta);
  }
}
