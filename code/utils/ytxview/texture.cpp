#include "texture.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "font.h"
#include "info_lines.h"
#include "sysbase.h"
#include "yexception.h"
#include "yfile.h"
#include "ystdlib.h"
#include "ytx_gl.h"
#include "ytx_showable.h"

#define Y_SOURCE_FILE "code/utils/ytxview/texture"

namespace {

const char* const kLoader = "cYtxTexture :: LoadFromFile";
constexpr int kTagNames = 34;
constexpr int kTagFrame = 18;
constexpr int kTagFile = 50;
constexpr int kMaxDrawnSide = 512;

// A Plat_Alloc block released on every path.
class PlatBlock {
 public:
  explicit PlatBlock(void* block) : data(block) {}
  PlatBlock(size_t size, int tag) : data(Plat_Alloc(size, tag)) {
    if (!data) Y_THROW(kLoader, "Memory allocation failure on %ld bytes", (long)size);
  }
  ~PlatBlock() { Plat_Free(data); }
  PlatBlock(const PlatBlock&) = delete;
  PlatBlock& operator=(const PlatBlock&) = delete;
  void* data;
};

void* AllocateFileBlock(size_t bytes, void*) { return Plat_Alloc(bytes, kTagFile); }
void ReleaseFileBlock(void* block, void*) { Plat_Free(block); }

// The whole file, zero-terminated, in a Plat_Alloc block. Only a regular
// file with data is read: a directory or a device fails like an unreadable
// file, and opening does not wait on a pipe.
void* ReadTextureFile(const char* path, size_t* size) {
  yfile::WholeFile file =
      yfile::ReadWholeFile(path, SIZE_MAX, 1, AllocateFileBlock, ReleaseFileBlock, nullptr);
  switch (file.error) {
    case yfile::ReadError::kNone:
      *size = file.size;
      return file.data;
    case yfile::ReadError::kOpen:
      Y_THROW(kLoader, "Couldn't open \"%s\"", path);
    case yfile::ReadError::kNoMemory:
      Y_THROW(kLoader, "Memory allocation failure on %ld bytes", (long)(file.size + 1));
    default:
      Y_THROW(kLoader, "Couldn't read \"%s\"", path);
  }
}

// Refuses what OpenGL could not upload or what playback could not step
// through: the upload reads width x height x bytes bytes in the stored
// format, and the frame index comes from the frame rate. And refuses a file
// whose stored planes cannot fill the frames its record declares, before a
// frame buffer of the declared size is asked for.
void CheckDrawable(const YTX_Info& info, const void* image, size_t size, const char* path) {
  char why[192];
  if (YtxShowProblem(info, why, sizeof why)) Y_THROW(kLoader, "\"%s\" %s", path, why);
  if (info.frameCount == 0) return;
  if (YtxFrameDataProblem(image, size, info, why, sizeof why, nullptr, nullptr))
    Y_THROW(kLoader, "\"%s\": %s", path, why);
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (info.width < 1 || info.height < 1 || info.width > maxSide || info.height > maxSide)
    Y_THROW(kLoader,
            "\"%s\" is %d x %d pixels; this display shows textures of 1 to %d pixels a side", path,
            info.width, info.height, maxSide);
}

}  // namespace

int MagnifiedSide(int32_t side, int32_t scale) {
  int64_t drawn = (int64_t)side << scale;
  return drawn > kMaxDrawnSide ? kMaxDrawnSide : (int)drawn;
}

cYtxTexture::cYtxTexture() : info(), currentFrame(0), scale(0), names(nullptr), path() {}

cYtxTexture::~cYtxTexture() {
  if (names) Plat_Free(names);
  names = nullptr;
}

void cYtxTexture::Unload() {
  if (!names) return;
  glDeleteTextures(info.frameCount, names);
  Plat_Free(names);
  names = nullptr;
}

void cYtxTexture::LoadFromFile(const char* newPath) {
  Unload();
  Y_Sprintf(path, sizeof path, "%s", newPath);
  Y_StripQuotes(path);
  currentFrame = 0;
  scale = 0;

  size_t size = 0;
  PlatBlock image(ReadTextureFile(path, &size));

  YTX_PlainReadScope closer;
  YTX_BeginReadSized(image.data, size, &info);
  CheckDrawable(info, image.data, size, path);
  if (info.frameCount == 0) return;
  try {
    UploadFrames();
  } catch (...) {
    Unload();
    throw;
  }
}

void cYtxTexture::UploadFrames() {
  size_t namesSize = info.frameCount * sizeof(uint32_t);
  names = (uint32_t*)Plat_Alloc(namesSize, kTagNames);
  if (!names) Y_THROW(kLoader, "Memory allocation failure on %ld bytes", (long)namesSize);
  glGenTextures(info.frameCount, names);

  // Width, height and bytes were checked by the sized begin call and
  // CheckDrawable: the product fits a signed 32-bit integer.
  PlatBlock pixels((size_t)info.width * info.height * info.bytes, kTagFrame);
  // Frame rows are packed; OpenGL's default would round each row up to 4 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < info.frameCount; ++i) {
    YTX_ReadFrame(pixels.data);
    glBindTexture(GL_TEXTURE_2D, names[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, info.bytes, info.width, info.height, 0, info.glFormat,
                 GL_UNSIGNED_BYTE, pixels.data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
}

int cYtxTexture::ShownFrame() const { return (int)std::floor(currentFrame); }

void cYtxTexture::Update(float seconds) {
  if (!names || info.frameCount < 2) return;
  currentFrame += seconds * info.frameRate;
  // Compared as a float: a huge frame rate can carry the position past what
  // an int holds, and converting that would not land past the last frame.
  if (currentFrame >= info.frameCount) currentFrame = 0;
}

void cYtxTexture::StepFrame(int delta) {
  currentFrame += delta;
  if (ShownFrame() >= info.frameCount)
    currentFrame = 0;
  else if (currentFrame < 0)
    currentFrame = info.frameCount - 1;
}

void cYtxTexture::ChangeScale(bool up) {
  if (up) {
    if (((uint32_t)info.width << scale) <= 511 && ((uint32_t)info.height << scale) <= 511) ++scale;
  } else if (scale > 0) {
    --scale;
  }
}

void cYtxTexture::Draw(int windowWidth, int windowHeight) const {
  if (!names) return;
  int w = MagnifiedSide(info.width, scale), h = MagnifiedSide(info.height, scale);
  int x0 = (windowWidth - w) >> 1, y0 = (windowHeight - h) >> 1;
  int x1 = x0 + w, y1 = y0 + h;
  const GLshort xs[4] = {(GLshort)x0, (GLshort)x0, (GLshort)x1, (GLshort)x1};
  const GLshort ys[4] = {(GLshort)y0, (GLshort)y1, (GLshort)y1, (GLshort)y0};
  const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

  // Magenta backdrop: it shows where the alpha test drops transparent pixels.
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 0, 1);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) glVertex2s(xs[i], ys[i]);
  glEnd();

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, names[ShownFrame()]);
  glColor3f(1, 1, 1);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(st[i][0], st[i][1]);
    glVertex2s(xs[i], ys[i]);
  }
  glEnd();
}

void cYtxTexture::DrawInfo(int windowWidth, int windowHeight, cFont& font) const {
  if (!names) return;
  InfoLayout layout;
  LayoutInfo(info, path, ShownFrame(), scale, windowWidth, windowHeight, &layout);
  cFontText texts[sizeof layout.lines / sizeof layout.lines[0]];
  for (int i = 0; i < layout.count; ++i) {
    const InfoLine& line = layout.lines[i];
    texts[i] = cFontText{line.text, line.x, line.y, {line.grey, line.grey, line.grey, 1.0f}};
  }
  font.DrawTexts(texts, layout.count);
  glColor3f(1, 1, 1);
}
