// The codec engine's decoder against small files made by the ffmpeg tool: stream descriptions,
// frame-accurate seeking, pixel and sound formats, and the awkward files users feed it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "codec/ff_time.h"
#include "engine_env.h"
#include "fixtures.h"

using namespace enginetest;

namespace {

class DecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(load()) << "libFFEngine.so did not load"; }

    Decoder open(const std::string& path) {
        Decoder d = decoder();
        EXPECT_TRUE(d);
        EXPECT_FALSE(path.empty()) << "fixture missing";
        if (d && !path.empty()) {
            EXPECT_EQ(d->Open(path.c_str()), 0) << path;
        }
        return d;
    }

    static FFStreamInfo describe(IFFDecodeEngine* d, int type) {
        FFStreamInfo s = streamRequest(-1, type);
        EXPECT_EQ(d->GetStreamInfo(&s), 0);
        return s;
    }

    // The number painted on the next frame, or -1 at the end, -2 on error.
    static int nextNumber(IFFDecodeEngine* d, int w, int h, int bpp, int64_t* time = nullptr) {
        void* data = nullptr;
        const int n = d->ReadFrame(&data, time, nullptr);
        if (n == 0)
            return -1;
        if (n < 0 || !data)
            return -2;
        EXPECT_EQ(n, w * h * bpp);
        return fixtures::readNumber(static_cast<unsigned char*>(data), w, h, bpp);
    }
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST_F(DecodeTest, DescribesVideoAndAudioStreams) {
    auto d = open(fixtures::numberedMp4());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetStreamCount(), 2);

    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    EXPECT_EQ(v.mediaType, kFFMediaVideo);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 240);
    EXPECT_EQ(v.frameRateNum / v.frameRateDen, 25);
    EXPECT_EQ(ff::FrameDuration100ns(v.frameRateDen, v.frameRateNum), 400'000);
    EXPECT_NEAR(ff::DurationTo100ns(v.duration, v.timeBaseNum, v.timeBaseDen), 40'000'000, 400'000);

    const FFStreamInfo a = describe(d.get(), kFFMediaAudio);
    EXPECT_EQ(a.mediaType, kFFMediaAudio);
    EXPECT_NE(a.streamIndex, v.streamIndex);
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.audioValue, 2);
    EXPECT_GT(a.bitsPerSample, 0);
    EXPECT_GT(a.maxAudioFrames, 0);
    EXPECT_NEAR(ff::DurationTo100ns(a.duration, a.timeBaseNum, a.timeBaseDen), 40'000'000, 500'000);

    // Explicit indices describe that stream; a type that does not match, an index past the end and
    // a negative index without a type are refused.
    FFStreamInfo byIndex = streamRequest(v.streamIndex, 0);
    EXPECT_EQ(d->GetStreamInfo(&byIndex), 0);
    EXPECT_EQ(byIndex.mediaType, kFFMediaVideo);
    FFStreamInfo wrongType = streamRequest(v.streamIndex, kFFMediaAudio);
    EXPECT_LT(d->GetStreamInfo(&wrongType), 0);
    FFStreamInfo past = streamRequest(2, 0);
    EXPECT_LT(d->GetStreamInfo(&past), 0);
    FFStreamInfo anyType = streamRequest(-1, 0);
    EXPECT_LT(d->GetStreamInfo(&anyType), 0);
}

TEST_F(DecodeTest, DeliversEveryFrameInOrderThenEnds) {
    auto d = open(fixtures::numberedMp4());
    ASSERT_TRUE(d);
    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    FFDecodeParams p = videoRequest(v.streamIndex, 320, 240, true);
    ASSERT_EQ(d->StartDecode(&p), 0);
    int frames = 0;
    for (;; ++frames) {
        int64_t t = -1;
        const int n = nextNumber(d.get(), 320, 240, 4, &t);
        if (n == -1)
            break;
        ASSERT_EQ(n, frames);
        EXPECT_EQ(t, frames * 40'000);
    }
    EXPECT_EQ(frames, 100);
    void* data = nullptr;
    EXPECT_EQ(d->ReadFrame(&data, nullptr, nullptr), 0) << "the end stays the end";
}

TEST_F(DecodeTest, SeekLandsOnTheFrameShownAtThatTime) {
    auto d = open(fixtures::numberedMp4());
    ASSERT_TRUE(d);
    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    FFDecodeParams p = videoRequest(v.streamIndex, 320, 240, false, 1'200'000);
    ASSERT_EQ(d->StartDecode(&p), 0);
    EXPECT_EQ(nextNumber(d.get(), 320, 240, 3), 30) << "decoding starts at the start time";
    // Backwards, forwards inside one key-frame interval, across intervals, between frame times,
    // the first and the last frame.
    const struct {
        int64_t us;
        int frame;
    } cases[] = {{2'000'000, 50}, {40'000, 1},     {3'960'000, 99}, {1'000'000, 25}, {1'040'000, 26},
                 {1'960'000, 49}, {2'070'000, 51}, {0, 0},          {480'000, 12},   {3'000'000, 75}};
    for (const auto& c : cases) {
        ASSERT_GE(d->Seek(c.us), 0) << c.us;
        EXPECT_EQ(nextNumber(d.get(), 320, 240, 3), c.frame) << "after a seek to " << c.us << " us";
        EXPECT_EQ(nextNumber(d.get(), 320, 240, 3), c.frame < 99 ? c.frame + 1 : -1) << "and the frame after it";
    }
    ASSERT_GE(d->Seek(5'000'000), 0);
    EXPECT_EQ(nextNumber(d.get(), 320, 240, 3), -1) << "past the end";
}

TEST_F(DecodeTest, ConvertsToRequestedSizeAndPixelFormat) {
    auto d = open(fixtures::numberedMp4());
    ASSERT_TRUE(d);
    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    for (const auto& [w, h, bpp32] : {std::tuple{160, 120, true}, {641, 479, false}, {33, 17, true}}) {
        FFDecodeParams p = videoRequest(v.streamIndex, w, h, bpp32, 2'000'000);
        ASSERT_EQ(d->StartDecode(&p), 0);
        void* data = nullptr;
        const int n = d->ReadFrame(&data, nullptr, nullptr);
        ASSERT_EQ(n, w * h * (bpp32 ? 4 : 3));
        const auto* px = static_cast<const unsigned char*>(data);
        if (w >= 160) {
            EXPECT_EQ(fixtures::readNumber(px, w, h, bpp32 ? 4 : 3), 50);
        }
        if (bpp32) {
            for (int i = 3; i < n; i += 4)
                ASSERT_EQ(px[i], 255) << "alpha is opaque";
        }
        d->StopDecode();
    }
    FFDecodeParams huge = videoRequest(v.streamIndex, 40000, 40000, true);
    EXPECT_NE(d->StartDecode(&huge), 0) << "frame sizes are capped";
    FFDecodeParams wrong = videoRequest(v.streamIndex, 0, 240, true);
    EXPECT_NE(d->StartDecode(&wrong), 0);
}

TEST_F(DecodeTest, RotatedVideoIsDeliveredUpright) {
    for (int degrees : {90, 180, 270}) {
        const std::string file = fixtures::rotatedMp4(degrees);
        auto d = open(file);
        ASSERT_TRUE(d);
        const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
        const bool turned = degrees != 180;
        EXPECT_EQ(v.width, turned ? 32 : 64) << degrees;
        EXPECT_EQ(v.height, turned ? 64 : 32) << degrees;
        FFDecodeParams p = videoRequest(v.streamIndex, v.width, v.height, false);
        ASSERT_EQ(d->StartDecode(&p), 0);
        void* data = nullptr;
        ASSERT_GT(d->ReadFrame(&data, nullptr, nullptr), 0);
        // The ffmpeg tool turns pictures upright the same way.
        const std::string ref = fixtures::ffmpegGrayFrame(file, v.width, v.height);
        ASSERT_EQ(ref.size(), static_cast<size_t>(v.width * v.height));
        int mismatches = 0;
        const auto* px = static_cast<const unsigned char*>(data);
        for (int i = 0; i < v.width * v.height; ++i)
            mismatches += (px[i * 3 + 1] > 128) != (static_cast<unsigned char>(ref[i]) > 128);
        EXPECT_LE(mismatches, v.width * v.height / 50) << "rotation " << degrees;
    }
}

TEST_F(DecodeTest, VariableFrameRateIsPacedByTheClock) {
    // 25 frames at 25 per second, then 25 frames at 12.5 per second.
    const std::string file = fixtures::make(
        "vfr.mkv", {"-f", "lavfi", "-i", "color=black:s=320x240:r=25:d=2", "-vf",
                    fixtures::numberBars(320) + ",setpts='if(lt(N\\,25)\\,N\\,25+(N-25)*2)/25/TB'", "-fps_mode",
                    "vfr", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "10"});
    auto d = open(file);
    ASSERT_TRUE(d);
    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    FFDecodeParams p = videoRequest(v.streamIndex, 320, 240, false);
    ASSERT_EQ(d->StartDecode(&p), 0);
    // The frame shown at t is the last one that started at or before t.
    const struct {
        int64_t us;
        int frame;
    } cases[] = {{500'000, 12}, {1'000'000, 25}, {2'000'000, 37}, {2'030'000, 37}, {2'050'000, 38}, {2'900'000, 48}, {200'000, 5}};
    for (const auto& c : cases) {
        ASSERT_GE(d->Seek(c.us), 0);
        EXPECT_EQ(nextNumber(d.get(), 320, 240, 3), c.frame) << c.us;
    }
    // Read to the end: every call advances one nominal frame, frames never go backwards.
    ASSERT_GE(d->Seek(0), 0);
    int last = -1, calls = 0;
    for (int n; (n = nextNumber(d.get(), 320, 240, 3)) >= 0; ++calls) {
        ASSERT_GE(n, last);
        last = n;
    }
    EXPECT_EQ(last, 49);
    const double seconds = calls * double(v.frameRateDen) / v.frameRateNum;
    EXPECT_NEAR(seconds, 3.08, 0.2);
}

TEST_F(DecodeTest, AudioSeekIsSampleAccurate) {
    auto d = open(fixtures::rampWav());
    ASSERT_TRUE(d);
    const FFStreamInfo a = describe(d.get(), kFFMediaAudio);
    EXPECT_EQ(a.bitsPerSample, 16);
    EXPECT_EQ(a.audioValue, 1);
    FFDecodeParams p = audioRequest(a.streamIndex, 48000, 1, 1'500'000);
    ASSERT_EQ(d->StartDecode(&p), 0);
    for (int64_t us : {1'500'000LL, 100'000LL, 2'345'678LL, 0LL}) {
        ASSERT_GE(d->Seek(us), 0);
        const int64_t first = (us * 48000 + 500'000) / 1'000'000; // the nearest sample
        int64_t expected = first;
        // The next 10,000 samples continue the ramp without a gap.
        for (int got = 0; got < 10000;) {
            void* data = nullptr;
            int64_t t = 0;
            const int n = d->ReadFrame(&data, &t, nullptr);
            ASSERT_GT(n, 0);
            ASSERT_LE(n / 2, a.maxAudioFrames);
            if (got == 0) {
                EXPECT_NEAR(t, us, 21) << "time of the first unit";
            }
            const auto* s = static_cast<const int16_t*>(data);
            for (int i = 0; i < n / 2; ++i, ++expected, ++got)
                ASSERT_EQ(s[i], static_cast<int16_t>(expected % 32768)) << "seek " << us << " sample " << got;
        }
    }
}

TEST_F(DecodeTest, ResamplesToTheRequestedRateAndChannels) {
    auto d = open(fixtures::rampWav());
    ASSERT_TRUE(d);
    const FFStreamInfo a = describe(d.get(), kFFMediaAudio);
    FFDecodeParams p = audioRequest(a.streamIndex, 44100, 2);
    ASSERT_EQ(d->StartDecode(&p), 0);
    int64_t bytes = 0;
    for (;;) {
        void* data = nullptr;
        const int n = d->ReadFrame(&data, nullptr, nullptr);
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        ASSERT_EQ(n % 4, 0);
        ASSERT_LE(n / 4, a.maxAudioFrames);
        const auto* s = static_cast<const int16_t*>(data);
        for (int i = 0; i < n / 2; i += 2)
            ASSERT_EQ(s[i], s[i + 1]) << "mono goes to both channels";
        bytes += n;
    }
    EXPECT_NEAR(bytes / 4, 3 * 44100, 44100 / 100);
}

TEST_F(DecodeTest, PicksAmongSeveralAudioStreams) {
    const std::string file = fixtures::make(
        "twoaudio.mkv", {"-f", "lavfi", "-i", "color=black:s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                         "sine=frequency=300:sample_rate=44100:duration=1", "-f", "lavfi", "-i",
                         "sine=frequency=600:sample_rate=22050:duration=1", "-map", "0", "-map", "1", "-map", "2",
                         "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libopus", "-ac:1", "2", "-c:a:1",
                         "pcm_s16le"});
    auto d = open(file);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->GetStreamCount(), 3);
    FFStreamInfo second = streamRequest(2, kFFMediaAudio);
    ASSERT_EQ(d->GetStreamInfo(&second), 0);
    EXPECT_EQ(second.sampleRate, 22050);
    EXPECT_EQ(second.audioValue, 1);
    EXPECT_EQ(second.bitsPerSample, 16);
    FFDecodeParams p = audioRequest(2, 48000, 2);
    ASSERT_EQ(d->StartDecode(&p), 0);
    int64_t bytes = 0;
    for (int n; (n = d->ReadFrame(reinterpret_cast<void**>(&p), nullptr, nullptr)) > 0;)
        bytes += n;
    EXPECT_NEAR(bytes / 4, 48000, 480);
}

TEST_F(DecodeTest, MeasuresAudioWithoutDurationInTheHeader) {
    // Matroska written to a pipe carries no duration.
    const std::string mka = std::string(PICTAVO_TEST_DIR) + "/fixtures/noduration.mka";
    if (!fixtures::exists(mka)) {
        ASSERT_TRUE(fixtures::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=500:sample_rate=48000:duration=5", "-c:a", "libopus", "-f",
                                   "matroska", "-"},
                                  mka + ".tmp"));
        std::rename((mka + ".tmp").c_str(), mka.c_str());
    }
    auto d = open(mka);
    ASSERT_TRUE(d);
    const FFStreamInfo a = describe(d.get(), kFFMediaAudio);
    EXPECT_NEAR(ff::DurationTo100ns(a.duration, a.timeBaseNum, a.timeBaseDen), 50'000'000, 1'000'000);
    // Describing does not disturb decoding from the start.
    FFDecodeParams p = audioRequest(a.streamIndex, 48000, 2);
    ASSERT_EQ(d->StartDecode(&p), 0);
    int64_t bytes = 0;
    for (int n; (n = d->ReadFrame(reinterpret_cast<void**>(&p), nullptr, nullptr)) > 0;)
        bytes += n;
    EXPECT_NEAR(bytes / 4, 5 * 48000, 48000 / 10);
}

TEST_F(DecodeTest, AwkwardVideosDecodeCompletely) {
    const struct {
        std::string file;
        int w, h, frames;
    } cases[] = {
        {fixtures::make("odd.mkv", {"-f", "lavfi", "-i", "color=black:s=1919x1079:r=25:d=0.12,format=yuv444p", "-vf",
                                    fixtures::numberBars(1919), "-c:v", "ffv1"}),
         1919, 1079, 3},
        {fixtures::make("interlaced.ts", {"-f", "lavfi", "-i", "color=black:s=320x240:r=25:d=0.4", "-vf",
                                          fixtures::numberBars(320), "-c:v", "mpeg2video", "-flags",
                                          "+ilme+ildct", "-top", "1", "-q:v", "2"}),
         320, 240, 10},
        // Pixels that are not square: the picture is delivered at the size it is shown at.
        {fixtures::make("wide-pixels.mp4", {"-f", "lavfi", "-i", "color=black:s=320x240:r=25:d=0.2", "-vf",
                                            fixtures::numberBars(320) + ",setsar=2", "-c:v", "libx264", "-preset",
                                            "ultrafast", "-qp", "0"}),
         640, 240, 5},
        {fixtures::make("tall-pixels.mkv", {"-f", "lavfi", "-i", "color=black:s=320x240:r=25:d=0.2", "-vf",
                                            fixtures::numberBars(320) + ",setsar=1/2", "-c:v", "ffv1"}),
         320, 480, 5},
    };
    for (const auto& c : cases) {
        auto d = open(c.file);
        ASSERT_TRUE(d);
        const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
        EXPECT_EQ(v.width, c.w);
        EXPECT_EQ(v.height, c.h);
        FFDecodeParams p = videoRequest(v.streamIndex, c.w, c.h, true);
        ASSERT_EQ(d->StartDecode(&p), 0);
        int frames = 0;
        for (int n; (n = nextNumber(d.get(), c.w, c.h, 4)) >= 0; ++frames)
            EXPECT_EQ(n, frames) << c.file;
        EXPECT_EQ(frames, c.frames) << c.file;
    }
}

// How much a top-down BGRA picture looks combed: the mean difference between neighbouring rows
// (of different fields) over the mean difference between rows two apart (of the same field).
double combing(const unsigned char* frame, int w, int h) {
    double near = 0, far = 0;
    for (int y = 0; y + 2 < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto at = [&](int yy) { return int(frame[(static_cast<size_t>(yy) * w + x) * 4 + 1]); };
            near += std::abs(at(y) - at(y + 1));
            far += std::abs(at(y) - at(y + 2));
        }
    return near / std::max(far, 1.0);
}

TEST_F(DecodeTest, InterlacedPicturesAreMadeWhole) {
    // Fields taken 1/50 s apart from a fast-moving picture: woven together they comb badly.
    const std::string file = fixtures::make(
        "moving-interlaced.ts", {"-f", "lavfi", "-i", "color=black:s=320x240:r=50:d=0.6", "-vf",
                                 "geq=lum='if(lt(mod(X-N*8\\,320)\\,40)\\,235\\,16)':cb=128:cr=128,"
                                 "tinterlace=mode=interleave_top,setfield=tff",
                                 "-c:v",
                                 "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2"});
    auto d = open(file);
    ASSERT_TRUE(d);
    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    ASSERT_EQ(v.width, 320);
    ASSERT_EQ(v.height, 240);
    // The same file as FFmpeg decodes it without deinterlacing: the fixture really is combed.
    const std::string woven = fixtures::capture({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-frames:v", "5",
                                                 "-pix_fmt", "bgra", "-f", "rawvideo", "-"});
    ASSERT_GE(woven.size(), size_t(320 * 240 * 4 * 5));
    const double before = combing(reinterpret_cast<const unsigned char*>(woven.data()) + 320 * 240 * 4 * 4, 320, 240);
    EXPECT_GT(before, 1.3);

    FFDecodeParams p = videoRequest(v.streamIndex, 320, 240, true);
    ASSERT_EQ(d->StartDecode(&p), 0);
    int frames = 0;
    double worst = 0;
    for (void* data = nullptr; d->ReadFrame(&data, nullptr, nullptr) > 0; ++frames)
        if (frames >= 2)
            worst = std::max(worst, combing(static_cast<unsigned char*>(data), 320, 240));
    EXPECT_EQ(frames, 15) << "one whole frame for every interlaced one";
    EXPECT_LT(worst, 1.05);
    // After a seek the pictures are still made whole.
    ASSERT_EQ(d->Seek(300'000), 0);
    void* data = nullptr;
    ASSERT_GT(d->ReadFrame(&data, nullptr, nullptr), 0);
    EXPECT_LT(combing(static_cast<unsigned char*>(data), 320, 240), 1.05);
}

TEST_F(DecodeTest, StillPicturesDecodeAsOneFrame) {
    const std::string file = fixtures::make(
        "photo.png", {"-f", "lavfi", "-i", "color=red@0.5:s=100x80,format=rgba", "-frames:v", "1"});
    auto d = open(file);
    ASSERT_TRUE(d);
    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    EXPECT_EQ(v.width, 100);
    EXPECT_EQ(v.height, 80);
    EXPECT_GT(v.frameRateNum, 0) << "a usable frame rate even for a still picture";
    FFDecodeParams p = videoRequest(v.streamIndex, 50, 40, true);
    ASSERT_EQ(d->StartDecode(&p), 0);
    void* data = nullptr;
    ASSERT_EQ(d->ReadFrame(&data, nullptr, nullptr), 50 * 40 * 4);
    const auto* px = static_cast<const unsigned char*>(data);
    EXPECT_GT(px[2], 200);
    EXPECT_EQ(px[3], 255) << "translucent pictures are delivered opaque";
    EXPECT_EQ(d->ReadFrame(&data, nullptr, nullptr), 0);
}

TEST_F(DecodeTest, LargePhotoOpens) {
    const std::string file = fixtures::make(
        "photo50mp.jpg", {"-f", "lavfi", "-i", "color=gray:s=8660x5774", "-frames:v", "1", "-q:v", "10"});
    auto d = open(file);
    ASSERT_TRUE(d);
    const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
    EXPECT_EQ(v.width, 8660);
    FFDecodeParams p = videoRequest(v.streamIndex, 640, 427, false);
    ASSERT_EQ(d->StartDecode(&p), 0);
    void* data = nullptr;
    EXPECT_EQ(d->ReadFrame(&data, nullptr, nullptr), 640 * 427 * 3);
}

TEST_F(DecodeTest, TruncatedFilesDecodeWhatIsThere) {
    const std::string whole = fixtures::numberedMp4();
    const std::string ts = fixtures::make("numbered.ts", {"-i", whole, "-c", "copy"});
    for (const std::string& src : {whole, ts}) {
        std::ifstream in(src, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string cut = std::string(PICTAVO_TEST_DIR) + "/fixtures/cut-" + src.substr(src.rfind('/') + 1);
        std::ofstream(cut, std::ios::binary).write(bytes.data(), bytes.size() * 6 / 10);
        auto d = open(cut);
        ASSERT_TRUE(d);
        const FFStreamInfo v = describe(d.get(), kFFMediaVideo);
        FFDecodeParams p = videoRequest(v.streamIndex, 320, 240, false);
        ASSERT_EQ(d->StartDecode(&p), 0);
        int frames = 0, n;
        while ((n = nextNumber(d.get(), 320, 240, 3)) >= 0)
            ++frames;
        EXPECT_EQ(n, -1) << "the cut ends the stream, it is not an error: " << cut;
        EXPECT_GT(frames, 20) << cut;
        EXPECT_LT(frames, 100) << cut;
    }
}

TEST_F(DecodeTest, RefusesFilesThatAreNotMedia) {
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/fixtures/";
    std::ofstream(dir + "empty.mp4").close();
    std::string noise(20000, 0);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) >> 3);
    std::ofstream(dir + "noise.mp4", std::ios::binary) << noise;
    for (const char* name : {"empty.mp4", "noise.mp4", "does-not-exist.mp4"}) {
        auto d = decoder();
        EXPECT_NE(d->Open((dir + name).c_str()), 0) << name;
        EXPECT_EQ(d->GetStreamCount(), 0);
        FFStreamInfo s = streamRequest(-1, kFFMediaVideo);
        EXPECT_LT(d->GetStreamInfo(&s), 0);
        FFDecodeParams p = videoRequest(0, 320, 240, true);
        EXPECT_NE(d->StartDecode(&p), 0);
        void* data = nullptr;
        EXPECT_LT(d->ReadFrame(&data, nullptr, nullptr), 0);
        EXPECT_LT(d->Seek(0), 0);
    }
    auto d = decoder();
    EXPECT_NE(d->Open(nullptr), 0);
    EXPECT_NE(d->Open(""), 0);
}

TEST_F(DecodeTest, PlaylistsCannotReachOtherFiles) {
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/fixtures/";
    const std::string target = fixtures::make("numbered.ts", {"-i", fixtures::numberedMp4(), "-c", "copy"});
    // Entries a playlist demuxer would accept on its own: relative names, allowed extensions.
    (void)target;
    std::ofstream(dir + "list.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nnumbered.ts\n#EXT-X-ENDLIST\n";
    std::ofstream(dir + "list.ffconcat") << "ffconcat version 1.0\nfile 'numbered.ts'\n";
    for (const char* name : {"list.m3u8", "list.ffconcat"}) {
        auto d = decoder();
        if (d->Open((dir + name).c_str()) != 0)
            continue;
        // Opened: then nothing of the referenced file may come out.
        FFStreamInfo s = streamRequest(-1, kFFMediaVideo);
        if (d->GetStreamInfo(&s) != 0)
            continue;
        FFDecodeParams p = videoRequest(s.streamIndex, 320, 240, false);
        if (d->StartDecode(&p) != 0)
            continue;
        void* data = nullptr;
        EXPECT_LE(d->ReadFrame(&data, nullptr, nullptr), 0) << name;
    }
    EXPECT_NE(readText(logPath()).find("refused to open"), std::string::npos);
}

TEST_F(DecodeTest, OpensNamesWithColonsAndSpaces) {
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/fixtures/";
    const std::string odd = dir + "http: odd name.mp4";
    std::ifstream in(fixtures::numberedMp4(), std::ios::binary);
    std::ofstream(odd, std::ios::binary) << in.rdbuf();
    auto d = decoder();
    EXPECT_EQ(d->Open(odd.c_str()), 0);
    EXPECT_EQ(d->GetStreamCount(), 2);
}
