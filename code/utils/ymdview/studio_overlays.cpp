// Debug overlays, drawn by DrawModel in model space. Not drawn yet: each is
// called at its place in the frame so that it can be filled in alone.
#include "studio.h"

void cStudioModel::DrawWireframe() {}
void cStudioModel::DrawTangentBasis() {}
void cStudioModel::DrawSkeleton() {}
void cStudioModel::DrawRagdoll() {}
void cStudioModel::DrawHitboxes() {}
void cStudioModel::DrawBoundingBoxes() {}
void cStudioModel::DrawAttachments() {}
void cStudioModel::DrawCollision() {}
