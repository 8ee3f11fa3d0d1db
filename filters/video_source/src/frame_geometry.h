// The rectangle arithmetic of the frame producers: which rotate-flip type a clip's rotation asks
// for, the crop rectangle inside the working picture, and the pan-and-zoom view of a picture clip
// at a position of its run.
//
// Coordinates are those of the working bitmap after its vertical flip: x from the left, y from
// the bottom edge of the picture (row 0 in memory is the bottom row). Everything here is a pure
// function; any thread.
#pragma once

#include "settings/clip_settings.h"

#include <cstdint>

namespace pt::video {

// A rectangle in floating-point units: (x, y) is the corner nearest the origin.
struct FrameRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// The rotate-flip type (0…7; 1 rotate 90, 2 rotate 180, 3 rotate 270, 4 mirror, 5 rotate 90 and
// mirror, 6 rotate 180 and mirror = vertical flip, 7 rotate 270 and mirror) for a clip's
// "/Rotate/Degree" and flip flags. Degrees other than 90, 180 and 270 count as 0.
int32_t rotateFlipType(uint32_t degree, bool flipHorizontal, bool flipVertical);
// True when the type turns the picture by a quarter (types 1, 3, 5, 7), swapping width and height.
constexpr bool swapsSides(int32_t type) { return (type & 1) != 0; }

// A clip's crop fractions ("/Crop/Left", "/Crop/Top", "/Crop/Width", "/Crop/Height"), top
// measured from the top edge, each clamped to 0…1 and the size shrunk so that the rectangle stays
// inside the picture. NaN counts as 0 for an edge and as 1 for a size.
struct CropFractions {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
};
CropFractions clampCrop(double left, double top, double width, double height);

// The crop rectangle in pixels of a picture of width × height pixels (its size as it is now, after
// any rotation), with y from the bottom edge: (left × W, (1 − (top + height)) × H, width × W,
// height × H). Never reaches outside 0…W × 0…H.
FrameRect cropSourceRect(const CropFractions& crop, int32_t width, int32_t height);
// The size of the cropped buffer: width × crop width and height × crop height, truncated.
void croppedSize(const CropFractions& crop, int32_t width, int32_t height, int32_t* cropWidth, int32_t* cropHeight);

// The visible part of the cropped picture for a motion style (0…10) at position p of the clip's
// run, as fractions (x, y from the bottom-left corner, width = height). p is clamped to 0…1;
// unknown styles show the whole picture.
FrameRect motionRect(uint32_t style, double p);
// The position of a sample in the clip's run: (segmentStart + sampleStart) ÷ renderDuration,
// clamped to 0…1 (0 when the duration is not positive).
double motionPosition(int64_t segmentStart, int64_t sampleStart, int64_t renderDuration);

// True when a w × h picture has the shape of a frameWidth × frameHeight frame within 1 %: such a
// picture is stretched under every fit mode (nothing to cut off, no bars of a pixel or two).
bool sameShape(double w, double h, int32_t frameWidth, int32_t frameHeight);

// Where a view (a rectangle of a picture, in its pixels) goes in a frame of frameWidth ×
// frameHeight pixels under a fit mode:
// - Stretch (and a view of the frame's shape under any mode): the whole view onto the whole frame.
// - Fill: the centre of the view with the frame's shape onto the whole frame.
// - Fit and BlurFill: the whole view onto the largest rectangle of its shape inside the frame,
//   centred, in whole pixels, with bars of equal size on both sides (so a top-down and a
//   bottom-up frame put the picture on the same rows).
struct FitPlacement {
    FrameRect source;        // the part of the view that is drawn (picture pixels)
    FrameRect dest;          // where it goes (frame pixels)
    bool coversFrame = true; // dest is the whole frame (no bars)
};
FitPlacement fitPlacement(pt::settings::FitMode mode, const FrameRect& view, int32_t frameWidth,
                          int32_t frameHeight);

// Scales fractions to pixels of a width × height picture.
constexpr FrameRect scaleRect(const FrameRect& r, int32_t width, int32_t height) {
    return FrameRect{r.x * width, r.y * height, r.width * width, r.height * height};
}

} // namespace pt::video
