// The one check of a whole unscrambled model image against itself and the
// format's limits, made by YMD_Process before anything else reads the image.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns true when every count, offset and index that a reader of a
// processed image follows stays inside the `size` bytes of `image` and
// inside the format's limits. Otherwise writes what is wrong, e.g.
// "mesh 2: index 5012 out of range", into `problem` and returns false.
// `image` must hold at least YMD_MIN_IMAGE_SIZE bytes.
bool ymd_ValidateModel(const uint8_t* image, size_t size, char* problem, size_t problemSize);
