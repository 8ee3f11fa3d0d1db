// The renderers in small graphs without a window: frames in order and upright, pacing and late
// frames, stopping with a frame held, frame stepping, and the silent sound renderer's timing and
// volume.
#include "recording.h"
#include "renderers/audio_renderer.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace pt;
using rtest::kFrame;

struct VideoChain {
    ComPtr<FilterGraph> graph = FilterGraph::create();
    ComPtr<rtest::FrameSource> source;
    ComPtr<rtest::RecordingVideoRenderer> renderer = make<rtest::RecordingVideoRenderer>();

    VideoChain(int width, int height, bool bottomUp, int frames) {
        source = make<rtest::FrameSource>(width, height, bottomUp, frames);
        EXPECT_EQ(graph->addFilter(source.get(), u"Source"), S_OK);
        EXPECT_EQ(graph->addFilter(renderer.get(), u"VMR"), S_OK);
    }
    void connect() { ASSERT_EQ(graph->renderStream(source.get(), renderer.get()), S_OK); }
    RefTime position() {
        RefTime t = -1;
        EXPECT_EQ(graph->getCurrentPosition(&t), S_OK);
        return t;
    }
};

TEST(VideoFrames, ReachTheRendererInOrderAndUpright) {
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        VideoChain c(33, 17, bottomUp, 12);
        ASSERT_EQ(c.graph->setSyncSource(nullptr), S_OK);
        c.connect();
        EXPECT_EQ(c.renderer->nativeVideoSize(), QSize(33, 17));
        ASSERT_EQ(c.graph->run(), S_OK);
        ASSERT_TRUE(rtest::waitEvent(c.graph.get(), EC_COMPLETE));
        const auto shown = c.renderer->shown();
        ASSERT_EQ(shown.size(), 12u);
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(shown[k].frame, k);
            EXPECT_TRUE(shown[k].upright) << "frame " << k;
        }
        EXPECT_EQ(c.renderer->framesRendered(), 12);
        EXPECT_EQ(c.renderer->framesDropped(), 0);
        EXPECT_EQ(c.renderer->lastFrame().size(), QSize(33, 17));
        EXPECT_EQ(c.graph->stop(), S_OK);
    }
}

TEST(VideoFrames, OnlyUncompressed32BitVideoIsAccepted) {
    auto renderer = VideoRenderer::create();
    IPin* in = renderer->pin(0);
    MediaType wide = makeVideoType(1920, 1080, kFrame, true);
    MediaType topDown = makeVideoType(64, -48, kFrame, true);
    MediaType bits24 = makeVideoType(64, 48, kFrame, true);
    VideoInfo vi = *bits24.videoInfo();
    vi.header.bitCount = 24;
    bits24.setFormat(FORMAT_VideoInfo, &vi, sizeof vi);
    MediaType noHeight = makeVideoType(64, 0, kFrame, true);
    MediaType huge = makeVideoType(100000, 10, kFrame, true);
    MediaType noFormat = makeVideoType(64, 48, kFrame, true);
    noFormat.clearFormat();
    struct Case {
        const char* name;
        const MediaType& type;
        HRESULT expected;
    } cases[] = {
        {"1920x1080 bottom-up", wide, S_OK},
        {"top-down", topDown, S_OK},
        {"24 bits", bits24, S_FALSE},
        {"height 0", noHeight, S_FALSE},
        {"100000 wide", huge, S_FALSE},
        {"no format block", noFormat, S_FALSE},
        {"sound", makeAudioType(2, 48000), S_FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(in->queryAccept(c.type), c.expected) << c.name;
    EXPECT_EQ(renderer->nativeVideoSize(), QSize(0, 0));
}

TEST(VideoFrames, PacedByTheClockLateOnesDroppedAndStopWithAFrameDue) {
    VideoChain c(8, 8, true, 100);
    auto clock = make<rtest::ManualClock>();
    ASSERT_EQ(c.graph->setSyncSource(clock.get()), S_OK);
    c.connect();
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(c.renderer->waitShown(1));

    // Ten frame times pass at once: frames whose time is over are dropped, but never more than four
    // in a row; frame 9 ends just now and is still shown, frame 10 is due now.
    clock->now += 10 * kFrame;
    ASSERT_TRUE(c.renderer->waitShown(4));
    std::vector<int> frames;
    for (const auto& s : c.renderer->shown())
        frames.push_back(s.frame);
    EXPECT_EQ(frames, (std::vector<int>{0, 5, 9, 10}));
    EXPECT_EQ(c.renderer->framesDropped(), 7);

    // Frame 11 waits for its time: stopping releases it.
    EXPECT_EQ(c.graph->stop(), S_OK);
    EXPECT_EQ(c.renderer->shown().size(), 4u);
}

TEST(FrameStep, EachStepShowsTheNextFrameAndMovesThePositionByOneFrame) {
    VideoChain c(16, 8, true, 100);
    c.connect();
    ASSERT_EQ(c.graph->pause(), S_OK);
    ASSERT_TRUE(c.renderer->waitShown(1)); // the still picture of a pause
    EXPECT_EQ(c.renderer->shown()[0].frame, 0);
    EXPECT_EQ(c.position(), 0);
    EXPECT_EQ(c.graph->canStep(1), S_OK);

    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(c.graph->step(1), S_OK);
        GraphEvent done;
        ASSERT_TRUE(rtest::waitEvent(c.graph.get(), EC_STEP_COMPLETE, &done));
        EXPECT_EQ(done.param1, 0);
        EXPECT_EQ(done.param2, k * kFrame);
        const auto shown = c.renderer->shown();
        ASSERT_EQ(shown.size(), size_t(k + 1));
        EXPECT_EQ(shown.back().frame, k);
        EXPECT_EQ(c.position(), k * kFrame);
    }

    // A step of two frames shows exactly two.
    ASSERT_EQ(c.graph->step(2), S_OK);
    GraphEvent done;
    ASSERT_TRUE(rtest::waitEvent(c.graph.get(), EC_STEP_COMPLETE, &done));
    EXPECT_EQ(done.param2, 5 * kFrame);
    auto shown = c.renderer->shown();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[4].frame, 4);
    EXPECT_EQ(shown[5].frame, 5);
    EXPECT_EQ(c.position(), 5 * kFrame);

    // Running again goes on from the stepped frame, and a running graph refuses to step.
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(c.renderer->waitShown(7));
    EXPECT_EQ(c.renderer->shown()[6].frame, 6);
    EXPECT_GE(c.position(), 5 * kFrame);
    EXPECT_EQ(c.graph->step(1), PT_E_NOT_PAUSED);

    // Paused again, a frame is held in the renderer: stopping must not wait for it.
    ASSERT_EQ(c.graph->pause(), S_OK);
    EXPECT_EQ(c.graph->stop(), S_OK);
    EXPECT_EQ(c.graph->step(1), PT_E_NOT_PAUSED);
}

TEST(FrameStep, AStepBeyondTheEndIsReportedAsCancelled) {
    VideoChain c(16, 8, true, 3);
    c.connect();
    ASSERT_EQ(c.graph->pause(), S_OK);
    ASSERT_TRUE(c.renderer->waitShown(1));
    ASSERT_EQ(c.graph->step(5), S_OK); // only frames 1 and 2 are left
    GraphEvent done;
    ASSERT_TRUE(rtest::waitEvent(c.graph.get(), EC_STEP_COMPLETE, &done));
    EXPECT_EQ(done.param1, 1);
    EXPECT_EQ(done.param2, 2 * kFrame);
    EXPECT_EQ(c.renderer->shown().back().frame, 2);
    EXPECT_EQ(c.graph->step(1), S_FALSE);
    ASSERT_TRUE(rtest::waitEvent(c.graph.get(), EC_STEP_COMPLETE, &done));
    EXPECT_EQ(done.param1, 1);
    EXPECT_EQ(c.graph->stop(), S_OK);
}

TEST(FrameStep, NeedsAConnectedSteppingRenderer) {
    auto graph = FilterGraph::create();
    EXPECT_EQ(graph->canStep(1), E_NOTIMPL);
    auto sound = AudioRenderer::create(AudioRenderer::Output::None);
    graph->addFilter(sound.get(), u"DirectSound");
    EXPECT_EQ(graph->canStep(1), E_NOTIMPL);
    auto video = VideoRenderer::create();
    graph->addFilter(video.get(), u"VMR");
    EXPECT_EQ(graph->canStep(1), S_FALSE);
    EXPECT_EQ(graph->canStep(0), E_INVALIDARG);
    ASSERT_EQ(graph->pause(), S_OK);
    EXPECT_EQ(graph->step(1), PT_E_NOT_CONNECTED);
    EXPECT_EQ(graph->step(0), E_INVALIDARG);
    EXPECT_EQ(graph->stop(), S_OK);
}

// A silent sound renderer that notes, for every chunk, the stream time at which it was taken.
class PacedAudio : public AudioRenderer {
public:
    PacedAudio() : AudioRenderer(Output::None) {}
    std::vector<std::pair<RefTime, RefTime>> taken; // (chunk start, stream time when taken)

protected:
    HRESULT renderSample(RendererInputPin* pin, Sample* sample) override {
        RefTime start = 0, stop = 0;
        sample->getTime(&start, &stop);
        if (auto clk = clock())
            taken.emplace_back(start, clk->getTime() - runStart());
        return AudioRenderer::renderSample(pin, sample);
    }
};

TEST(SilentSound, KeepsTimeByTheClock) {
    auto graph = FilterGraph::create();
    auto source = make<rtest::ToneSource>(48000, 2, 2.0);
    auto sound = make<PacedAudio>();
    EXPECT_FALSE(sound->hasDevice());
    graph->addFilter(source.get(), u"Source");
    graph->addFilter(sound.get(), u"DirectSound");
    ASSERT_EQ(graph->renderStream(source.get(), sound.get()), S_OK);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(rtest::waitEvent(graph.get(), EC_COMPLETE));
    RefTime position = 0;
    ASSERT_EQ(graph->getCurrentPosition(&position), S_OK);
    // The last chunk (1.96 s … 2 s) is not taken before its time: the stream ends after ~2 s of
    // graph time, not as fast as the source can fill.
    EXPECT_GE(position, 1'960 * kUnitsPerMillisecond);
    EXPECT_EQ(sound->framesRendered(), 96000);
    EXPECT_EQ(sound->lastSampleEnd(), 2 * kUnitsPerSecond);
    ASSERT_EQ(sound->taken.size(), 50u);
    for (const auto& [start, at] : sound->taken)
        EXPECT_GE(at, start) << "chunk at " << start << " taken early";
    EXPECT_EQ(graph->stop(), S_OK);
}

TEST(SilentSound, TakesSixteenBitPcmOfAnyLayout) {
    auto sound = AudioRenderer::create(AudioRenderer::Output::None);
    IPin* in = sound->pin(0);
    MediaType float32 = makeAudioType(2, 48000, 32);
    WaveFormat wf = *float32.waveFormat();
    wf.formatTag = 3;
    float32.setFormat(FORMAT_WaveFormatEx, &wf, sizeof wf);
    MediaType badAlign = makeAudioType(2, 44100);
    wf = *badAlign.waveFormat();
    wf.blockAlign = 2;
    badAlign.setFormat(FORMAT_WaveFormatEx, &wf, sizeof wf);
    struct Case {
        const char* name;
        MediaType type;
        HRESULT expected;
    } cases[] = {
        {"stereo 48 kHz", makeAudioType(2, 48000), S_OK},
        {"mono 22.05 kHz", makeAudioType(1, 22050), S_OK},
        {"5.1 at 44.1 kHz", makeAudioType(6, 44100), S_OK},
        {"8 bits", makeAudioType(2, 48000, 8), S_FALSE},
        {"float", float32, S_FALSE},
        {"block align not channels × 2", badAlign, S_FALSE},
        {"video", makeVideoType(8, 8, kFrame, true), S_FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(in->queryAccept(c.type), c.expected) << c.name;
}

TEST(SilentSound, VolumeRoundTripsInHundredthsOfADecibel) {
    auto sound = AudioRenderer::create(AudioRenderer::Output::None);
    int32_t v = 1;
    ASSERT_EQ(sound->getVolume(&v), S_OK);
    EXPECT_EQ(v, 0);
    for (int32_t set : {-10000, -2500, -1, 0}) {
        ASSERT_EQ(sound->setVolume(set), S_OK);
        ASSERT_EQ(sound->getVolume(&v), S_OK);
        EXPECT_EQ(v, set);
    }
    EXPECT_EQ(sound->setVolume(1), E_INVALIDARG);
    EXPECT_EQ(sound->setVolume(-10001), E_INVALIDARG);
    EXPECT_EQ(sound->getVolume(nullptr), E_POINTER);
    EXPECT_EQ(v, 0);

    // Through the graph, as the engine sets it.
    auto graph = FilterGraph::create();
    graph->addFilter(sound.get(), u"DirectSound");
    ASSERT_EQ(graph->setVolume(-2500), S_OK);
    ASSERT_EQ(graph->getVolume(&v), S_OK);
    EXPECT_EQ(v, -2500);

    EXPECT_DOUBLE_EQ(AudioRenderer::gainOf(0), 1.0);
    EXPECT_NEAR(AudioRenderer::gainOf(-2000), 0.1, 1e-12);
    EXPECT_NEAR(AudioRenderer::gainOf(-600), 0.501, 1e-3); // −6 dB: about half
    EXPECT_NEAR(AudioRenderer::gainOf(-10000), 1e-5, 1e-15);
}

} // namespace
