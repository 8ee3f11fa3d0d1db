// The text source: the font scale, the exact alphas of box, shadow, glyphs and halo under
// source-copy compositing, alignment, texture fill, and the filter through a graph (one image
// repeated, frame times, end, seeking, re-rendering on a later put).
#include "caption.h"
#include "component/text.h"
#include "data/media_format.h"
#include "filters_common/filter_ids.h"
#include "imaging/bitmap.h"
#include "settings/keys.h"
#include "testing/fake_clip.h"
#include "testing/filter_harness.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>

using pt::settings::Key;

using namespace filtertest;
using namespace pt::text;
namespace im = pt::imaging;

namespace {

constexpr pt::RefTime kSecond = 10'000'000;

struct Frame {
    int w, h;
    std::vector<uint8_t> bytes; // top-down
    const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
    uint32_t argb(int x, int y) const {
        const uint8_t* p = at(x, y);
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // The bounding box of pixels whose alpha is not 0 and whose colour is `rgb`.
    struct Box {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    };
    Box covered(uint32_t rgb = 0xFFFFFFFF) const {
        Box b;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = argb(x, y);
                if ((c >> 24) == 0 || (rgb != 0xFFFFFFFF && (c & 0xFFFFFF) != rgb))
                    continue;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        return b;
    }
};

Frame draw(const CaptionStyle& s, int w, int h) {
    Frame f{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)};
    im::Bitmap b = im::Bitmap::wrap(f.bytes.data(), w, h, w * 4, im::PixelFormat::Bgra32);
    drawCaption(b, s);
    return f;
}

// A full block (one solid glyph) in a box over the whole frame, top-left aligned.
CaptionStyle block(uint32_t size = 40) {
    CaptionStyle s;
    s.caption = u"\u2588";
    s.fontName = u"DejaVu Sans";
    s.fontSize = size;
    s.left = 0.1, s.top = 0.1, s.width = 0.8, s.height = 0.8;
    s.foregroundColor = 0xFF0000;
    return s;
}

} // namespace

TEST(Caption, FontSizeScalesWithTheFrameHeight) {
    struct Case {
        uint32_t size;
        int height;
        int32_t px;
    };
    for (const Case& c :
         {Case{16, 480, 32}, Case{16, 360, 24}, Case{15, 360, 22}, Case{16, 240, 16}, Case{7, 100, 2}})
        EXPECT_EQ(captionFontSize(c.size, c.height), c.px) << c.size << " at " << c.height;
    // The drawn glyph follows: twice the frame height, twice the glyph height.
    CaptionStyle s = block(30);
    s.caption = u"H";
    const auto small = draw(s, 320, 240).covered(), large = draw(s, 640, 480).covered();
    ASSERT_GE(small.bottom, 0);
    EXPECT_NEAR(double(large.bottom - large.top + 1) / double(small.bottom - small.top + 1), 2.0, 0.15);
}

TEST(Caption, BoxAndGlyphAlphasAreExact) {
    CaptionStyle s = block(80);
    s.hAlign = u"Center";
    s.vAlign = u"Middle";
    s.background = true;
    s.backgroundColor = 0x0000FF;
    s.backgroundAlpha = 128;
    s.foregroundOpacity = 200;
    const Frame f = draw(s, 320, 240);
    EXPECT_EQ(f.argb(40, 30), 0x800000FFu);   // inside the box (32…288 × 24…216), off the glyph
    EXPECT_EQ(f.argb(160, 120), 0xC8FF0000u); // glyph over the box: its own opacity, not a mix
    EXPECT_EQ(f.argb(10, 10), 0u);            // outside the box: transparent black
    EXPECT_EQ(f.argb(300, 230), 0u);
}

TEST(Caption, ShadowMovesByTheFractionsOfTheFrame) {
    CaptionStyle s = block(40);
    const Frame plain = draw(s, 640, 480);
    const auto g = plain.covered(0xFF0000);
    ASSERT_GE(g.right, 0);
    s.shadow = true;
    s.shadowColor = 0x00FF00;
    s.shadowAlpha = 255;
    s.shadowX = 0.01; // 6.4 pixels right
    s.shadowY = 0.02; // 9.6 pixels down
    const Frame f = draw(s, 640, 480);
    const int cx = (g.left + g.right) / 2, cy = (g.top + g.bottom) / 2;
    EXPECT_EQ(f.argb(cx, cy), 0xFFFF0000u);          // the glyph covers its shadow
    EXPECT_EQ(f.argb(g.right + 3, cy), 0xFF00FF00u); // shadow beside the glyph
    EXPECT_EQ(f.argb(g.right + 9, cy), 0u);          // but not 9 pixels away
    EXPECT_EQ(f.argb(cx, g.bottom + 6), 0xFF00FF00u);
    EXPECT_EQ(f.argb(cx, g.bottom + 12), 0u);
    s.shadowAlpha = 90; // the shadow's own alpha, exactly
    EXPECT_EQ(draw(s, 640, 480).argb(g.right + 3, cy), 0x5A00FF00u);
}

TEST(Caption, HaloOutlinesTheGlyphsWithTheForegroundOpacity) {
    CaptionStyle s = block(40);
    const auto g = draw(s, 320, 240).covered();
    s.halo = true;
    s.haloColor = 0x0000FF;
    s.haloSize = 4;
    s.foregroundOpacity = 222;
    const Frame f = draw(s, 320, 240);
    const int cy = (g.top + g.bottom) / 2;
    EXPECT_EQ(f.argb(g.right + 1, cy), 0xDE0000FFu);
    EXPECT_EQ(f.argb(g.right + 6, cy), 0u);
    EXPECT_EQ(f.argb((g.left + g.right) / 2, cy), 0xDEFF0000u);
}

TEST(Caption, AlignmentPlacesTheTextInItsBox) {
    CaptionStyle s = block(40);
    s.hAlign = u"Right";
    s.vAlign = u"Bottom";
    auto b = draw(s, 320, 240).covered(); // box 32…288 × 24…216
    EXPECT_NEAR(b.right, 287, 8);
    EXPECT_NEAR(b.bottom, 215, 16);
    EXPECT_GT(b.left, 200);
    s.hAlign = u"Center";
    s.vAlign = u"Middle";
    b = draw(s, 320, 240).covered();
    EXPECT_NEAR((b.left + b.right) / 2.0, 160, 4);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, 120, 8);
    s.hAlign = u"left"; // not a known value: near
    s.vAlign = u"";
    b = draw(s, 320, 240).covered();
    EXPECT_LT(b.left, 45);
    EXPECT_LT(b.top, 45);
}

// A caption's lines: every convention of line break is one break (an empty line only where one was
// typed), and a word that does not fit moves whole to the next line.
TEST(Caption, LinesBreakAtEveryLineEndAndBetweenWords) {
    // Bands of rows holding ink, as (top, bottom, left, right).
    auto bands = [](const Frame& f) {
        std::vector<std::array<int, 4>> out;
        for (int y = 0; y < f.h; ++y) {
            int left = -1, right = -1;
            for (int x = 0; x < f.w; ++x)
                if (f.at(x, y)[3] != 0) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            if (left < 0)
                continue;
            if (out.empty() || out.back()[1] != y - 1)
                out.push_back({y, y, left, right});
            auto& b = out.back();
            b = {b[0], y, std::min(b[2], left), std::max(b[3], right)};
        }
        return out;
    };
    CaptionStyle s = block(40);
    s.vAlign = u"Middle";
    s.caption = u"H\nH";
    const Frame lf = draw(s, 320, 240);
    const auto two = bands(lf);
    ASSERT_EQ(two.size(), 2u);
    for (const char16_t* text : {u"H\r\nH", u"H\rH", u"H\u2028H", u"H\u2029H"}) {
        s.caption = text;
        EXPECT_TRUE(draw(s, 320, 240).bytes == lf.bytes) << pt::toUtf8(text);
    }
    const int step = two[1][0] - two[0][0];
    s.caption = u"H\r\n\r\nH";
    const auto spaced = bands(draw(s, 320, 240));
    ASSERT_EQ(spaced.size(), 2u);
    EXPECT_EQ(spaced[1][0] - spaced[0][0], 2 * step) << "one empty line between";

    // Eleven letters do not fit the 256-pixel box: the second word goes whole to the next line.
    s.caption = u"HHHHH HHHHH";
    const auto wrapped = bands(draw(s, 320, 240));
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[1][0] - wrapped[0][0], step);
    EXPECT_EQ(wrapped[0][3] - wrapped[0][2], wrapped[1][3] - wrapped[1][2]) << "five letters on each line";
    EXPECT_LT(wrapped[0][3] - wrapped[0][2], 256 * 2 / 3);
}

TEST(Caption, TextureFillTilesThePicture) {
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/text_source";
    std::filesystem::create_directories(dir);
    im::Bitmap green(8, 8);
    for (int i = 0; i < 64; ++i) {
        uint8_t* p = green.bits() + i * 4;
        p[0] = 0, p[1] = 200, p[2] = 0, p[3] = 255;
    }
    const std::string path = dir + "/green.png";
    ASSERT_EQ(green.save(std::string_view(path), "image/png"), S_OK);
    CaptionStyle s = block(40);
    s.texture = true;
    s.texturePath = std::u16string(path.begin(), path.end());
    const Frame f = draw(s, 320, 240);
    const auto g = f.covered();
    ASSERT_GE(g.right, 0);
    EXPECT_EQ(f.argb((g.left + g.right) / 2, (g.top + g.bottom) / 2), 0xFF00C800u);
    s.texturePath = u"/nonexistent.png"; // an unreadable texture leaves the glyphs out
    EXPECT_LT(draw(s, 320, 240).covered().right, 0);
}

// ---- the filter ----

namespace {

FakeTextClip captionClip() {
    FakeTextClip clip;
    clip.bag.set(pt::settings::path(Key::Caption), std::u16string(u"\u2588"));
    clip.bag.set(pt::settings::path(Key::FontName), std::u16string(u"DejaVu Sans"));
    clip.bag.set(pt::settings::path(Key::FontSize), uint32_t(40));
    clip.bag.set(pt::settings::path(Key::LayoutLeft), 0.0);
    clip.bag.set(pt::settings::path(Key::LayoutTop), 0.0);
    clip.bag.set(pt::settings::path(Key::LayoutWidth), 1.0);
    clip.bag.set(pt::settings::path(Key::LayoutHeight), 1.0);
    clip.bag.set(pt::settings::path(Key::HAlign), std::u16string(u"Center"));
    clip.bag.set(pt::settings::path(Key::VAlign), std::u16string(u"Middle"));
    clip.bag.set(pt::settings::path(Key::ForegroundOpacity), uint32_t(180));
    return clip;
}

MediaFormat format(int w, int h) {
    MediaFormat f = DefaultMediaFormat();
    f.width = w;
    f.height = h;
    f.frameRate1000 = 25000;
    return f;
}

} // namespace

TEST(TextSource, RepeatsOneImageOverTheInterval) {
    auto filter = createFilter(kTextSourceModule, CLSID_TavoTextSource);
    ASSERT_TRUE(filter);
    EXPECT_EQ(std::u16string(filter->pin(0)->name()), u"Tavo Text Output");
    FakeTextClip clip = captionClip();
    MediaFormat f = format(64, 48);
    EXPECT_EQ(put(filter.get(), kPropSourceData, int64_t(0)), E_POINTER);
    EXPECT_EQ(put(filter.get(), kPropSourceData, pointerValue(&clip)), S_OK);
    EXPECT_EQ(put(filter.get(), kPropMediaFormat, pointerValue(&f)), S_OK);
    pt::Variant v;
    ASSERT_EQ(pt::getProperty(filter.get(), kPropSourceData, &v), S_OK);
    EXPECT_EQ(v.toI8(), pointerValue(&clip));

    GraphRun run(filter.get());
    ASSERT_EQ(run.connect(), S_OK);
    ASSERT_EQ(run.seek(0, 2 * kSecond / 5), S_OK);
    const auto frames = run.runToEnd();
    ASSERT_EQ(frames.size(), 11u); // starts 0 … 0.4 s
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].start, pt::RefTime(k) * 400'000);
        EXPECT_EQ(frames[k].data, frames[0].data);
    }
    // Bottom-up: the centre holds the glyph at its opacity; the corners stay transparent.
    EXPECT_EQ(topDownPixel(frames[0].data, 64, 48, 32, 24)[3], 180);
    EXPECT_EQ(topDownPixel(frames[0].data, 64, 48, 0, 0)[3], 0);
}

TEST(TextSource, RendersAgainOnALaterPutAndRestartsAtZeroAfterASeek) {
    auto filter = createFilter(kTextSourceModule, CLSID_TavoTextSource);
    FakeTextClip clip = captionClip();
    MediaFormat f = format(64, 48);
    put(filter.get(), kPropMediaFormat, pointerValue(&f));
    put(filter.get(), kPropSourceData, pointerValue(&clip));
    clip.bag.set(pt::settings::path(Key::ForegroundOpacity), uint32_t(99));
    put(filter.get(), kPropSourceData, pointerValue(&clip)); // both known again: render again

    GraphRun run(filter.get());
    ASSERT_EQ(run.connect(), S_OK);
    run.seek(0, 10 * kSecond);
    ASSERT_EQ(run.graph->run(), S_OK);
    ASSERT_TRUE(run.renderer->waitForSamples(2));
    ASSERT_EQ(run.seek(kSecond, kSecond + 400'000), S_OK);
    ASSERT_TRUE(run.renderer->waitForEnd());
    run.graph->stop();
    const auto frames = run.renderer->samples();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.back().start, 400'000); // the new segment's frames start at 0 again
    EXPECT_EQ(frames[frames.size() - 2].start, 0);
    EXPECT_EQ(topDownPixel(frames.back().data, 64, 48, 32, 24)[3], 99);
}
