// Bitmaps: wrapping, rotating and flipping, loading and saving, bilinear drawing.
#include "component/text.h"
#include "imaging/graphics.h"
#include "test_util.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <vector>

using namespace pt::imaging;
using imgtest::Px;
using imgtest::px;

namespace {

TEST(Bitmap, WrapsTheCallersBufferWithoutCopying) {
    std::vector<uint8_t> buf(3 * 2 * 4, 0);
    Bitmap b = Bitmap::wrap(buf.data(), 3, 2, 12, PixelFormat::Bgra32);
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(b.isWrapped());
    EXPECT_EQ(b.bits(), buf.data());
    {
        Graphics g(b);
        EXPECT_EQ(g.clear(Color::fromArgb(255, 1, 2, 3)), S_OK);
    }
    EXPECT_EQ((std::vector<int>{buf[12], buf[13], buf[14], buf[15]}), (std::vector<int>{3, 2, 1, 255}));
    // Painted fills land in the caller's memory too.
    {
        Graphics g(b);
        ASSERT_EQ(g.fillRectangle(Brush(Color::fromArgb(255, 200, 100, 50)), RectF{2, 1, 1, 1}), S_OK);
    }
    EXPECT_EQ((std::vector<int>{buf[20], buf[21], buf[22], buf[23]}), (std::vector<int>{50, 100, 200, 255}));
    EXPECT_EQ(b.bits(), buf.data());
}

TEST(Bitmap, RefusesBadShapes) {
    uint8_t buf[64] = {};
    EXPECT_TRUE(Bitmap::wrap(nullptr, 2, 2, 8, PixelFormat::Bgra32).isNull());
    EXPECT_TRUE(Bitmap::wrap(buf, 0, 2, 8, PixelFormat::Bgra32).isNull());
    EXPECT_TRUE(Bitmap::wrap(buf, 3, 2, 11, PixelFormat::Bgra32).isNull());
    EXPECT_TRUE(Bitmap::wrap(buf, 3, 2, 8, PixelFormat::Bgr24).isNull());
    EXPECT_FALSE(Bitmap::wrap(buf, 3, 2, 9, PixelFormat::Bgr24).isNull());
    EXPECT_TRUE(Bitmap(-1, 5).isNull());
    Bitmap empty;
    EXPECT_EQ(empty.rotateFlip(RotateFlip::Rotate90FlipNone), E_FAIL);
}

// A 3 × 2 picture whose pixels are labelled a…f (row by row); each rotate-flip type gives a
// known arrangement.
struct RotateCase {
    int type;
    int width, height;
    const char* layout;
};
const RotateCase kRotateCases[] = {
    {0, 3, 2, "abcdef"}, {1, 2, 3, "daebfc"}, {2, 3, 2, "fedcba"}, {3, 2, 3, "cfbead"},
    {4, 3, 2, "cbafed"}, {5, 2, 3, "adbecf"}, {6, 3, 2, "defabc"}, {7, 2, 3, "fcebda"},
};

void checkRotations(PixelFormat format, bool wrapped) {
    const int bpp = bytesPerPixel(format);
    for (const RotateCase& c : kRotateCases) {
        const int stride = 3 * bpp + 3; // padded rows
        std::vector<uint8_t> buf(size_t(stride) * 2, 0xEE);
        Bitmap b = wrapped ? Bitmap::wrap(buf.data(), 3, 2, stride, format) : Bitmap(3, 2, format);
        for (int i = 0; i < 6; ++i)
            imgtest::setPx(b, i % 3, i / 3, Px{'a' + i, i, 7, 255});
        ASSERT_EQ(b.rotateFlip(RotateFlip(c.type)), S_OK) << c.type;
        ASSERT_EQ(b.width(), c.width) << c.type;
        ASSERT_EQ(b.height(), c.height) << c.type;
        std::string got;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                got += char(px(b, x, y)[0]);
        EXPECT_EQ(got, c.layout) << "type " << c.type << (wrapped ? " wrapped" : " owned");
        if (wrapped) {
            EXPECT_EQ(b.bits(), buf.data());
        }
    }
}

TEST(Bitmap, RotateFlipTypesOwned32) {
    checkRotations(PixelFormat::Bgra32, false);
}
TEST(Bitmap, RotateFlipTypesWrapped24WithPaddedRows) {
    checkRotations(PixelFormat::Bgr24, true);
}

TEST(Bitmap, RotateFlipRefusesUnknownTypes) {
    Bitmap b(2, 2);
    EXPECT_EQ(b.rotateFlip(RotateFlip(8)), E_INVALIDARG);
    EXPECT_EQ(b.rotateFlip(RotateFlip(-1)), E_INVALIDARG);
}

TEST(Bitmap, SavesByMimeTypeAndLoadsBackExactly) {
    Bitmap b(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            imgtest::setPx(b, x, y, Px{x * 60, y * 100, 255 - x * 10, 255 - y * 100});
    const std::string path = imgtest::testFile("roundtrip.png");
    ASSERT_EQ(b.save(path, "image/png"), S_OK);
    Bitmap back;
    ASSERT_EQ(Bitmap::load(path, back), S_OK);
    ASSERT_EQ(back.width(), 4);
    ASSERT_EQ(back.height(), 3);
    EXPECT_EQ(back.format(), PixelFormat::Bgra32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(px(back, x, y), px(b, x, y)) << x << "," << y;
}

TEST(Bitmap, EncodersCoverTheUsualTypes) {
    const auto types = Bitmap::encoderMimeTypes();
    for (const char* t : {"image/bmp", "image/jpeg", "image/png", "image/tiff"})
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
    Bitmap b(8, 8);
    for (const char* t : {"image/bmp", "image/jpeg", "image/tiff"}) {
        std::string why;
        EXPECT_EQ(b.save(imgtest::testFile("enc." + std::string(t + 6)), t, &why), S_OK) << t << ": " << why;
    }
}

TEST(Bitmap, WritesGifsThatReadBack) {
    // Flat colour patches come back within the palette's step; a long noisy picture makes the
    // compressor fill and clear its table several times.
    Bitmap b(300, 200);
    const Px patches[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {40, 120, 200, 255}};
    uint32_t seed = 1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            seed = seed * 1664525u + 1013904223u;
            imgtest::setPx(b, x, y,
                           y < 100 ? patches[x / 75]
                                   : Px{int(seed >> 24), int(seed >> 16 & 255), int(seed >> 8 & 255), 255});
        }
    const std::string path = imgtest::testFile("thumb.gif");
    std::string why;
    ASSERT_EQ(b.save(path, "image/gif", &why), S_OK) << why;
    QImage back(QString::fromStdString(path), "gif");
    ASSERT_FALSE(back.isNull());
    ASSERT_EQ(back.size(), QSize(300, 200));
    for (int i = 0; i < 4; ++i) {
        const QRgb c = back.pixel(i * 75 + 30, 50);
        EXPECT_NEAR(qBlue(c), patches[i][0], 51) << i;
        EXPECT_NEAR(qGreen(c), patches[i][1], 51) << i;
        EXPECT_NEAR(qRed(c), patches[i][2], 51) << i;
    }
    // The noisy half decodes to the same number of pixels with nearby colours on average.
    double error = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const Px p = px(b, x, y);
            const QRgb c = back.pixel(x, y);
            error += std::abs(qRed(c) - p[2]) + std::abs(qGreen(c) - p[1]) + std::abs(qBlue(c) - p[0]);
        }
    EXPECT_LT(error / (100 * 300 * 3), 30);
    const auto types = Bitmap::encoderMimeTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "image/gif"), types.end());
}

TEST(Bitmap, SaveAndLoadFailuresSayWhy) {
    Bitmap b(2, 2);
    std::string why;
    EXPECT_EQ(b.save(imgtest::testFile("x.none"), "image/x-none", &why), E_FAIL);
    EXPECT_NE(why.find("image/x-none"), std::string::npos) << why;
    EXPECT_EQ(b.save(imgtest::testFile("x.png"), "IMAGE/PNG", &why), E_FAIL); // exact match only
    EXPECT_EQ(Bitmap().save(imgtest::testFile("y.png"), "image/png", &why), E_FAIL);
    EXPECT_EQ(b.save(std::string("/nonexistent-dir/x.png"), "image/png", &why), E_FAIL);

    Bitmap loaded(3, 3);
    EXPECT_EQ(Bitmap::load(std::string(PICTAVO_TEST_DIR "/no-such-picture.jpg"), loaded, &why), E_FAIL);
    EXPECT_TRUE(loaded.isNull());
    EXPECT_NE(why.find("no-such-picture.jpg"), std::string::npos) << why;
    EXPECT_EQ(Bitmap::load(std::u16string(), loaded, &why), E_INVALIDARG);
    // Not a picture at all.
    const std::string junk = imgtest::testFile("junk.png");
    FILE* f = fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("not a picture", f);
    fclose(f);
    EXPECT_EQ(Bitmap::load(junk, loaded, &why), E_FAIL);

    // A FIFO is refused without blocking in the open.
    const std::string fifo = imgtest::testFile("fifo.png");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Bitmap::load(fifo, loaded, &why), E_FAIL);
    EXPECT_NE(why.find("it is a FIFO, not a regular file"), std::string::npos) << why;

    // A header claiming 60000 x 60000 pixels is refused before anything is decoded.
    const std::string huge = imgtest::testFile("huge.jpg");
    ASSERT_TRUE(QImage(64, 48, QImage::Format_RGB32).save(QString::fromStdString(huge), "JPEG"));
    QFile file(QString::fromStdString(huge));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype sof = bytes.indexOf("\xff\xc0");
    ASSERT_GE(sof, 0);
    for (const qsizetype at : {sof + 5, sof + 7}) {
        bytes[at] = char(60000 >> 8);
        bytes[at + 1] = char(60000 & 0xff);
    }
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_EQ(Bitmap::load(huge, loaded, &why), E_FAIL);
    EXPECT_NE(why.find("its header claims 60000 x 60000 pixels"), std::string::npos) << why;
    EXPECT_EQ(Bitmap::loadAtLeast(pt::toUtf16(huge), 64, 48, loaded, &why), E_FAIL)
        << "also when decoded reduced";
}

TEST(Bitmap, LoadingAppliesTheExifOrientation) {
    // A 32 × 16 picture, left half red, right half blue, stored with "rotate 90° clockwise".
    QImage img(32, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    const std::string path = imgtest::testFile("oriented.jpg");
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        GTEST_SKIP() << "the JPEG writer cannot store an orientation";
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(img));
    Bitmap b;
    ASSERT_EQ(Bitmap::load(path, b), S_OK);
    ASSERT_EQ(b.width(), 16);
    ASSERT_EQ(b.height(), 32);
    // Turned clockwise, the left (red) half is now on top.
    EXPECT_GT(px(b, 8, 6)[2], 200);
    EXPECT_LT(px(b, 8, 6)[0], 60);
    EXPECT_GT(px(b, 8, 26)[0], 200);
    EXPECT_LT(px(b, 8, 26)[2], 60);
}

TEST(Bitmap, LoadingAtLeastASizeDecodesLargeJpegPicturesReduced) {
    // 322 × 242, left half red, right half blue: as a JPEG, as a JPEG stored turned a quarter
    // (upright 242 × 322, red on top) and as a PNG.
    QImage img(322, 242, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < 242; ++y)
        for (int x = 161; x < 322; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    const std::string plain = imgtest::testFile("reduce-plain.jpg"), turned = imgtest::testFile("reduce-turned.jpg"),
                      png = imgtest::testFile("reduce.png");
    ASSERT_TRUE(img.save(QString::fromStdString(plain), "JPEG"));
    ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    QImageWriter writer(QString::fromStdString(turned), "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(img));

    struct Case {
        const std::string* file;
        int minW, minH;
        int w, h;
    };
    const Case cases[] = {
        {&plain, 0, 0, 322, 242},    // no minimum: whole
        {&plain, 161, 121, 161, 121}, // exactly half
        {&plain, 162, 121, 322, 242}, // a pixel more than half: whole
        {&plain, 80, 10, 81, 61},     // a quarter, rounded up as the decoder does
        {&plain, 1, 1, 41, 31},       // never below an eighth
        {&turned, 121, 161, 121, 161}, // measured upright
        {&turned, 161, 121, 242, 322}, // upright, half of it is only 121 wide
        {&png, 40, 30, 322, 242},      // other formats load whole
    };
    for (const Case& c : cases) {
        const std::string what = *c.file + " at least " + std::to_string(c.minW) + " x " + std::to_string(c.minH);
        Bitmap b;
        ASSERT_EQ(Bitmap::loadAtLeast(std::u16string(c.file->begin(), c.file->end()), c.minW, c.minH, b), S_OK) << what;
        ASSERT_EQ(b.width(), c.w) << what;
        ASSERT_EQ(b.height(), c.h) << what;
        // Red first: on the left, or on top once turned.
        const bool upright = c.file == &turned;
        const Px first = upright ? px(b, c.w / 2, c.h / 4) : px(b, c.w / 4, c.h / 2);
        const Px second = upright ? px(b, c.w / 2, 3 * c.h / 4) : px(b, 3 * c.w / 4, c.h / 2);
        EXPECT_GT(first[2], 200) << what;
        EXPECT_LT(first[0], 60) << what;
        EXPECT_GT(second[0], 200) << what;
        EXPECT_LT(second[2], 60) << what;
    }
}

TEST(Bitmap, LoadingIgnoresAnEmbeddedColourProfile) {
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgb(200, 100, 50));
    img.setPixel(1, 0, qRgb(10, 20, 30));
    img.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const std::string path = imgtest::testFile("profiled.png");
    ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
    Bitmap b;
    ASSERT_EQ(Bitmap::load(path, b), S_OK);
    EXPECT_EQ(px(b, 0, 0), (Px{50, 100, 200, 255}));
    EXPECT_EQ(px(b, 1, 0), (Px{30, 20, 10, 255}));
    // Drawing it somewhere else keeps the values too.
    Bitmap target(2, 1);
    Graphics(target).drawImage(b, RectF{0, 0, 2, 1});
    EXPECT_EQ(px(target, 0, 0), (Px{50, 100, 200, 255}));
}

// ---- bilinear drawing ----------------------------------------------------------------------

Bitmap row(std::initializer_list<int> values, int alpha = 255) {
    Bitmap b(int(values.size()), 1);
    int x = 0;
    for (int v : values)
        imgtest::setPx(b, x++, 0, Px{v, v, v, alpha});
    return b;
}

std::vector<int> blues(const Bitmap& b, int y = 0) {
    std::vector<int> out;
    for (int x = 0; x < b.width(); ++x)
        out.push_back(px(b, x, y)[0]);
    return out;
}

TEST(DrawImage, ScalesBilinearlyWithExactSamples) {
    EXPECT_EQ(blues(row({0, 255}).scaled(4, 1)), (std::vector<int>{0, 64, 191, 255}));
    // Same size at whole-pixel offsets is an exact copy.
    Bitmap src = row({10, 20, 30, 40});
    EXPECT_EQ(blues(src.scaled(4, 1)), (std::vector<int>{10, 20, 30, 40}));
    // Downscaling by two samples between pixel pairs.
    EXPECT_EQ(blues(src.scaled(2, 1)), (std::vector<int>{15, 35}));
}

TEST(DrawImage, ShrinkingAveragesWhatEachPixelCovers) {
    // Alternating columns brought down to a third: bilinear sampling picks single columns, while
    // shrinking averages the three each destination pixel covers.
    const Bitmap src = row({0, 255, 0, 255, 0, 255});
    EXPECT_EQ(blues(src.scaled(2, 1)), (std::vector<int>{255, 0}));
    const std::vector<int> averaged = blues(src.shrunk(2, 1));
    ASSERT_EQ(averaged.size(), 2u);
    EXPECT_NEAR(averaged[0], 85, 2);
    EXPECT_NEAR(averaged[1], 170, 2);
    // Transparent pixels lend no colour to the average, and the result stays straight alpha.
    Bitmap half = row({200, 200});
    imgtest::setPx(half, 1, 0, Px{0, 0, 0, 0});
    const Bitmap one = half.shrunk(1, 1);
    ASSERT_EQ(one.format(), PixelFormat::Bgra32);
    EXPECT_NEAR(px(one, 0, 0)[0], 200, 2);
    EXPECT_NEAR(px(one, 0, 0)[3], 128, 2);
    // Growing in both directions is the bilinear drawing.
    EXPECT_EQ(blues(row({0, 255}).shrunk(4, 1)), (std::vector<int>{0, 64, 191, 255}));
    EXPECT_TRUE(Bitmap().shrunk(2, 2).isNull());
    EXPECT_TRUE(src.shrunk(0, 1).isNull());
}

TEST(DrawImage, SamplesStayInsideTheSourceRectangle) {
    Bitmap src = row({10, 20, 30, 40});
    Bitmap dst(2, 1);
    Graphics g(dst);
    ASSERT_EQ(g.drawImage(src, RectF{0, 0, 2, 1}, RectF{1, 0, 2, 1}), S_OK);
    EXPECT_EQ(blues(dst), (std::vector<int>{20, 30}));
    // Magnified, the edge pixels repeat the rectangle's own edge instead of its neighbours.
    Bitmap wide(4, 1);
    Graphics(wide).drawImage(src, RectF{0, 0, 4, 1}, RectF{1, 0, 2, 1});
    EXPECT_EQ(blues(wide), (std::vector<int>{20, 23, 28, 30}));
}

TEST(DrawImage, DrawsOnlyPixelsWhoseCentresAreInside) {
    Bitmap src = row({200});
    Bitmap dst(3, 1);
    Graphics(dst).drawImage(src, RectF{0.6, 0, 1.0, 1});
    EXPECT_EQ(blues(dst), (std::vector<int>{0, 200, 0}));
    EXPECT_EQ(Graphics(dst).drawImage(src, RectF{5, 0, 1, 1}), S_FALSE);
    EXPECT_EQ(Graphics(dst).drawImage(src, RectF{0, 0, 1, 1}, RectF{3, 0, 1, 1}), S_FALSE);
}

TEST(DrawImage, BlendsOverOrCopiesByCompositingMode) {
    Bitmap src(1, 1);
    imgtest::setPx(src, 0, 0, Px{0, 0, 255, 128}); // half-transparent red
    Bitmap over = imgtest::filled(1, 1, Px{255, 0, 0, 255});
    Graphics(over).drawImage(src, RectF{0, 0, 1, 1});
    EXPECT_EQ(px(over, 0, 0), (Px{127, 0, 128, 255}));

    Bitmap copy = imgtest::filled(1, 1, Px{255, 0, 0, 255});
    Graphics g(copy);
    g.setCompositingMode(CompositingMode::SourceCopy);
    g.drawImage(src, RectF{0, 0, 1, 1});
    EXPECT_EQ(px(copy, 0, 0), (Px{0, 0, 255, 128}));

    // Over a transparent pixel the source arrives unchanged.
    Bitmap clear(1, 1);
    Graphics(clear).drawImage(src, RectF{0, 0, 1, 1});
    EXPECT_EQ(px(clear, 0, 0), (Px{0, 0, 255, 128}));
}

TEST(DrawImage, TransparentPixelsLendNoColour) {
    Bitmap src(2, 1);
    imgtest::setPx(src, 0, 0, Px{0, 0, 255, 0});   // transparent red
    imgtest::setPx(src, 1, 0, Px{255, 0, 0, 255}); // opaque blue
    Bitmap dst = src.scaled(4, 1);
    const Px mid = px(dst, 1, 0); // a quarter of the way: partly transparent, pure blue
    EXPECT_EQ(mid[2], 0);
    EXPECT_EQ(mid[0], 255);
    EXPECT_EQ(mid[3], 64);
}

TEST(DrawImage, Between24And32BitBitmaps) {
    std::vector<uint8_t> buf(2 * 3 + 2, 0); // 2 × 1 24-bit with padding
    Bitmap dst24 = Bitmap::wrap(buf.data(), 2, 1, 8, PixelFormat::Bgr24);
    Bitmap src(2, 1);
    imgtest::setPx(src, 0, 0, Px{1, 2, 3, 255});
    imgtest::setPx(src, 1, 0, Px{4, 5, 6, 255});
    Graphics(dst24).drawImage(src, RectF{0, 0, 2, 1});
    EXPECT_EQ(std::vector<int>(buf.begin(), buf.begin() + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    Bitmap back(2, 1);
    Graphics(back).drawImage(dst24, RectF{0, 0, 2, 1});
    EXPECT_EQ(px(back, 1, 0), (Px{4, 5, 6, 255}));
}

TEST(DrawImage, OpaquePicturesGiveTheSameSamplesAsThePixelByPixelPath) {
    // Opaque 32-bit pictures take a two-pass route; 24-bit ones, and rows that touch a transparent
    // pixel, go pixel by pixel. Every route must give the same values.
    Bitmap picture(53, 31);
    uint32_t seed = 12345;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            imgtest::setPx(picture, x, y,
                           Px{uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 255});
        }
    const Bitmap picture24 = picture.converted(PixelFormat::Bgr24);
    const RectF views[] = {{0, 0, 53, 31}, {3.3, 2.7, 40.2, 21.9}, {10, 5, 7.5, 4.25}, {0.5, 0.5, 52, 30}};
    const RectF places[] = {{0, 0, 37, 23}, {-4.5, 2.25, 41, 19.5}, {0, 0, 90, 60}};
    for (const RectF& view : views)
        for (const RectF& place : places) {
            SCOPED_TRACE(testing::Message() << view.x << "," << view.y << " " << view.width << "x"
                                            << view.height << " -> " << place.x << "," << place.y);
            Bitmap fast(64, 48), slow(64, 48);
            std::vector<uint8_t> buf(64 * 48 * 3);
            Bitmap fast24 = Bitmap::wrap(buf.data(), 64, 48, 64 * 3, PixelFormat::Bgr24);
            ASSERT_EQ(Graphics(fast).drawImage(picture, place, view), S_OK);
            ASSERT_EQ(Graphics(slow).drawImage(picture24, place, view), S_OK);
            ASSERT_EQ(Graphics(fast24).drawImage(picture, place, view), S_OK);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    ASSERT_EQ(px(fast, x, y), px(slow, x, y)) << x << "," << y;
                    Px want = px(slow, x, y);
                    want[3] = 255; // a 24-bit picture has no alpha
                    ASSERT_EQ(px(fast24, x, y), want) << x << "," << y;
                }
        }
}

Bitmap noise(int w, int h, std::mt19937& rng) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            imgtest::setPx(b, x, y, Px{int(rng() % 256), int(rng() % 256), int(rng() % 256), 255});
    return b;
}

RectF randomRect(std::mt19937& rng, double maxWidth, double maxHeight) {
    const auto between = [&](double lo, double hi) {
        return lo + (hi - lo) * double(rng() % 10000) / 10000.0;
    };
    const double w = between(1, maxWidth), h = between(1, maxHeight);
    return RectF{between(-2, maxWidth - w + 2), between(-2, maxHeight - h + 2), w, h};
}

TEST(DrawImage, RandomViewsGiveTheSameSamplesOnEveryRoute) {
    // Odd sizes, magnified and reduced, views reaching past the edges: the two-pass route of an
    // opaque 32-bit picture must match the pixel-by-pixel route of its 24-bit copy exactly.
    std::mt19937 rng(2024);
    int drawn = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + int(rng() % 97), h = 1 + int(rng() % 41);
        const Bitmap picture = noise(w, h, rng);
        const Bitmap picture24 = picture.converted(PixelFormat::Bgr24);
        const RectF view = randomRect(rng, w, h);
        const RectF place = randomRect(rng, 75, 45);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << w << "x" << h);
        Bitmap fast(73, 43), slow(73, 43);
        const HRESULT hr = Graphics(fast).drawImage(picture, place, view);
        ASSERT_EQ(Graphics(slow).drawImage(picture24, place, view), hr);
        drawn += hr == S_OK;
        for (int y = 0; y < 43; ++y)
            for (int x = 0; x < 73; ++x)
                ASSERT_EQ(px(fast, x, y), px(slow, x, y)) << x << "," << y;
    }
    EXPECT_GT(drawn, 50);
}

TEST(DrawImage, RowsTouchingTransparentPixelsNeverShowTheirColour) {
    // A transparent pixel lends no colour, so its colour must not change the drawing: a row that
    // samples it must leave the opaque two-pass route, wherever in the row it sits.
    std::mt19937 rng(99);
    int drawn = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int w = 2 + int(rng() % 60), h = 2 + int(rng() % 30);
        Bitmap black = noise(w, h, rng);
        Bitmap white = black.clone();
        for (int holes = 1 + int(rng() % 3); holes > 0; --holes) {
            const int x = int(rng() % uint32_t(w)), y = int(rng() % uint32_t(h));
            imgtest::setPx(black, x, y, Px{0, 0, 0, 0});
            imgtest::setPx(white, x, y, Px{255, 255, 255, 0});
        }
        const RectF view = randomRect(rng, w, h);
        const RectF place = randomRect(rng, 75, 45);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << w << "x" << h);
        Bitmap a(73, 43), b(73, 43);
        const HRESULT hr = Graphics(a).drawImage(black, place, view);
        ASSERT_EQ(Graphics(b).drawImage(white, place, view), hr);
        drawn += hr == S_OK;
        for (int y = 0; y < 43; ++y)
            for (int x = 0; x < 73; ++x)
                ASSERT_EQ(px(a, x, y), px(b, x, y)) << x << "," << y;
    }
    EXPECT_GT(drawn, 30);
}

TEST(DrawImage, SurvivesAbsurdRectangles) {
    Bitmap src = row({10, 20, 30, 40});
    Bitmap dst(3, 2);
    Graphics g(dst);
    EXPECT_EQ(g.drawImage(src, RectF{0, 0, 3, 2}, RectF{std::nan(""), 0, 2, 1}), E_INVALIDARG);
    EXPECT_EQ(g.drawImage(src, RectF{0, 0, INFINITY, 2}), E_INVALIDARG);
    EXPECT_EQ(g.drawImage(src, RectF{-1e300, -1e300, 2e300, 2e300}, RectF{0, 0, 4, 1}), S_OK);
    EXPECT_EQ(g.drawImage(src, RectF{0, 0, 3, 2}, RectF{-1e300, 0, 1e300, 1}), S_FALSE);
    EXPECT_EQ(g.drawImage(src, RectF{0, 0, 3, 2}, RectF{1, 0, 1e-300, 1}), S_FALSE); // touches no pixel
    EXPECT_EQ(g.drawImage(src, RectF{1e300, 0, 3, 2}), S_FALSE);
}

TEST(DrawImage, RefusesDrawingABitmapOntoItself) {
    Bitmap b(2, 2);
    Graphics g(b);
    EXPECT_EQ(g.drawImage(b, RectF{0, 0, 1, 1}), E_INVALIDARG);
}

} // namespace
