// Drawing: fills and compositing, pens, tiling pictures, and text as glyph outlines in a box.
#include "component/text.h"
#include "imaging/graphics.h"
#include "test_util.h"

#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace pt::imaging;
using imgtest::filled;
using imgtest::Px;
using imgtest::px;

// fontconfig keeps a few allocations of its configuration unreachable at exit; that is the
// library's own, not ours. Only read by the leak checker of sanitizer builds.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

TEST(Fill, SourceCopyReplacesAlphaSourceOverBlends) {
    const Color halfWhite = Color::fromRgb(0xFFFFFF, 128);
    Bitmap copy = filled(4, 4, Px{0, 0, 255, 255});
    {
        Graphics g(copy);
        g.setCompositingMode(CompositingMode::SourceCopy);
        ASSERT_EQ(g.fillRectangle(Brush(halfWhite), RectF{1, 1, 2, 2}), S_OK);
    }
    EXPECT_EQ(px(copy, 1, 1), (Px{255, 255, 255, 128}));
    EXPECT_EQ(px(copy, 0, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(px(copy, 3, 3), (Px{0, 0, 255, 255}));

    Bitmap over = filled(4, 4, Px{0, 0, 255, 255});
    Graphics(over).fillRectangle(Brush(halfWhite), RectF{1, 1, 2, 2});
    const Px p = px(over, 2, 2);
    EXPECT_EQ(p[3], 255);
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_NEAR(p[2], 255, 1);
}

TEST(Fill, ClearSetsEveryPixel) {
    Bitmap b(3, 2, PixelFormat::Bgr24);
    ASSERT_EQ(Graphics(b).clear(Color::fromArgb(255, 9, 8, 7)), S_OK);
    EXPECT_EQ(px(b, 2, 1), (Px{7, 8, 9, 255}));
    ASSERT_EQ(Graphics(b).fillRectangle(Brush(Color::fromRgb(0x102030)), RectF{1, 0, 1, 2}), S_OK);
    EXPECT_EQ(px(b, 1, 1), (Px{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(px(b, 0, 1), (Px{7, 8, 9, 255}));
    Bitmap none;
    EXPECT_EQ(Graphics(none).clear(Color{}), E_FAIL);
}

TEST(Fill, TextureBrushTilesFromTheOrigin) {
    Bitmap tile(2, 2);
    imgtest::setPx(tile, 0, 0, Px{0, 0, 255, 255});
    imgtest::setPx(tile, 1, 0, Px{0, 255, 0, 255});
    imgtest::setPx(tile, 0, 1, Px{255, 0, 0, 255});
    imgtest::setPx(tile, 1, 1, Px{255, 255, 255, 255});
    Bitmap b(5, 4);
    Graphics g(b);
    g.setCompositingMode(CompositingMode::SourceCopy);
    ASSERT_EQ(g.fillRectangle(Brush::texture(tile), RectF{1, 0, 4, 4}), S_OK);
    EXPECT_EQ(px(b, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(px(b, 1, 0), px(tile, 1, 0));
    EXPECT_EQ(px(b, 2, 0), px(tile, 0, 0));
    EXPECT_EQ(px(b, 3, 3), px(tile, 1, 1));
    EXPECT_EQ(px(b, 4, 2), px(tile, 0, 0));

    const std::string path = imgtest::testFile("tile.png");
    ASSERT_EQ(tile.save(path, "image/png"), S_OK);
    Brush fromFile;
    ASSERT_EQ(Brush::textureFromFile(pt::toUtf16(path), fromFile), S_OK);
    EXPECT_TRUE(fromFile.isTexture());
    Brush untouched(Color::fromRgb(0x123456));
    EXPECT_EQ(Brush::textureFromFile(u"/no/such/texture.png", untouched), E_FAIL);
    EXPECT_FALSE(untouched.isTexture());
}

TEST(Pen, JoinStyleShapesTheCorners) {
    Path square;
    square.addRectangle(RectF{10, 10, 20, 20});
    auto corner = [&](LineJoin join) {
        Bitmap b(40, 40);
        Graphics g(b);
        g.drawPath(Pen{Color::fromRgb(0xFF0000), 6, join}, square);
        return std::pair(px(b, 7, 7)[3], px(b, 8, 20)[3]);
    };
    EXPECT_EQ(corner(LineJoin::Miter), std::pair(255, 255));
    EXPECT_EQ(corner(LineJoin::Round), std::pair(0, 255));
}

// ---- text ----------------------------------------------------------------------------------

Font sans(float size, int style = FontStyleRegular) {
    return Font{u"Arial", size, style, FontUnit::Pixel};
}

TEST(Text, AlignsGlyphsInTheBox) {
    const RectF box{20, 10, 200, 100};
    struct Case {
        StringAlignment h, v;
    };
    for (auto h : {StringAlignment::Near, StringAlignment::Center, StringAlignment::Far})
        for (auto v : {StringAlignment::Near, StringAlignment::Center, StringAlignment::Far}) {
            Path p;
            ASSERT_EQ(p.addString(u"Hello", sans(24), box, StringFormat{h, v}), S_OK);
            ASSERT_FALSE(p.isEmpty());
            const RectF b = p.bounds();
            const double left = b.x - box.x, right = box.x + box.width - (b.x + b.width);
            const double top = b.y - box.y, bottom = box.y + box.height - (b.y + b.height);
            EXPECT_GT(left, -0.5);
            EXPECT_GT(right, -0.5);
            EXPECT_GT(top, -0.5);
            EXPECT_GT(bottom, -0.5);
            if (h == StringAlignment::Near) {
                EXPECT_LT(left, 4);
            }
            if (h == StringAlignment::Center) {
                EXPECT_NEAR(left, right, 4);
            }
            if (h == StringAlignment::Far) {
                EXPECT_LT(right, 4);
            }
            // Vertically the line box (ascent and descent) is aligned, not the ink.
            if (v == StringAlignment::Near) {
                EXPECT_LT(top, 10);
            }
            if (v == StringAlignment::Center) {
                EXPECT_NEAR(top, bottom, 8);
            }
            if (v == StringAlignment::Far) {
                EXPECT_LT(bottom, 10);
            }
        }
}

TEST(Text, SizeIsTheEmHeightInPixels) {
    Path small, large;
    ASSERT_EQ(small.addString(u"H", sans(16), RectF{0, 0, 500, 500}), S_OK);
    ASSERT_EQ(large.addString(u"H", sans(32), RectF{0, 0, 500, 500}), S_OK);
    // A capital H of a Helvetica-metric face is about 0.72 em tall.
    EXPECT_NEAR(large.bounds().height, 0.72 * 32, 2);
    EXPECT_NEAR(large.bounds().height / small.bounds().height, 2.0, 0.15);
    Path points;
    ASSERT_EQ(
        points.addString(u"H", Font{u"Arial", 24, FontStyleRegular, FontUnit::Point}, RectF{0, 0, 500, 500}),
        S_OK);
    EXPECT_NEAR(points.bounds().height, large.bounds().height, 0.5); // 24 pt = 32 px
}

// Line breaking, checked line by line in a monospaced face where a box n characters wide (and half
// a character to spare) holds exactly n characters.
TEST(Text, WrapsAtWordsAndLineBreaksIntoExactLines) {
    const Font mono{u"DejaVu Sans Mono", 20};
    const double advance = wrapText(u"x", mono, 1000).at(0).width;
    ASSERT_NEAR(advance, 12, 1) << "a monospaced face";
    ASSERT_NEAR(wrapText(u"xxxxxxxxxx", mono, 1000).at(0).width, 10 * advance, 0.01);
    using Lines = std::vector<std::u16string>;
    const struct {
        std::u16string text;
        int columns;
        Lines lines;
    } cases[] = {
        {u"alpha beta gamma delta epsilon", 40, {u"alpha beta gamma delta epsilon"}},
        {u"alpha beta gamma delta epsilon", 11, {u"alpha beta", u"gamma delta", u"epsilon"}},
        {u"alpha beta gamma delta epsilon", 10, {u"alpha beta", u"gamma", u"delta", u"epsilon"}},
        {u"alpha beta gamma delta epsilon", 7, {u"alpha", u"beta", u"gamma", u"delta", u"epsilon"}},
        // Every convention of line break is one break, wherever it falls.
        {u"alpha\r\nbeta\ngamma\rdelta", 40, {u"alpha", u"beta", u"gamma", u"delta"}},
        {u"alpha\u2028beta\u2029gamma", 40, {u"alpha", u"beta", u"gamma"}},
        {u"one\r\ntwo three four", 9, {u"one", u"two three", u"four"}},
        {u"one two\r\nthree", 3, {u"one", u"two", u"thr", u"ee"}},
        // An empty line is kept, whatever the convention; LF CR is two breaks.
        {u"alpha\r\n\r\nbeta", 40, {u"alpha", u"", u"beta"}},
        {u"alpha\n\nbeta", 40, {u"alpha", u"", u"beta"}},
        {u"alpha\n\rbeta", 40, {u"alpha", u"", u"beta"}},
        // Spaces at a break stay at the end of the line they follow.
        {u"ab   cd", 3, {u"ab", u"cd"}},
        // Only a word longer than the box is broken inside, on a line of its own.
        {u"ab abcdefgh", 5, {u"ab", u"abcde", u"fgh"}},
        {u"abcdefghijkl mn", 5, {u"abcde", u"fghij", u"kl mn"}},
        {u"see extraordinary things", 13, {u"see", u"extraordinary", u"things"}},
    };
    for (const auto& c : cases) {
        const double width = (c.columns + 0.5) * advance;
        const std::vector<TextLine> lines = wrapText(c.text, mono, width);
        Lines texts;
        for (const TextLine& line : lines) {
            texts.push_back(line.text);
            EXPECT_NEAR(line.width, double(line.text.size()) * advance, 0.01) << pt::toUtf8(line.text);
            EXPECT_LE(line.width, width);
        }
        EXPECT_EQ(texts, c.lines) << pt::toUtf8(c.text) << " in " << c.columns << " columns";
    }

    // The outlines are drawn on those lines: as many line heights, none wider than the box.
    Path one, broken, wrapped;
    ASSERT_EQ(one.addString(u"alpha", mono, RectF{0, 0, 1000, 300}), S_OK);
    ASSERT_EQ(broken.addString(u"alpha\r\nbeta\r\ngamma", mono, RectF{0, 0, 1000, 300}), S_OK);
    ASSERT_EQ(wrapped.addString(u"alpha beta gamma delta epsilon", mono, RectF{0, 0, 7.5 * advance, 300}), S_OK);
    const double lineStep = (broken.bounds().y + broken.bounds().height - one.bounds().y - one.bounds().height) / 2;
    EXPECT_NEAR(lineStep, 23.3, 1.5) << "DejaVu's line height at 20 px";
    EXPECT_NEAR(wrapped.bounds().y + wrapped.bounds().height - (one.bounds().y + one.bounds().height),
                4 * lineStep, 0.5)
        << "five lines";
    EXPECT_LE(wrapped.bounds().width, 7.5 * advance);
    EXPECT_TRUE(wrapText(u"", mono, 100).empty());
    EXPECT_TRUE(wrapText(u"x", mono, 0).empty());
}

TEST(Text, EdgeCasesOfTheRequest) {
    Path p;
    EXPECT_EQ(p.addString(u"", sans(20), RectF{0, 0, 10, 10}), S_OK);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.addString(u"x", sans(0), RectF{0, 0, 10, 10}), E_INVALIDARG);
    EXPECT_EQ(p.addString(u"x", sans(10), RectF{0, 0, 0, 10}), E_INVALIDARG);
    // An unknown family still gives outlines (fontconfig substitutes a face).
    EXPECT_EQ(p.addString(u"x", Font{u"No Such Family 123", 20}, RectF{0, 0, 100, 100}), S_OK);
    EXPECT_FALSE(p.isEmpty());
    Path underlined, plain;
    underlined.addString(u"ace", sans(30, FontStyleUnderline), RectF{0, 0, 300, 100});
    plain.addString(u"ace", sans(30), RectF{0, 0, 300, 100});
    EXPECT_GT(underlined.bounds().y + underlined.bounds().height,
              plain.bounds().y + plain.bounds().height + 1);
}

TEST(Text, CaptionRenderingKeepsExactAlphas) {
    // The caption recipe: transparent frame, anti-aliased source-copy drawing, a half-transparent
    // box, the glyphs opaque, a round-joined outline.
    Bitmap frame(160, 80);
    Graphics g(frame);
    g.setAntiAlias(true);
    g.setCompositingMode(CompositingMode::SourceCopy);
    const RectF box{10, 10, 140, 60};
    ASSERT_EQ(g.fillRectangle(Brush(Color::fromRgb(0x0000FF, 128)), box), S_OK);
    Path text;
    ASSERT_EQ(text.addString(u"I", sans(50, FontStyleBold), box,
                             StringFormat{StringAlignment::Center, StringAlignment::Center}),
              S_OK);
    ASSERT_EQ(g.fillPath(Brush(Color::fromRgb(0xFF0000)), text), S_OK);
    ASSERT_EQ(g.drawPath(Pen{Color::fromRgb(0x00FF00), 2, LineJoin::Round}, text), S_OK);

    const Px boxPixel = px(frame, 14, 14);
    EXPECT_EQ(boxPixel[3], 128);
    EXPECT_NEAR(boxPixel[0], 255, 1);
    EXPECT_EQ(px(frame, 2, 2), (Px{0, 0, 0, 0}));
    const RectF b = text.bounds();
    const int cx = int(b.x + b.width / 2), cy = int(b.y + b.height / 2);
    ASSERT_TRUE(text.contains(cx + 0.5, cy + 0.5));
    EXPECT_EQ(px(frame, cx, cy), (Px{0, 0, 255, 255}));
    // The outline lies on the glyph's edge.
    const int edge = int(b.x);
    EXPECT_GT(px(frame, edge, cy)[1], 100);
    EXPECT_EQ(px(frame, edge, cy)[3], 255);

    // drawString is the same glyph fill.
    Bitmap other(160, 80);
    Graphics g2(other);
    g2.setAntiAlias(true);
    g2.setCompositingMode(CompositingMode::SourceCopy);
    ASSERT_EQ(g2.drawString(u"I", sans(50, FontStyleBold), box,
                            StringFormat{StringAlignment::Center, StringAlignment::Center},
                            Brush(Color::fromRgb(0xFF0000))),
              S_OK);
    EXPECT_EQ(px(other, cx, cy), (Px{0, 0, 255, 255}));
}

// Each of these runs in a fresh copy of the test program, so that no application object made by
// the tests above is around.
[[noreturn]] void textWithoutDisplay() {
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Path p;
    const HRESULT hr = p.addString(u"ok", sans(20), RectF{0, 0, 100, 40});
    std::_Exit(hr == S_OK && !p.isEmpty() ? 0 : 1);
}

[[noreturn]] void textUnderPlainCoreApplication() {
    int argc = 1;
    char arg0[] = "core";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    Path p;
    const HRESULT hr = p.addString(u"x", sans(20), RectF{0, 0, 100, 40});
    // Everything but text still works.
    Bitmap b(4, 4);
    const HRESULT fill = Graphics(b).fillRectangle(Brush(Color::fromRgb(0xFF0000)), RectF{0, 0, 2, 2});
    std::_Exit(hr == E_FAIL && p.isEmpty() && fill == S_OK && px(b, 1, 1)[2] == 255 ? 0 : 1);
}

TEST(TextApplication, AHeadlessProcessGetsAnOffscreenApplication) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(textWithoutDisplay(), testing::ExitedWithCode(0), "");
}

TEST(TextApplication, APlainCoreApplicationMakesTextFailCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(textUnderPlainCoreApplication(), testing::ExitedWithCode(0), "");
}

} // namespace
