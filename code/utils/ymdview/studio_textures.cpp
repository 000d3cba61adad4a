// Materials: each YMD_Texture record's diffuse, normal and gloss maps, found
// next to the model or in the asset tree's textures directory (see
// studio_texture_search.cpp), read through ytxlib and uploaded once per
// frame of animation; and the four generated maps drawn wherever a material
// lacks one.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "studio.h"
#include "studio_internal.h"
#include "sysbase.h"
#include "yexception.h"
#include "yfile.h"
#include "ystdlib.h"
#include "ytx_gl.h"
#include "ytx_showable.h"

#define Y_SOURCE_FILE "code/utils/ymdview/studio"

namespace {

const char* const kTextureLoader = "cStudioTexture :: LoadFromFile";
constexpr int kLineNoMemory = 105;
constexpr int kTagArrays = 34;
constexpr int kTagFrame = 18;
constexpr int kTagFile = 50;
constexpr int kPathSize = 260;

// A Plat_Alloc block released on every path.
struct PlatBlock {
  void* data;
  ~PlatBlock() { Plat_Free(data); }
};

void* AllocZeroed(size_t bytes) {
  void* block = Plat_Alloc(bytes, kTagArrays);
  if (!block)
    throw YException(Y_SOURCE_FILE, kLineNoMemory, kTextureLoader,
                     "Memory allocation failure on %ld bytes", (long)bytes);
  memset(block, 0, bytes);
  return block;
}

// Uploads one frame to the texture name bound to GL_TEXTURE_2D.
void UploadFrame(const YTX_Info& info, const void* pixels, bool clamp) {
  // Frame rows are packed; OpenGL's default would round each up to 4 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, info.bytes, info.width, info.height, 0, info.glFormat,
               GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = clamp ? GL_CLAMP : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// ytxlib's refusal of a texture, with the file it was reading: a model has
// many, and the message alone would not say which.
[[noreturn]] void ThrowNamingFile(const char* path, const YException& error) {
  throw YException(error.file, error.line, error.function, "\"%s\": %s", path, error.message);
}

}  // namespace

// --- warnings

namespace {

void PrintWarning(const char* message) { fprintf(stderr, "WARNING: %s\n", message); }

StudioWarningHandler warningHandler = PrintWarning;

}  // namespace

void Studio_SetWarningHandler(StudioWarningHandler handler) {
  warningHandler = handler ? handler : PrintWarning;
}

void Studio_Warn(const char* message) { warningHandler(message); }

// --- cStudioTexture

cStudioTexture::cStudioTexture()
    : mapCount(0), glNames(nullptr), currentFrame(nullptr), info(nullptr) {}

cStudioTexture::~cStudioTexture() {
  // NOTE: only the arrays: the OpenGL context may be gone by now, so the
  // texture names are deleted by FreeMaps while it exists.
  if (glNames) {
    for (int m = 0; m < mapCount; ++m) Plat_Free(glNames[m]);
    Plat_Free(glNames);
  }
  Plat_Free(currentFrame);
  Plat_Free(info);
}

void cStudioTexture::AllocateMaps() {
  FreeMaps();
  mapCount = STUDIO_MAPS;
  glNames = static_cast<uint32_t**>(AllocZeroed(STUDIO_MAPS * sizeof(uint32_t*)));
  currentFrame = static_cast<float*>(AllocZeroed(STUDIO_MAPS * sizeof(float)));
  info = static_cast<YTX_Info*>(AllocZeroed(STUDIO_MAPS * sizeof(YTX_Info)));
}

void cStudioTexture::FreeMaps() {
  if (glNames) {
    for (int m = 0; m < mapCount; ++m) {
      if (!glNames[m]) continue;
      if (info) glDeleteTextures(info[m].frameCount, glNames[m]);
      Plat_Free(glNames[m]);
      glNames[m] = nullptr;
    }
    Plat_Free(glNames);
    glNames = nullptr;
  }
  if (currentFrame) {
    Plat_Free(currentFrame);
    currentFrame = nullptr;
  }
  if (info) {
    Plat_Free(info);
    info = nullptr;
  }
}

bool cStudioTexture::LoadFromFile(int map, const char* path) {
  if (!glNames || map < 0 || map >= mapCount) return false;
  currentFrame[map] = 0;
  size_t asked = 0;
  // ytxlib reads sizes as signed 64-bit numbers.
  yfile::WholeFile file = StudioReadFile(path, INT64_MAX, kTagFile, &asked);
  if (file.error == yfile::ReadError::kNoMemory)
    throw YException(Y_SOURCE_FILE, kLineNoMemory, kTextureLoader,
                     "Memory allocation failure on %ld bytes", (long)asked);
  if (file.error != yfile::ReadError::kNone) return false;
  PlatBlock image{file.data};

  YTX_Info& record = info[map];
  YTX_PlainReadScope closer;
  try {
    YTX_BeginReadSized(image.data, static_cast<int64_t>(file.size), &record);
  } catch (const YException& error) {
    ThrowNamingFile(path, error);
  }
  if (record.frameCount == 0) return true;
  // Only a format that matches the pixel size reads exactly the decoded
  // frame; anything else would read past it. And the frame buffer is only
  // asked for once the stored planes are known to be able to fill it.
  char why[192];
  if (YtxFormatProblem(record, why, sizeof why)) Y_THROW(kTextureLoader, "\"%s\" %s", path, why);
  if (YtxFrameDataProblem(image.data, file.size, record, why, sizeof why, nullptr, nullptr))
    Y_THROW(kTextureLoader, "\"%s\": %s", path, why);

  const size_t namesSize = record.frameCount * sizeof(uint32_t);
  uint32_t* names = static_cast<uint32_t*>(Plat_Alloc(namesSize, kTagArrays));
  if (!names)
    throw YException(Y_SOURCE_FILE, kLineNoMemory, kTextureLoader,
                     "Memory allocation failure on %ld bytes", (long)namesSize);
  glGenTextures(record.frameCount, names);
  glNames[map] = names;  // from here FreeMaps deletes them

  // The sized begin call checked that width x height x bytes fits an int.
  const size_t frameSize = size_t(record.width) * size_t(record.height) * record.bytes;
  PlatBlock pixels{Plat_Alloc(frameSize, kTagFrame)};
  if (!pixels.data)
    throw YException(Y_SOURCE_FILE, kLineNoMemory, kTextureLoader,
                     "Memory allocation failure on %ld bytes", (long)frameSize);
  glGetError();  // clear what earlier calls left
  for (int f = 0; f < record.frameCount; ++f) {
    try {
      YTX_ReadFrame(pixels.data);
    } catch (const YException& error) {
      ThrowNamingFile(path, error);
    }
    glBindTexture(GL_TEXTURE_2D, names[f]);
    UploadFrame(record, pixels.data, (record.flags & YTX_CLAMP) != 0);
  }
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    // A driver limit (a side over GL_MAX_TEXTURE_SIZE, ...) should not cost
    // the user the model: the map is drawn with the default, as if missing.
    char message[kPathSize + 128];
    Y_Sprintf(message, sizeof message,
              "OpenGL refused \"%s\" (%d x %d, error 0x%04X); the default %s map is drawn", path,
              record.width, record.height, (unsigned)error, cStudioModel::MapName(map));
    glDeleteTextures(record.frameCount, names);
    Plat_Free(names);
    glNames[map] = nullptr;
    Studio_Warn(message);
  }
  return true;
}

void cStudioTexture::CreateMapFromPixels(int map, int width, int height, int bytes,
                                         const uint8_t* pixels) {
  if (!glNames || map < 0 || map >= mapCount) return;
  currentFrame[map] = 0;
  YTX_Info& record = info[map];
  record.bytes = uint8_t(bytes);
  record.width = width;
  record.height = height;
  record.frameRate = 0;
  record.frameCount = 1;
  record.glFormat = bytes == 4 ? GL_RGBA : GL_RGB;
  uint32_t* names = static_cast<uint32_t*>(Plat_Alloc(sizeof(uint32_t), kTagArrays));
  if (!names)
    throw YException(Y_SOURCE_FILE, kLineNoMemory, kTextureLoader,
                     "Memory allocation failure on %ld bytes", (long)sizeof(uint32_t));
  glGenTextures(1, names);
  glNames[map] = names;
  glBindTexture(GL_TEXTURE_2D, names[0]);
  UploadFrame(record, pixels, false);
}

void cStudioTexture::AdvanceFrames(float seconds) {
  if (!glNames || !info || !currentFrame) return;
  for (int m = 0; m < mapCount; ++m) {
    if (!glNames[m] || info[m].frameCount <= 1) continue;
    currentFrame[m] += info[m].frameRate * seconds;
    // Compared as floats: past the last frame, before the first (a negative
    // rate) or not a number at all, playback starts again at frame 0.
    if (!(currentFrame[m] >= 0.0f && currentFrame[m] < float(info[m].frameCount)))
      currentFrame[m] = 0;
  }
}

void cStudioTexture::BindMap(int map) const {
  int f = int(floorf(currentFrame[map]));
  if (f < 0 || f >= info[map].frameCount) f = 0;
  glBindTexture(GL_TEXTURE_2D, glNames[map][f]);
}

bool cStudioTexture::HasMap(int map) const {
  return glNames && map >= 0 && map < mapCount && glNames[map] && glNames[map][0] != 0;
}

// --- the model's materials

const char* cStudioModel::MapName(int map) {
  static const char* const kNames[STUDIO_MAPS] = {"diffuse", "normal", "gloss", "white"};
  return map >= 0 && map < STUDIO_MAPS ? kNames[map] : "???";
}

void cStudioModel::LoadTextures() {
  if (!header || header->textureOffset <= 0 || header->textureCount <= 0) return;
  char cwd[kPathSize], root[kPathSize];
  if (!Plat_getcwd(cwd, kPathSize - 1)) cwd[0] = '\0';
  Studio_FindTextureRoot(cwd, root);

  // Object i belongs to texture record i: the association is kept beside
  // the image, since a pointer does not fit the record's reserved word.
  textures = new (std::nothrow) cStudioTexture[header->textureCount];
  if (!textures)
    throw YException(Y_SOURCE_FILE, kLineNoMemory, "cStudioModel :: LoadTextures",
                     "Memory allocation failure on %ld bytes",
                     (long)(header->textureCount * sizeof(cStudioTexture)));
  for (int32_t i = 0; i < header->textureCount; ++i) {
    cStudioTexture& texture = textures[i];
    texture.AllocateMaps();
    const YMD_Texture& record = StudioRecord<YMD_Texture>(header, header->textureOffset, i);
    for (int map = STUDIO_MAP_DIFFUSE; map <= STUDIO_MAP_GLOSS; ++map) {
      char candidates[2][kPathSize];
      const int count = Studio_TextureCandidates(path, root, record.name, map, candidates);
      for (int c = 0; c < count; ++c)
        if (texture.LoadFromFile(map, candidates[c])) break;
    }
  }
}

void cStudioModel::InitDefaultTextures() {
  defaultTexture.AllocateMaps();
  constexpr int kSide = 32, kStride = kSide * 4;
  uint8_t pixels[kSide * kStride];
  for (int map = 0; map < STUDIO_MAPS; ++map) {
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = pixels + y * kStride + x * 4;
        switch (map) {
          case STUDIO_MAP_DIFFUSE: {
            const bool magenta = (x < 16 && y < 16) || (x > 15 && y > 15);
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
            p[3] = 255;
            break;
          }
          case STUDIO_MAP_NORMAL:
            p[0] = 128;
            p[1] = 128;
            p[2] = 255;
            p[3] = 255;
            break;
          case STUDIO_MAP_GLOSS:
            memset(p, 80, 4);
            break;
          default:
            memset(p, 255, 4);
            break;
        }
      }
    }
    defaultTexture.CreateMapFromPixels(map, kSide, kSide, 4, pixels);
  }
}
