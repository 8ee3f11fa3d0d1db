// The video source filter through its module and a graph: properties and their open order, the
// picture producer (frame times, end, stretch, crop, rotation and flips, motion, effects, pictures
// that do not load, seeking) and the video producer (frame times, end at the stop limit, crop and
// rotation, seeking).
#include "../../../codec/tests/fixtures.h"
#include "data/media_format.h"
#include "filters_common/filter_ids.h"
#include "imaging/bitmap.h"
#include "settings/frozen_clip.h"
#include "testing/fake_clip.h"
#include "testing/filter_harness.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using pt::settings::Key;

using namespace filtertest;
namespace im = pt::imaging;

namespace {

constexpr pt::RefTime kSecond = 10'000'000;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kGrey{128, 128, 128};

std::string testFolder() {
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/video_source";
    std::filesystem::create_directories(dir);
    return dir;
}

// A picture of w × h whose pixel colour is f(x, y) (y from the top); PNG unless the MIME type says.
template <class F>
std::u16string makePicture(const std::string& name, int w, int h, F f, std::string_view mime = "image/png") {
    im::Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.bits() + size_t(y) * size_t(b.stride()) + size_t(x) * 4;
            const Rgb c = f(x, y);
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = 255;
        }
    const std::string path = testFolder() + "/" + name;
    EXPECT_EQ(b.save(std::string_view(path), mime), S_OK);
    return std::u16string(path.begin(), path.end());
}

// Red, green / blue, white quadrants.
std::u16string quadrants(int w = 64, int h = 48, bool jpeg = false) {
    const std::string name =
        "quadrants" + std::to_string(w) + "x" + std::to_string(h) + (jpeg ? ".jpg" : ".png");
    return makePicture(
        name, w, h,
        [=](int x, int y) {
            if (y < h / 2)
                return x < w / 2 ? kRed : kGreen;
            return x < w / 2 ? kBlue : kWhite;
        },
        jpeg ? "image/jpeg" : "image/png");
}

MediaFormat format(int w, int h, int fps1000 = 25000) {
    MediaFormat f = DefaultMediaFormat();
    f.width = w;
    f.height = h;
    f.frameRate1000 = fps1000;
    return f;
}

FakeVideoClip pictureClip(const std::u16string& file, pt::RefTime duration = kSecond) {
    FakeVideoClip clip(kTavoMediaPicture);
    clip.bag.set(pt::settings::path(Key::SourceFile), file);
    clip.bag.set(pt::settings::path(Key::RenderDuration), int64_t(duration));
    clip.bag.set(pt::settings::path(Key::MotionStyle), uint32_t(0));
    clip.bag.set(pt::settings::path(Key::CropLeft), 0.0);
    clip.bag.set(pt::settings::path(Key::CropTop), 0.0);
    clip.bag.set(pt::settings::path(Key::CropWidth), 1.0);
    clip.bag.set(pt::settings::path(Key::CropHeight), 1.0);
    return clip;
}

// Whether the pixel's colour is within 40 of c in each channel.
::testing::AssertionResult near(const uint8_t* p, Rgb c) {
    if (std::abs(p[2] - c.r) <= 40 && std::abs(p[1] - c.g) <= 40 && std::abs(p[0] - c.b) <= 40)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p[2]) << "," << int(p[1]) << "," << int(p[0])
                                         << ") is not near (" << c.r << "," << c.g << "," << c.b << ")";
}

struct Corners {
    Rgb tl, tr, bl, br;
};
void expectCorners(const Captured& s, int w, int h, Corners c, const std::string& what) {
    const int x0 = w / 4, x1 = 3 * w / 4, y0 = h / 4, y1 = 3 * h / 4;
    EXPECT_TRUE(near(topDownPixel(s.data, w, h, x0, y0), c.tl)) << what << " top-left";
    EXPECT_TRUE(near(topDownPixel(s.data, w, h, x1, y0), c.tr)) << what << " top-right";
    EXPECT_TRUE(near(topDownPixel(s.data, w, h, x0, y1), c.bl)) << what << " bottom-left";
    EXPECT_TRUE(near(topDownPixel(s.data, w, h, x1, y1), c.br)) << what << " bottom-right";
}

// A video source over the clip and record, connected to a capture renderer.
struct VideoRun {
    pt::ComPtr<pt::IFilter> filter = createFilter(kVideoSourceModule, CLSID_TavoVideoSource);
    MediaFormat fmt;
    std::unique_ptr<GraphRun> run;
    VideoRun(ITavoVideoClip* clip, MediaFormat f) : fmt(f) {
        EXPECT_EQ(put(filter.get(), kPropMediaFormat, pointerValue(&fmt)), S_OK);
        EXPECT_EQ(put(filter.get(), kPropSourceData, pointerValue(clip)), S_OK);
        run = std::make_unique<GraphRun>(filter.get());
        EXPECT_EQ(run->connect(), S_OK);
    }
};

// Runs a one-frame clip (a second of picture at 32 × 24, seeked to its start) and checks the
// colours near its four corners.
void expectOneFrame(FakeVideoClip& clip, Corners c, const std::string& what) {
    VideoRun v(&clip, format(32, 24));
    ASSERT_EQ(v.run->seek(0, 0), S_OK) << what;
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 1u) << what;
    expectCorners(frames[0], 32, 24, c, what);
}

} // namespace

TEST(VideoSource, OpensOnTheSecondPutInEitherOrder) {
    auto filter = createFilter(kVideoSourceModule, CLSID_TavoVideoSource);
    ASSERT_TRUE(filter);
    FakeVideoClip clip = pictureClip(quadrants());
    MediaFormat f = format(32, 24);
    pt::IPin* out = filter->pin(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out->name()), u"Tavo Video Output");
    pt::MediaType type;

    EXPECT_EQ(put(filter.get(), kPropMediaFormat, int64_t(0)), E_POINTER);
    EXPECT_EQ(put(filter.get(), kPropSourceData, int64_t(0)), E_POINTER);
    EXPECT_EQ(put(filter.get(), u"mediaformat", pointerValue(&f)), S_OK); // names ignore letter case
    EXPECT_EQ(out->enumMediaType(0, &type), PT_S_NO_MORE_ITEMS);          // not open yet
    EXPECT_EQ(put(filter.get(), kPropSourceData, pointerValue(&clip)), S_OK);
    ASSERT_EQ(out->enumMediaType(0, &type), S_OK);
    ASSERT_NE(type.videoInfo(), nullptr);
    EXPECT_EQ(type.videoInfo()->avgTimePerFrame, 400'000); // 25 frames a second
    EXPECT_EQ(type.videoInfo()->header.width, 32);
    EXPECT_EQ(type.videoInfo()->header.height, 24); // positive: bottom-up
    EXPECT_EQ(type.videoInfo()->header.imageSize, 32u * 24u * 4u);
    EXPECT_EQ(out->enumMediaType(1, &type), PT_S_NO_MORE_ITEMS);
    EXPECT_EQ(out->enumMediaType(-1, &type), E_INVALIDARG);

    // The pointers come back whole (64 bits).
    pt::Variant v;
    ASSERT_EQ(pt::getProperty(filter.get(), kPropSourceData, &v), S_OK);
    EXPECT_EQ(v.toI8(), pointerValue(&clip));
    ASSERT_EQ(pt::getProperty(filter.get(), kPropMediaFormat, &v), S_OK);
    EXPECT_EQ(v.toI8(), pointerValue(&f));

    EXPECT_EQ(put(filter.get(), kPropEditPreviewMode, int32_t(1)), S_OK);
    ASSERT_EQ(pt::getProperty(filter.get(), kPropEditPreviewMode, &v), S_OK);
    EXPECT_EQ(v.toI4(), 1);
}

TEST(VideoSource, RefusesClipsOfOtherKinds) {
    auto filter = createFilter(kVideoSourceModule, CLSID_TavoVideoSource);
    FakeVideoClip text(kTavoMediaText);
    MediaFormat f = format(32, 24);
    EXPECT_EQ(put(filter.get(), kPropSourceData, pointerValue(&text)), S_OK);
    EXPECT_EQ(put(filter.get(), kPropMediaFormat, pointerValue(&f)), E_FAIL);
    pt::MediaType type;
    EXPECT_EQ(filter->pin(0)->enumMediaType(0, &type), PT_S_NO_MORE_ITEMS);
}

TEST(VideoSource, PictureFramesRunToTheStopAndStretchThePicture) {
    FakeVideoClip clip = pictureClip(quadrants());
    VideoRun v(&clip, format(32, 24));
    ASSERT_EQ(v.run->seek(0, kSecond), S_OK);
    const auto frames = v.run->runToEnd();
    // Frames start at 0, 0.04 s … 1.0 s: the first whose start lies after the stop ends the stream.
    ASSERT_EQ(frames.size(), 26u);
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].start, pt::RefTime(k) * 400'000);
        EXPECT_EQ(frames[k].stop, pt::RefTime(k + 1) * 400'000);
        EXPECT_TRUE(frames[k].sync);
        ASSERT_EQ(frames[k].data.size(), 32u * 24u * 4u);
    }
    expectCorners(frames[0], 32, 24, {kRed, kGreen, kBlue, kWhite}, "whole picture");
    EXPECT_EQ(topDownPixel(frames[0].data, 32, 24, 0, 0)[3], 255);
}

TEST(VideoSource, APictureIsDecodedWhenStreamingNotWhenItsPropertiesAreSet) {
    // Setting the properties happens on the render engine's group thread, which must not wait for
    // a large picture to decode: the picture is read once the source streams. So a file that only
    // appears after the properties were set is still shown.
    const std::string late = testFolder() + "/appears-late.png";
    std::filesystem::remove(late);
    FakeVideoClip clip = pictureClip(std::u16string(late.begin(), late.end()));
    VideoRun v(&clip, format(32, 24));
    const std::u16string source = quadrants();
    std::filesystem::copy_file(std::string(source.begin(), source.end()), late);
    ASSERT_EQ(v.run->seek(0, kSecond), S_OK);
    const auto frames = v.run->runToEnd();
    ASSERT_FALSE(frames.empty());
    expectCorners(frames[0], 32, 24, {kRed, kGreen, kBlue, kWhite}, "picture read when streaming");
}

TEST(VideoSource, CropCutsFromTheTopLeftCorner) {
    // Four vertical stripes; the middle half of the width fills the frame.
    const Rgb stripes[] = {kRed, kGreen, kBlue, kWhite};
    auto file = makePicture("stripes.png", 64, 32, [&](int x, int) { return stripes[x / 16]; });
    FakeVideoClip clip = pictureClip(file);
    clip.bag.set(pt::settings::path(Key::CropLeft), 0.25);
    clip.bag.set(pt::settings::path(Key::CropWidth), 0.5);
    expectOneFrame(clip, {kGreen, kBlue, kGreen, kBlue}, "middle half");

    // The top-left quarter of the quadrants picture is red only.
    FakeVideoClip quarter = pictureClip(quadrants());
    quarter.bag.set(pt::settings::path(Key::CropWidth), 0.5);
    quarter.bag.set(pt::settings::path(Key::CropHeight), 0.5);
    expectOneFrame(quarter, {kRed, kRed, kRed, kRed}, "top-left quarter");
}

TEST(VideoSource, RotationAndFlipsFollowTheTypeTable) {
    struct Case {
        uint32_t degree;
        uint32_t h, v;
        Corners c;
    };
    const Case cases[] = {
        {0, 0, 0, {kRed, kGreen, kBlue, kWhite}},   {90, 0, 0, {kBlue, kRed, kWhite, kGreen}},
        {180, 0, 0, {kWhite, kBlue, kGreen, kRed}}, {270, 0, 0, {kGreen, kWhite, kRed, kBlue}},
        {0, 1, 0, {kGreen, kRed, kWhite, kBlue}},   {0, 0, 1, {kBlue, kWhite, kRed, kGreen}},
        {90, 1, 1, {kGreen, kWhite, kRed, kBlue}},  // both flips with 90: rotate 270
        {180, 0, 1, {kGreen, kRed, kWhite, kBlue}}, // 180 with a vertical flip: a mirror
    };
    const auto file = quadrants(64, 32); // not square: a quarter turn swaps the sides
    for (const Case& c : cases) {
        FakeVideoClip clip = pictureClip(file);
        clip.bag.set(pt::settings::path(Key::RotateDegree), c.degree);
        clip.bag.set(pt::settings::path(Key::FlipHorizontal), c.h);
        clip.bag.set(pt::settings::path(Key::FlipVertical), c.v);
        expectOneFrame(clip, c.c,
                       "degree " + std::to_string(c.degree) + " h" + std::to_string(c.h) + " v" +
                           std::to_string(c.v));
    }
}

TEST(VideoSource, ALargeJpegPictureIsCutAndTurnedLikeASmallOne) {
    // A picture far larger than the frames is decoded reduced; the crop and the quarter turn must
    // still land where they do on the whole picture.
    const auto file = quadrants(1280, 640, true);
    struct Case {
        double cropWidth, cropHeight;
        uint32_t degree;
        Corners c;
    };
    const Case cases[] = {
        {1, 1, 0, {kRed, kGreen, kBlue, kWhite}},
        {0.5, 0.5, 0, {kRed, kRed, kRed, kRed}},
        {1, 1, 90, {kBlue, kRed, kWhite, kGreen}},
        {0.5, 0.5, 90, {kBlue, kBlue, kBlue, kBlue}},
    };
    for (const Case& c : cases) {
        FakeVideoClip clip = pictureClip(file);
        clip.bag.set(pt::settings::path(Key::CropWidth), c.cropWidth);
        clip.bag.set(pt::settings::path(Key::CropHeight), c.cropHeight);
        clip.bag.set(pt::settings::path(Key::RotateDegree), c.degree);
        expectOneFrame(clip, c.c,
                       "crop " + std::to_string(c.cropWidth) + " degree " + std::to_string(c.degree));
    }
}

TEST(VideoSource, ZoomInShowsTheWholePictureFirstAndTheCentreLast) {
    // A red band of 1/16 of the size around a grey centre.
    auto file = makePicture("band.png", 64, 64,
                            [](int x, int y) { return x < 4 || y < 4 || x >= 60 || y >= 60 ? kRed : kGrey; });
    FakeVideoClip clip = pictureClip(file, kSecond);
    clip.bag.set(pt::settings::path(Key::MotionStyle), uint32_t(1));
    VideoRun v(&clip, format(32, 32));
    v.run->seek(0, kSecond);
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 26u);
    const auto& first = frames.front().data;
    const auto& last = frames.back().data; // starts at 1 s: p = 1
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        EXPECT_TRUE(near(topDownPixel(first, 32, 32, x, y), kRed)) << x << "," << y;
        EXPECT_TRUE(near(topDownPixel(last, 32, 32, x, y), kGrey)) << x << "," << y;
    }
}

TEST(VideoSource, EffectsRunBeforeTheFrameIsCut) {
    FakeVideoClip clip = pictureClip(quadrants());
    clip.bag.set(pt::settings::path(Key::InverseEnable), uint32_t(1));
    VideoRun v(&clip, format(32, 24));
    v.run->seek(0, 0);
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 1u);
    expectCorners(frames[0], 32, 24, {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}}, "inverted");
}

TEST(VideoSource, WildCropsAndQuarterTurnsStayInsideThePicture) {
    // Fractions outside 0…1 are clamped; a quarter turn swaps the sides the crop is measured on.
    // Under the address sanitizer a read past any buffer fails this test.
    const auto file = quadrants(64, 32);
    const double crops[][4] = {{-1, 0.5, 3, 2}, {0.9, 0.9, 0.5, 0.5}, {0.5, -0.25, 0.5, 1.5}};
    for (uint32_t degree : {90u, 270u}) {
        for (const auto& c : crops) {
            FakeVideoClip clip = pictureClip(file);
            clip.bag.set(pt::settings::path(Key::RotateDegree), degree);
            clip.bag.set(pt::settings::path(Key::CropLeft), c[0]);
            clip.bag.set(pt::settings::path(Key::CropTop), c[1]);
            clip.bag.set(pt::settings::path(Key::CropWidth), c[2]);
            clip.bag.set(pt::settings::path(Key::CropHeight), c[3]);
            clip.bag.set(pt::settings::path(Key::MotionStyle), uint32_t(9));
            VideoRun v(&clip, format(40, 30));
            v.run->seek(0, 0);
            EXPECT_EQ(v.run->runToEnd().size(), 1u);
        }
    }
    // The whole picture turned a quarter fills the frame: the bottom-left (blue) becomes top-left.
    FakeVideoClip whole = pictureClip(file);
    whole.bag.set(pt::settings::path(Key::RotateDegree), uint32_t(90));
    VideoRun v(&whole, format(32, 24));
    v.run->seek(0, 0);
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(near(topDownPixel(frames[0].data, 32, 24, 1, 1), kBlue));
    EXPECT_TRUE(near(topDownPixel(frames[0].data, 32, 24, 30, 22), kGreen));
}

// A picture that cannot be shown is never passed off as black frames: the stream fails with the
// reason, which the engine turns into a message naming the clip's file.
TEST(VideoSource, APictureThatCannotBeShownFailsTheStreamWithTheReason) {
    const std::string dir = testFolder();
    {
        std::ofstream(dir + "/empty.png");
        std::ofstream(dir + "/text.jpg") << "not a picture\n";
    }
    const auto u16 = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    struct Case {
        const char* what;
        std::u16string file;
        double cropWidth;
        HRESULT code;
    } cases[] = {
        {"missing file", u"/nonexistent/picture.png", 1.0, PT_E_MEDIA_UNREADABLE},
        {"empty file", u16(dir + "/empty.png"), 1.0, PT_E_MEDIA_UNDECODABLE},
        {"text named as a picture", u16(dir + "/text.jpg"), 1.0, PT_E_MEDIA_UNDECODABLE},
        {"crop of width 0", quadrants(), 0.0, PT_E_MEDIA_EMPTY_CROP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVideoClip clip = pictureClip(c.file);
        clip.bag.set(pt::settings::path(Key::CropWidth), c.cropWidth);
        VideoRun v(&clip, format(16, 12));
        v.run->seek(0, 400'000);
        EXPECT_TRUE(v.run->runToEnd().empty());
        EXPECT_EQ(v.run->abortCode(), c.code);
    }
}

// A picture's transparent parts lie on black: clear pixels become black and half-clear ones half
// as bright, and every frame is opaque.
TEST(VideoSource, TransparentPartsOfAPictureLieOnBlack) {
    im::Bitmap b(32, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = b.bits() + size_t(y) * size_t(b.stride()) + size_t(x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = x < 16 ? 0 : 128; // clear white on the left, half-clear white on the right
        }
    const std::string path = testFolder() + "/clear.png";
    ASSERT_EQ(b.save(std::string_view(path), "image/png"), S_OK);
    FakeVideoClip clip = pictureClip(std::u16string(path.begin(), path.end()));
    VideoRun v(&clip, format(32, 24));
    v.run->seek(0, 0);
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 1u);
    const uint8_t* left = topDownPixel(frames[0].data, 32, 24, 4, 12);
    const uint8_t* right = topDownPixel(frames[0].data, 32, 24, 27, 12);
    EXPECT_LT(left[0] + left[1] + left[2], 15) << "clear part";
    EXPECT_NEAR(right[1], 128, 12) << "half-clear part";
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[3], 255);
}

TEST(VideoSource, ASeekRestartsTheFramesAtZero) {
    FakeVideoClip clip = pictureClip(quadrants(), 10 * kSecond);
    VideoRun v(&clip, format(16, 12));
    v.run->seek(0, 10 * kSecond);
    ASSERT_EQ(v.run->graph->run(), S_OK);
    ASSERT_TRUE(v.run->renderer->waitForSamples(3));
    v.run->renderer->clear();
    ASSERT_EQ(v.run->seek(2 * kSecond, 3 * kSecond), S_OK);
    ASSERT_TRUE(v.run->renderer->waitForEnd());
    v.run->graph->stop();
    const auto log = v.run->renderer->log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "segment 20000000 30000000"), log.end());
    const auto frames = v.run->renderer->samples();
    // After the flush the new segment's frames start at 0 and run to its 1 s length.
    ASSERT_GE(frames.size(), 26u);
    const auto& tail = std::vector<Captured>(frames.end() - 26, frames.end());
    EXPECT_EQ(tail.front().start, 0);
    EXPECT_EQ(tail.back().start, kSecond);
}

// ---- video clips ----

namespace {

// The frame number painted by the fixture, read from a bottom-up frame.
int frameNumber(const Captured& s, int w, int h) {
    std::vector<uint8_t> topDown(s.data.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(topDown.data() + size_t(y) * w * 4, s.data.data() + size_t(h - 1 - y) * w * 4,
                    size_t(w) * 4);
    return fixtures::readNumber(topDown.data(), w, h, 4);
}

FakeVideoClip videoClip(const std::string& file) {
    FakeVideoClip clip(kTavoMediaVideo);
    clip.bag.set(pt::settings::path(Key::SourceFile), std::u16string(file.begin(), file.end()));
    return clip;
}

} // namespace

TEST(VideoSource, VideoFramesKeepTheSourceRateAndEndAtTheFileEnd) {
    const std::string file = fixtures::numberedMp4();
    ASSERT_FALSE(file.empty());
    FakeVideoClip clip = videoClip(file);
    VideoRun v(&clip, format(160, 120, 30000)); // the output rate does not change the frame times
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 100u); // 4 s at 25 frames a second
    for (size_t k = 0; k < frames.size(); k += 17) {
        EXPECT_EQ(frames[k].start, pt::RefTime(k) * 400'000);
        EXPECT_EQ(frames[k].stop, pt::RefTime(k + 1) * 400'000);
        EXPECT_EQ(frameNumber(frames[k], 160, 120), int(k));
    }
    pt::MediaType type = v.run->renderer->connectionType();
    ASSERT_NE(type.videoInfo(), nullptr);
    EXPECT_EQ(type.videoInfo()->avgTimePerFrame, 400'000);
}

TEST(VideoSource, VideoSeekStartsAtZeroFromTheNewPosition) {
    const std::string file = fixtures::numberedMp4();
    ASSERT_FALSE(file.empty());
    FakeVideoClip clip = videoClip(file);
    VideoRun v(&clip, format(160, 120));
    ASSERT_EQ(v.run->seek(2 * kSecond, 4 * kSecond), S_OK);
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 50u); // the stop limit: the file's 4 s less the 2 s start
    EXPECT_EQ(frames[0].start, 0);
    EXPECT_EQ(frameNumber(frames[0], 160, 120), 50);
    EXPECT_EQ(frameNumber(frames[49], 160, 120), 99);
}

TEST(VideoSource, VideoCropAndRotationApplyToEveryFrame) {
    // The fixture's top-left quadrant is white on black.
    ASSERT_FALSE(fixtures::rotatedMp4(90).empty()); // made from the plain quadrant clip
    const std::string file = fixtures::folder() + "/quadrant.mp4";
    FakeVideoClip clip = videoClip(file);
    clip.bag.set(pt::settings::path(Key::RotateDegree), uint32_t(180));
    VideoRun v(&clip, format(32, 16));
    const auto frames = v.run->runToEnd();
    ASSERT_FALSE(frames.empty());
    expectCorners(frames[0], 32, 16, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, kWhite}, "turned half");

    FakeVideoClip cropped = videoClip(file);
    cropped.bag.set(pt::settings::path(Key::CropLeft), 0.5);
    cropped.bag.set(pt::settings::path(Key::CropWidth), 0.5);
    cropped.bag.set(pt::settings::path(Key::CropHeight), 0.5);
    cropped.bag.set(pt::settings::path(Key::RotateDegree),
                    uint32_t(90)); // the crop is measured on the turned frame
    VideoRun c(&cropped, format(32, 16));
    const auto cf = c.run->runToEnd();
    ASSERT_FALSE(cf.empty());
    // Turned clockwise, the white quadrant is the top right quarter of the 32 × 64 frame.
    expectCorners(cf[0], 32, 16, {kWhite, kWhite, kWhite, kWhite}, "turned and cropped");
}

// The engine hands the sources frozen clips; in a clip preview it publishes a new snapshot into the
// clip's cell after every change the user makes. In edit-preview mode the next frame shows it; in
// any other mode the values of the open stay.
TEST(VideoSource, EditPreviewTakesTheNewestSnapshotAtTheNextFrame) {
    const std::string file = fixtures::numberedMp4();
    ASSERT_FALSE(file.empty());
    for (int32_t preview : {0, 1}) {
        FakeVideoClip clip = videoClip(file);
        clip.bag.set(pt::settings::path(Key::InverseEnable), uint32_t(0));
        const pt::settings::CellPtr cell = pt::settings::cellOf(&clip);
        const auto frozen = pt::settings::freezeVideoClip(cell);
        VideoRun v(frozen.get(), format(160, 120));
        ASSERT_EQ(put(v.filter.get(), kPropEditPreviewMode, preview), S_OK);
        v.run->seek(0, 400'000);
        const auto before = v.run->runToEnd();
        ASSERT_FALSE(before.empty());
        clip.bag.set(pt::settings::path(Key::InverseEnable), uint32_t(1));
        cell->publish(pt::settings::readVideoClip(&clip)); // what the engine's follower does
        v.run->renderer->clear();
        v.run->seek(0, 400'000);
        const auto after = v.run->runToEnd();
        ASSERT_FALSE(after.empty());
        const uint8_t* p0 = topDownPixel(before[0].data, 160, 120, 2, 2); // black background
        const uint8_t* p1 = topDownPixel(after[0].data, 160, 120, 2, 2);
        EXPECT_LT(p0[1], 60);
        if (preview)
            EXPECT_GT(p1[1], 200) << "inverted";
        else
            EXPECT_LT(p1[1], 60) << "values of the open";
    }

    // A picture is prepared again when its crop changes: the top-left quarter, then the whole. Its
    // source is not given the edit-preview flag (only video clips are): it follows the cell anyway.
    FakeVideoClip picture = pictureClip(quadrants());
    picture.bag.set(pt::settings::path(Key::CropWidth), 0.5);
    picture.bag.set(pt::settings::path(Key::CropHeight), 0.5);
    const pt::settings::CellPtr cell = pt::settings::cellOf(&picture);
    const auto frozen = pt::settings::freezeVideoClip(cell);
    VideoRun v(frozen.get(), format(32, 24));
    ASSERT_EQ(v.run->seek(0, kSecond), S_OK);
    const auto quarter = v.run->runToEnd();
    ASSERT_FALSE(quarter.empty());
    expectCorners(quarter[0], 32, 24, {kRed, kRed, kRed, kRed}, "top-left quarter");
    picture.bag.set(pt::settings::path(Key::CropWidth), 1.0);
    picture.bag.set(pt::settings::path(Key::CropHeight), 1.0);
    cell->publish(pt::settings::readVideoClip(&picture));
    v.run->renderer->clear();
    ASSERT_EQ(v.run->seek(0, kSecond), S_OK);
    const auto whole = v.run->runToEnd();
    ASSERT_FALSE(whole.empty());
    expectCorners(whole[0], 32, 24, {kRed, kGreen, kBlue, kWhite}, "whole picture");
}

// ---- fit modes ----

namespace {

using pt::settings::FitMode;

// A grey picture with a white ring at its centre (outer radius a quarter of the shorter side) and
// a red border two pixels wide, so both the ring's shape and the picture's extent can be measured.
std::u16string ringPicture(int w, int h) {
    const double cx = w / 2.0, cy = h / 2.0, outer = std::min(w, h) / 4.0, inner = outer * 0.8;
    return makePicture("ring" + std::to_string(w) + "x" + std::to_string(h) + ".png", w, h, [=](int x, int y) {
        if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
            return kRed;
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        return d >= inner && d <= outer ? kWhite : kGrey;
    });
}

// A 160 × 120 grey video with a white ring, stored with a quarter turn in its display matrix (the
// upright picture is 120 × 160).
std::string ringVideoTurned() {
    const std::string plain = fixtures::make(
        "ring-160x120.mp4", {"-f", "lavfi", "-i", "color=gray:s=160x120:r=25:d=0.2", "-vf",
                             "geq=lum='if(between(hypot(X-80\\,Y-60)\\,24\\,30)\\,235\\,128)':cb=128:cr=128",
                             "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"});
    if (plain.empty())
        return {};
    return fixtures::make("ring-turned.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

struct Box {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1; // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left; }
};

// The bounding box of the pixels of a frame (top-down coordinates) that satisfy `is`.
template <class F> Box boxOf(const Captured& s, int w, int h, F is) {
    Box b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = topDownPixel(s.data, w, h, x, y);
            if (is(p[2], p[1], p[0])) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

bool whiteish(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool redish(int r, int g, int b) { return r > 200 && g < 80 && b < 80; }
bool black(int r, int g, int b) { return r < 12 && g < 12 && b < 12; }

// The first frame of a clip at w × h.
Captured firstFrame(FakeVideoClip& clip, int w, int h) {
    VideoRun v(&clip, format(w, h));
    EXPECT_EQ(v.run->seek(0, 400'000), S_OK);
    auto frames = v.run->runToEnd();
    EXPECT_FALSE(frames.empty());
    return frames.empty() ? Captured{} : std::move(frames[0]);
}

// How far a box is from square: |width ÷ height − 1|.
double outOfRound(const Box& b) {
    return b.empty() ? 1.0 : std::abs(double(b.width()) / b.height() - 1.0);
}

} // namespace

// A ring in a portrait photo, a 4:3 photo and a phone video turned upright by its display matrix,
// shown in a 16:9 frame under each fit mode: it stays round (within 2 %) except when stretched,
// the whole picture is seen in the fitting modes, and the frame is covered when filling.
TEST(VideoSource, FitModesKeepARingRound) {
    constexpr int W = 640, H = 360;
    const std::string turned = ringVideoTurned();
    ASSERT_FALSE(turned.empty());
    struct Source {
        const char* name;
        std::u16string picture; // empty: the turned video
        double shape;           // upright width ÷ height
    };
    const Source sources[] = {{"portrait photo", ringPicture(180, 320), 180.0 / 320.0},
                              {"4:3 photo", ringPicture(320, 240), 320.0 / 240.0},
                              {"turned phone video", u"", 120.0 / 160.0}};
    for (const Source& src : sources) {
        for (FitMode mode : {FitMode::Stretch, FitMode::Fit, FitMode::Fill, FitMode::BlurFill}) {
            const std::string what = std::string(src.name) + ", " + pt::settings::fitModeName(mode);
            FakeVideoClip clip = src.picture.empty() ? videoClip(turned) : pictureClip(src.picture);
            clip.bag.set(pt::settings::path(Key::FitMode), uint32_t(mode));
            const Captured frame = firstFrame(clip, W, H);
            ASSERT_EQ(frame.data.size(), size_t(W) * H * 4) << what;
            const Box ring = boxOf(frame, W, H, whiteish);
            ASSERT_FALSE(ring.empty()) << what;
            if (mode == FitMode::Stretch) {
                EXPECT_GT(outOfRound(ring), 0.2) << what << ": stretched, the ring is an ellipse";
                continue;
            }
            EXPECT_LE(outOfRound(ring), 0.02) << what << ": ring " << ring.width() << " x " << ring.height();
            const uint8_t* corner = topDownPixel(frame.data, W, H, 1, 1);
            if (mode == FitMode::Fill) {
                EXPECT_EQ(boxOf(frame, W, H, black).empty(), true) << what << ": the frame is covered";
                continue;
            }
            // Fit and BlurFill: the picture whole, at its own shape, touching two opposite edges.
            const bool tall = src.shape < double(W) / H;
            const int expectW = tall ? int(std::lround(H * src.shape)) : W;
            const int expectH = tall ? H : int(std::lround(W / src.shape));
            if (!src.picture.empty()) {
                const Box picture = boxOf(frame, W, H, redish);
                EXPECT_NEAR(picture.width(), expectW, 2) << what;
                EXPECT_NEAR(picture.height(), expectH, 2) << what;
                EXPECT_NEAR(picture.left + picture.width() / 2.0, W / 2.0, 1.5) << what << ": centred";
            }
            if (mode == FitMode::Fit)
                EXPECT_TRUE(black(corner[2], corner[1], corner[0])) << what << ": black bars";
            else
                EXPECT_FALSE(black(corner[2], corner[1], corner[0]) ||
                             (corner[2] > 110 && corner[2] < 146))
                    << what << ": a darkened blur of the picture behind it, not bars, not the picture";
        }
    }
}

// A clip stored without the fit value is stretched exactly as before; pan-and-zoom keeps the
// ring round in a fitted picture at every step of its run.
TEST(VideoSource, MotionActsOnThePictureBeforeItIsFitted) {
    constexpr int W = 320, H = 180;
    const std::u16string file = ringPicture(180, 320);
    FakeVideoClip stretched = pictureClip(file);
    FakeVideoClip explicitStretch = pictureClip(file);
    explicitStretch.bag.set(pt::settings::path(Key::FitMode), uint32_t(0));
    EXPECT_EQ(firstFrame(stretched, W, H).data, firstFrame(explicitStretch, W, H).data);

    FakeVideoClip zoom = pictureClip(file, 4 * kSecond);
    zoom.bag.set(pt::settings::path(Key::FitMode), uint32_t(FitMode::Fit));
    zoom.bag.set(pt::settings::path(Key::MotionStyle), uint32_t(1));
    VideoRun v(&zoom, format(W, H));
    ASSERT_EQ(v.run->seek(0, 4 * kSecond - 1), S_OK);
    const auto frames = v.run->runToEnd();
    ASSERT_EQ(frames.size(), 100u);
    int previous = 0;
    for (size_t k : {size_t(0), size_t(50), size_t(99)}) {
        const Box ring = boxOf(frames[k], W, H, whiteish);
        EXPECT_LE(outOfRound(ring), 0.04) << "frame " << k << ": " << ring.width() << " x " << ring.height();
        EXPECT_GE(ring.height(), previous) << "zooming in: the ring grows";
        previous = ring.height();
    }
}
