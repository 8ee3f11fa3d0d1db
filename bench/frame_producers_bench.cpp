// Frame producers of the video source.
//  - Picture: a 4000 × 3000 picture with a motion style into 1280 × 720 frames; the picture is
//    decoded once, so a frame costs one scaled draw. Budget: at least 150 frames a second.
//  - Video: a 1080p H.264 file into 1280 × 720 frames without effects; budget: at least 0.8 × the
//    decode-and-scale speed of the ffmpeg tool on the same file, measured in the same run
//    (counters "fps", "ffmpeg_fps" and "ratio"). Like is compared with like: both decoders pick
//    their thread count from the cores (ours asks the codec for its automatic count, the tool is
//    given "-threads 0"), and both times include opening the file (for the tool, its start too).
#include "../codec/tests/fixtures.h"
#include "codec/ff_engine_wrapper.h"
#include "frame_producers.h"
#include "imaging/bitmap.h"
#include "settings/keys.h"
#include "testing/fake_clip.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

using pt::settings::Key;

using namespace pt::video;

namespace {

struct BenchStream : IFrameStream {
    int32_t outputWidth() const override { return 1280; }
    int32_t outputHeight() const override { return 720; }
    pt::RefTime frameTime() const override { return 400'000; }
    pt::RefTime currentStart() const override { return 0; }
    pt::RefTime currentStop() const override { return pt::kMaxRefTime; }
    bool editPreview() const override { return false; }
};

// One committed buffer of a 1280 × 720 frame.
struct FrameBuffer {
    pt::ComPtr<pt::Allocator> allocator = pt::Allocator::create();
    pt::ComPtr<pt::Sample> sample;
    FrameBuffer() {
        pt::AllocatorProperties want{1, 1280 * 720 * 4, 1, 0}, got;
        allocator->setProperties(want, &got);
        allocator->commit();
        allocator->getBuffer(sample);
    }
    ~FrameBuffer() {
        sample = nullptr;
        allocator->decommit();
    }
};

std::u16string bigPicture() {
    const std::string path = fixtures::folder() + "/bench-4000x3000.png";
    if (!fixtures::exists(path)) {
        pt::imaging::Bitmap b(4000, 3000);
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 4000; ++x) {
                uint8_t* p = b.bits() + size_t(y) * size_t(b.stride()) + size_t(x) * 4;
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = 255;
            }
        b.save(std::string_view(path), "image/png");
    }
    return std::u16string(path.begin(), path.end());
}

void BM_PictureProducer(benchmark::State& state) {
    BenchStream stream;
    filtertest::FakeVideoClip clip(kTavoMediaPicture);
    clip.bag.set(pt::settings::path(Key::SourceFile), bigPicture());
    clip.bag.set(pt::settings::path(Key::RenderDuration), int64_t(100'000'000'000));
    clip.bag.set(pt::settings::path(Key::MotionStyle), uint32_t(7));
    CPtImageDecoder producer(stream);
    if (!producer.open(pt::settings::cellOf(&clip)) || producer.cropped().isNull()) {
        state.SkipWithError("the picture does not load");
        return;
    }
    FrameBuffer frame;
    for (auto _ : state) {
        if (producer.fill(frame.sample.get()) != S_OK) {
            state.SkipWithError("fill failed");
            break;
        }
        benchmark::DoNotOptimize(frame.sample->data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("budget: 150 fps or more");
}
BENCHMARK(BM_PictureProducer)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string video1080() {
    return fixtures::make("bench-1080p.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=4", "-c:v",
                                              "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

void BM_VideoProducer(benchmark::State& state) {
    const std::string file = video1080();
    if (file.empty()) {
        state.SkipWithError("the ffmpeg tool cannot make the 1080p clip");
        return;
    }
    // The reference: the ffmpeg tool decoding and scaling the same file to 1280 × 720, 32-bit, with
    // as many decoding threads as the cores give (as our decoder).
    const auto t0 = std::chrono::steady_clock::now();
    fixtures::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "0", "-i", file, "-vf",
                   "scale=1280:720", "-pix_fmt", "bgra", "-f", "null", "-"});
    const double ffmpegSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // The engine of the application folder (the benchmark does not live there).
    static CFFEngineWrapper engine;
    const std::string enginePath = std::string(PICTAVO_APP_DIR) + "/libFFEngine.so";
    if (!engine.Load(std::u16string(enginePath.begin(), enginePath.end()).c_str(), nullptr)) {
        state.SkipWithError("the codec engine does not load");
        return;
    }
    BenchStream stream;
    filtertest::FakeVideoClip clip(kTavoMediaVideo);
    clip.bag.set(pt::settings::path(Key::SourceFile), std::u16string(file.begin(), file.end()));
    FrameBuffer frame;
    int64_t frames = 0;
    double ours = 0;
    for (auto _ : state) {
        // Timed from opening the file, as the tool's run is.
        const auto s0 = std::chrono::steady_clock::now();
        CPtVideoDecoder producer(stream, engine);
        if (!producer.open(pt::settings::cellOf(&clip)) || producer.start() != S_OK) {
            state.SkipWithError("the video producer cannot open the clip");
            break;
        }
        while (producer.fill(frame.sample.get()) == S_OK)
            ++frames;
        producer.stop();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
    }
    const double fps = ours > 0 ? double(frames) / ours : 0;
    const double ffmpegFps = 100.0 / ffmpegSeconds; // 4 s at 25 frames a second
    state.counters["fps"] = fps;
    state.counters["ffmpeg_fps"] = ffmpegFps;
    state.counters["ratio"] = ffmpegFps > 0 ? fps / ffmpegFps : 0;
    state.SetLabel("budget: ratio 0.8 or more");
}
BENCHMARK(BM_VideoProducer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

std::string portraitVideo() {
    return fixtures::make("bench-720x1280.mp4", {"-f", "lavfi", "-i", "testsrc2=s=720x1280:r=25:d=2", "-c:v",
                                                 "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

// The seconds the video producer takes for the whole portrait clip into 1280 × 720 frames under a
// fit mode, from opening the file.
double portraitClipSeconds(CFFEngineWrapper& engine, const std::string& file, pt::settings::FitMode mode,
                           int64_t* frames) {
    BenchStream stream;
    filtertest::FakeVideoClip clip(kTavoMediaVideo);
    clip.bag.set(pt::settings::path(Key::SourceFile), std::u16string(file.begin(), file.end()));
    clip.bag.set(pt::settings::path(Key::FitMode), uint32_t(mode));
    FrameBuffer frame;
    // Processor time of the whole process (the decoder's threads included): the machine's other
    // work does not count, so the two modes compare fairly.
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double s0 = cpu();
    CPtVideoDecoder producer(stream, engine);
    if (!producer.open(pt::settings::cellOf(&clip)) || producer.start() != S_OK)
        return -1;
    while (producer.fill(frame.sample.get()) == S_OK)
        ++*frames;
    producer.stop();
    return cpu() - s0;
}

// A portrait phone video in a landscape movie: what its blurred fill costs, made for every frame.
// Budget: at most 15 % of the clip's time (counter "fill_share": the extra processor time of
// "blur" over "fit", as a share of the "blur" time).
void BM_VideoBlurredFill(benchmark::State& state) {
    const std::string file = portraitVideo();
    static CFFEngineWrapper engine;
    const std::string enginePath = std::string(PICTAVO_APP_DIR) + "/libFFEngine.so";
    if (file.empty() || !engine.Load(std::u16string(enginePath.begin(), enginePath.end()).c_str(), nullptr)) {
        state.SkipWithError("no portrait clip or no codec engine");
        return;
    }
    double fit = 0, blur = 0;
    int64_t frames = 0;
    bool blurFirst = false;
    for (auto _ : state) {
        // Either order in turn, so that warm caches favour neither.
        if (blurFirst)
            blur += portraitClipSeconds(engine, file, pt::settings::FitMode::BlurFill, &frames);
        fit += portraitClipSeconds(engine, file, pt::settings::FitMode::Fit, &frames);
        if (!blurFirst)
            blur += portraitClipSeconds(engine, file, pt::settings::FitMode::BlurFill, &frames);
        blurFirst = !blurFirst;
    }
    state.counters["fit_fps"] = fit > 0 ? double(frames) / 2 / fit : 0;
    state.counters["blur_fps"] = blur > 0 ? double(frames) / 2 / blur : 0;
    state.counters["fill_share"] = blur > 0 ? std::max(0.0, blur - fit) / blur : 0;
    state.SetLabel("budget: fill_share 0.15 or less");
}
BENCHMARK(BM_VideoBlurredFill)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
