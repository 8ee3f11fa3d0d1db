// Codec engine benchmarks, each measured against the ffmpeg command-line tool doing the same work
// in the same run, printed as speed ratios (above 1: the engine is faster).
//   decode  1080p H.264 → 1280 × 720 32-bit frames, against ffmpeg scaling to a null output
//   encode  1280 × 720 frames with libx264 at the same settings, against ffmpeg from the same raw frames
//   poster  the frame at 5 minutes of a 10-minute 1080p file through TavoMedia (GetFrame after SelectStream)
// Usage: codec_bench [decode|encode|poster]... (all when none given). Test media are made once with
// ffmpeg and kept in build/bench/fixtures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/ff_engine.h"
#include "component/text.h"
#include "codec/ff_engine_wrapper.h"
#include "fixtures.h"
#include "media/tavo_media.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

CFFEngineWrapper g_engine;

void report(const char* what, double ours, double theirs, double target) {
    const double ratio = theirs / ours;
    std::printf("%-8s engine %.3f s, ffmpeg %.3f s: %.2fx ffmpeg's speed (target %.2fx) %s\n", what, ours, theirs,
                ratio, target, ratio >= target ? "ok" : "BELOW TARGET");
}

// 10 s of moving 1080p test picture.
std::string hdClip() {
    return fixtures::make("hd10s.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=10", "-c:v", "libx264",
                                        "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "50"});
}

bool benchDecode() {
    const std::string file = hdClip();
    if (file.empty())
        return false;
    double best = 1e9, bestRef = 1e9;
    for (int round = 0; round < 3; ++round) {
        IFFDecodeEngine* d = nullptr;
        if (g_engine.CreateDecodeEngine(&d) != 0 || d->Open(file.c_str()) != 0)
            return false;
        const auto t0 = Clock::now();
        FFStreamInfo s{};
        s.size = sizeof s;
        s.streamIndex = -1;
        s.mediaType = kFFMediaVideo;
        d->GetStreamInfo(&s);
        FFDecodeParams p{};
        p.size = sizeof p;
        p.streamIndex = s.streamIndex;
        p.mediaType = kFFMediaVideo;
        p.bpp32 = 1;
        p.width = 1280;
        p.height = 720;
        d->StartDecode(&p);
        int frames = 0;
        void* data = nullptr;
        while (d->ReadFrame(&data, nullptr, nullptr) > 0)
            ++frames;
        const auto t1 = Clock::now();
        d->Close();
        d->Destroy();
        if (frames != 250)
            std::printf("decode: %d frames instead of 250\n", frames);
        best = std::min(best, seconds(t0, t1));
        const auto r0 = Clock::now();
        fixtures::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", file, "-vf", "scale=1280:720", "-pix_fmt",
                       "bgra", "-f", "null", "-"});
        bestRef = std::min(bestRef, seconds(r0, Clock::now()));
    }
    report("decode", best, bestRef, 0.9);
    return true;
}

bool benchEncode() {
    const int w = 1280, h = 720, count = 100;
    // 25 distinct frames (a moving gradient), used four times.
    std::vector<std::vector<uint8_t>> frames(25, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4));
    for (int f = 0; f < 25; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &frames[f][(static_cast<size_t>(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(x + f * 8);
                p[1] = static_cast<uint8_t>(y * 2 - f * 4);
                p[2] = static_cast<uint8_t>((x ^ y) + f);
                p[3] = 255;
            }
    const std::string out = fixtures::folder() + "/encode-bench.mp4";
    const std::string ref = fixtures::folder() + "/encode-bench-ffmpeg.mp4";
    double best = 1e9, bestRef = 1e9;
    for (int round = 0; round < 2; ++round) {
        IFFEncodeEngine* e = nullptr;
        if (g_engine.CreateEncodeEngine(&e) != 0)
            return false;
        FFEncodeParams p{};
        p.size = sizeof p;
        p.streamMask = kFFStreamVideo;
        std::strcpy(p.formatName, "mp4");
        std::strcpy(p.videoCodecName, "libx264");
        p.bpp32 = 1;
        p.width = w;
        p.height = h;
        p.videoBitRate = 2'000'000;
        p.frameRate1000 = 25000;
        const auto t0 = Clock::now();
        if (e->Open(out.c_str(), &p) != 0 || e->BeginEncode() != 0)
            return false;
        for (int i = 0; i < count; ++i)
            e->WriteVideo(frames[i % 25].data(), w * h * 4, i * 400'000LL, 400'000);
        e->EndEncode();
        const auto t1 = Clock::now();
        e->Close();
        e->Destroy();
        best = std::min(best, seconds(t0, t1));

        // ffmpeg from the same frames through a pipe, libx264 at the same bit rate and preset.
        const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgra -s 1280x720 -r 25 "
                                "-i pipe:0 -c:v libx264 -b:v 2000000 -pix_fmt yuv420p -f mp4 '" +
                                ref + "'";
        const auto r0 = Clock::now();
        FILE* pipe = popen(cmd.c_str(), "w");
        if (!pipe)
            return false;
        for (int i = 0; i < count; ++i)
            std::fwrite(frames[i % 25].data(), 1, frames[i % 25].size(), pipe);
        pclose(pipe);
        bestRef = std::min(bestRef, seconds(r0, Clock::now()));
    }
    report("encode", best, bestRef, 0.95);
    return true;
}

bool benchPoster() {
    // 10 minutes of 1080p with a key frame every 2 s, as cameras and phones write: a 10-second
    // piece repeated (stream copy, so it is quick to make).
    const std::string piece =
        fixtures::make("hd10s-lite.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=10", "-c:v", "libx264",
                                          "-preset", "veryfast", "-crf", "32", "-g", "50", "-pix_fmt", "yuv420p"});
    if (piece.empty())
        return false;
    const std::string file = fixtures::make("hd10min.mp4", {"-stream_loop", "59", "-i", piece, "-c", "copy"});
    if (file.empty())
        return false;
    if (InitTavoMediaLib() != S_OK)
        return false;
    const std::u16string path = pt::toUtf16(file);
    std::vector<double> times;
    std::vector<uint8_t> buffer(200 * 150 * 3);
    for (int64_t at : {3'000'000'000LL, 3'013'200'000LL, 3'019'600'000LL, 3'000'400'000LL, 3'009'800'000LL}) {
        ITavoMediaDet* det = nullptr;
        CreateTavoMediaDet(&det);
        const auto t0 = Clock::now();
        TavoStreamInfo s{};
        s.size = sizeof s;
        s.kind = 1;
        int32_t size = 0;
        const bool ok = det->Open(path.c_str()) == S_OK && det->GetStreamInfo(-1, &s) == S_OK &&
                        det->SelectStream(static_cast<uint32_t>(s.streamIndex)) == S_OK &&
                        det->GetFrame(at, &size, nullptr, 200, 150, 0) == S_OK &&
                        det->GetFrame(at, &size, buffer.data(), 200, 150, 0) == S_OK;
        times.push_back(seconds(t0, Clock::now()));
        CloseTavoMediaDet(&det);
        if (!ok)
            return false;
    }
    UninitTavoMediaLib();
    std::sort(times.begin(), times.end());
    std::printf("poster   open + frame near 5:00 of 10:00 1080p: median %.0f ms, worst %.0f ms (target < 300 ms) %s\n",
                times[times.size() / 2] * 1000, times.back() * 1000, times.back() < 0.3 ? "ok" : "ABOVE TARGET");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::u16string dll = pt::toUtf16(PICTAVO_APP_DIR "/libFFEngine.so");
    if (!g_engine.Load(dll.c_str(), nullptr)) {
        std::fprintf(stderr, "codec_bench: cannot load %s\n", pt::toUtf8(dll).c_str());
        return 1;
    }
    std::vector<std::string> which(argv + 1, argv + argc);
    if (which.empty())
        which = {"decode", "encode", "poster"};
    int failed = 0;
    for (const auto& w : which) {
        const bool ok = w == "decode" ? benchDecode() : w == "encode" ? benchEncode() : w == "poster" ? benchPoster() : false;
        if (!ok) {
            std::fprintf(stderr, "codec_bench: %s could not run\n", w.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
