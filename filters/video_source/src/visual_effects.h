// The visual-effect chain of a clip: seven image effects, one rotate-flip step and the nine pixel
// processors, in that fixed order, driven by the clip's settings (a snapshot, see
// settings/clip_settings.h).
//
// Threads: applying the chain is a pure function of the bitmap and the parameters; any thread.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/effects.h"
#include "pixel_processors.h"

#include <cstdint>

namespace pt::video {

using VisualEffectParams = pt::settings::VisualEffects;

// The rotate-flip type the rotation values ask for (0 none).
int32_t rotateFlipOf(const VisualEffectParams& params);
// True when the chain would leave every pixel where and as it is.
bool isNeutral(const VisualEffectParams& params);

// Runs the chain on a Bgra32 bitmap whose rows are top-down in memory. The rotation may swap the
// bitmap's width and height (its buffer is reused). An effect that refuses its values leaves the
// bitmap as it was and the chain goes on. noiseSeed seeds the noise processor (the caller passes
// the current time in seconds).
void applyVisualEffects(pt::imaging::Bitmap& bitmap, const VisualEffectParams& params, uint32_t noiseSeed);

} // namespace pt::video
