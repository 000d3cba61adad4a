// cStudioModel: the model viewer's one loaded model, its viewing state, its
// materials, its collision shape, its pose and its drawing. The renderer
// draws into whatever OpenGL context is current and knows nothing of
// windows, so the same code serves the viewer window and offscreen use.
//
// Files by concern: studio_model.cpp (loading, state, selections),
// studio_textures.cpp (materials, texture search, upload), studio_collision.cpp,
// studio_pose.cpp (playback, bone setup), studio_draw.cpp (skinning, meshes),
// studio_overlays.cpp (debug overlays), hud.cpp (HUD).
#pragma once

#include <cstdint>

#include "ymd_format.h"
#include "ytxlib.h"

class cFont;

// Display flags (`cStudioModel::flags`), each toggled by one key.
enum : uint32_t {
  STUDIO_SKELETON = 0x001,
  STUDIO_ATTACHMENTS = 0x002,
  STUDIO_HITBOXES = 0x004,
  STUDIO_BBOXES = 0x008,
  STUDIO_TANGENTS = 0x010,
  STUDIO_COLLISION = 0x020,
  STUDIO_RAGDOLL = 0x040,
  STUDIO_WIREFRAME = 0x080,
  STUDIO_WEIGHTING = 0x100,
};

// Maps of a material: 0 diffuse, 1 normal ("_n"), 2 gloss ("_g"), 3 white.
enum { STUDIO_MAP_DIFFUSE = 0, STUDIO_MAP_NORMAL, STUDIO_MAP_GLOSS, STUDIO_MAP_WHITE, STUDIO_MAPS };

// One material's four maps, each one OpenGL texture name per frame.
class cStudioTexture {
 public:
  cStudioTexture();
  ~cStudioTexture();  // FreeMaps
  cStudioTexture(const cStudioTexture&) = delete;
  cStudioTexture& operator=(const cStudioTexture&) = delete;

  void AllocateMaps();
  void FreeMaps();
  // False when the file cannot be opened or read; throws YException for a
  // file ytxlib refuses or a pixel buffer that cannot be allocated.
  bool LoadFromFile(int map, const char* path);
  void CreateMapFromPixels(int map, int width, int height, int bytes, const uint8_t* pixels);
  void AdvanceFrames(float seconds);
  void BindMap(int map) const;
  // The map has frame names and its first name is non-zero.
  bool HasMap(int map) const;

  int32_t mapCount;
  uint32_t** glNames;     // per map: frameCount texture names, or null
  float* currentFrame;    // per map
  YTX_Info* info;         // per map, 27 bytes apart
};

class cStudioModel {
 public:
  cStudioModel();
  ~cStudioModel();  // FreeModel, then defaultTexture's maps
  cStudioModel(const cStudioModel&) = delete;
  cStudioModel& operator=(const cStudioModel&) = delete;

  // --- loading and state
  void LoadFromFile(const char* name);
  void FreeModel();
  void ResetPlacement();
  void SelectSequence(int n);
  void SelectSkin(int n);
  void SelectLod(int n);
  void SelectMapMode(int n);
  void SelectBone(int n);
  void SetControllerValue(int slot, float value);
  void SetBlendValue(int blend, float value);
  void ToggleDisplayFlags(uint32_t mask);
  // Camera placement in front of the current sequence's box for a vertical
  // half field of view `fovHalfAngle` (radians).
  void GetInitialView(float fovHalfAngle, float position[3], float cameraAngles[3]) const;
  void Translate(const float delta[3]);
  void Rotate(const float delta[3]);

  // --- materials
  void LoadTextures();
  void InitDefaultTextures();
  static const char* MapName(int map);

  // --- playback and bone setup
  void AdvanceAnimation(float seconds);
  void BuildBoneTransforms();

  // --- drawing (current GL context, modelview = the camera's view)
  void DrawModel();
  void SetupSubmodel(int bodyPart);
  void DrawMeshes();
  const YMD_Vector* SkinPoint(const YMD_Vector* source, const YMD_Weights& weights, float out[3]) const;
  const YMD_Vector* SkinVector(const YMD_Vector* source, const YMD_Weights& weights, float out[3]) const;

  // --- debug overlays, drawn by DrawModel in model space
  void DrawWireframe();
  void DrawTangentBasis();
  void DrawSkeleton();
  void DrawRagdoll();
  void DrawHitboxes();
  void DrawBoundingBoxes();
  void DrawAttachments();
  void DrawCollision();

  // --- HUD, in a pixel projection with y down
  void DrawHUD(int width, int height, cFont& font);

  // Members, in the order the viewer's other parts expect.
  float frame;
  int32_t sequence;
  int32_t body;
  int32_t skin;
  int32_t lod;
  int32_t lodCount;
  uint32_t flags;
  int32_t selectedBone;
  uint8_t blendSettings[2];
  uint8_t controllerSettings[8];
  float origin[3];
  float angles[3];
  int32_t transformDirty;
  float transform[16];
  float lightOrigin[3];
  float eyeOrigin[3];
  float lightLocal[4];
  float eyeLocal[4];
  int32_t mapMode;
  int32_t triangleCount;
  int32_t vertexCount;
  YMD_Header* header;
  const YMD_Submodel* currentSubmodel;
  void* collision;
  char path[260];
  cStudioTexture defaultTexture;
  cStudioTexture* textures;
  float boneTransforms[YMD_MAX_BONES][3][4];
  float xformVerts[YMD_MAX_STREAM_ENTRIES][3];
  float xformNormals[YMD_MAX_STREAM_ENTRIES][3];
  float xformTangents[YMD_MAX_STREAM_ENTRIES][3];
  float xformBinormals[YMD_MAX_STREAM_ENTRIES][3];
};
