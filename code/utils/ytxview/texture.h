// cYtxTexture: the one texture ytxview shows, with its playback position and
// magnification.
#pragma once

#include <cstdint>

#include "ytxlib.h"

class cFont;

class cYtxTexture {
 public:
  cYtxTexture();
  // Gives the names table back; makes no OpenGL call (the context is gone).
  ~cYtxTexture();
  cYtxTexture(const cYtxTexture&) = delete;
  cYtxTexture& operator=(const cYtxTexture&) = delete;

  // Needs a current GL context and ytxlib initialised with exceptions on.
  // Reads the whole file and uploads every frame as a texture. Fails with
  // YException "Couldn't open \"path\"", "Couldn't read \"path\"" (also for
  // a directory, a device or an empty file), "Memory allocation failure on N
  // bytes", a refusal of an information record that can't be drawn, or
  // ytxlib's message for a damaged file. A failed load leaves nothing loaded.
  void LoadFromFile(const char* path);

  // Plays forward by `seconds` at the stored frame rate; past the last frame
  // playback restarts exactly at frame 0.
  void Update(float seconds);
  // delta is -1 or +1; wraps between the first and the last frame.
  void StepFrame(int delta);
  // Up doubles the magnification while both magnified sides are below 512.
  void ChangeScale(bool up);

  // The backdrop and the current frame, centred in the window.
  void Draw(int windowWidth, int windowHeight) const;
  // The overlay text (see InfoLayout).
  void DrawInfo(int windowWidth, int windowHeight, cFont& font) const;

  bool IsLoaded() const { return names != nullptr; }
  const YTX_Info& Info() const { return info; }
  int ShownFrame() const;
  int Scale() const { return scale; }
  const char* Path() const { return path; }

 private:
  void Unload();
  void UploadFrames();

  YTX_Info info;
  float currentFrame;
  int32_t scale;
  uint32_t* names;  // frameCount OpenGL texture names; null while nothing is loaded
  char path[260];
};

// Drawn size of one side of a texture at magnification 2^scale: never more
// than 512 pixels.
int MagnifiedSide(int32_t side, int32_t scale);
