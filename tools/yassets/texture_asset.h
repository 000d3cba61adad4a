// A texture file checked twice over, as each viewer meets it: as ytxview
// shows it on its own (the showable rule, frame rate included) and as
// ymdview loads it for a material; plus the summary `ytxtool info` gives and
// a thumbnail of frame 0.
#pragma once

#include <cstdint>
#include <string>

#include "asset_entry.h"
#include "png_io.h"

struct TextureVerdict {
  std::string code;  // empty: fine; else texture.refused or texture.unshowable
  std::string message;
};

struct TextureAssetCheck {
  bool read = false;  // the file could be read at all; else `message` says why
  std::string message;
  uint64_t bytes = 0;
  std::string hash;
  TextureVerdict asTexture;   // ytxview
  TextureVerdict asMaterial;  // ymdview, for a model that uses it
  Json summary;               // the ytxtool info facts as an object, or null
  PngImage thumbnail;         // width 0: none (refused, no frames, or not asked for)
  bool hasThumbnail = false;  // one is drawn, or would be when `draw` is false
};

// `width` x `height` 0 asks for no thumbnail; with `draw` false it is not
// drawn, only `hasThumbnail` says whether there would be one. Never throws
// for the file's contents.
TextureAssetCheck CheckTextureAsset(const std::string& path, int width, int height,
                                    bool draw = true);

// Frame 0 fitted into width x height (aspect kept, at least 1 x 1 pixel),
// alpha laid over a checkerboard. `pixels` holds w x h x bytes, bytes 1 grey,
// 2 grey + alpha, 3 RGB, 4 RGBA.
PngImage TextureThumbnail(const uint8_t* pixels, int w, int h, int bytes, int width, int height);
