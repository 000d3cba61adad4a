// Looping animations, animated WebP or GIF, written frame by frame as the
// frames are drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum class AnimationFormat { kWebp, kGif };

// The format `name` asks for by its extension (.webp or .gif, any case);
// false for any other name.
bool AnimationFormatOf(const std::string& name, AnimationFormat* format);

struct AnimationSettings {
  AnimationFormat format = AnimationFormat::kWebp;
  int width = 0, height = 0;
  int frameCount = 0;
  // Frame k is shown from k / fps seconds on, rounded to the format's unit
  // (WebP 1 ms, GIF 10 ms; a GIF frame lasts at least 20 ms, as browsers
  // slow shorter ones down to 100 ms).
  double fps = 0;
  int quality = -1;  // WebP: -1 lossless, else lossy 0 to 100; GIF ignores it
};

// Draws frame `index` into `rgb` (width x height x 3 bytes, top row first).
using FrameDrawer = std::function<void(int index, uint8_t* rgb)>;

// How many times WriteAnimation calls its drawer: once per frame, twice for a
// GIF whose frames do not fit in the memory kept for them.
int AnimationDrawCount(const AnimationSettings& settings);

// Writes the animation to `path`. A WebP is encoded as its frames are drawn;
// a GIF's one palette (255 colours, the last index transparent) is made from
// every pixel of every frame first, then each frame after the first stores
// only the box of what changed. Throws ToolError naming `shownAs` when the
// animation cannot be encoded or written, or lasts beyond what the formats
// hold (fps below 0.01, or more than 24 days in all).
void WriteAnimation(const std::string& path, const std::string& shownAs,
                    const AnimationSettings& settings, const FrameDrawer& draw);
