// Animated previews for the report: a model's first sequence played at the
// thumbnail's size and view, looping, as a lossy animated WebP shown when a
// card is hovered.
#pragma once

#include <string>

class cOffscreenRenderer;

// The WebP quality of previews: lossy, as the report holds many of them
// (lossless frames of the sample walker come out six times larger).
constexpr int kPreviewQuality = 70;
// A longer sequence is shown through this many frames spread evenly over it,
// so that a preview stays small and still lasts as long as the sequence.
constexpr int kPreviewMaxFrames = 60;

struct PreviewPlan {
  int frames = 0;
  double fps = 0;          // frames shown per second
  double secondsStep = 0;  // time into the sequence between two frames
};

// What a preview of a sequence of `frameCount` frames at `rate` frames per
// second shows: its frames but the last (the first of the next loop), at
// most kPreviewMaxFrames of them. False when there is nothing to play: one
// frame, or a rate that is not a usable number.
bool PlanPreview(int frameCount, float rate, PreviewPlan* plan);

// "thumbs/<name>-<hash of path>.webp", beside the asset's thumbnail.
std::string PreviewName(const std::string& path);

// Draws the model loaded in `renderer` (its first sequence, the view of its
// thumbnail) frame by frame into the animated WebP `path`. Throws ToolError
// naming `shownAs` when the file cannot be encoded or written.
void WritePreview(cOffscreenRenderer& renderer, const PreviewPlan& plan, int width, int height,
                  const std::string& path, const std::string& shownAs);
