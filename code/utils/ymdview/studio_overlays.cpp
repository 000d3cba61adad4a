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

void SendBonePosition(const float bone[3][4]) {
  float position[3];
  BonePosition(bone, position);
  glVertex3fv(position);
}

// The line from bone `bone`'s parent to it, inside an open GL_LINES batch;
// nothing for a root.
void SendBoneLink(const YMD_Header* header, const float (*boneTransforms)[3][4], int32_t bone) {
  const int32_t parent = StudioRecord<YMD_Bone>(header, header->boneOffset, bone).parent;
  if (parent < 0) return;
  SendBonePosition(boneTransforms[parent]);
  SendBonePosition(boneTransforms[bone]);
}

// An attachment's origin and axis end points, posed by its bone.
void PoseAttachmentPoints(const YMD_Attachment& attachment, const float bone[3][4], float origin[3],
                          float ends[3][3]) {
  Load3(attachment.origin, origin);
  Y_VectorTransform(origin, bone[0], origin);
  for (int k = 0; k < 3; ++k) {
    Load3(attachment.axes[k], ends[k]);
    Y_VectorTransform(ends[k], bone[0], ends[k]);
  }
}

// The twelve edges of a box as line vertices, inside an open GL_LINES batch.
void SendBoxEdges(const float corners[8][3]) {
  for (const auto& edge : kBoxEdges) {
    glVertex3fv(corners[edge[0]]);
    glVertex3fv(corners[edge[1]]);
  }
}

void SendPosedBoxEdges(const float storedMin[3], const float storedMax[3], const float bone[3][4]) {
  float min[3], max[3], corners[8][3];
  Load3(storedMin, min);
  Load3(storedMax, max);
  PosedBoxCorners(min, max, bone, corners);
  SendBoxEdges(corners);
}

void DrawBox(const float corners[8][3]) {
  glBegin(GL_LINES);
  SendBoxEdges(corners);
  glEnd();
}

// A closed loop as separate segments inside an open GL_LINES batch, which
// covers the same pixels as a line loop and lets many loops share a batch.
void SendLoop(const float (*vertices)[3], int count) {
  for (int i = 0; i < count; ++i) {
    glVertex3fv(vertices[i]);
    glVertex3fv(vertices[(i + 1) % count]);
  }
}

void SendLimitArc(float limit, const float joint[3], const float a[3], const float b[3]) {
  float vertices[kArcMaxVertices][3];
  SendLoop(vertices, LimitArcVertices(limit, joint, a, b, vertices));
}

// The physics library's polygon callback (PhysPolygonFunc): one face as a
// closed loop in model space, inside the batch DrawCollision opened.
void DrawCollisionPolygon(void* /*userData*/, int vertexCount, const float* xyz) {
  float first[3], previous[3], point[3];
  for (int i = 0; i < vertexCount; ++i) {
    PhysicsToModel(xyz + 3 * i, point);
    if (i == 0) {
      memcpy(first, point, sizeof point);
    } else {
      glVertex3fv(previous);
      glVertex3fv(point);
    }
    memcpy(previous, point, sizeof point);
  }
  if (vertexCount > 1) {
    glVertex3fv(previous);
    glVertex3fv(first);
  }
}

// A ragdoll joint's axis arrow and its three limit arcs at `position`,
// oriented by the parent's rotation (the bone's own for a root), inside an
// open GL_LINES batch.
void SendRagdollLimits(const YMD_RagdollBone& joint, const float (*boneTransforms)[3][4],
                       int32_t bone, int32_t parent, const float position[3]) {
  float storedAxis[3], axis[3], u[3], v[3];
  Load3(joint.axis, storedAxis);
  Y_VectorRotate(storedAxis, boneTransforms[RagdollFrameBone(bone, parent)][0], axis);
  RagdollFrame(axis, u, v);

  float arrow[6][3];
  RagdollArrow(position, axis, u, arrow);
  glColor3fv(kRed);
  for (const auto& end : arrow) glVertex3fv(end);

  glColor3fv(kLimitSwing);
  SendLimitArc(joint.swingLimit, position, axis, u);
  SendLimitArc(joint.swingLimit, position, axis, v);
  glColor3fv(kYellow);
  SendLimitArc(joint.twistLimit, position, v, u);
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
  // NOTE: links first, then the joints, each in one batch: llvmpipe pays for
  // every batch, and the points belong on top of the lines anyway.
  glColor3fv(kBoneLink);
  glBegin(GL_LINES);
  for (int32_t i = 0; i < header->boneCount; ++i) SendBoneLink(header, boneTransforms, i);
  glEnd();
  glPointSize(kJointPointSize);
  glBegin(GL_POINTS);
  for (int32_t i = 0; i < header->boneCount; ++i) {
    const bool root = StudioRecord<YMD_Bone>(header, header->boneOffset, i).parent < 0;
    glColor3fv(i == selectedBone ? kYellow : root ? kRed : kBlue);
    SendBonePosition(boneTransforms[i]);
  }
  glEnd();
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
  // NOTE: one batch per kind of item, not a few per bone: llvmpipe pays for
  // every batch and most for a switch of the depth test between them
  // (switched around each joint's box, the walker's ragdoll view cost about
  // 9 ms a frame instead of 1.5). The depth-tested boxes go first, so they lie
  // under the lines and points, which ignore depth.
  glColor3fv(kRagdollBox);
  glBegin(GL_LINES);
  for (int32_t i = 0; i < header->boneCount; ++i)
    if (joints[i]) SendPosedBoxEdges(joints[i]->boundsMin, joints[i]->boundsMax, boneTransforms[i]);
  glEnd();

  glDisable(GL_DEPTH_TEST);
  glBegin(GL_LINES);
  for (int32_t i = 0; i < header->boneCount; ++i) {
    glColor3fv(kBoneLink);
    SendBoneLink(header, boneTransforms, i);
    if (!joints[i]) continue;
    float position[3];
    BonePosition(boneTransforms[i], position);
    const int32_t parent = StudioRecord<YMD_Bone>(header, header->boneOffset, i).parent;
    SendRagdollLimits(*joints[i], boneTransforms, i, parent, position);
  }
  glEnd();

  // Roots red at size 5, bones with a joint blue at 6, the others green at 3.
  const struct {
    float size;
    const float* colour;
    bool root, jointed;
  } kinds[] = {{kJointPointSize, kRed, true, false},
               {kRagdollJointPointSize, kBlue, false, true},
               {kPlainJointPointSize, kGreen, false, false}};
  for (const auto& kind : kinds) {
    glPointSize(kind.size);
    glColor3fv(kind.colour);
    glBegin(GL_POINTS);
    for (int32_t i = 0; i < header->boneCount; ++i) {
      const bool root = StudioRecord<YMD_Bone>(header, header->boneOffset, i).parent < 0;
      if (root == kind.root && (root || (joints[i] != nullptr) == kind.jointed))
        SendBonePosition(boneTransforms[i]);
    }
    glEnd();
  }
}

void cStudioModel::DrawHitboxes() {
  if (!header) return;
  cSavedOverlayState saved;
  glColor3fv(kHitbox);
  glBegin(GL_LINES);
  for (int32_t h = 0; h < header->hitboxCount; ++h) {
    const YMD_Hitbox& hitbox = StudioRecord<YMD_Hitbox>(header, header->hitboxOffset, h);
    SendPosedBoxEdges(hitbox.boundsMin, hitbox.boundsMax, boneTransforms[hitbox.bone]);
  }
  glEnd();
}

void cStudioModel::DrawBoundingBoxes() {
  if (!header) return;
  cSavedOverlayState saved;
  const YMD_Sequence& current = StudioSequence(header, sequence);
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
  const auto PoseAttachment = [this](int32_t a, float origin[3], float ends[3][3]) {
    const YMD_Attachment& attachment =
        StudioRecord<YMD_Attachment>(header, header->attachmentOffset, a);
    PoseAttachmentPoints(attachment, boneTransforms[attachment.bone], origin, ends);
  };
  cSavedOverlayState saved;
  glDisable(GL_DEPTH_TEST);
  // Each axis fades from red at the origin to white at its end; the origins
  // follow as green points, all in two batches.
  glBegin(GL_LINES);
  for (int32_t a = 0; a < header->attachmentCount; ++a) {
    float origin[3], ends[3][3];
    PoseAttachment(a, origin, ends);
    for (const auto& end : ends) {
      glColor3fv(kRed);
      glVertex3fv(origin);
      glColor3fv(kWhite);
      glVertex3fv(end);
    }
  }
  glEnd();
  glPointSize(kJointPointSize);
  glColor3fv(kGreen);
  glBegin(GL_POINTS);
  for (int32_t a = 0; a < header->attachmentCount; ++a) {
    float origin[3], ends[3][3];
    PoseAttachment(a, origin, ends);
    glVertex3fv(origin);
  }
  glEnd();
}

void cStudioModel::DrawCollision() {
  auto visit = reinterpret_cast<PhysVisitPolygonsFunc>(physicsTable[PHYS_WORD_VISIT_POLYGONS]);
  if (!collision || !visit) return;
  cSavedOverlayState saved;
  glColor3fv(kYellow);
  // The callback only sends vertices: every face shares this one batch.
  glBegin(GL_LINES);
  visit(collision, nullptr, DrawCollisionPolygon, nullptr);
  glEnd();
}
