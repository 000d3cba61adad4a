// One palette for many RGB images: median cut over a histogram of every
// pixel, refined by k-means, then each pixel mapped to its nearest entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Counts colours of any number of images in 64 x 64 x 64 boxes, keeping each
// box's colour sum so that its mean is exact. Memory is fixed, whatever the
// number of images.
class ColourHistogram {
 public:
  ColourHistogram();
  // `rgb` holds `pixels` x 3 bytes.
  void Add(const uint8_t* rgb, size_t pixels);

  // Up to `size` colours (1 to 256): boxes split at the weighted median of
  // their widest channel until there are `size`, then their means moved by
  // k-means rounds over the histogram.
  std::vector<std::array<uint8_t, 3>> MakePalette(int size) const;

 private:
  struct Bin {
    uint64_t count = 0;
    uint64_t sum[3] = {0, 0, 0};
  };
  std::vector<Bin> bins_;
};

// The nearest palette entry (squared RGB distance; the lower index on a tie)
// of every pixel, remembered per colour so that repeated colours cost one
// look-up.
class PaletteMapper {
 public:
  explicit PaletteMapper(const std::vector<std::array<uint8_t, 3>>& palette);
  // `indices` receives `pixels` entries.
  void Map(const uint8_t* rgb, size_t pixels, uint8_t* indices);
  uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const;
  const std::vector<std::array<uint8_t, 3>>& palette() const { return palette_; }

 private:
  std::vector<std::array<uint8_t, 3>> palette_;
  static constexpr size_t kCacheSize = 1 << 16;
  std::vector<uint32_t> cacheKeys_;  // colour + 1 << 24 when filled
  std::vector<uint8_t> cacheValues_;
};
