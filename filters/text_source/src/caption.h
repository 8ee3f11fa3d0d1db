// Drawing a caption (a text clip) into a 32-bit frame with alpha: glyph outlines laid out in the
// clip's text box, with an optional background box, shadow, colour or texture fill and halo. Every
// element replaces the pixels it covers, alpha included (source-copy compositing), so the frame's
// alphas are exactly the elements' own.
//
// Threads: any thread (the imaging library creates its font machinery on first use).
#pragma once

#include "imaging/bitmap.h"
#include "settings/clip_settings.h"

#include <cstdint>
#include <string>

namespace pt::text {

// The caption's settings, as taken from a text clip's snapshot.
using CaptionStyle = pt::settings::CaptionStyle;

// The font size in pixels for a frame of the given height: size × height ÷ 240, truncated.
int32_t captionFontSize(uint32_t size, int32_t frameHeight);

// Draws the caption into `frame` (Bgra32, rows top-down). Elements that cannot be drawn (no font,
// an empty caption, an unreadable texture) are left out.
void drawCaption(pt::imaging::Bitmap& frame, const CaptionStyle& style);

} // namespace pt::text
