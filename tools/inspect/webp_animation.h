// Animated WebP assembled from frames encoded side by side on every core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Frames go in as they are drawn; each frame after the first keeps only the
// box of what changed from what the file already shows (what did not change
// in it is transparent, blended over the frame before), and is encoded on
// its own on a pool of threads while the next frames are drawn. Frames
// identical to the one before lengthen it instead. Finish assembles the file
// in frame order.
class WebpAnimationWriter {
 public:
  // quality: -1 lossless, else lossy 0 to 100.
  WebpAnimationWriter(int width, int height, int quality, const std::string& shownAs);
  ~WebpAnimationWriter();
  WebpAnimationWriter(const WebpAnimationWriter&) = delete;
  WebpAnimationWriter& operator=(const WebpAnimationWriter&) = delete;

  // A buffer of width x height x 3 bytes (top row first) for the next frame;
  // valid until the next call of AddFrame.
  uint8_t* NextFrame();
  // Adds what NextFrame's buffer holds, shown for `durationMs`.
  void AddFrame(int durationMs);
  // The whole file's bytes.
  std::vector<uint8_t> Finish();

 private:
  struct Pool;
  struct Shown;
  struct Box {
    int left, top, right, bottom;
  };
  // Whether a pixel of the frame is near enough to what the file shows.
  bool Near(size_t pixel) const;
  // The box of pixels not near; right 0 when there is none.
  Box ChangedBox() const;
  void Queue(const Box& box, bool blend);

  int width_, height_;
  std::string shownAs_;
  int nearDiff_ = 0;  // per channel; 0 when lossless
  std::vector<uint8_t> frame_;   // being drawn
  std::vector<uint8_t> canvas_;  // what the file shows so far
  bool first_ = true;
  std::vector<Shown> shown_;
  std::unique_ptr<Pool> pool_;
};
