/*
 * Pure rectangle arithmetic for the video source's frame producers, with no shared state. It turns
 * a rotation and flips into a rotate-flip type and clamps crop fractions. It converts the crop
 * into pixel rectangles with y counted from the bottom, gives the pan-and-zoom view for a motion
 * style, and places a view in the frame under a fit mode. clampCrop's result feeds cropSourceRect
 * and croppedSize. motionPosition supplies the p that motionRect takes, and fitPlacement relies on
 * sameShape and centredLength.
 */
#include "frame_geometry.h"

#include <algorithm>
#include <cmath>

namespace pt::video {

// A vertical flip equals a half turn plus a mirror, so each case adds 180 degrees and toggles the
// mirror. For example, 90 with the vertical flip alone gives 270 mirrored (7), while 90 with both
// flips gives a plain 270 (3).
int32_t rotateFlipType(uint32_t degree, bool flipHorizontal, bool flipVertical) {
    const bool d90 = degree == 90, d180 = degree == 180, d270 = degree == 270;
    if (flipVertical) {
        if (d90) return flipHorizontal ? 3 : 7;
        if (d180) return flipHorizontal ? 0 : 4;
        if (d270) return flipHorizontal ? 1 : 5;
        return flipHorizontal ? 2 : 6;
    }
    // Any degree other than 90, 180 or 270 is treated as no turn.
    const int32_t type = d90 ? 1 : d180 ? 2 : d270 ? 3 : 0;
    return flipHorizontal ? type + 4 : type;
}

namespace {
// NaN is replaced before clamping, since std::clamp on NaN would not give a value in 0…1.
double unit(double v, double ifNan) { return std::isnan(v) ? ifNan : std::clamp(v, 0.0, 1.0); }
} // namespace

CropFractions clampCrop(double left, double top, double width, double height) {
    CropFractions c;
    c.left = unit(left, 0);
    c.top = unit(top, 0);
    // The size is cut to what the edge leaves: left 0.7 with width 0.5 gives width 0.3.
    c.width = std::min(unit(width, 1), 1.0 - c.left);
    c.height = std::min(unit(height, 1), 1.0 - c.top);
    return c;
}

FrameRect cropSourceRect(const CropFractions& crop, int32_t width, int32_t height) {
    const double w = std::max(0, width), h = std::max(0, height);
    // Top is measured from the top edge, so y is flipped to count from the bottom. For crop top
    // 0.1 and height 0.8 at H = 360: y = (1 − 0.9) × 360 = 36 and height = 288.
    FrameRect r{crop.left * w, (1.0 - (crop.top + crop.height)) * h, crop.width * w, crop.height * h};
    // Rounding of the products must not step outside the picture.
    r.x = std::clamp(r.x, 0.0, w);
    r.y = std::clamp(r.y, 0.0, h);
    r.width = std::clamp(r.width, 0.0, w - r.x);
    r.height = std::clamp(r.height, 0.0, h - r.y);
    return r;
}

// The size is truncated, not rounded: 0.8 × 641 = 512.8 gives 512.
void croppedSize(const CropFractions& crop, int32_t width, int32_t height, int32_t* cropWidth, int32_t* cropHeight) {
    *cropWidth = static_cast<int32_t>(std::max(0, width) * crop.width);
    *cropHeight = static_cast<int32_t>(std::max(0, height) * crop.height);
}

FrameRect motionRect(uint32_t style, double p) {
    p = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
    // As p goes from 0 to 1, f rises from 0 to 0.125 and h falls back from 0.125 to 0. e centres a
    // view of size s = 0.875. Style 1 at p = 0.5 gives x = y = 0.03125 and size 0.9375.
    const double f = p * 0.125, g = 1.0 - p, h = g * 0.125;
    constexpr double e = 0.0625, s = 0.875;
    switch (style) {
    case 1: return {p * e, p * e, 1 - p * 0.125, 1 - p * 0.125};
    case 2: return {g * e, g * e, 1 - g * 0.125, 1 - g * 0.125};
    case 3: return {f, e, s, s};
    case 4: return {e, f, s, s};
    case 5: return {h, e, s, s};
    case 6: return {e, h, s, s};
    case 7: return {f, f, s, s};
    case 8: return {h, f, s, s};
    case 9: return {h, h, s, s};
    case 10: return {f, h, s, s};
    default: return {0, 0, 1, 1};
    }
}

double motionPosition(int64_t segmentStart, int64_t sampleStart, int64_t renderDuration) {
    // A non-positive duration yields 0 instead of dividing by it.
    if (renderDuration <= 0) return 0;
    const double p = static_cast<double>(segmentStart + sampleStart) / static_cast<double>(renderDuration);
    return std::clamp(p, 0.0, 1.0);
}

bool sameShape(double w, double h, int32_t frameWidth, int32_t frameHeight) {
    if (!(w > 0) || !(h > 0) || frameWidth <= 0 || frameHeight <= 0)
        return false;
    // 1920 × 1088 against a 1920 × 1080 frame gives a ratio near 0.9926, which is within 1 %, so
    // the two count as the same shape.
    const double ratio = (w / h) / (double(frameWidth) / double(frameHeight));
    return std::abs(ratio - 1.0) <= 0.01;
}

namespace {
// The length nearest to `exact` that leaves an even remainder of `whole`, so the bars on both
// sides are equal; at least 1 and at most whole.
double centredLength(double exact, int32_t whole) {
    // Example: an exact length of 202.5 in 360 gives bars round(78.75) = 79, so the length is 202.
    // An exact length of 359.2 gives bars of 0, so the length is the whole 360.
    const double bars = std::round((double(whole) - exact) / 2.0);
    return std::clamp(double(whole) - 2.0 * bars, 1.0, double(whole));
}
} // namespace

FitPlacement fitPlacement(pt::settings::FitMode mode, const FrameRect& view, int32_t frameWidth,
                          int32_t frameHeight) {
    using pt::settings::FitMode;
    FitPlacement out;
    out.source = view;
    out.dest = FrameRect{0, 0, double(std::max(0, frameWidth)), double(std::max(0, frameHeight))};
    // This is the early exit: the whole view goes onto the whole frame, and coversFrame stays
    // true.
    if (mode == FitMode::Stretch || !(view.width > 0) || !(view.height > 0) || frameWidth <= 0 ||
        frameHeight <= 0 || sameShape(view.width, view.height, frameWidth, frameHeight))
        return out;
    const double shape = view.width / view.height;
    const double frameShape = double(frameWidth) / double(frameHeight);
    const bool wider = shape > frameShape;
    if (mode == FitMode::Fill) {
        if (wider) {
            // A wider view keeps its height and loses width at both sides. A 1920 × 800 view in a
            // 16:9 frame keeps w ≈ 1422.2, starting at x ≈ 248.9.
            const double w = view.height * frameShape;
            out.source.x = view.x + (view.width - w) / 2.0;
            out.source.width = w;
        } else {
            const double h = view.width / frameShape;
            out.source.y = view.y + (view.height - h) / 2.0;
            out.source.height = h;
        }
        return out;
    }
    out.coversFrame = false;
    if (wider) {
        // Fit and BlurFill leave bars. For a 4:3 view in a 640 × 360 frame, which is narrower, w =
        // centredLength(480, 640) = 480 at x = 80.
        const double h = centredLength(frameWidth / shape, frameHeight);
        out.dest = FrameRect{0, (frameHeight - h) / 2.0, double(frameWidth), h};
    } else {
        const double w = centredLength(frameHeight * shape, frameWidth);
        out.dest = FrameRect{(frameWidth - w) / 2.0, 0, w, double(frameHeight)};
    }
    return out;
}

} // namespace pt::video
