/*
 * Reduces the colours of many images to one small palette and maps pixels onto it. ColourHistogram
 * gathers a count and colour sums per coarse bin; MakePalette then splits the occupied bins into
 * boxes and refines the box means, working on bins weighted by their counts, so its cost does not
 * grow with the number of pixels. PaletteMapper takes a copy of a finished palette and keeps its
 * cache of answers from one Map call to the next.
 */
#include "colour_palette.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr int kBinBits = 6;
constexpr int kKMeansRounds = 6;

// The top 6 bits of each channel form an 18-bit index: (255, 128, 3) gives 63, 32 and 0, so bin 63
// * 4096 + 32 * 64 = 260096.
size_t BinOf(uint8_t r, uint8_t g, uint8_t b) {
  constexpr int shift = 8 - kBinBits;
  return (size_t(r >> shift) << (2 * kBinBits)) | (size_t(g >> shift) << kBinBits) |
         size_t(b >> shift);
}

struct Entry {
  float colour[3];
  double count;
};

float Distance(const float a[3], const float b[3]) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// A run [begin, end) of entries and what splitting it would gain.
struct Box {
  size_t begin, end;
  double error = 0;  // count-weighted squared distance from the mean
  int widest = 0;    // the channel with the largest weighted variance
  float mean[3] = {0, 0, 0};
};

// One pass is enough, as the error is the sum of squares less the squared sum over the count:
// values 10 and 20, once each, give 500 - 900 / 2 = 50. The box must hold at least one entry, or
// the division by count fails.
void Measure(const std::vector<Entry>& entries, Box* box) {
  double count = 0, sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
  for (size_t i = box->begin; i < box->end; ++i) {
    const Entry& e = entries[i];
    count += e.count;
    for (int c = 0; c < 3; ++c) {
      sum[c] += e.count * e.colour[c];
      squares[c] += e.count * e.colour[c] * e.colour[c];
    }
  }
  box->error = 0;
  double widest = -1;
  for (int c = 0; c < 3; ++c) {
    box->mean[c] = float(sum[c] / count);
    const double variance = squares[c] - sum[c] * sum[c] / count;
    box->error += variance;
    if (variance > widest) widest = variance, box->widest = c;
  }
  // Rounding could leave a small error in a box of one entry, and splitting that box would produce
  // an empty one.
  if (box->end - box->begin < 2) box->error = 0;  // nothing left to split
}

}  // namespace

ColourHistogram::ColourHistogram() : bins_(size_t(1) << (3 * kBinBits)) {}

void ColourHistogram::Add(const uint8_t* rgb, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    Bin& bin = bins_[BinOf(rgb[0], rgb[1], rgb[2])];
    ++bin.count;
    for (int c = 0; c < 3; ++c) bin.sum[c] += rgb[c];
  }
}

std::vector<std::array<uint8_t, 3>> ColourHistogram::MakePalette(int size) const {
  assert(size >= 1 && size <= 256);
  std::vector<Entry> entries;
  for (const Bin& bin : bins_) {
    if (!bin.count) continue;
    const double n = double(bin.count);
    entries.push_back({{float(bin.sum[0] / n), float(bin.sum[1] / n), float(bin.sum[2] / n)}, n});
  }
  // With no pixels counted the palette is a single black, since PaletteMapper needs at least one
  // entry.
  if (entries.empty()) return {{{0, 0, 0}}};

  // Median cut: the box with the largest error is split at the weighted
  // median of its widest channel.
  std::vector<Box> boxes(1, Box{0, entries.size()});
  Measure(entries, &boxes[0]);
  while (int(boxes.size()) < size) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box& a, const Box& b) { return a.error < b.error; });
    // No box has anything left to gain, so the palette may be shorter than asked: three occupied
    // bins give at most three colours.
    if (worst->error <= 0) break;
    Box box = *worst;
    const int c = box.widest;
    // Sorting stays within the box's own run, so the ranges of the other boxes remain valid.
    std::sort(entries.begin() + long(box.begin), entries.begin() + long(box.end),
              [c](const Entry& a, const Entry& b) { return a.colour[c] < b.colour[c]; });
    double total = 0, running = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += entries[i].count;
    size_t split = box.begin + 1;
    // The loop stops before the last entry, so both halves get at least one. Counts 1, 1, 6 reach
    // only 2 of the needed 4, and the split falls before the third entry.
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      running += entries[i].count;
      split = i + 1;
      if (running >= total / 2) break;
    }
    Box low{box.begin, split}, high{split, box.end};
    Measure(entries, &low);
    Measure(entries, &high);
    *worst = low;
    // Comes after the assignment through worst, because push_back may reallocate and invalidate
    // that iterator.
    boxes.push_back(high);
  }

  // k-means: each entry to its nearest centre, each centre to the mean of its entries.
  std::vector<std::array<float, 3>> centres;
  for (const Box& box : boxes) centres.push_back({box.mean[0], box.mean[1], box.mean[2]});
  // Four numbers per centre: three weighted channel sums, then the weight.
  std::vector<double> sums(centres.size() * 4);
  for (int round = 0; round < kKMeansRounds; ++round) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (const Entry& e : entries) {
      size_t best = 0;
      float bestDistance = Distance(e.colour, centres[0].data());
      for (size_t k = 1; k < centres.size(); ++k) {
        const float d = Distance(e.colour, centres[k].data());
        if (d < bestDistance) bestDistance = d, best = k;
      }
      double* s = &sums[best * 4];
      for (int c = 0; c < 3; ++c) s[c] += e.count * e.colour[c];
      s[3] += e.count;
    }
    for (size_t k = 0; k < centres.size(); ++k) {
      const double* s = &sums[k * 4];
      // A centre that attracted no entry stays where it is instead of being divided by zero.
      if (s[3] > 0)
        for (int c = 0; c < 3; ++c) centres[k][c] = float(s[c] / s[3]);
    }
  }
  std::vector<std::array<uint8_t, 3>> palette;
  for (const auto& centre : centres) {
    std::array<uint8_t, 3> colour;
    // Adding a half makes the truncation round to nearest; a centre of 255 becomes 255.5 and is
    // clamped back to 255.
    for (int c = 0; c < 3; ++c) colour[c] = uint8_t(std::clamp(centre[c] + 0.5f, 0.0f, 255.0f));
    palette.push_back(colour);
  }
  return palette;
}

PaletteMapper::PaletteMapper(const std::vector<std::array<uint8_t, 3>>& palette)
    : palette_(palette), cacheKeys_(kCacheSize, 0), cacheValues_(kCacheSize, 0) {
  assert(!palette.empty() && palette.size() <= 256);
}

uint8_t PaletteMapper::Nearest(uint8_t r, uint8_t g, uint8_t b) const {
  // The starting distance exceeds the largest possible one, 3 * 255 * 255 = 195075.
  int best = 0, bestDistance = 1 << 30;
  for (size_t k = 0; k < palette_.size(); ++k) {
    const int d0 = r - palette_[k][0], d1 = g - palette_[k][1], d2 = b - palette_[k][2];
    const int d = d0 * d0 + d1 * d1 + d2 * d2;
    if (d < bestDistance) bestDistance = d, best = int(k);
  }
  return uint8_t(best);
}

void PaletteMapper::Map(const uint8_t* rgb, size_t pixels, uint8_t* indices) {
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    const uint32_t colour = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    // The extra bit keeps the key of black from being 0, which marks an empty slot.
    const uint32_t key = colour | 1u << 24;
    // The product wraps at 32 bits and its top 16 bits pick the slot. Colours that share a slot
    // replace each other, which costs a new search but never a wrong index, as the whole key is
    // compared.
    const size_t slot = uint32_t(colour * 2654435761u) >> 16;  // kCacheSize = 1 << 16
    if (cacheKeys_[slot] != key) {
      cacheKeys_[slot] = key;
      cacheValues_[slot] = Nearest(rgb[0], rgb[1], rgb[2]);
    }
    indices[i] = cacheValues_[slot];
  }
}
