// Debian's stb_image (libstb-dev), built once in stb_image.c with these
// settings: the formats PNG leaves (libpng reads PNG), from memory only.
#pragma once

#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb/stb_image.h>
