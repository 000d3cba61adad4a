// Whether two renders look the same: a perceptual colour distance per pixel,
// anti-aliased edges that merely moved counted apart, and a diff image that
// shows where the change is. Shared by every tool that checks renders
// against references.
//
// Distance: the YIQ colour difference weighted as Kotsarenko and Ramos
// propose (0.5053 dY^2 + 0.299 dI^2 + 0.1957 dQ^2), divided by its largest
// value over all colour pairs (35215, red against cyan) and square-rooted,
// so 0 is equal and 1 the farthest apart two colours can be. A pixel differs when its distance is
// above the tolerance. A pixel above the tolerance that sits on an anti-aliased edge in either
// image (it has both a darker and a brighter neighbour, at most two neighbours of its own
// brightness, and its darkest or brightest neighbour lies in a flat patch of one colour in both
// images) is counted as anti-aliasing instead, unless the tolerance is 0: then every changed pixel
// differs, so tolerance 0 with ratio 0 passes only byte-identical images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "info_document.h"

struct ImageCompareOptions {
  double tolerance = 0.1;       // 0 to 1
  double maxDiffRatio = 0.001;  // differing pixels allowed, as a share of all
};

// A rectangle of pixels, both corners included.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0; }
};

struct ImageComparison {
  int width = 0, height = 0;
  int64_t pixels = 0;
  int64_t differing = 0;
  int64_t antiAliased = 0;
  double largestDistance = 0;        // over every pixel, anti-aliasing included
  int largestX = -1, largestY = -1;  // the first pixel at that distance; -1 when equal
  PixelBox changed;                  // around the differing pixels; empty when none differ
  ImageCompareOptions options;
  bool pass = true;  // differing <= maxDiffRatio x pixels
};

// Compares `reference` with `candidate`, both width x height x 3 RGB bytes,
// top row first. With `diff`, fills it (resized to width x height x 3) with
// the reference faded to light grey, differing pixels red (255, 0, 0),
// anti-aliasing yellow (255, 255, 0), and a blue (0, 0, 255) frame one pixel
// outside the changed box where it does not cover a marked pixel. The
// options must lie in 0 to 1; width and height must be above 0.
ImageComparison CompareImages(const uint8_t* reference, const uint8_t* candidate, int width,
                              int height, const ImageCompareOptions& options,
                              std::vector<uint8_t>* diff = nullptr);

// One line for people, without a newline:
// "differ: 1234 of 480000 pixels (0.26 %), largest distance 0.41 at (312, 220); anti-aliasing 87",
// starting "match:" when the comparison passes.
std::string FormatComparisonLine(const ImageComparison& comparison);

// Every figure, for JSON: width, height, pixels, differing, ratio,
// antiAliasing, largestDistance, largestAt ([x, y] or null), changedRegion
// ({x, y, width, height} or null), tolerance, maxDiffRatio, pass.
InfoValue DescribeComparison(const ImageComparison& comparison);
