// TavoMedia through its exports, with the real codec engine and files made by the ffmpeg tool.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <fstream>
#include <vector>

#include "codec/ff_time.h"
#include "component/text.h"
#include "fixtures.h"
#include "media/bmp_writer.h"
#include "media/tavo_media.h"

namespace {

// Converts UTF-8 test paths to the UTF-16 the exports take.
std::u16string u16(const std::string& s) { return pt::toUtf16(s); }

std::string outDir() {
    // Made on each call. mkdir's failure when the directory already exists is ignored.
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/media-out";
    mkdir(dir.c_str(), 0755);
    return dir;
}

// Returns the whole file, or an empty vector if it cannot be read.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Little-endian read. For example, bytes 78, 0, 0, 0 give 78.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Wraps one media object. Its destructor expects CloseTavoMediaDet to accept the pointer, and
// skips closing if creation left it null.
struct MediaDet {
    ITavoMediaDet* det = nullptr;
    MediaDet() { EXPECT_EQ(CreateTavoMediaDet(&det), S_OK); }
    ~MediaDet() {
        if (det) {
            EXPECT_EQ(CloseTavoMediaDet(&det), S_OK);
        }
    }
    ITavoMediaDet* operator->() { return det; }
};

// The same wrapper for image objects.
struct ImageDet {
    ITavoImageDet* det = nullptr;
    ImageDet() { EXPECT_EQ(CreateTavoImageDet(&det), S_OK); }
    ~ImageDet() {
        if (det) {
            EXPECT_EQ(CloseTavoImageDet(&det), S_OK);
        }
    }
    ITavoImageDet* operator->() { return det; }
};

// Zeroed with its size set. In these tests kind 1 finds the video stream, 2 the audio stream, and
// 0 leaves the kind to the stream index.
TavoStreamInfo streamInfo(int32_t kind) {
    TavoStreamInfo s{};
    s.size = sizeof s;
    s.kind = kind;
    return s;
}

class MediaTest : public ::testing::Test {
protected:
    // The library is started once for all MediaTest cases and stopped after them.
    static void SetUpTestSuite() { ASSERT_EQ(InitTavoMediaLib(), S_OK); }
    static void TearDownTestSuite() { UninitTavoMediaLib(); }

    // Opens the numbered video and selects its video stream.
    static int32_t openNumbered(MediaDet& m, TavoStreamInfo* v = nullptr) {
        // EXPECT rather than ASSERT, so a failure is reported and the caller still gets the index.
        const std::u16string path = u16(fixtures::numberedMp4());
        EXPECT_EQ(m->Open(path.c_str()), S_OK);
        // Index -1 with kind 1 asks for the video stream by kind.
        TavoStreamInfo s = streamInfo(1);
        EXPECT_EQ(m->GetStreamInfo(-1, &s), S_OK);
        EXPECT_EQ(m->SelectStream(static_cast<uint32_t>(s.streamIndex)), S_OK);
        if (v)
            *v = s;
        return s.streamIndex;
    }
};

} // namespace

// No fixture is used, so the library is not started here. The object made first keeps no engine
// even after the library starts, and both Init and Uninit may be called twice.
TEST(MediaLibTest, ObjectsMadeBeforeInitHaveNoEngine) {
    MediaDet m;
    EXPECT_EQ(m->Close(), S_FALSE);
    EXPECT_EQ(m->Open(u"/nonexistent.mp4"), E_FAIL);
    EXPECT_EQ(m->Open(u""), E_INVALIDARG);
    EXPECT_EQ(m->GetStreamCount(), -1);
    TavoStreamInfo s = streamInfo(1);
    EXPECT_EQ(m->GetStreamInfo(-1, &s), E_FAIL);
    EXPECT_EQ(m->SelectStream(0), E_FAIL);
    EXPECT_EQ(InitTavoMediaLib(), S_OK);
    EXPECT_EQ(InitTavoMediaLib(), S_OK) << "already started";
    EXPECT_EQ(m->Open(u"/nonexistent.mp4"), E_FAIL) << "the object stays without an engine";
    EXPECT_EQ(UninitTavoMediaLib(), S_OK);
    EXPECT_EQ(UninitTavoMediaLib(), S_OK);
}

TEST(MediaLibTest, CloseChecksWhoMadeTheObject) {
    EXPECT_EQ(CreateTavoMediaDet(nullptr), E_POINTER);
    EXPECT_EQ(CloseTavoMediaDet(nullptr), E_POINTER);
    ITavoMediaDet* none = nullptr;
    EXPECT_EQ(CloseTavoMediaDet(&none), E_POINTER);
    // An image object is not a media object, and vice versa.
    ITavoImageDet* image = nullptr;
    ASSERT_EQ(CreateTavoImageDet(&image), S_OK);
    // The image object's pointer is not in the media registry, so closing it as a media object is
    // refused.
    ITavoMediaDet* forged = reinterpret_cast<ITavoMediaDet*>(image);
    EXPECT_EQ(CloseTavoMediaDet(&forged), E_FAIL);
    EXPECT_EQ(forged, reinterpret_cast<ITavoMediaDet*>(image)) << "the pointer is left alone";
    EXPECT_EQ(CloseTavoImageDet(&image), S_OK);
    EXPECT_EQ(image, nullptr);
    // The successful close set the pointer to null, so a second close is a null-object error.
    EXPECT_EQ(CloseTavoImageDet(&image), E_POINTER);
}

TEST_F(MediaTest, DescribesStreams) {
    MediaDet m;
    const std::u16string path = u16(fixtures::numberedMp4());
    ASSERT_EQ(m->Open(path.c_str()), S_OK);
    EXPECT_EQ(std::u16string(m->GetFileName()), path);
    // The numbered clip has a 25 fps 320×240 video stream and a 44.1 kHz audio stream.
    EXPECT_EQ(m->GetStreamCount(), 2);
    TavoStreamInfo v = streamInfo(1);
    ASSERT_EQ(m->GetStreamInfo(-1, &v), S_OK);
    EXPECT_EQ(v.kind, 1);
    EXPECT_DOUBLE_EQ(v.frameRate, 25.0);
    EXPECT_EQ(v.width, 320u);
    EXPECT_EQ(v.height, 240u);
    // Durations are in 100-ns units: 40,000,000 is 4 seconds, give or take 1%.
    EXPECT_NEAR(v.duration, 40'000'000, 400'000);
    TavoStreamInfo a = streamInfo(2);
    a.width = 77; // fields of the other kind stay as the caller left them
    ASSERT_EQ(m->GetStreamInfo(-1, &a), S_OK);
    EXPECT_EQ(a.kind, 2);
    EXPECT_NE(a.streamIndex, v.streamIndex);
    EXPECT_EQ(a.sampleRate, 44100u);
    EXPECT_EQ(a.audioValue, 2u);
    EXPECT_EQ(a.width, 77u);
    // By index, with the kind taken from the stream.
    TavoStreamInfo byIndex = streamInfo(0);
    ASSERT_EQ(m->GetStreamInfo(a.streamIndex, &byIndex), S_OK);
    EXPECT_EQ(byIndex.kind, 2);

    // Index -1 needs kind 1 or 2. Index 2 equals the stream count, so both calls are refused.
    TavoStreamInfo bad = streamInfo(0);
    EXPECT_EQ(m->GetStreamInfo(-1, &bad), E_INVALIDARG);
    EXPECT_EQ(m->GetStreamInfo(2, &v), E_INVALIDARG);
    EXPECT_EQ(m->GetStreamInfo(0, nullptr), E_POINTER);
    EXPECT_EQ(m->GetSelectedStream(), -1);
    EXPECT_EQ(m->SelectStream(static_cast<uint32_t>(-1)), E_INVALIDARG);
    EXPECT_EQ(m->SelectStream(static_cast<uint32_t>(a.streamIndex)), E_FAIL) << "frames come from video streams";

    // A file without sound.
    MediaDet silent;
    const std::u16string quiet = u16(fixtures::rotatedMp4(90));
    ASSERT_EQ(silent->Open(quiet.c_str()), S_OK);
    TavoStreamInfo none = streamInfo(2);
    // The rotated clip has no sound, so asking for audio by kind fails.
    EXPECT_EQ(silent->GetStreamInfo(-1, &none), E_FAIL);

    // Close clears the name and the selection. The same object can then open the file again.
    EXPECT_EQ(m->Close(), S_OK);
    EXPECT_EQ(std::u16string(m->GetFileName()), u"");
    EXPECT_EQ(m->GetSelectedStream(), -1);
    EXPECT_EQ(m->Open(path.c_str()), S_OK) << "the object can open again";
}

TEST_F(MediaTest, GetFrameSizesAndChecks) {
    MediaDet m;
    EXPECT_EQ(m->Open(u16(fixtures::numberedMp4()).c_str()), S_OK);
    int32_t size = 0;
    // Only Open was done, so there is no selected stream yet.
    EXPECT_EQ(m->GetFrame(0, &size, nullptr, 320, 240, 0), E_FAIL) << "nothing selected";
    TavoStreamInfo v{};
    openNumbered(m, &v);
    EXPECT_EQ(m->GetFrame(0, nullptr, nullptr, 320, 240, 0), E_POINTER);
    ASSERT_EQ(m->GetFrame(2'000'000, &size, nullptr, 320, 240, 0), S_OK);
    // 320 × 240 × 3 bytes, the 24-bit size.
    EXPECT_EQ(size, 230'400);
    std::vector<uint8_t> buf(230'400);
    // One byte short of a frame is refused.
    size = 230'399;
    EXPECT_EQ(m->GetFrame(2'000'000, &size, buf.data(), 320, 240, 0), E_FAIL);
    size = 230'400;
    // 20,000,000 units is 2 s, which at 25 fps is frame 50, the number painted on it.
    ASSERT_EQ(m->GetFrame(20'000'000, &size, buf.data(), 320, 240, 0), S_OK);
    // Bottom-up rows: the painted bars are the same on every row, so read the middle one.
    EXPECT_EQ(fixtures::readNumber(buf.data(), 320, 240, 3), 50);
    // Frames in any order.
    ASSERT_EQ(m->GetFrame(4'400'000, &size, buf.data(), 320, 240, 0), S_OK);
    // 4,400,000 units is 0.44 s, which is frame 11.
    EXPECT_EQ(fixtures::readNumber(buf.data(), 320, 240, 3), 11);
    // The run started at 320×240, so another size is refused until Close.
    EXPECT_EQ(m->GetFrame(0, &size, buf.data(), 640, 480, 0), E_INVALIDARG) << "another size than the run's";
    ASSERT_EQ(m->GetFrame(0, &size, buf.data(), 320, 240, 1), S_OK) << "the run's pixel size stays";
    EXPECT_EQ(size, 230'400);
    // The run stays 24-bit although 32-bit was asked for, and the read goes backwards to frame 0.
    EXPECT_EQ(fixtures::readNumber(buf.data(), 320, 240, 3), 0);
    // The end of the stream is inside it (the last frame); one unit more is not.
    EXPECT_EQ(m->GetFrame(v.duration, &size, buf.data(), 320, 240, 0), S_OK);
    EXPECT_EQ(fixtures::readNumber(buf.data(), 320, 240, 3), 99);
    EXPECT_EQ(m->GetFrame(v.duration + 1, &size, buf.data(), 320, 240, 0), E_INVALIDARG);
}

TEST_F(MediaTest, FramesAreBottomUpAndUpright) {
    MediaDet m;
    ASSERT_EQ(m->Open(u16(fixtures::rotatedMp4(90)).c_str()), S_OK);
    TavoStreamInfo v = streamInfo(1);
    ASSERT_EQ(m->GetStreamInfo(-1, &v), S_OK);
    // The clip's size is reported upright, 32 wide and 64 high.
    EXPECT_EQ(v.width, 32u);
    EXPECT_EQ(v.height, 64u);
    ASSERT_EQ(m->SelectStream(v.streamIndex), S_OK);
    std::vector<uint8_t> buf(32 * 64 * 4);
    int32_t size = static_cast<int32_t>(buf.size());
    ASSERT_EQ(m->GetFrame(0, &size, buf.data(), 32, 64, 1), S_OK);
    // Upright, the white quadrant is where the ffmpeg tool shows it; the buffer holds the bottom row
    // first.
    const std::string ref = fixtures::ffmpegGrayFrame(fixtures::rotatedMp4(90), 32, 64);
    ASSERT_EQ(ref.size(), 32u * 64u);
    int mismatches = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            mismatches += (buf[((63 - y) * 32 + x) * 4 + 1] > 128) != (static_cast<uint8_t>(ref[y * 32 + x]) > 128);
    // Allows up to 40 of the 2048 pixels to differ, since codec edges blur the quadrant border.
    EXPECT_LT(mismatches, 40);
}

TEST_F(MediaTest, SaveFrameWritesABitmapFile) {
    MediaDet m;
    openNumbered(m);
    EXPECT_EQ(m->SaveFrame(0, 3, 2, 0, nullptr), E_INVALIDARG);
    const std::string tiny = outDir() + "/tiny.bmp";
    // A 3×2 24-bit frame has 9-byte rows padded to 12. That is 24 pixel bytes plus a 54-byte
    // header, 78 bytes in all.
    ASSERT_EQ(m->SaveFrame(0, 3, 2, 0, u16(tiny).c_str()), S_OK);
    const auto b = readBytes(tiny);
    ASSERT_EQ(b.size(), 78u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Header fields at offsets 2, 10, 14, 18, 22, 28 and 34: file size, pixel offset, info-header
    // size, width, height, bits per pixel and pixel-data size.
    EXPECT_EQ(le32(b, 2), 78u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 3u);
    EXPECT_EQ(le32(b, 22), 2u);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(le32(b, 34), 24u);
    // The run started at 3×2 in the earlier call.
    EXPECT_EQ(m->SaveFrame(0, 4, 2, 0, u16(tiny).c_str()), E_INVALIDARG) << "the run's size is fixed";
    // The folder does not exist, so the BMP write fails.
    EXPECT_EQ(m->SaveFrame(0, 3, 2, 0, u"/proc/no/such/folder/x.bmp"), E_FAIL);

    // A full frame, looked at through Qt's own BMP reader.
    MediaDet big;
    openNumbered(big);
    const std::string file = outDir() + "/frame-at-3s.bmp";
    // 30,000,000 units is 3 s, which is frame 75. At 32 bits, rows need no padding, so the file is
    // 54 + 320 × 240 × 4 bytes.
    ASSERT_EQ(big->SaveFrame(30'000'000, 320, 240, 1, u16(file).c_str()), S_OK);
    EXPECT_EQ(readBytes(file).size(), 54u + 320u * 240u * 4u);
    QImage img(QString::fromStdString(file));
    ASSERT_FALSE(img.isNull());
    // Converted to 3-byte pixels and swapped to B, G, R, the byte order the frames above have.
    img = img.convertToFormat(QImage::Format_RGB888).rgbSwapped();
    EXPECT_EQ(fixtures::readNumber(img.constBits(), 320, 240, 3), 75);
}

TEST(BmpWriterTest, RowsArePaddedAndStoredBottomUp) {
    // 3 × 2 at 24 bits: 9 bytes and 3 padding bytes a row.
    const uint8_t top[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t bottom[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::vector<uint8_t> px(top, top + 9);
    px.insert(px.end(), bottom, bottom + 9);
    const std::string file = outDir() + "/rows.bmp";
    ASSERT_TRUE(tavo::WriteBmp(file, px.data(), 3, 2, false));
    const auto b = readBytes(file);
    ASSERT_EQ(b.size(), 78u);
    // The bottom row is stored first at offset 54, and the top row after it at 54 + 12 = 66.
    EXPECT_TRUE(std::equal(bottom, bottom + 9, b.begin() + 54));
    EXPECT_TRUE(std::equal(top, top + 9, b.begin() + 66));
    // Row length rounds up to 4 bytes: 9 → 12, 12 → 12, 3 → 4.
    EXPECT_EQ(tavo::BmpStride(3, 24), 12u);
    EXPECT_EQ(tavo::BmpStride(3, 32), 12u);
    EXPECT_EQ(tavo::BmpStride(1, 24), 4u);
    // A zero width is refused.
    EXPECT_FALSE(tavo::WriteBmp(file, px.data(), 0, 2, false));
}

namespace {

// A landscape JPEG (left half white) that carries the EXIF orientation "turn 90° clockwise".
std::string portraitPhoto() {
    // Reused when the file already exists.
    const std::string file = std::string(PICTAVO_TEST_DIR) + "/fixtures/portrait-exif.jpg";
    if (fixtures::exists(file))
        return file;
    QImage img(80, 40, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter(&img).fillRect(0, 0, 40, 40, Qt::white);
    // Written under a temporary name and renamed, so an unfinished file never has the final name.
    QImageWriter w(QString::fromStdString(file + ".tmp"), "jpeg");
    w.setTransformation(QImageIOHandler::TransformationRotate90);
    if (!w.write(img))
        return {};
    std::rename((file + ".tmp").c_str(), file.c_str());
    return file;
}

// Gray level from 0 to 255.
int brightness(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)); }

} // namespace

TEST(ImageDetTest, PortraitPhotoIsUpright) {
    const std::string photo = portraitPhoto();
    ASSERT_FALSE(photo.empty());
    ImageDet d;
    EXPECT_EQ(d->Open(nullptr), E_INVALIDARG);
    ASSERT_EQ(d->Open(u16(photo).c_str()), S_OK);
    EXPECT_EQ(d->Open(u16(photo).c_str()), E_FAIL) << "a second Open needs a Close";
    TavoImageInfo info{};
    info.duration = 1234;
    ASSERT_EQ(d->GetImageInfo(&info), S_OK);
    // The stored picture is 80×40, but it opens as 40×80 because of the EXIF turn.
    EXPECT_EQ(info.width, 40u);
    EXPECT_EQ(info.height, 80u);
    // GetImageInfo writes only width and height, so the caller's duration stays 1234.
    EXPECT_EQ(info.duration, 1234);
    EXPECT_EQ(d->GetImageInfo(nullptr), E_POINTER);

    const std::string thumb = outDir() + "/portrait-thumb.jpg";
    ASSERT_EQ(d->SaveThumbnail(u16(thumb).c_str(), TavoImageJpeg, 20, 40), S_OK);
    QImage t(QString::fromStdString(thumb));
    ASSERT_EQ(t.size(), QSize(20, 40));
    // Turned clockwise, the white left half is now the top half.
    EXPECT_GT(brightness(t, 10, 8), 200);
    EXPECT_LT(brightness(t, 10, 32), 50);

    EXPECT_EQ(d->Close(), S_OK);
    // Already closed, so the second Close reports S_FALSE. Later calls fail until the next Open.
    EXPECT_EQ(d->Close(), S_FALSE);
    EXPECT_EQ(d->GetImageInfo(&info), E_FAIL);
    EXPECT_EQ(d->SaveThumbnail(u16(thumb).c_str(), TavoImageJpeg, 20, 40), E_FAIL);
}

TEST(ImageDetTest, ThumbnailsInEachFormat) {
    // A 640×360 PNG made with ffmpeg's testsrc2 source.
    const std::string src = fixtures::make(
        "testcard.png", {"-f", "lavfi", "-i", "testsrc2=s=640x360", "-frames:v", "1"});
    ASSERT_FALSE(src.empty());
    ImageDet d;
    ASSERT_EQ(d->Open(u16(src).c_str()), S_OK);
    TavoImageInfo info{};
    ASSERT_EQ(d->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 360u);
    // A plain Qt scaling of the same file, used as the comparison.
    QImage reference = QImage(QString::fromStdString(src)).scaled(200, 150, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation);
    const struct {
        uint32_t code;
        const char* mime;
        const char* ext;
    } formats[] = {{TavoImageBmp, "image/bmp", "bmp"}, {TavoImageJpeg, "image/jpeg", "jpg"},
                   {TavoImageGif, "image/gif", "gif"}, {TavoImageTiff, "image/tiff", "tif"},
                   {TavoImagePng, "image/png", "png"}};
    for (const auto& f : formats) {
        const std::string out = outDir() + "/thumb." + f.ext;
        std::remove(out.c_str());
        // GIF has no Qt writer, and is written all the same.
        const bool writable = !QImageWriter::imageFormatsForMimeType(f.mime).isEmpty() || f.code == TavoImageGif;
        const HRESULT hr = d->SaveThumbnail(u16(out).c_str(), f.code, 200, 150);
        // Formats with no Qt writer other than GIF must be refused.
        if (!writable) {
            EXPECT_EQ(hr, E_FAIL) << f.mime << " has no writer";
            continue;
        }
        ASSERT_EQ(hr, S_OK) << f.mime;
        QImage t(QString::fromStdString(out));
        ASSERT_EQ(t.size(), QSize(200, 150)) << f.mime;
        // Looks like the picture: the mean difference to a plain scaled copy is small.
        double diff = 0;
        for (int y = 0; y < 150; y += 5)
            for (int x = 0; x < 200; x += 5)
                diff += std::abs(qGray(t.pixel(x, y)) - qGray(reference.pixel(x, y)));
        // Every fifth pixel gives 30 × 40 = 1200 samples. The mean gray difference must stay under
        // 12.
        EXPECT_LT(diff / (30 * 40), 12.0) << f.mime;
    }
    // Code 6 has no MIME type, and a zero width is out of range. Both fail before anything is
    // written.
    EXPECT_EQ(d->SaveThumbnail(u16(outDir() + "/x.bin").c_str(), 6, 20, 20), E_FAIL);
    EXPECT_EQ(d->SaveThumbnail(u16(outDir() + "/x.jpg").c_str(), TavoImageJpeg, 0, 20), E_FAIL);
    EXPECT_EQ(d->SaveThumbnail(nullptr, TavoImageJpeg, 20, 20), E_POINTER);
    // The folder does not exist, so Qt's writer fails.
    EXPECT_EQ(d->SaveThumbnail(u"/proc/no/such/folder/x.jpg", TavoImageJpeg, 20, 20), E_FAIL);
}

TEST(ImageDetTest, UnreadableFilesFail) {
    ImageDet d;
    EXPECT_EQ(d->Open(u"/nonexistent/picture.jpg"), E_FAIL);
    const std::string junk = outDir() + "/junk.jpg";
    std::ofstream(junk) << "this is not a picture";
    EXPECT_EQ(d->Open(u16(junk).c_str()), E_FAIL);
    // Neither Open succeeded, so the object was never open and Close reports S_FALSE.
    EXPECT_EQ(d->Close(), S_FALSE);
}

TEST_F(MediaTest, SavedFrameMatchesWhatFfmpegShows) {
    // A real-looking picture (colour bars, gradients, moving shapes) rather than a pattern.
    const std::string clip = fixtures::make(
        "testsrc2.mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-c:v", "libx264", "-preset",
                         "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(clip.empty());
    MediaDet m;
    ASSERT_EQ(m->Open(u16(clip).c_str()), S_OK);
    TavoStreamInfo v = streamInfo(1);
    ASSERT_EQ(m->GetStreamInfo(-1, &v), S_OK);
    ASSERT_EQ(m->SelectStream(v.streamIndex), S_OK);
    const std::string file = outDir() + "/testsrc2-at-1s.bmp";
    // 10,000,000 units is 1 s, matched by ffmpeg's -ss 1 below.
    ASSERT_EQ(m->SaveFrame(10'000'000, 320, 240, 0, u16(file).c_str()), S_OK);
    const auto bmp = readBytes(file);
    ASSERT_EQ(bmp.size(), 54u + 320u * 240u * 3u);
    const std::string ref = fixtures::capture({"ffmpeg", "-nostdin", "-loglevel", "error", "-ss", "1", "-i", clip,
                                               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    ASSERT_EQ(ref.size(), 320u * 240u * 3u);
    double diff = 0;
    for (int y = 0; y < 240; ++y)
        for (int i = 0; i < 320 * 3; ++i)
            diff += std::abs(int(bmp[54 + (239 - y) * 960 + i]) - int(static_cast<uint8_t>(ref[y * 960 + i])));
    // The mean absolute difference must stay under 3 per byte.
    EXPECT_LT(diff / (320 * 240 * 3), 3.0);
}
