// cStudioModel: loading, releasing and the viewing state the keys change.
#include <climits>
#include <cmath>
#include <cstring>

#include "studio.h"
#include "studio_internal.h"
#include "sysbase.h"
#include "yexception.h"
#include "yfile.h"
#include "ymdlib.h"
#include "ystdlib.h"

// Loads a model file into one allocated block, reads its records in place there, and keeps the
// viewing state that goes with it. LoadFromFile drops the old model, reads and processes the new
// one, then runs the selectors and loads the textures; a failure on the way leaves no model
// loaded. The selectors bring a requested number into the range the header allows, and the value
// setters turn a float into a 0..255 byte. Changes of origin or angles set transformDirty.
#define Y_SOURCE_FILE "code/utils/ymdview/studio"

namespace {

const char* const kLoader = "cStudioModel :: LoadFromFile";
constexpr int kTagModel = 34;
constexpr int kLineOpen = 266;
constexpr int kLineRead = 275;

// n brought into [0, count) by whole steps of count; count must be positive.
int Wrap(int n, int count) {
  // The remainder takes the sign of n, so -1 with count 4 stays -1 and needs the added count to
  // become 3.
  n %= count;
  return n < 0 ? n + count : n;
}

// In a rotation range of less than a full turn, the value moves by a turn
// toward the range's middle.
float TowardMiddle(float value, float start, float end) {
  // A reversed range passes this test too. For -90..90 the middle is 0, so 350 becomes -10. Only
  // one turn is applied; a value still outside the range is left for SettingOf to clamp.
  if (start + 359.0f >= end) {
    float mid = (start + end) * 0.5f;
    if (value > mid + 180.0f) value -= 360.0f;
    if (value < mid - 180.0f) value += 360.0f;
  }
  return value;
}

// The 0..255 setting of `value` in start..end; an empty or non-finite
// range gives 0.
uint8_t SettingOf(float value, float start, float end) {
  float setting = (value - start) * 255.0f / (end - start);
  // Both limits are tested before the cast, because converting a float that does not fit uint8_t
  // is undefined. The cast drops the fraction: -10 in -90..90 gives 113.3, stored as 113.
  if (!(setting >= 0.0f)) return 0;  // negative or NaN
  if (setting > 255.0f) return 255;
  return uint8_t(setting);
}

}  // namespace

cStudioModel::cStudioModel()
    : frame(0),
      sequence(0),
      body(0),
      skin(0),
      lod(0),
      lodCount(1),
      flags(0),
      selectedBone(-1),
      blendSettings(),
      controllerSettings(),
      origin(),
      angles(),
      transformDirty(1),
      transform(),
      lightOrigin{-300, -100, -150},
      eyeOrigin(),
      lightLocal{0, 0, 0, 1},
      eyeLocal{0, 0, 0, 1},
      mapMode(0),
      triangleCount(0),
      vertexCount(0),
      header(nullptr),
      currentSubmodel(nullptr),
      collision(nullptr),
      path(),
      defaultTexture(),
      textures(nullptr),
      boneTransforms(),
      xformVerts(),
      xformNormals(),
      xformTangents(),
      xformBinormals() {}

cStudioModel::~cStudioModel() {
  FreeModel();
  defaultTexture.FreeMaps();
}

void cStudioModel::LoadFromFile(const char* name) {
  // The old model goes before the read, so a failed open leaves the viewer empty rather than
  // showing the previous model.
  FreeModel();
  Y_Sprintf(path, sizeof path, "%s", name ? name : "");
  Y_StripQuotes(path);

  // YMD_Process takes the size as an int; one zero byte follows the image.
  size_t asked = 0;
  yfile::WholeFile file = StudioReadFile(path, INT_MAX, kTagModel, &asked);
  switch (file.error) {
    case yfile::ReadError::kNone:
      break;
    case yfile::ReadError::kOpen:
      throw YException(Y_SOURCE_FILE, kLineOpen, kLoader, "Couldn't open \"%s\"", path);
    case yfile::ReadError::kNoMemory:
      Y_THROW(kLoader, "Memory allocation failure on %ld bytes", (long)asked);
    default:
      throw YException(Y_SOURCE_FILE, kLineRead, kLoader, "Couldn't read \"%s\"", path);
  }
  header = static_cast<YMD_Header*>(file.data);
  try {
    YMD_Process(header, static_cast<int>(file.size));
    // Runs after YMD_Process and inside the same try, so an exception from either one releases the
    // block. A null result is accepted and leaves the model without collision.
    if (header->collisionSize > 0) collision = Studio_CreateCollision(header);
  } catch (...) {
    FreeModel();
    throw;
  }

  // FreeModel has set body to 0, and SelectLod counts levels for that body.
  SelectSequence(0);
  SelectSkin(0);
  SelectLod(0);
  for (int slot = 0; slot < YMD_CONTROLLER_SLOTS; ++slot) SetControllerValue(slot, 0.0f);
  try {
    LoadTextures();
  } catch (...) {
    FreeModel();
    throw;
  }
  // Replaces the yaw of 180 that FreeModel leaves with zero angles.
  ResetPlacement();
}

// Can be called repeatedly or with nothing loaded, since each released pointer is cleared.
void cStudioModel::FreeModel() {
  if (header && textures) {
    // The texture count lives in the header, so the maps must be freed before the block is.
    for (int32_t i = header->textureCount - 1; i >= 0; --i) textures[i].FreeMaps();
    delete[] textures;
  }
  textures = nullptr;
  frame = 0;
  sequence = body = skin = lod = 0;
  mapMode = 0;
  selectedBone = -1;
  memset(blendSettings, 0, sizeof blendSettings);
  memset(controllerSettings, 0, sizeof controllerSettings);
  origin[0] = origin[1] = origin[2] = 0;
  angles[0] = 0;
  angles[1] = 180;
  angles[2] = 0;
  transformDirty = 1;
  triangleCount = 0;
  flags = STUDIO_WEIGHTING;
  currentSubmodel = nullptr;
  Studio_ReleaseCollision(&collision);
  if (header) {
    Plat_Free(header);
    header = nullptr;
  }
}

void cStudioModel::ResetPlacement() {
  origin[0] = origin[1] = origin[2] = 0;
  angles[0] = angles[1] = angles[2] = 0;
  frame = 0;
  transformDirty = 1;
}

void cStudioModel::SelectSequence(int n) {
  if (!header) return;
  frame = 0;
  // Set before the blend calls, which read their ranges from the current sequence.
  sequence = Wrap(n, header->sequenceCount);
  SetBlendValue(0, 0.0f);
  SetBlendValue(1, 0.0f);
}

void cStudioModel::SelectSkin(int n) {
  if (!header) return;
  skin = Wrap(n, header->skinFamilyCount);
}

void cStudioModel::SelectLod(int n) {
  lodCount = 0;
  if (!header) {
    lodCount = 1;
    return;
  }
  int32_t most = 0;
  for (int32_t p = 0; p < header->bodyPartCount; ++p) {
    const YMD_BodyPart& part = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, p);
    int32_t choice = StudioChooseModel(header, part, body);
    if (choice < 0) continue;
    const YMD_LodSet& set = StudioRecord<YMD_LodSet>(header, choice);
    // The longest LOD list among the chosen submodels decides. Lists of 2 and 3 entries give 4
    // levels, because level 0 is the set's own submodel; n = 4 then wraps to 0.
    if (set.lodCount > most) most = set.lodCount;
  }
  lodCount = most + 1;
  lod = Wrap(n, lodCount);
}

void cStudioModel::SelectMapMode(int n) {
  if (n < 0) n = STUDIO_MAPS - 1;
  if (n >= STUDIO_MAPS) n = 0;
  mapMode = n;
}

void cStudioModel::SelectBone(int n) {
  const int32_t bones = header ? header->boneCount : 0;
  // One past the last bone means no selection, so stepping up from the last bone clears it, and
  // stepping down from -1 reaches the last bone. Without a model, 0 and negative numbers give -1.
  if (n == bones)
    selectedBone = -1;
  else if (n < 0)
    selectedBone = bones - 1;
  else
    selectedBone = n;
}

void cStudioModel::SetControllerValue(int slot, float value) {
  if (!header || slot < 0 || slot >= YMD_CONTROLLER_SLOTS) return;
  const YMD_BoneController* record = nullptr;
  for (int32_t j = 0; j < header->controllerCount && !record; ++j) {
    const YMD_BoneController& c =
        StudioRecord<YMD_BoneController>(header, header->controllerOffset, j);
    // The first record naming the slot wins; without one the setting stays unchanged.
    if (c.index == slot) record = &c;
  }
  if (!record) return;
  const float start = record->start, end = record->end;
  if (record->type & YMD_ROTATE_ANY) {
    if (start > end) value = -value;
    if (start + 359.0f >= end) {
      value = TowardMiddle(value, start, end);
    } else if (value > 360.0f) {
      value -= 360.0f * truncf(value * 0.0027777778f);
    } else if (value < 0.0f) {
      // Adds enough whole turns to lift a negative value: -30 in 0..360 becomes 330, stored as
      // 233.
      value += 360.0f * truncf(-value * 0.0027777778f + 1.0f);
    }
  }
  controllerSettings[slot] = SettingOf(value, start, end);
}

void cStudioModel::SetBlendValue(int blend, float value) {
  if (!header || blend < 0 || blend > 1) return;
  const YMD_Sequence& seq = StudioSequence(header, sequence);
  const int32_t type = seq.blendType[blend];
  // A blend of type 0 keeps its previous setting.
  if (type == 0) return;
  const float start = seq.blendStart[blend], end = seq.blendEnd[blend];
  if (type & YMD_ROTATE_ANY) {
    if (start > end) value = -value;
    value = TowardMiddle(value, start, end);
  }
  blendSettings[blend] = SettingOf(value, start, end);
}

// Flips each bit in mask; FreeModel restores the default flags, so toggles do not outlast a load.
void cStudioModel::ToggleDisplayFlags(uint32_t mask) { flags ^= mask; }

void cStudioModel::GetInitialView(float fovHalfAngle, float position[3],
                                  float cameraAngles[3]) const {
  for (int i = 0; i < 3; ++i) position[i] = cameraAngles[i] = 0;
  if (!header) return;
  const YMD_Sequence& seq = StudioSequence(header, sequence);
  const float* lo = seq.boundsMin;
  const float* hi = seq.boundsMax;
  const float cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2, cz = (lo[2] + hi[2]) / 2;
  const float hz = (hi[2] - lo[2]) / 2;
  // The half angle is in radians and must not be zero. Bounds of (-10, -10, 0) to (10, 10, 72)
  // with a tangent of 1 give x = 0 + 20 + 36 = 56 and z = 36 + 27 = 63.
  position[0] = cx + (hi[0] - lo[0]) + hz / tanf(fovHalfAngle);
  position[1] = cy;
  position[2] = cz + 0.75f * hz;
  // The pitch, in degrees, matches the camera's lift over its x distance: 27 over 56 is about
  // 25.7.
  cameraAngles[0] = atan2f(0.75f * hz, position[0]) * 57.295776f;
  cameraAngles[1] = 180.0f;
  cameraAngles[2] = 0.0f;
}

void cStudioModel::Translate(const float delta[3]) {
  for (int i = 0; i < 3; ++i) origin[i] += delta[i];
  transformDirty = 1;
}

void cStudioModel::Rotate(const float delta[3]) {
  for (int i = 0; i < 3; ++i) angles[i] += delta[i];
  Y_NormalizeAngles(angles);
  transformDirty = 1;
}
