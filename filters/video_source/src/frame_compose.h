// How a picture or video frame is laid into the output frame under the clip's fit mode, shared by
// the frame producers and the preview window's still picture, so that both draw the same pixels.
//
// Pictures and frames here are Bgra32 and opaque. Orientation does not matter: every placement is
// centred and symmetric, so top-down and bottom-up pictures give mirror images of one frame.
//
// Threads: pure functions on the caller's bitmaps; any thread.
#pragma once

#include "frame_geometry.h"
#include "imaging/bitmap.h"
#include "settings/clip_settings.h"

#include <cstdint>

namespace pt::video {

// Lays a picture's transparent parts on opaque black: each colour weighed by its alpha, every alpha
// made 255 (what drawing it over black gives). Pictures without transparency are left as they are.
void flattenOnBlack(pt::imaging::Bitmap& picture);

// The largest size of a width × height picture, its shape kept, that still covers needW × needH
// (the picture's own size when it is not larger).
void coverSize(int32_t width, int32_t height, int32_t needW, int32_t needH, int32_t* outW, int32_t* outH);

// Where the whole of a pictureWidth × pictureHeight picture lies in the frame (frame pixels, may
// reach outside it under Fill) when it is laid in by the mode: what an edit frame of fractions of
// the picture is drawn over.
FrameRect pictureRectInFrame(pt::settings::FitMode mode, int32_t pictureWidth, int32_t pictureHeight,
                             int32_t frameWidth, int32_t frameHeight);

// Frame: the fill at the frame's size, made with care once (a picture clip's). Small: at a
// sixteenth of it, made quickly for every frame of a video clip; composeFitted brings it up.
enum class FillSize { Frame, Small };

// The blurred, darkened copy of `region` of `picture` (picture pixels; the whole picture when
// empty) cut at its centre to the frame's shape, for a frame of width × height: what lies behind
// a picture that is fitted onto a blurred fill. Opaque. A null bitmap when the picture or the size
// is empty.
pt::imaging::Bitmap makeBlurredFill(const pt::imaging::Bitmap& picture, const FrameRect& region, int32_t width,
                                    int32_t height, FillSize size = FillSize::Frame);

// Draws the part `view` of `picture` (picture pixels) into `frame` under `mode` (fitPlacement).
// When the picture does not cover the frame, the frame is first covered by `fill` (BlurFill: a
// bitmap of the frame's size, copied, or a small one, brought up into the bars) or else cleared
// to opaque black (Fit, or a fill that is missing).
// Returns the result of the draw (S_OK; a failure leaves the frame as the caller must mend).
HRESULT composeFitted(const pt::imaging::Bitmap& picture, const FrameRect& view, pt::settings::FitMode mode,
                      const pt::imaging::Bitmap* fill, pt::imaging::Bitmap& frame);

} // namespace pt::video
