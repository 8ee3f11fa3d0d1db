// Rotation types, crop rectangles and the motion table of the frame producers.
#include "frame_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pt::video;

namespace {
void expectRect(const FrameRect& r, double x, double y, double w, double h, const char* what) {
    EXPECT_DOUBLE_EQ(r.x, x) << what;
    EXPECT_DOUBLE_EQ(r.y, y) << what;
    EXPECT_DOUBLE_EQ(r.width, w) << what;
    EXPECT_DOUBLE_EQ(r.height, h) << what;
}
} // namespace

TEST(FrameGeometry, RotateFlipTypeTable) {
    struct Case {
        uint32_t degree;
        bool h, v;
        int32_t type;
    };
    const Case cases[] = {
        {0, false, false, 0},  {90, false, false, 1},  {180, false, false, 2}, {270, false, false, 3},
        {45, false, false, 0}, {0, true, false, 4},    {90, true, false, 5},   {180, true, false, 6},
        {270, true, false, 7}, {0, false, true, 6},    {90, false, true, 7},   {180, false, true, 4},
        {270, false, true, 5}, {0, true, true, 2},     {90, true, true, 3},    {180, true, true, 0},
        {270, true, true, 1},  {360, false, true, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rotateFlipType(c.degree, c.h, c.v), c.type) << c.degree << " h" << c.h << " v" << c.v;
    EXPECT_TRUE(swapsSides(1) && swapsSides(3) && swapsSides(5) && swapsSides(7));
    EXPECT_FALSE(swapsSides(0) || swapsSides(2) || swapsSides(4) || swapsSides(6));
}

TEST(FrameGeometry, CropFractionsAreClampedIntoThePicture) {
    CropFractions c = clampCrop(-0.5, 0.2, 2.0, 0.5);
    EXPECT_EQ(c.left, 0.0);
    EXPECT_EQ(c.top, 0.2);
    EXPECT_EQ(c.width, 1.0);
    EXPECT_EQ(c.height, 0.5);
    c = clampCrop(0.75, 0.9, 0.5, 0.5); // sizes shrink to what is left of the picture
    EXPECT_DOUBLE_EQ(c.width, 0.25);
    EXPECT_DOUBLE_EQ(c.height, 0.1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    c = clampCrop(nan, nan, nan, nan);
    EXPECT_EQ(c.left, 0.0);
    EXPECT_EQ(c.width, 1.0);
}

TEST(FrameGeometry, CropRectangleIsMeasuredFromTheBottomEdge) {
    expectRect(cropSourceRect(clampCrop(0, 0, 1, 1), 400, 300), 0, 0, 400, 300, "whole picture");
    expectRect(cropSourceRect(clampCrop(0.25, 0, 0.5, 1), 400, 300), 100, 0, 200, 300, "middle half");
    // The top-left quarter lies in the upper half of a bottom-up picture.
    expectRect(cropSourceRect(clampCrop(0, 0, 0.5, 0.5), 400, 300), 0, 150, 200, 150, "top-left quarter");
    // Whatever the fractions, the rectangle stays inside the picture.
    for (double f : {-1.0, 0.3, 0.99, 1.5}) {
        const FrameRect r = cropSourceRect(clampCrop(f, f, 1.5 - f, 2 * f), 301, 199);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, 301);
        EXPECT_LE(r.y + r.height, 199);
    }
    int32_t w = 0, h = 0;
    croppedSize(clampCrop(0, 0, 0.5, 0.5), 333, 101, &w, &h);
    EXPECT_EQ(w, 166);
    EXPECT_EQ(h, 50);
}

TEST(FrameGeometry, MotionTableAtStartAndEnd) {
    struct Case {
        uint32_t style;
        FrameRect at0, at1;
    };
    const double e = 0.0625, s = 0.875;
    const Case cases[] = {
        {0, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {1, {0, 0, 1, 1}, {e, e, s, s}},       // zoom in: whole picture, then the central 87.5 %
        {2, {e, e, s, s}, {0, 0, 1, 1}},       // zoom out
        {3, {0, e, s, s}, {0.125, e, s, s}},   // pan right
        {4, {e, 0, s, s}, {e, 0.125, s, s}},   // pan up
        {5, {0.125, e, s, s}, {0, e, s, s}},   // pan left
        {6, {e, 0.125, s, s}, {e, 0, s, s}},   // pan down
        {7, {0, 0, s, s}, {0.125, 0.125, s, s}},
        {8, {0.125, 0, s, s}, {0, 0.125, s, s}},
        {9, {0.125, 0.125, s, s}, {0, 0, s, s}},
        {10, {0, 0.125, s, s}, {0.125, 0, s, s}},
        {11, {0, 0, 1, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const std::string name = "style " + std::to_string(c.style);
        expectRect(motionRect(c.style, 0), c.at0.x, c.at0.y, c.at0.width, c.at0.height, (name + " p=0").c_str());
        expectRect(motionRect(c.style, 1), c.at1.x, c.at1.y, c.at1.width, c.at1.height, (name + " p=1").c_str());
    }
    expectRect(motionRect(1, 0.5), 0.03125, 0.03125, 0.9375, 0.9375, "style 1 halfway");
    // Positions outside the run do not leave the picture.
    EXPECT_EQ(motionRect(3, 2.0), motionRect(3, 1.0));
    EXPECT_EQ(motionRect(3, std::nan("")), motionRect(3, 0.0));
}

TEST(FrameGeometry, MotionPositionIsTheShareOfTheRun) {
    EXPECT_DOUBLE_EQ(motionPosition(50'000'000, 0, 100'000'000), 0.5);
    EXPECT_DOUBLE_EQ(motionPosition(0, 25'000'000, 100'000'000), 0.25);
    EXPECT_DOUBLE_EQ(motionPosition(90'000'000, 20'000'000, 100'000'000), 1.0);
    EXPECT_DOUBLE_EQ(motionPosition(10, 0, 0), 0.0); // no duration: no division by zero
}

// Where a picture goes in the frame under each fit mode: picture shapes × frame shapes × modes.
TEST(FrameGeometry, FitPlacementTable) {
    using pt::settings::FitMode;
    struct Case {
        FrameRect view;
        int32_t fw, fh;
        FitMode mode;
        FrameRect source, dest;
        bool covers;
    };
    const FrameRect hd{0, 0, 1280, 720};
    const Case cases[] = {
        // A 3:4 photo in a 16:9 frame.
        {{0, 0, 3000, 4000}, 1280, 720, FitMode::Stretch, {0, 0, 3000, 4000}, hd, true},
        {{0, 0, 3000, 4000}, 1280, 720, FitMode::Fit, {0, 0, 3000, 4000}, {370, 0, 540, 720}, false},
        {{0, 0, 3000, 4000}, 1280, 720, FitMode::BlurFill, {0, 0, 3000, 4000}, {370, 0, 540, 720}, false},
        {{0, 0, 3000, 4000}, 1280, 720, FitMode::Fill, {0, 1156.25, 3000, 1687.5}, hd, true},
        // A 4:3 photo in a 16:9 frame.
        {{0, 0, 640, 480}, 1280, 720, FitMode::Fit, {0, 0, 640, 480}, {160, 0, 960, 720}, false},
        {{0, 0, 640, 480}, 1280, 720, FitMode::Fill, {0, 60, 640, 360}, hd, true},
        // A motion view (part of the picture, 4:3) fills from its own centre.
        {{100, 50, 400, 300}, 1280, 720, FitMode::Fill, {100, 87.5, 400, 225}, hd, true},
        // A 16:9 picture in a 9:16 frame: equal bars of whole pixels.
        {{0, 0, 1920, 1080}, 1080, 1920, FitMode::Fit, {0, 0, 1920, 1080}, {0, 656, 1080, 608}, false},
        {{0, 0, 1920, 1080}, 1080, 1920, FitMode::Fill, {656.25, 0, 607.5, 1080}, {0, 0, 1080, 1920}, true},
        // 4:3 in a square frame.
        {{0, 0, 640, 480}, 1080, 1080, FitMode::Fit, {0, 0, 640, 480}, {0, 135, 1080, 810}, false},
        // The frame's own shape, and one within 1 % of it, are stretched under every mode.
        {{0, 0, 1920, 1080}, 1280, 720, FitMode::Fit, {0, 0, 1920, 1080}, hd, true},
        {{0, 0, 1290, 720}, 1280, 720, FitMode::Fill, {0, 0, 1290, 720}, hd, true},
        {{0, 0, 1290, 720}, 1280, 720, FitMode::BlurFill, {0, 0, 1290, 720}, hd, true},
        // 1.6 % wider than the frame is fitted: 6 rows of bars above and below.
        {{0, 0, 1300, 720}, 1280, 720, FitMode::Fit, {0, 0, 1300, 720}, {0, 6, 1280, 708}, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(int(c.view.width)) + "x" + std::to_string(int(c.view.height)) +
                                 " in " + std::to_string(c.fw) + "x" + std::to_string(c.fh) + " " +
                                 pt::settings::fitModeName(c.mode);
        const FitPlacement p = fitPlacement(c.mode, c.view, c.fw, c.fh);
        expectRect(p.source, c.source.x, c.source.y, c.source.width, c.source.height, (what + " source").c_str());
        expectRect(p.dest, c.dest.x, c.dest.y, c.dest.width, c.dest.height, (what + " dest").c_str());
        EXPECT_EQ(p.coversFrame, c.covers) << what;
    }
    EXPECT_TRUE(sameShape(1290, 720, 1280, 720));
    EXPECT_FALSE(sameShape(1300, 720, 1280, 720));
    EXPECT_FALSE(sameShape(0, 720, 1280, 720));
}

TEST(FrameGeometry, FitModesAndTheirNames) {
    using pt::settings::FitMode;
    for (uint32_t m = 0; m < pt::settings::kFitModeCount; ++m) {
        FitMode parsed = FitMode::Stretch;
        ASSERT_TRUE(pt::settings::parseFitMode(pt::settings::fitModeName(FitMode(m)), &parsed));
        EXPECT_EQ(parsed, FitMode(m));
    }
    FitMode untouched = FitMode::Fill;
    EXPECT_FALSE(pt::settings::parseFitMode("Blur", &untouched));
    EXPECT_FALSE(pt::settings::parseFitMode("", &untouched));
    EXPECT_EQ(untouched, FitMode::Fill);
    EXPECT_EQ(pt::settings::fitModeOf(4), FitMode::Stretch) << "an unknown stored value is stretched";
}
