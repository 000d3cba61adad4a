// ymdtool render's moving outputs: the sequence, its --frames or a turntable
// as a looping WebP or GIF, or a turntable's views as a PNG series.
#pragma once

#include "render_options.h"

// Whether `options` ask for a moving output rather than RenderModel's images:
// a .webp or .gif output, or --turntable.
bool IsAnimationRender(const RenderOptions& options);

// Frame k of an animation is the moment k / rate into the sequence (or the
// k-th of --frames, at its frame / rate), drawn as `ymdtool render --time`
// draws that moment; --fps changes only how fast the frames are shown. A
// turntable's view k is turned by 360 k / N degrees more about the vertical
// axis, as a left drag turns the model; the model walks while it turns when
// a sequence or --frames is named, and is otherwise still (at --frame or
// --time, if given). Throws ToolError (one line) as RenderModel does, and
// for an animation of a single moment or of a sequence with one frame;
// nothing is written then.
void RenderAnimation(const RenderOptions& options);
