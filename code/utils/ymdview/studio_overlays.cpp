// Debug overlays, drawn by DrawModel over the posed model in model space.
// Each one saves the OpenGL state it changes and puts it back, so switching
// one on never changes how the model or another overlay draws. The geometry
// comes from studio_overlay_geometry; this file only sends it.
#include <GL/gl.h>

#include <cstring>

#include "physlib.h"
#include "studio.h"
#include "studio_internal.h"
#include "studio_overlay_geometry.h"
#include "ystdlib.h"

namespace {

// Everything an overlay may change: enables (texturing, depth test, line
// offset), polygon mode, point size and the current colour.
class cSavedOverlayState {
 public:
  cSavedOverlayState() {
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
  }
  ~cSavedOverlayState() { glPopAttrib(); }
  cSavedOverlayState(const cSavedOverlayState&) = delete;
  cSavedOverlayState& operator=(const cSavedOverlayState&) = delete;
};

constexpr float kJointPointSize = 5.0f;         // skeleton joints, ragdoll roots
constexpr float kRagdollJointPointSize = 6.0f;  // bones with a ragdoll joint
constexpr float kPlainJointPointSize = 3.0f;    // ragdoll overlay, bones without one

const float kRed[3] = {1, 0, 0};
const float kGreen[3] = {0, 1, 0};
const float kBlue[3] = {0, 0, 1};
const float kWhite[3] = {1, 1, 1};
const float kYellow[3] = {1, 1, 0};
const float kBoneLink[3] = {1, 0.7f, 0};
const float kRagdollBox[3] = {0.8f, 0, 0.8f};
const float kLimitSwing[3] = {0, 1, 0.8f};
const float kHitbox[3] = {0.8f, 0, 0};
const float kModelBox[3] = {0.8f, 0, 1};
const float kSequenceBox[3] = {0, 0.8f, 1};

// A packed record's vector field, copied out so it can be passed on aligned.
void Load3(const float field[3], float out[3]) { memcpy(out, field, 3 * sizeof(float)); }

void DrawBox(const float corners[8][3]) {
  glBegin(GL_LINES);
  for (const auto& edge : kBoxEdges) {
    glVertex3fv(corners[edge[0]]);
    glVertex3fv(corners[edge[1]]);
  }
  glEnd();
}

void DrawPosedBox(const float min[3], const float max[3], const float bone[3][4]) {
  float corners[8][3];
  PosedBoxCorners(min, max, bone, corners);
  DrawBox(corners);
}

void DrawPoint(const float position[3], const float colour[3], float size) {
  glPointSize(size);
  glColor3fv(colour);
  glBegin(GL_POINTS);
  glVertex3fv(position);
  glEnd();
}

void DrawLine(const float from[3], const float to[3], const float colour[3]) {
  glColor3fv(colour);
  glBegin(GL_LINES);
  glVertex3fv(from);
  glVertex3fv(to);
  glEnd();
}

void DrawLimitArc(float limit, const float joint[3], const float a[3], const float b[3]) {
  float vertices[kArcMaxVertices][3];
  const int count = LimitArcVertices(limit, joint, a, b, vertices);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < count; ++i) glVertex3fv(vertices[i]);
  glEnd();
}

// The physics library's polygon callback (PhysPolygonFunc): one face as a
// closed loop, in model space.
void DrawCollisionPolygon(void* /*userData*/, int vertexCount, const float* xyz) {
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < vertexCount; ++i) {
    float point[3];
    PhysicsToModel(xyz + 3 * i, point);
    glVertex3fv(point);
  }
  glEnd();
}

// A ragdoll joint's box, posed by its bone.
void DrawRagdollBox(const YMD_RagdollBone& joint, const float bone[3][4]) {
  float min[3], max[3];
  Load3(joint.boundsMin, min);
  Load3(joint.boundsMax, max);
  DrawPosedBox(min, max, bone);
}

// A ragdoll joint's axis arrow and its three limit arcs at `position`,
// oriented by the parent's rotation (the bone's own for a root).
void DrawRagdollLimits(const YMD_RagdollBone& joint, const float (*boneTransforms)[3][4],
                       int32_t bone, int32_t parent, const float position[3]) {
  float storedAxis[3], axis[3], u[3], v[3];
  Load3(joint.axis, storedAxis);
  Y_VectorRotate(storedAxis, boneTransforms[RagdollFrameBone(bone, parent)][0], axis);
  RagdollFrame(axis, u, v);

  float arrow[6][3];
  RagdollArrow(position, axis, u, arrow);
  glColor3fv(kRed);
  glBegin(GL_LINES);
  for (const auto& end : arrow) glVertex3fv(end);
  glEnd();

  glColor3fv(kLimitSwing);
  DrawLimitArc(joint.swingLimit, position, axis, u);
  DrawLimitArc(joint.swingLimit, position, axis, v);
  glColor3fv(kYellow);
  DrawLimitArc(joint.twistLimit, position, v, u);
}

}  // namespace

void cStudioModel::DrawWireframe() {
  if (!header || !currentSubmodel) return;
  const YMD_Submodel& submodel = *currentSubmodel;
  const YMD_UInt16* weightIndices =
      &StudioRecord<YMD_UInt16>(header, submodel.positionWeightsOffset);
  const bool weighting = (flags & STUDIO_WEIGHTING) != 0;

  cSavedOverlayState saved;
  glDisable(GL_TEXTURE_2D);
  // Offset factor and units come from the window's start-up state; they pull
  // the edges toward the viewer. Culling stays as it is.
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBegin(GL_TRIANGLES);
  for (int32_t m = 0; m < submodel.meshCount; ++m) {
    const YMD_Mesh& mesh = StudioRecord<YMD_Mesh>(header, submodel.meshOffset, m);
    const YMD_VertexRef* refs = &StudioRecord<YMD_VertexRef>(header, mesh.vertexOffset);
    const YMD_UInt16* indices = &StudioRecord<YMD_UInt16>(header, mesh.indexOffset);
    for (int32_t i = 0; i < 3 * mesh.triangleCount; ++i) {
      const int32_t p = refs[indices[i].value].position;
      const YMD_Weights& weights =
          StudioRecord<YMD_Weights>(header, submodel.weightsOffset, weightIndices[p].value);
      float rgb[3];
      WireframeColour(weights, selectedBone, weighting, rgb);
      glColor3fv(rgb);
      glVertex3fv(xformVerts[p]);
    }
  }
  glEnd();
}

void cStudioModel::DrawTangentBasis() {
  if (!header || !currentSubmodel) return;
  const YMD_Submodel& submodel = *currentSubmodel;

  cSavedOverlayState saved;
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_LINES);
  for (int32_t m = 0; m < submodel.meshCount; ++m) {
    const YMD_Mesh& mesh = StudioRecord<YMD_Mesh>(header, submodel.meshOffset, m);
    const YMD_VertexRef* refs = &StudioRecord<YMD_VertexRef>(header, mesh.vertexOffset);
    const YMD_UInt16* indices = &StudioRecord<YMD_UInt16>(header, mesh.indexOffset);
    for (int32_t i = 0; i < 3 * mesh.triangleCount; ++i) {
      const YMD_VertexRef& ref = refs[indices[i].value];
      const float* p = xformVerts[ref.position];
      const struct {
        const float* vector;
        const float* colour;
      } axes[3] = {{xformTangents[ref.tangent], kRed},
                   {xformBinormals[ref.binormal], kGreen},
                   {xformNormals[ref.normal], kBlue}};
      for (const auto& axis : axes) {
        const float end[3] = {p[0] + axis.vector[0], p[1] + axis.vector[1], p[2] + axis.vector[2]};
        glColor3fv(axis.colour);
        glVertex3fv(p);
        glVertex3fv(end);
      }
    }
  }
  glEnd();
}

void cStudioModel::DrawSkeleton() {
  if (!header) return;
  cSavedOverlayState saved;
  glDisable(GL_DEPTH_TEST);
  for (int32_t i = 0; i < header->boneCount; ++i) {
    const int32_t parent = StudioRecord<YMD_Bone>(header, header->boneOffset, i).parent;
    float position[3];
    BonePosition(boneTransforms[i], position);
    if (parent >= 0) {
      float parentPosition[3];
      BonePosition(boneTransforms[parent], parentPosition);
      DrawLine(parentPosition, position, kBoneLink);
    }
    const float* colour = i == selectedBone ? kYellow : parent >= 0 ? kBlue : kRed;
    DrawPoint(position, colour, kJointPointSize);
  }
}

void cStudioModel::DrawRagdoll() {
  if (!header) return;
  // Each bone's joint record: the first one that names it.
  const YMD_RagdollBone* joints[YMD_MAX_BONES] = {};
  for (int32_t r = header->ragdollCount - 1; r >= 0; --r) {
    const YMD_RagdollBone& joint = StudioRecord<YMD_RagdollBone>(header, header->ragdollOffset, r);
    joints[joint.bone] = &joint;
  }

  cSavedOverlayState saved;
  // NOTE: all joint boxes go first, in one depth-tested pass. Switching the
  // depth test around every box instead costs llvmpipe about 0.7 ms per
  // joint; drawn first, the boxes lie under the lines and points, which
  // ignore depth anyway.
  glColor3fv(kRagdollBox);
  for (int32_t i = 0; i < header->boneCount; ++i)
    if (joints[i]) DrawRagdollBox(*joints[i], boneTransforms[i]);

  glDisable(GL_DEPTH_TEST);
  for (int32_t i = 0; i < header->boneCount; ++i) {
    const int32_t parent = StudioRecord<YMD_Bone>(header, header->boneOffset, i).parent;
    float position[3];
    BonePosition(boneTransforms[i], position);
    if (parent >= 0) {
      float parentPosition[3];
      BonePosition(boneTransforms[parent], parentPosition);
      DrawLine(parentPosition, position, kBoneLink);
    }
    if (joints[i]) DrawRagdollLimits(*joints[i], boneTransforms, i, parent, position);

    if (parent < 0)
      DrawPoint(position, kRed, kJointPointSize);
    else if (joints[i])
      DrawPoint(position, kBlue, kRagdollJointPointSize);
    else
      DrawPoint(position, kGreen, kPlainJointPointSize);
  }
}

void cStudioModel::DrawHitboxes() {
  if (!header) return;
  cSavedOverlayState saved;
  glColor3fv(kHitbox);
  for (int32_t h = 0; h < header->hitboxCount; ++h) {
    const YMD_Hitbox& hitbox = StudioRecord<YMD_Hitbox>(header, header->hitboxOffset, h);
    float min[3], max[3];
    Load3(hitbox.boundsMin, min);
    Load3(hitbox.boundsMax, max);
    DrawPosedBox(min, max, boneTransforms[hitbox.bone]);
  }
}

void cStudioModel::DrawBoundingBoxes() {
  if (!header) return;
  cSavedOverlayState saved;
  const YMD_Sequence& current =
      StudioRecord<YMD_Sequence>(header, header->sequenceOffset, sequence);
  const struct {
    const float* min;
    const float* max;
    const float* colour;
  } boxes[2] = {{header->boundsMin, header->boundsMax, kModelBox},
                {current.boundsMin, current.boundsMax, kSequenceBox}};
  for (const auto& box : boxes) {
    float min[3], max[3], corners[8][3];
    Load3(box.min, min);
    Load3(box.max, max);
    BoxCorners(min, max, corners);
    glColor3fv(box.colour);
    DrawBox(corners);
  }
}

void cStudioModel::DrawAttachments() {
  if (!header) return;
  cSavedOverlayState saved;
  glDisable(GL_DEPTH_TEST);
  for (int32_t a = 0; a < header->attachmentCount; ++a) {
    const YMD_Attachment& attachment =
        StudioRecord<YMD_Attachment>(header, header->attachmentOffset, a);
    const float(*bone)[4] = boneTransforms[attachment.bone];
    float origin[3], ends[3][3];
    Load3(attachment.origin, origin);
    Y_VectorTransform(origin, bone[0], origin);
    for (int k = 0; k < 3; ++k) {
      Load3(attachment.axes[k], ends[k]);
      Y_VectorTransform(ends[k], bone[0], ends[k]);
    }
    // Each axis fades from red at the origin to white at its end.
    glBegin(GL_LINES);
    for (const auto& end : ends) {
      glColor3fv(kRed);
      glVertex3fv(origin);
      glColor3fv(kWhite);
      glVertex3fv(end);
    }
    glEnd();
    DrawPoint(origin, kGreen, kJointPointSize);
  }
}

void cStudioModel::DrawCollision() {
  auto visit = reinterpret_cast<PhysVisitPolygonsFunc>(physicsTable[PHYS_WORD_VISIT_POLYGONS]);
  if (!collision || !visit) return;
  cSavedOverlayState saved;
  glColor3fv(kYellow);
  visit(collision, nullptr, DrawCollisionPolygon, nullptr);
}
