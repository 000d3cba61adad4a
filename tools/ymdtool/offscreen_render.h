// ymdtool render: the viewer's model, state and drawing in an offscreen
// context, saved as PNG.
#pragma once

#include "tool_options.h"

// Loads the model, applies the options as the viewer's keys and drags would,
// draws each requested frame and writes the image or the series. Nothing is
// written unless every image was made. Throws ToolError (one line) for a
// model the viewer cannot load, an option out of the model's range, no EGL
// context, or an image that cannot be written.
void RenderModel(const RenderOptions& options);
