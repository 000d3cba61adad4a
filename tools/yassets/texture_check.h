// A texture checked as the viewers load it: the whole file read, the
// information record through ytxlib's sized reader, the showable rule, every
// frame record and plane checked and every frame decoded; plus the summary
// `ytxtool info` gives and a thumbnail of frame 0.
#pragma once

#include <cstdint>
#include <string>

#include "asset_entry.h"
#include "png_io.h"

struct TextureCheck {
  bool read = false;  // the file could be read at all
  uint64_t bytes = 0;
  std::string hash;
  std::string code;  // empty when the viewers show it; else texture.refused or texture.unshowable
  std::string message;
  Json summary;        // the ytxtool info facts as an object, or null
  PngImage thumbnail;  // width 0: none (refused, no frames, or not asked for)
};

// `width` x `height` 0 asks for no thumbnail. Never throws for the file's
// contents; an unreadable file gives read == false with the cause in message.
TextureCheck CheckTextureFile(const std::string& path, int width, int height);

// Frame 0 fitted into width x height (aspect kept, at least 1 x 1 pixel),
// alpha laid over a checkerboard. `pixels` holds w x h x bytes, bytes 1 grey,
// 2 grey + alpha, 3 RGB, 4 RGBA.
PngImage TextureThumbnail(const uint8_t* pixels, int w, int h, int bytes, int width, int height);
