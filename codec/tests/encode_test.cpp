// The codec engine's encoder: files written for the product's output settings are checked with
// ffprobe and decoded back; failures leave nothing behind that looks like a finished file.
#include "engine_env.h"
#include "fixtures.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace enginetest;

namespace {

std::string outPath(const std::string& name) {
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/encode-out";
    mkdir(dir.c_str(), 0755);
    return dir + "/" + name;
}

FFEncodeParams params(const char* format, const char* video, const char* audio, int w, int h, int fps1000 = 25000) {
    FFEncodeParams p{};
    p.size = sizeof p;
    p.streamMask = (video && *video ? kFFStreamVideo : 0) | (audio && *audio ? kFFStreamAudio : 0);
    std::strncpy(p.formatName, format, sizeof p.formatName - 1);
    std::strncpy(p.videoCodecName, video ? video : "", sizeof p.videoCodecName - 1);
    std::strncpy(p.audioCodecName, audio ? audio : "", sizeof p.audioCodecName - 1);
    p.bpp32 = 1;
    p.width = w;
    p.height = h;
    p.videoBitRate = 400000;
    p.frameRate1000 = fps1000;
    p.sampleRate = 44100;
    p.audioBitRate = 64000;
    p.channels = 2;
    return p;
}

// Frame n: the number painted as bars (as the decoding fixtures), in 32-bit top-down rows.
std::vector<uint8_t> numberedFrame(int n, int w, int h, int bpp = 4) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = (n >> (x * 16 / w)) & 1 ? 235 : 16;
            uint8_t* p = &f[(static_cast<size_t>(y) * w + x) * bpp];
            p[0] = p[1] = p[2] = v;
            if (bpp == 4)
                p[3] = 255;
        }
    return f;
}

// Writes `seconds` of numbered frames and a 440 Hz tone, interleaved as the file renderer does.
// Returns the number of failed writes.
int writeClip(IFFEncodeEngine* e, const FFEncodeParams& p, double seconds) {
    int failures = 0;
    const bool video = p.streamMask & kFFStreamVideo, audio = p.streamMask & kFFStreamAudio;
    const int64_t frameLen = 10'000'000'000LL / (p.frameRate1000 ? p.frameRate1000 : 25000);
    const int64_t end = static_cast<int64_t>(seconds * 10'000'000);
    const int block = 1024;
    const int64_t blockLen = int64_t(block) * 10'000'000 / p.sampleRate;
    int64_t vt = 0, at = 0, sample = 0;
    int frame = 0;
    std::vector<int16_t> pcm(static_cast<size_t>(block) * p.channels);
    while ((video && vt < end) || (audio && at < end)) {
        if (audio && at < end && (!video || at <= vt || vt >= end)) {
            for (int i = 0; i < block; ++i, ++sample)
                for (int c = 0; c < p.channels; ++c)
                    pcm[i * p.channels + c] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * sample / p.sampleRate));
            const int64_t start = sample * 10'000'000 / p.sampleRate - blockLen;
            failures += e->WriteAudio(pcm.data(), static_cast<int>(pcm.size() * 2), start, blockLen) < 0;
            at += blockLen;
        } else {
            const auto f = numberedFrame(frame, p.width, p.height, p.bpp32 ? 4 : 3);
            failures += e->WriteVideo(f.data(), static_cast<int>(f.size()), frame * frameLen, frameLen) < 0;
            ++frame;
            vt = frame * frameLen;
        }
    }
    return failures;
}

// ffprobe's view of a file: "format.<key>" and "<codec_type>.<key>" entries.
std::map<std::string, std::string> probe(const std::string& file) {
    const std::string text = fixtures::capture(
        {"ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "format=format_name,duration:stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels",
         "-of", "flat", file});
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    std::map<std::string, std::string> typeOf; // "streams.stream.0" → "video"
    std::vector<std::pair<std::string, std::string>> raw;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        raw.emplace_back(key, value);
        if (key.size() > 11 && key.compare(key.size() - 11, 11, ".codec_type") == 0)
            typeOf[key.substr(0, key.size() - 11)] = value;
    }
    for (const auto& [key, value] : raw) {
        if (key.rfind("format.", 0) == 0) {
            out[key] = value;
            continue;
        }
        const auto dot = key.rfind('.');
        const auto it = typeOf.find(key.substr(0, dot));
        if (it != typeOf.end())
            out[it->second + key.substr(dot)] = value;
    }
    return out;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string readLog() {
    std::ifstream in(logPath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class EncodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(load()); }
};

} // namespace

TEST_F(EncodeTest, WritesFilesThatProbeAsExpected) {
    const struct {
        const char* file;
        const char* format;
        const char* video;
        const char* audio;
        int w, h;
        const char* formatName; // as ffprobe names it
        const char* videoName;
        const char* audioName;
    } cases[] = {
        {"h264.mp4", "mp4", "libx264", "aac", 160, 120, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
        {"vp9.webm", "webm", "libvpx-vp9", "libopus", 160, 120, "matroska,webm", "vp9", "opus"},
        // The output format record's defaults.
        {"default.wmv", "wmv", "wmv3_dmo", "wmapro_dmo", 320, 240, "asf", "wmv2", "wmav2"},
        {"sound.mp3", "mp3", "", "libmp3lame", 0, 0, "mp3", nullptr, "mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = outPath(c.file);
        std::remove(file.c_str());
        auto e = encoder();
        const FFEncodeParams p = params(c.format, c.video, c.audio, c.w, c.h);
        ASSERT_EQ(e->Open(file.c_str(), &p), 0);
        ASSERT_EQ(e->BeginEncode(), 0);
        EXPECT_EQ(writeClip(e.get(), p, 2.0), 0);
        EXPECT_FALSE(exists(file)) << "the file appears only when finished";
        e->EndEncode();
        e->Close();
        ASSERT_TRUE(exists(file));
        EXPECT_FALSE(exists(file + ".part"));

        auto info = probe(file);
        EXPECT_EQ(info["format.format_name"], c.formatName);
        EXPECT_NEAR(std::atof(info["format.duration"].c_str()), 2.0, 0.12);
        if (c.videoName) {
            EXPECT_EQ(info["video.codec_name"], c.videoName);
            EXPECT_EQ(info["video.width"], std::to_string(c.w));
            EXPECT_EQ(info["video.height"], std::to_string(c.h));
            EXPECT_EQ(info["video.nb_read_frames"], "50");
        } else {
            EXPECT_EQ(info.count("video.codec_name"), 0u);
        }
        EXPECT_EQ(info["audio.codec_name"], c.audioName);
        EXPECT_EQ(info["audio.channels"], "2");
        if (!c.videoName)
            continue;
        // Decoded back, the frames are where they were written.
        auto d = decoder();
        ASSERT_EQ(d->Open(file.c_str()), 0);
        FFStreamInfo s = streamRequest(-1, kFFMediaVideo);
        ASSERT_EQ(d->GetStreamInfo(&s), 0);
        FFDecodeParams dp = videoRequest(s.streamIndex, c.w, c.h, false);
        ASSERT_EQ(d->StartDecode(&dp), 0);
        for (int frame : {0, 1, 24, 37, 49}) {
            ASSERT_GE(d->Seek(frame * 40'000), 0);
            void* data = nullptr;
            ASSERT_GT(d->ReadFrame(&data, nullptr, nullptr), 0);
            EXPECT_EQ(fixtures::readNumber(static_cast<unsigned char*>(data), c.w, c.h, 3), frame);
        }
    }
}

TEST_F(EncodeTest, TelevisionFrameRatesAreExact) {
    // 29.97 is 30000/1001, which MPEG-2 accepts and 2997/100 is not; whole rates stay whole.
    const struct {
        const char* file;
        const char* format;
        const char* video;
        int fps1000;
        const char* rate;
    } cases[] = {
        {"ntsc.mpg", "dvd", "mpeg2video", 29970, "30000/1001"},
        {"film.mp4", "mp4", "libx264", 23976, "24000/1001"},
        {"sixty.mp4", "mp4", "libx264", 59940, "60000/1001"},
        {"thirty.mp4", "mp4", "libx264", 30000, "30/1"},
        {"odd.mp4", "mp4", "libx264", 12500, "25/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = outPath(c.file);
        std::remove(file.c_str());
        auto e = encoder();
        const FFEncodeParams p = params(c.format, c.video, "", 176, 144, c.fps1000);
        ASSERT_EQ(e->Open(file.c_str(), &p), 0);
        ASSERT_EQ(e->BeginEncode(), 0);
        EXPECT_EQ(writeClip(e.get(), p, 1.0), 0);
        e->EndEncode();
        e->Close();
        const std::string rate = fixtures::capture({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                                    "-show_entries", "stream=r_frame_rate", "-of",
                                                    "default=nw=1:nk=1", file});
        EXPECT_EQ(rate.substr(0, rate.find_last_not_of("\r\n") + 1), c.rate);
    }
}

TEST_F(EncodeTest, UnknownNamesFailWithAReason) {
    const struct {
        const char* format;
        const char* video;
        const char* audio;
        const char* logged;
    } cases[] = {
        {"nosuchformat", "libx264", "aac", "unknown container format \"nosuchformat\""},
        {"mp4", "nosuchcodec", "aac", "unknown video encoder \"nosuchcodec\""},
        {"mp4", "libx264", "nosuchaudio", "unknown audio encoder \"nosuchaudio\""},
        {"mp4", "aac", "aac", "unknown video encoder \"aac\""},
        {"webm", "libx264", "libopus", "cannot hold"},
    };
    for (const auto& c : cases) {
        auto e = encoder();
        const FFEncodeParams p = params(c.format, c.video, c.audio, 160, 120);
        EXPECT_NE(e->Open(outPath("never.mp4").c_str(), &p), 0) << c.logged;
        EXPECT_NE(e->BeginEncode(), 0);
        EXPECT_NE(readLog().find(c.logged), std::string::npos) << c.logged;
    }
    auto e = encoder();
    const FFEncodeParams p = params("mp4", "libx264", "aac", 160, 120);
    EXPECT_NE(e->Open("/proc/no/such/folder/out.mp4", &p), 0) << "an unwritable folder";
    EXPECT_NE(e->Open(nullptr, &p), 0);
    EXPECT_NE(e->Open(outPath("x.mp4").c_str(), nullptr), 0);
    FFEncodeParams none = p;
    none.streamMask = 0;
    EXPECT_NE(e->Open(outPath("x.mp4").c_str(), &none), 0);
    EXPECT_LT(e->WriteVideo(numberedFrame(0, 160, 120).data(), 160 * 120 * 4, 0, 400000), 0) << "not begun";
}

TEST_F(EncodeTest, OnlyARegularFileOrANewNameIsReplaced) {
    const FFEncodeParams p = params("mp4", "libx264", "aac", 160, 120);
    const std::string fifo = outPath("fifo.mp4"), link = outPath("link.mp4"), linked = outPath("linked.mp4");
    for (const std::string& f : {fifo, link, linked})
        std::remove(f.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto e = encoder();
    EXPECT_NE(e->Open(fifo.c_str(), &p), 0);
    EXPECT_NE(readLog().find("not a regular file"), std::string::npos);
    EXPECT_NE(e->Open("/dev/null", &p), 0);
    { std::ofstream(linked) << "older"; }
    ASSERT_EQ(::symlink("linked.mp4", link.c_str()), 0);
    ASSERT_EQ(e->Open(link.c_str(), &p), 0);
    ASSERT_EQ(e->BeginEncode(), 0);
    EXPECT_EQ(writeClip(e.get(), p, 0.5), 0);
    e->EndEncode();
    EXPECT_EQ(e->GetEncodeResult(), 1);
    e->Close();
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(probe(linked)["video.codec_name"], "h264") << "the file it names holds the movie";
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(EncodeTest, UnfinishedFilesAreNotLeftBehind) {
    const std::string file = outPath("abandoned.mp4");
    std::remove(file.c_str());
    {
        auto e = encoder();
        const FFEncodeParams p = params("mp4", "libx264", "aac", 160, 120);
        ASSERT_EQ(e->Open(file.c_str(), &p), 0);
        ASSERT_EQ(e->BeginEncode(), 0);
        EXPECT_EQ(writeClip(e.get(), p, 0.5), 0);
        EXPECT_TRUE(exists(file + ".part"));
        const auto small = numberedFrame(0, 16, 16);
        EXPECT_LT(e->WriteVideo(small.data(), static_cast<int>(small.size()), 10'000'000, 400000), 0)
            << "a frame of the wrong size";
    } // closed without EndEncode
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(file + ".part"));
}

TEST_F(EncodeTest, DiskFullGivesErrorsAndNoFile) {
    const std::string file = outPath("full.mov");
    std::remove(file.c_str());
    auto e = encoder();
    // Uncompressed sound fills the file fast, past the muxer's and the file's buffers.
    FFEncodeParams p = params("mov", "libx264", "pcm_s16le", 160, 120);
    std::strcpy(p.extra, "preset=ultrafast");
    ASSERT_EQ(e->Open(file.c_str(), &p), 0);
    // Files may grow to 64 KB only: writing past that fails as on a full disk.
    struct sigaction ignore {}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    int failures = -1;
    if (e->BeginEncode() == 0) {
        failures = writeClip(e.get(), p, 8.0);
        e->EndEncode();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_GT(failures, 0) << "writes report the failure";
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(file + ".part"));
}

TEST_F(EncodeTest, RunsCanBeginAgainAndOddSizesAreEvened) {
    const std::string file = outPath("again.mp4");
    std::remove(file.c_str());
    auto e = encoder();
    FFEncodeParams p = params("mp4", "libx264", "", 161, 121, 10000);
    p.bpp32 = 0;
    ASSERT_EQ(e->Open(file.c_str(), &p), 0);
    for (double seconds : {1.0, 2.0}) {
        ASSERT_EQ(e->BeginEncode(), 0);
        EXPECT_EQ(writeClip(e.get(), p, seconds), 0);
        e->EndEncode();
    }
    auto info = probe(file);
    EXPECT_NEAR(std::atof(info["format.duration"].c_str()), 2.0, 0.15) << "the second run replaced the first";
    EXPECT_EQ(info["video.nb_read_frames"], "20");
    EXPECT_EQ(info["video.width"], "160");
    EXPECT_EQ(info["video.height"], "120");
}
