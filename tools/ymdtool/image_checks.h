// ymdtool's image checks: compare two PNGs, and render against reference
// images. Both exit 0 when the images match within the threshold, 1 when
// they differ, and 2 when they cannot be compared (ExitStatusOnError).
#pragma once

#include <string>

#include "image_compare.h"
#include "render_options.h"

struct CompareOptions {
  std::string reference;  // the first image: the diff image fades it
  std::string candidate;
  std::string diff;  // empty: none
  ImageCompareOptions compare;
  bool json = false;
};

struct ReferenceOptions {
  std::string reference;  // empty: render without a check
  std::string diff;       // empty: none
  ImageCompareOptions compare;
  bool update = false;
};

constexpr int kExitDiffers = 1;
constexpr int kExitCannotCompare = 2;

// Reads both images whole (see ReadPng), compares them and prints one line,
// or with `json` one document; writes the diff image when asked. Returns 0
// or 1; throws ToolError when the images cannot be compared (unreadable, not
// PNG, sizes differ) or the diff image cannot be written.
int RunCompare(const CompareOptions& options);

// Renders as RenderModel does, then compares each image with its reference
// (a series REF0000.png ... with --frames), prints a line per frame that
// differs and a summary, and writes a diff image for each frame that
// differs. With `update`, writes every missing or differing reference
// instead (carrying the GL renderer in a text chunk) and lists them; a
// matching reference is never touched. Says so on standard error when a
// reference was drawn by another renderer. Returns 0 or 1; throws ToolError
// for a missing reference (without `update`), one that cannot be read or
// has another size (without `update`), and any render failure.
int RenderWithReference(const RenderOptions& render, const ReferenceOptions& reference);
