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

#include "physlib.h"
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
  // file ytxlib or the format checks refuse, or a pixel buffer that cannot
  // be allocated. A texture the OpenGL driver refuses is reported through
  // the warning handler and leaves the map empty, so the default is drawn.
  bool LoadFromFile(int map, const char* path);
  void CreateMapFromPixels(int map, int width, int height, int bytes, const uint8_t* pixels);
  void AdvanceFrames(float seconds);
  void BindMap(int map) const;
  // The map has frame names and its first name is non-zero.
  bool HasMap(int map) const;

  int32_t mapCount;
  uint32_t** glNames;   // per map: frameCount texture names, or null
  float* currentFrame;  // per map
  YTX_Info* info;       // per map, 27 bytes apart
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
  // The box around the skinned positions DrawModel would draw (body part
  // choices, LOD, vertex weighting, blends and controllers as they are now)
  // over up to `maxFrames` frames spread evenly over the current sequence,
  // in model space. False (the box untouched) when no position is finite.
  // Overwrites the bone and vertex buffers a draw rebuilds anyway.
  bool GetPosedBounds(int maxFrames, float mins[3], float maxs[3]);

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
  const YMD_Vector* SkinPoint(const YMD_Vector* source, const YMD_Weights& weights,
                              float out[3]) const;
  const YMD_Vector* SkinVector(const YMD_Vector* source, const YMD_Weights& weights,
                               float out[3]) const;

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

// --- the physics library's entry points, filled by the main routine with
// InitializeEx (word 0 = the table's size in bytes) before a model is
// loaded. The model creates and releases its collision through words 12 and
// 13; a null word means no physics, and the model then has no collision.
extern uintptr_t physicsTable[PHYS_TABLE_WORDS];

// The user data of one collision deserialisation: the physics library pulls
// the model's collision block through ReadCollisionBytes, strictly in order.
struct CollisionReadState {
  int32_t position;     // bytes already handed out
  int32_t size;         // the header's collisionSize
  const uint8_t* data;  // image + collisionOffset
};

// The read callback (PhysReadFunc). Throws YException "read buffer overflow"
// for a negative count or one past the end of the block; nothing is copied
// then. A count of 0 does nothing.
void ReadCollisionBytes(void* state, void* destination, int byteCount);

// --- posing and skinning without OpenGL (BuildBoneTransforms and DrawMeshes
// use these; so do the fuzz target and the benchmarks).

// Poses `header`'s sequence `*sequence` (reset to 0 when out of range) at
// `frame` into one bone-to-model matrix per bone. Allocates nothing; uses
// working storage shared by all calls, so it must not be re-entered.
void Studio_PoseModel(const YMD_Header* header, int32_t* sequence, float frame,
                      const uint8_t blendSettings[2], const uint8_t controllerSettings[8],
                      float (*boneTransforms)[3][4]);

// Skins the four streams of `submodel` with `boneTransforms` into `streams`
// (positions, normals, tangents, binormals; YMD_MAX_STREAM_ENTRIES each):
// every influence weighted when `weighting`, else each entry follows its
// first bone alone.
void Studio_SkinSubmodel(const YMD_Header* header, const YMD_Submodel& submodel,
                         const float (*boneTransforms)[3][4], bool weighting,
                         float (*const streams[YMD_STREAM_COUNT])[3]);

// The mark of the selected bone `bone` on a position entry with `weights`:
// true with `colour` set when the entry is marked. With vertex weighting on,
// an entry with the bone among its influences is coloured (w, 1 - w, 0) by
// that influence's weight; with it off, only an entry whose first bone it is,
// in red.
bool Studio_BoneMark(const YMD_Weights& weights, int32_t bone, bool weighting, float colour[3]);

// Where the model code sends a warning: a one-line message without a
// trailing newline. By default "WARNING: <message>" on standard error; a
// program may send them elsewhere (null restores the default).
using StudioWarningHandler = void (*)(const char* message);
void Studio_SetWarningHandler(StudioWarningHandler handler);

// --- texture search without OpenGL

// The asset tree's texture root for the current directory `cwd`: the parent
// of the nearest directory named "system*" (any case) followed by "/base",
// else the directory holding the nearest "models*" directory, else "".
void Studio_FindTextureRoot(const char* cwd, char root[260]);

// The paths tried for map `map` (0 to 2) of texture record name `name`, for
// a model at `modelPath` and texture root `root`, each with ".ytx" added when
// it has no extension. Returns how many were written (1 or 2): the file next
// to the model, then the one in the root's textures directory when there is
// a root.
int Studio_TextureCandidates(const char* modelPath, const char* root, const char* name, int map,
                             char paths[2][260]);
