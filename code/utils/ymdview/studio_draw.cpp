// Drawing the loaded model: one submodel per body part, skinned on the CPU
// into the model's fixed streams, its meshes bound to their materials and
// sent in immediate mode, then the overlays the flags ask for.
#include <GL/gl.h>
#include <GL/glext.h>

#include "bump.h"
#include "studio.h"
#include "studio_internal.h"
#include "ystdlib.h"

namespace {

constexpr int kUnitsPastDecal = 3;  // normal, gloss, white on units 1 to 3

}  // namespace

void cStudioModel::DrawModel() {
  if (!header || header->bodyPartCount <= 0) return;
  // Restarted for each draw because DrawMeshes adds to both once per body part; the HUD shows the
  // totals.
  triangleCount = 0;
  vertexCount = 0;
  BuildBoneTransforms();

  // The placement matrix and the model-space light and eye vectors are cached. Code that changes
  // origin, angles, lightOrigin or eyeOrigin must set transformDirty, or the next draw uses the
  // old values.
  if (transformDirty) {
    Y_BuildTransformMatrix(angles[1], angles[0], angles[2], origin, transform);
    float toLight[3], toEye[3];
    for (int i = 0; i < 3; ++i) {
      toLight[i] = origin[i] - lightOrigin[i];
      toEye[i] = origin[i] - eyeOrigin[i];
    }
    // The first 12 floats of the placement, read as a bone matrix, turn a
    // world direction into model space.
    Y_VectorRotate(toLight, transform, lightLocal);
    Y_VectorRotate(toEye, transform, eyeLocal);
    transformDirty = 0;
  }

  glPushMatrix();
  glMultMatrixf(transform);
  for (int32_t part = 0; part < header->bodyPartCount; ++part) {
    SetupSubmodel(part);
    if (!currentSubmodel) continue;
    DrawMeshes();
    // Drawn inside the loop, while currentSubmodel and the skinned streams still belong to this
    // body part; the next pass overwrites them.
    if (flags & STUDIO_WIREFRAME) DrawWireframe();
    if (flags & STUDIO_TANGENTS) DrawTangentBasis();
  }
  glDisable(GL_TEXTURE_2D);
  // The ragdoll replaces the skeleton when both flags are set.
  if (flags & STUDIO_RAGDOLL)
    DrawRagdoll();
  else if (flags & STUDIO_SKELETON)
    DrawSkeleton();
  if (flags & STUDIO_HITBOXES) DrawHitboxes();
  if (flags & STUDIO_BBOXES) DrawBoundingBoxes();
  if (flags & STUDIO_ATTACHMENTS) DrawAttachments();
  if (flags & STUDIO_COLLISION) DrawCollision();
  glEnable(GL_TEXTURE_2D);
  glPopMatrix();
}

namespace {

// Points at the skinned positions bound to `bone`: coloured by the bone's
// weight with vertex weighting on, red for the first bone alone with it off.
void DrawBoneMarks(const YMD_Header* header, const YMD_Submodel& submodel, int32_t bone,
                   bool weighting, const float (*positions)[3]) {
  // One index per position entry, running parallel to the skinned positions, picks that entry's
  // weights record.
  const YMD_UInt16* indices = &StudioRecord<YMD_UInt16>(header, submodel.positionWeightsOffset);
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_POINTS);
  for (int32_t i = 0; i < submodel.positionCount; ++i) {
    const YMD_Weights& w =
        StudioRecord<YMD_Weights>(header, submodel.weightsOffset, indices[i].value);
    float colour[3];
    if (!Studio_BoneMark(w, bone, weighting, colour)) continue;
    glColor3fv(colour);
    glVertex3fv(positions[i]);
  }
  glEnd();
  glEnable(GL_TEXTURE_2D);
}

}  // namespace

void cStudioModel::DrawMeshes() {
  if (!header || !currentSubmodel) return;
  const YMD_Submodel& submodel = *currentSubmodel;
  vertexCount += submodel.positionCount;

  // A skin outside the family table falls back to row 0 instead of reading past it.
  const int32_t row = skin > 0 && skin < header->skinFamilyCount ? skin : 0;
  const bool weighting = (flags & STUDIO_WEIGHTING) != 0;
  float(*const streams[YMD_STREAM_COUNT])[3] = {xformVerts, xformNormals, xformTangents,
                                                xformBinormals};
  Studio_SkinSubmodel(header, submodel, boneTransforms, weighting, streams);

  if (selectedBone >= 0 && !(flags & STUDIO_WIREFRAME))
    DrawBoneMarks(header, submodel, selectedBone, weighting, xformVerts);

  const bool bump = Bump_Active();
  // The bone marks leave their last colour current, so white is set again before the meshes are
  // drawn.
  glColor3f(1.0f, 1.0f, 1.0f);
  if (bump) {
    Bump_Begin();
    Bump_SetParameters(lightLocal, eyeLocal);
  }
  const int32_t shownMap = mapMode >= 0 && mapMode < STUDIO_MAPS ? mapMode : 0;
  const cStudioTexture* remembered = nullptr;
  bool batchOpen = false;
  for (int32_t m = 0; m < submodel.meshCount; ++m) {
    const YMD_Mesh& mesh = StudioRecord<YMD_Mesh>(header, submodel.meshOffset, m);
    // The skin table holds skinRefCount entries per family. With 4 references, row 2 and skinRef
    // 1, the texture index is entry 9, while the base texture is entry 1, the same reference in
    // family 0.
    const int16_t index = StudioRecord<YMD_Int16>(header, header->skinOffset,
                                                  row * header->skinRefCount + mesh.skinRef)
                              .value;
    const int16_t baseIndex =
        StudioRecord<YMD_Int16>(header, header->skinOffset, mesh.skinRef).value;
    const cStudioTexture* texture = textures ? &textures[index] : &defaultTexture;
    const cStudioTexture* base = textures ? &textures[baseIndex] : &defaultTexture;

    // Consecutive meshes with the same texture share one glBegin batch. A change of texture must
    // close it first, since OpenGL allows no texture binding between glBegin and glEnd.
    if (texture != remembered) {
      if (batchOpen) {
        glEnd();
        batchOpen = false;
      }
      if (texture->HasMap(shownMap))
        texture->BindMap(shownMap);
      else if (defaultTexture.HasMap(shownMap))
        defaultTexture.BindMap(shownMap);
      else
        glBindTexture(GL_TEXTURE_2D, 0);
      if (bump) {
        // Unit u takes map u, so the unit numbers must keep matching the map numbers. Each unit
        // tries the chosen skin's map, then the one from family 0, then the default, and is
        // otherwise unbound so that no earlier material's map lingers.
        for (int u = 1; u <= kUnitsPastDecal; ++u) {
          bumpActiveTexture(GL_TEXTURE0_ARB + u);
          if (texture->HasMap(u))
            texture->BindMap(u);
          else if (base->HasMap(u))
            base->BindMap(u);
          else if (defaultTexture.HasMap(u))
            defaultTexture.BindMap(u);
          else
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        // Back to unit 0, or the next material's shown map would be bound on unit 3.
        bumpActiveTexture(GL_TEXTURE0_ARB);
      }
      remembered = texture;
    }

    if (mesh.triangleCount <= 0) continue;
    triangleCount += mesh.triangleCount;
    if (!batchOpen) {
      glBegin(GL_TRIANGLES);
      batchOpen = true;
    }
    const YMD_UInt16* indices = &StudioRecord<YMD_UInt16>(header, mesh.indexOffset);
    const YMD_VertexRef* refs = &StudioRecord<YMD_VertexRef>(header, mesh.vertexOffset);
    // Each index picks a vertex reference, which in turn has separate indices into the position,
    // normal, tangent and binormal streams. glVertex3fv comes last because it emits the vertex
    // with the attributes current at that moment.
    for (int32_t i = 0; i < 3 * mesh.triangleCount; ++i) {
      const YMD_VertexRef& ref = refs[indices[i].value];
      glTexCoord2f(ref.s, ref.t);
      if (bump) {
        bumpMultiTexCoord3fv(GL_TEXTURE1_ARB, xformTangents[ref.tangent]);
        bumpMultiTexCoord3fv(GL_TEXTURE2_ARB, xformBinormals[ref.binormal]);
        glNormal3fv(xformNormals[ref.normal]);
      }
      glVertex3fv(xformVerts[ref.position]);
    }
  }
  // The last batch is still open unless no mesh had triangles; it must end before Bump_End changes
  // any state.
  if (batchOpen) glEnd();
  if (bump) Bump_End();
}
