// Every shipped output profile encodes: one second of moving pictures and a tone is written through
// the codec engine's encoder, as the file renderer writes it, with the output format record the
// conversion fills from the profile; ffprobe must find the streams, codecs, sizes, rates and
// duration the profile promises, and decode every frame. The choice lists may only offer encoders
// and containers that Debian's FFmpeg has.
#include "component/text.h"
#include "codec/ff_engine_wrapper.h"
#include "option_file/profile_format.h"
#include "option_file/profile_store.h"
#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// The output of a command (standard output only); empty when it cannot run.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0)
        out.append(buf, n);
    return out;
}

// The names the record's defaults use for formats and codecs of another platform, and the FFmpeg
// names the codec engine writes them with.
const std::map<std::string, std::string> kAliases = {
    {"wmv", "asf"}, {"wmv3_dmo", "wmv2"}, {"wmapro_dmo", "wmav2"}};

std::string ffmpegName(const std::string& name) {
    auto it = kAliases.find(name);
    return it == kAliases.end() ? name : it->second;
}

// Debian's FFmpeg: encoder name -> the codec it writes, and the muxers.
struct FFmpegCatalogue {
    std::map<std::string, std::string> encoders;
    std::set<std::string> muxers;

    FFmpegCatalogue() {
        std::istringstream enc(run("ffmpeg -hide_banner -encoders 2>/dev/null"));
        for (std::string line; std::getline(enc, line);) {
            std::istringstream fields(line);
            std::string flags, name;
            if (!(fields >> flags >> name) || flags.size() != 6 || flags == "------")
                continue;
            std::string codec = name;
            const size_t at = line.rfind("(codec ");
            if (at != std::string::npos)
                codec = line.substr(at + 7, line.find(')', at) - at - 7);
            encoders[name] = codec;
        }
        std::istringstream mux(run("ffmpeg -hide_banner -muxers 2>/dev/null"));
        for (std::string line; std::getline(mux, line);) {
            std::istringstream fields(line);
            std::string flags, names;
            if (!(fields >> flags >> names) || flags.find('E') == std::string::npos || flags == "--")
                continue;
            std::istringstream each(names);
            for (std::string n; std::getline(each, n, ',');)
                muxers.insert(n);
        }
    }
};

// The encoder configuration the file renderer makes of the output format record.
FFEncodeParams encodeParams(const MediaFormat& f) {
    FFEncodeParams p;
    std::memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.streamMask = f.audioOnly ? kFFStreamAudio : kFFStreamVideo | kFFStreamAudio;
    std::memcpy(p.formatName, f.formatName, sizeof p.formatName);
    std::memcpy(p.videoCodecName, f.videoCodecName, sizeof p.videoCodecName);
    p.bpp32 = 1;
    p.width = f.width;
    p.height = f.height;
    p.videoBitRate = f.videoBitRate;
    p.frameRate1000 = f.frameRate1000;
    std::memcpy(p.audioCodecName, f.audioCodecName, sizeof p.audioCodecName);
    p.sampleRate = f.sampleRate;
    p.audioBitRate = f.audioBitRate;
    p.channels = f.channels;
    std::memcpy(p.extra, f.extra, sizeof p.extra);
    return p;
}

// Writes one second: frames of a moving colour ramp at the record's rate and a 440 Hz tone, in
// time order as the file renderer interleaves them. Returns the first failing step, or "".
std::string encodeOneSecond(IFFEncodeEngine* enc, const MediaFormat& f) {
    constexpr int64_t kSecond = 10'000'000;
    const bool video = !f.audioOnly;
    const int64_t frames = video ? (f.frameRate1000 + 999) / 1000 : 0;
    std::vector<uint8_t> frame(video ? size_t(f.width) * f.height * 4 : 0);
    const int32_t chunk = f.sampleRate / 10; // 100 ms of sound per write
    std::vector<int16_t> pcm(size_t(chunk) * f.channels);
    int64_t nextFrame = 0, nextChunk = 0;
    while (nextFrame < frames || nextChunk < 10) {
        const int64_t frameStart = nextFrame * kSecond * 1000 / (video ? f.frameRate1000 : 1);
        const int64_t chunkStart = nextChunk * kSecond / 10;
        if (nextFrame < frames && (nextChunk >= 10 || frameStart <= chunkStart)) {
            for (int32_t y = 0; y < f.height; ++y)
                for (int32_t x = 0; x < f.width; ++x) {
                    uint8_t* px = &frame[(size_t(y) * f.width + x) * 4];
                    px[0] = uint8_t(x + nextFrame * 8);
                    px[1] = uint8_t(y);
                    px[2] = uint8_t((x ^ y) + nextFrame * 4);
                    px[3] = 255;
                }
            const int64_t end = (nextFrame + 1) * kSecond * 1000 / f.frameRate1000;
            if (enc->WriteVideo(frame.data(), int(frame.size()), frameStart, end - frameStart) < 0)
                return "WriteVideo of frame " + std::to_string(nextFrame);
            ++nextFrame;
        } else {
            for (int32_t i = 0; i < chunk; ++i) {
                const double t = double(nextChunk * chunk + i) / f.sampleRate;
                const auto v = int16_t(8000 * std::sin(2 * M_PI * 440 * t));
                for (int32_t c = 0; c < f.channels; ++c)
                    pcm[size_t(i) * f.channels + c] = v;
            }
            if (enc->WriteAudio(pcm.data(), int(pcm.size() * sizeof(int16_t)), chunkStart, kSecond / 10) < 0)
                return "WriteAudio of chunk " + std::to_string(nextChunk);
            ++nextChunk;
        }
    }
    return "";
}

// The file renderer's road: open the encoder with the record, begin, write, end.
std::string encodeWithEngine(CFFEngineWrapper& engine, const MediaFormat& record, const fs::path& out,
                             const fs::path& log) {
    const FFEncodeParams params = encodeParams(record);
    IFFEncodeEngine* enc = nullptr;
    if (engine.CreateEncodeEngine(&enc) != 0 || !enc)
        return "CreateEncodeEngine failed";
    std::unique_ptr<IFFEncodeEngine, void (*)(IFFEncodeEngine*)> owner(enc, [](IFFEncodeEngine* e) {
        e->Close();
        e->Destroy();
    });
    std::string failed;
    if (enc->Open(out.string().c_str(), &params) != 0)
        failed = "Open";
    else if (enc->BeginEncode() != 0)
        failed = "BeginEncode";
    else
        failed = encodeOneSecond(enc, record);
    if (failed.empty())
        enc->EndEncode();
    owner.reset();
    return failed.empty() ? "" : failed + " failed; engine log:\n" + readFile(log);
}

// ffprobe's description: "key=value" lines of the streams (prefixed "video."/"audio.") and the
// format.
std::map<std::string, std::string> probe(const fs::path& file) {
    std::map<std::string, std::string> out;
    const std::string text =
        run("ffprobe -v error -count_frames -show_entries "
            "stream=codec_type,codec_name,width,height,avg_frame_rate,sample_rate,channels,nb_read_frames:"
            "format=duration -of flat=s=_ '" +
            file.string() + "' 2>/dev/null");
    std::istringstream in(text);
    std::map<std::string, std::string> raw;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        raw[line.substr(0, eq)] = value;
    }
    for (int i = 0; raw.count("streams_stream_" + std::to_string(i) + "_codec_type"); ++i) {
        const std::string prefix = "streams_stream_" + std::to_string(i) + "_";
        const std::string type = raw[prefix + "codec_type"];
        if (type != "video" && type != "audio")
            continue; // e.g. the navigation packets of a DVD stream
        out[type + ".count"] =
            std::to_string(std::stoi(out.count(type + ".count") ? out[type + ".count"] : "0") + 1);
        for (const char* key :
             {"codec_name", "width", "height", "avg_frame_rate", "sample_rate", "channels", "nb_read_frames"})
            if (raw.count(prefix + key))
                out[type + "." + key] = raw[prefix + key];
    }
    out["duration"] = raw["format_duration"];
    return out;
}

double rational(const std::string& text) {
    int num = 0, den = 0;
    return std::sscanf(text.c_str(), "%d/%d", &num, &den) == 2 && den ? double(num) / den : 0.0;
}

class ShippedProfilesEncode : public ::testing::Test {
protected:
    void SetUp() override {
        loadOptionFileModule();
        m_dir = freshFolder("profile_encode");
        m_store = std::make_unique<ProfileStore>(
            ProfileFolders{pictavoDataFolder(PICTAVO_APP_DIR), m_dir / "user"});
        ASSERT_TRUE(m_store->load()) << m_store->lastError();
    }

    fs::path m_dir;
    std::unique_ptr<ProfileStore> m_store;
};

TEST_F(ShippedProfilesEncode, ChoicesNameOnlyEncodersAndContainersOfDebiansFFmpeg) {
    const FFmpegCatalogue ff;
    ASSERT_GT(ff.encoders.size(), 20u) << "ffmpeg -encoders gave nothing";
    for (int32_t i = 0; i < m_store->profileCount(); ++i) {
        const ProfileSetting& p = *m_store->profileAt(i);
        SCOPED_TRACE(pt::toUtf8(p.name));
        EXPECT_TRUE(ff.muxers.count(ffmpegName(pt::toUtf8(p.formatName)))) << pt::toUtf8(p.formatName);
        for (const auto* list : {&p.videoCodecChoices, &p.audioCodecChoices})
            for (const ProfileChoice& c : splitChoices(*list))
                EXPECT_TRUE(ff.encoders.count(ffmpegName(pt::toUtf8(c.value)))) << pt::toUtf8(c.value);
    }
}

TEST_F(ShippedProfilesEncode, EveryProfileWritesAPlayableSecond) {
    const FFmpegCatalogue ff;
    CFFEngineWrapper engine;
    const std::u16string enginePath = pt::toUtf16(std::string(PICTAVO_APP_DIR) + "/libFFEngine.so");
    const std::u16string logPath = pt::toUtf16((m_dir / "FFEngine.log").string());
    ASSERT_TRUE(engine.Load(enginePath.c_str(), logPath.c_str()));

    for (int32_t i = 0; i < m_store->profileCount(); ++i) {
        const ProfileSetting& p = *m_store->profileAt(i);
        SCOPED_TRACE(pt::toUtf8(p.name));
        MediaFormat record;
        fillMediaFormat(p, record);
        const fs::path out = m_dir / ("profile-" + std::to_string(p.id) + pt::toUtf8(p.fileExtension));
        const std::string failed = encodeWithEngine(engine, record, out, m_dir / "FFEngine.log");
        if (!failed.empty() || !fs::exists(out)) {
            ADD_FAILURE() << (failed.empty() ? "no file written" : failed);
            continue;
        }

        std::map<std::string, std::string> info = probe(out);
        EXPECT_NEAR(std::atof(info["duration"].c_str()), 1.0, 0.15);
        EXPECT_EQ(info["audio.count"], "1");
        EXPECT_EQ(info["audio.codec_name"], ff.encoders.at(ffmpegName(record.audioCodecName)));
        EXPECT_EQ(info["audio.sample_rate"], std::to_string(p.sampleRate));
        EXPECT_EQ(info["audio.channels"], std::to_string(p.channels));
        if (p.audioOnly) {
            EXPECT_EQ(info.count("video.count"), 0u);
            continue;
        }
        EXPECT_EQ(info["video.count"], "1");
        EXPECT_EQ(info["video.codec_name"], ff.encoders.at(ffmpegName(record.videoCodecName)));
        EXPECT_EQ(info["video.width"], std::to_string(p.width));
        EXPECT_EQ(info["video.height"], std::to_string(p.height));
        EXPECT_NEAR(rational(info["video.avg_frame_rate"]), p.frameRate / 1000.0, 0.01);
        const int decoded = std::atoi(info["video.nb_read_frames"].c_str());
        EXPECT_NEAR(decoded, std::ceil(p.frameRate / 1000.0), 1) << "frames decoded";
    }
}

} // namespace
