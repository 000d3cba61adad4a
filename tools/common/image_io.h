// Texture images in the formats game content ships: PNG through libpng,
// TGA, JPEG and BMP through stb_image. The one image input of the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "png_io.h"

// The extensions of the formats ReadImage reads, with their dot.
extern const char* const kImageExtensions[5];

// Given the size an image declares, before any pixel is decoded; throws
// ToolError to refuse it.
using ImageSizeCheck = std::function<void(int width, int height)>;

// Reads a PNG, TGA, JPEG or BMP file (told apart by content, not by name) as
// 8 bits per channel, 1 to 4 channels, rows top to bottom. A declared size
// over the bounds in png_io.h is refused before anything is allocated, then
// `checkSize` is asked. Throws ToolError naming `path` on any failure.
PngImage ReadImage(const std::string& path, const ImageSizeCheck& checkSize = {});
// As ReadImage, from the `size` bytes of a file read whole, named `path`.
PngImage DecodeImage(const uint8_t* data, size_t size, const std::string& path,
                     const ImageSizeCheck& checkSize = {});
