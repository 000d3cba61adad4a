// The one copy of stb_image's code in the tools.
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image_config.h"
