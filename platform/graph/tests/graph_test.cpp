// The graph's behaviours, shown by event logs of the test renderer: connections and negotiation,
// sample times and segments, completion, pause, seeking, stopping, the tee and the clock.
#include <gtest/gtest.h>

#include "test_filters.h"

namespace {

using namespace std::chrono_literals;
using test::fmt;
using test::kFrame;
using Log = std::vector<std::string>;
using namespace pt;

std::string sample(int k, pt::RefTime offset = 0) {
    return "sample " + fmt(offset + k * kFrame) + " " + fmt(offset + (k + 1) * kFrame) + " #" + std::to_string(k);
}

struct Chain {
    pt::ComPtr<pt::FilterGraph> graph = pt::FilterGraph::create();
    pt::ComPtr<test::TestSource> source;
    pt::ComPtr<test::TestRenderer> renderer;

    explicit Chain(int frames = 10, int buffers = 2, bool clock = false) {
        source = pt::make<test::TestSource>(frames, buffers);
        renderer = pt::make<test::TestRenderer>();
        EXPECT_EQ(graph->addFilter(source.get(), u"Source"), S_OK);
        EXPECT_EQ(graph->addFilter(renderer.get(), u"Renderer"), S_OK);
        if (!clock) {
            EXPECT_EQ(graph->setSyncSource(nullptr), S_OK);
        }
        EXPECT_EQ(graph->renderStream(source.get(), renderer.get()), S_OK);
    }
};

TEST(Connection, NegotiatesTheSourceTypeAndTheAllocator) {
    Chain c;
    pt::MediaType mt;
    ASSERT_EQ(c.renderer->pin(0)->connectionMediaType(&mt), S_OK);
    EXPECT_TRUE(mt == c.source->stream->type);
    EXPECT_EQ(c.source->stream->connectedTo().get(), c.renderer->pin(0));
    ASSERT_NE(c.source->stream->allocator(), nullptr);
    pt::AllocatorProperties props;
    c.source->stream->allocator()->getProperties(&props);
    EXPECT_EQ(props.buffers, 2);
    EXPECT_EQ(props.bufferSize, test::kWidth * test::kHeight * 4);

    EXPECT_EQ(c.source->stream->enumMediaType(-1, &mt), E_INVALIDARG);
    EXPECT_EQ(c.source->stream->enumMediaType(1, &mt), PT_S_NO_MORE_ITEMS);
    EXPECT_EQ(c.graph->renderStream(c.source.get(), c.renderer.get()), PT_E_CANNOT_CONNECT);

    EXPECT_EQ(c.graph->run(), S_OK);
    EXPECT_EQ(c.graph->disconnect(c.renderer->pin(0)), PT_E_NOT_STOPPED);
    EXPECT_EQ(c.graph->stop(), S_OK);
    EXPECT_EQ(c.graph->disconnect(c.renderer->pin(0)), S_OK);
    EXPECT_FALSE(c.source->stream->isConnected());
    EXPECT_EQ(c.source->stream->allocator(), nullptr);
}

TEST(Connection, RefusalsLeaveBothSidesUnconnected) {
    auto graph = pt::FilterGraph::create();
    auto source = pt::make<test::TestSource>();
    auto renderer = pt::make<test::TestRenderer>();
    graph->addFilter(source.get(), u"Source");
    graph->addFilter(renderer.get(), u"Renderer");

    // A type the renderer refuses.
    source->stream->type = pt::makeAudioType(2, 48000);
    EXPECT_EQ(graph->renderStream(source.get(), renderer.get()), PT_E_CANNOT_CONNECT);
    EXPECT_FALSE(source->stream->isConnected());
    EXPECT_FALSE(renderer->pin(0)->isConnected());

    // An allocator that grants less than the source asks fails the connection with its failure.
    source->stream->type = pt::makeVideoType(test::kWidth, test::kHeight, kFrame, true);
    pt::ComPtr<pt::Allocator> small;
    renderer->pin(0)->getAllocator(small);
    small->setGrantLimit(1, 0);
    EXPECT_EQ(graph->connect(source->stream, renderer->pin(0)), E_FAIL);
    EXPECT_FALSE(source->stream->isConnected());
    EXPECT_FALSE(renderer->pin(0)->isConnected());

    small->setGrantLimit(0, 0);
    EXPECT_EQ(graph->connect(source->stream, renderer->pin(0)), S_OK);

    // Filters outside the graph are refused; names are unique.
    auto stranger = pt::make<test::TestRenderer>();
    EXPECT_EQ(graph->connect(source->stream, stranger->pin(0)), PT_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph->addFilter(stranger.get(), u"Renderer"), PT_S_DUPLICATE_NAME);
    EXPECT_EQ(std::u16string(stranger->name()), u"Renderer 0001");
    EXPECT_EQ(graph->findFilterByName(u"Renderer 0001"), stranger.get());
    EXPECT_EQ(graph->removeFilter(stranger.get()), S_OK);
    EXPECT_EQ(graph->findFilterByName(u"Renderer 0001"), nullptr);
}

TEST(Streaming, ClocklessRunDeliversEveryFrameThenOneCompletion) {
    Chain c(5);
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
    EXPECT_EQ(c.renderer->log(), (Log{"segment 0 max 1", sample(0), sample(1), sample(2), sample(3), sample(4), "eos"}));
    pt::GraphEvent extra;
    EXPECT_EQ(c.graph->getEvent(&extra, 50), E_ABORT); // completion came once
    EXPECT_EQ(c.graph->state(), FilterState::Running);
    EXPECT_EQ(c.graph->stop(), S_OK);
    EXPECT_EQ(c.source->stream->threadsCreated, 1);
    EXPECT_EQ(c.source->stream->threadsDestroyed, 1);
}

TEST(Streaming, CompletionWaitsForEveryRendererAndEveryInput) {
    auto graph = pt::FilterGraph::create();
    graph->setSyncSource(nullptr);
    auto shortSource = pt::make<test::TestSource>(2);
    auto longSource = pt::make<test::TestSource>(50);
    auto thirdSource = pt::make<test::TestSource>(3);
    auto single = pt::make<test::TestRenderer>(1);
    auto dual = pt::make<test::TestRenderer>(2); // like a renderer with video and audio inputs
    graph->addFilter(shortSource.get(), u"Short");
    graph->addFilter(longSource.get(), u"Long");
    graph->addFilter(thirdSource.get(), u"Third");
    graph->addFilter(single.get(), u"Single");
    graph->addFilter(dual.get(), u"Dual");
    ASSERT_EQ(graph->renderStream(shortSource.get(), dual.get()), S_OK);
    ASSERT_EQ(graph->renderStream(longSource.get(), dual.get()), S_OK);
    ASSERT_EQ(graph->renderStream(thirdSource.get(), single.get()), S_OK);

    // Hold the long stream so the others end first.
    dual->gateClosed = true;
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(single->waitFor([](const Log& l) { return !l.empty() && l.back() == "eos"; }));
    pt::GraphEvent e;
    EXPECT_EQ(graph->getEvent(&e, 100), E_ABORT);
    dual->openGate();
    ASSERT_TRUE(test::waitEvent(graph.get(), EC_COMPLETE));
    const Log log = dual->log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "[0] eos"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "[1] eos"), 1);
    EXPECT_EQ(dual->samples(), 52);
    EXPECT_EQ(graph->getEvent(&e, 50), E_ABORT);
}

TEST(Streaming, AnUnconnectedRendererCompletesAtOnce) {
    Chain c(3);
    auto idle = pt::make<test::TestRenderer>();
    c.graph->addFilter(idle.get(), u"Idle renderer"); // a preview's video renderer with no video
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
    EXPECT_EQ(c.renderer->samples(), 3);

    // A seek plays the stream again; the idle renderer has nothing to wait for, so the graph
    // completes again once the connected renderer has.
    c.renderer->clearLog();
    const pt::RefTime start = 0;
    ASSERT_EQ(c.graph->setPositions(&start, kSeekAbsolute, nullptr, kSeekNoPositioning), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
    EXPECT_EQ(c.renderer->samples(), 3);
}

TEST(Streaming, FillFailureEndsTheStreamWithAnError) {
    Chain c(10);
    c.source->stream->failAtFrame = 3;
    ASSERT_EQ(c.graph->run(), S_OK);
    pt::GraphEvent e;
    ASSERT_EQ(c.graph->getEvent(&e, 10000), S_OK);
    EXPECT_EQ(e.code, EC_ERRORABORT);
    EXPECT_EQ(e.param1, E_FAIL);
    ASSERT_TRUE(c.renderer->waitFor([](const Log& l) { return l.back() == "eos"; }));
    EXPECT_EQ(c.renderer->log(), (Log{"segment 0 max 1", sample(0), sample(1), sample(2), "eos"}));
}

TEST(Streaming, PauseHoldsTheStreamingThreadAndRunResumes) {
    Chain c(1000);
    ASSERT_EQ(c.graph->pause(), S_OK);
    // Paused: the worker fills what the allocator has and then waits inside the renderer.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(c.renderer->samples(), 0);
    EXPECT_LE(c.source->stream->framesFilled, 2);

    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(c.renderer->waitForSamples(20));
    ASSERT_EQ(c.graph->pause(), S_OK);
    const int held = c.renderer->samples();
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(c.renderer->samples(), held + 1); // at most the sample already past the hold
    const int paused = c.renderer->samples();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(c.renderer->samples(), paused);

    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
    // Nothing lost or repeated across the pauses.
    const Log log = c.renderer->log();
    ASSERT_EQ(log.size(), 1002u);
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(log[k + 1], sample(k));
}

TEST(Seeking, ASeekWhileRunningFlushesAndRestartsAtZero) {
    Chain c(100000);
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(c.renderer->waitForSamples(10));
    const pt::RefTime target = 5 * pt::kUnitsPerSecond;
    ASSERT_EQ(c.graph->setPositions(&target, kSeekAbsolute, nullptr, kSeekNoPositioning), S_OK);
    EXPECT_EQ(c.graph->state(), FilterState::Running);
    ASSERT_TRUE(c.renderer->waitFor([](const Log& l) {
        auto it = std::find(l.begin(), l.end(), "segment 50000000 max 1");
        return it != l.end() && l.end() - it >= 4;
    }));
    const Log log = c.renderer->log();
    auto begin = std::find(log.begin(), log.end(), "flush-begin");
    ASSERT_NE(begin, log.end());
    // After the flush: its end, the new segment, and samples from 0 again.
    auto end = std::find(begin, log.end(), "flush-end");
    ASSERT_NE(end, log.end());
    // A sample already being rendered when the flush began may finish inside it; no more.
    EXPECT_LE(std::count_if(begin, end, [](const std::string& e) { return e.rfind("sample", 0) == 0; }), 1);
    ASSERT_GE(log.end() - end, 4);
    EXPECT_EQ(end[1], "segment 50000000 max 1");
    EXPECT_EQ(end[2], sample(0));
    EXPECT_EQ(end[3], sample(1));
    EXPECT_EQ(c.source->stream->startChanges, 1);

    pt::RefTime position = 0;
    c.graph->getCurrentPosition(&position);
    EXPECT_GE(position, target);
    c.graph->stop();
}

TEST(Seeking, ASeekWhilePausedRestartsButStaysHeld) {
    Chain c(1000);
    ASSERT_EQ(c.graph->pause(), S_OK);
    ASSERT_TRUE(c.renderer->waitFor([](const Log& l) { return !l.empty(); }));
    const pt::RefTime target = 2 * pt::kUnitsPerSecond;
    ASSERT_EQ(c.graph->setPositions(&target, kSeekAbsolute, nullptr, kSeekNoPositioning), S_OK);
    ASSERT_TRUE(c.renderer->waitFor([](const Log& l) { return l.size() >= 4; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(c.renderer->samples(), 0);
    EXPECT_EQ(c.renderer->log(), (Log{"segment 0 max 1", "flush-begin", "flush-end", "segment 20000000 max 1"}));
    pt::RefTime position = -1;
    c.graph->getCurrentPosition(&position);
    EXPECT_EQ(position, target);
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(c.renderer->waitForSamples(1));
    EXPECT_EQ(c.renderer->log()[4], sample(0));
    c.graph->stop();
}

TEST(Seeking, StopPositionEndsTheSegmentAndCompletionComesAgainAfterASeek) {
    Chain c(1000);
    const pt::RefTime stop = 3 * kFrame;
    const pt::RefTime start = 0;
    ASSERT_EQ(c.graph->setPositions(&start, kSeekAbsolute, &stop, kSeekAbsolute), S_OK);
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
    EXPECT_EQ(c.renderer->log(), (Log{"segment 0 1200000 1", sample(0), sample(1), sample(2), "eos"}));

    // After the end, a seek back plays again and completes again.
    c.renderer->clearLog();
    ASSERT_EQ(c.graph->setPositions(&start, kSeekAbsolute, nullptr, kSeekNoPositioning), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
    EXPECT_EQ(c.renderer->samples(), 3);
}

TEST(Stopping, StopReleasesAThreadWaitingInsideTheRenderer) {
    Chain c(1000);
    c.renderer->gateClosed = true;
    ASSERT_EQ(c.graph->run(), S_OK);
    for (int i = 0; i < 1000 && c.renderer->gateWaiters == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(c.renderer->gateWaiters, 1);
    EXPECT_EQ(c.graph->stop(), S_OK);
    EXPECT_EQ(c.renderer->gateWaiters, 0);
    EXPECT_EQ(c.renderer->samples(), 0);
    EXPECT_EQ(c.source->stream->threadsDestroyed, 1);
}

TEST(Stopping, StopReleasesAWorkerWaitingForABuffer) {
    // One buffer held by a paused renderer: the worker waits in the allocator for the next.
    Chain c(1000, 1);
    ASSERT_EQ(c.graph->pause(), S_OK);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(c.graph->stop(), S_OK);
    EXPECT_EQ(c.source->stream->threadsDestroyed, 1);
    // And again, running and held in the renderer's gate with every buffer out.
    c.renderer->gateClosed = true;
    ASSERT_EQ(c.graph->run(), S_OK);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(c.graph->stop(), S_OK);
    EXPECT_EQ(c.source->stream->threadsDestroyed, 2);
}

TEST(Stopping, StopThenRunContinuesFromWhereItStopped) {
    Chain c(1000);
    auto clock = pt::make<test::ManualClock>();
    ASSERT_EQ(c.graph->setSyncSource(clock.get()), S_OK);
    ASSERT_EQ(c.graph->run(), S_OK);
    clock->now += 3 * kFrame;
    ASSERT_TRUE(c.renderer->waitForSamples(4));
    ASSERT_EQ(c.graph->stop(), S_OK);
    pt::RefTime position = 0;
    c.graph->getCurrentPosition(&position);
    EXPECT_EQ(position, 3 * kFrame);
    c.renderer->clearLog();
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(c.renderer->waitForSamples(1));
    EXPECT_EQ(c.renderer->log()[0], "segment 1200000 max 1");
    c.graph->stop();
}

TEST(Clock, RenderersWaitForEachSampleTimeAndAClocklessGraphDoesNot) {
    Chain c(1000);
    auto clock = pt::make<test::ManualClock>();
    ASSERT_EQ(c.graph->setSyncSource(clock.get()), S_OK);
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(c.renderer->waitForSamples(1));
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(c.renderer->samples(), 1); // sample 1 is due at one frame's time
    clock->now += 3 * kFrame;
    ASSERT_TRUE(c.renderer->waitForSamples(4));
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(c.renderer->samples(), 4);
    for (pt::RefTime t : c.renderer->renderedAt)
        EXPECT_LE(t, 3 * kFrame);

    // Paused, the stream time stands still; running again it goes on from there.
    ASSERT_EQ(c.graph->pause(), S_OK);
    clock->now += 100 * kFrame;
    ASSERT_EQ(c.graph->run(), S_OK);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(c.renderer->samples(), 4);
    ASSERT_EQ(c.graph->stop(), S_OK);

    // Without a clock the same stream runs through.
    ASSERT_EQ(c.graph->setSyncSource(nullptr), S_OK);
    EXPECT_FALSE(c.graph->syncSource());
    const pt::RefTime zero = 0;
    c.graph->setPositions(&zero, kSeekAbsolute, nullptr, kSeekNoPositioning);
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
}

TEST(Clock, SteadyClockIsScaledByTheRateAndStaysContinuous) {
    auto clock = pt::SteadyClock::create();
    const pt::RefTime before = clock->getTime();
    ASSERT_EQ(clock->setRate(1000.0), S_OK);
    const pt::RefTime at = clock->getTime();
    EXPECT_GE(at, before);
    std::this_thread::sleep_for(2ms);
    EXPECT_GE(clock->getTime() - at, 1000 * 2 * pt::kUnitsPerMillisecond / 2); // ran ~1000× faster
    EXPECT_EQ(clock->setRate(0), E_INVALIDARG);
    EXPECT_EQ(clock->rate(), 1000.0);
}

TEST(Clock, TheRatePlaysThePreviewFasterOrSlower) {
    // The rate reaches the renderer with the segment and scales the clock every frame waits on.
    // How long a run takes in real time is measured by bench/graph_bench.cpp (BM_PlaybackAtRate).
    for (const double rate : {4.0, 0.5}) {
        SCOPED_TRACE(rate);
        const int frames = 10;
        Chain c(frames, 2, true);
        ASSERT_EQ(c.graph->setRate(rate), S_OK);
        double got = 0;
        ASSERT_EQ(c.graph->getRate(&got), S_OK);
        EXPECT_EQ(got, rate);
        ASSERT_EQ(c.graph->run(), S_OK);
        ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
        EXPECT_EQ(c.renderer->samples(), frames);
        const auto log = c.renderer->log();
        ASSERT_FALSE(log.empty());
        char segment[64];
        std::snprintf(segment, sizeof segment, "segment 0 max %g", rate);
        EXPECT_EQ(log.front(), segment);
        // Every frame waited for its time on the scaled clock; the position went along with it.
        for (size_t i = 0; i < c.renderer->renderedAt.size(); ++i)
            EXPECT_GE(c.renderer->renderedAt[i], pt::RefTime(i) * kFrame);
        pt::RefTime position = 0;
        ASSERT_EQ(c.graph->getCurrentPosition(&position), S_OK);
        EXPECT_GE(position, (frames - 1) * kFrame);
        EXPECT_EQ(c.graph->stop(), S_OK);
    }
}

TEST(Tee, EveryBranchGetsTheSameSamplesAndOneSeekReachesTheSourceOnce) {
    auto graph = pt::FilterGraph::create();
    graph->setSyncSource(nullptr);
    auto source = pt::make<test::TestSource>(100000);
    pt::ComPtr<pt::IFilter> tee = pt::createTeeFilter();
    auto file = pt::make<test::TestRenderer>();
    auto screen = pt::make<test::TestRenderer>();
    graph->addFilter(source.get(), u"Source");
    graph->addFilter(tee.get(), u"Smart Tee");
    graph->addFilter(file.get(), u"File");
    graph->addFilter(screen.get(), u"Screen");
    ASSERT_EQ(graph->renderStream(source->stream, tee.get()), S_OK);
    IPin* first = pt::findUnconnectedPin(tee.get(), PinDirection::Output);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(graph->renderStream(first, file.get()), S_OK);
    IPin* second = pt::findUnconnectedPin(tee.get(), PinDirection::Output);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ASSERT_EQ(graph->renderStream(second, screen.get()), S_OK);
    EXPECT_NE(pt::findUnconnectedPin(tee.get(), PinDirection::Output), nullptr); // always a spare

    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(file->waitForSamples(5));
    ASSERT_TRUE(screen->waitForSamples(5));
    EXPECT_EQ(file->lastData.load() != nullptr, true);
    const pt::RefTime target = pt::kUnitsPerSecond;
    ASSERT_EQ(graph->setPositions(&target, kSeekAbsolute, nullptr, kSeekNoPositioning), S_OK);
    for (auto* r : {file.get(), screen.get()})
        ASSERT_TRUE(r->waitFor([](const Log& l) {
            auto it = std::find(l.begin(), l.end(), "segment 10000000 max 1");
            return it != l.end() && l.end() - it >= 2;
        }));
    EXPECT_EQ(source->stream->startChanges, 1);
    for (auto* r : {file.get(), screen.get()}) {
        const Log log = r->log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "flush-begin"), 1);
        auto seg = std::find(log.begin(), log.end(), "segment 10000000 max 1");
        EXPECT_EQ(seg[1], sample(0));
    }
    ASSERT_EQ(graph->stop(), S_OK);
    // Up to the flush both branches saw the very same frames, in order (around the flush one branch
    // may have taken one sample more than the other).
    Log a = file->log(), b = screen->log();
    a.erase(std::find(a.begin(), a.end(), "flush-begin"), a.end());
    b.erase(std::find(b.begin(), b.end(), "flush-begin"), b.end());
    const size_t n = std::min(a.size(), b.size());
    EXPECT_GE(n, 6u);
    EXPECT_LE(std::max(a.size(), b.size()) - n, 1u);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin()));
}

// An audio renderer stand-in with a volume.
class VolumeRenderer : public pt::Extends<test::TestRenderer, pt::IBasicAudio> {
public:
    HRESULT setVolume(int32_t v) override {
        if (v < -10000 || v > 0)
            return E_INVALIDARG;
        volume = v;
        return S_OK;
    }
    HRESULT getVolume(int32_t* v) override {
        *v = volume;
        return S_OK;
    }
    int32_t volume = 0;
};

TEST(Volume, GoesToTheAudioRenderers) {
    Chain c;
    int32_t v = 1;
    EXPECT_EQ(c.graph->setVolume(-100), E_NOTIMPL);
    EXPECT_EQ(c.graph->getVolume(&v), E_NOTIMPL);
    auto sound = pt::make<VolumeRenderer>();
    c.graph->addFilter(sound.get(), u"DirectSound");
    EXPECT_EQ(c.graph->setVolume(-2500), S_OK);
    EXPECT_EQ(sound->volume, -2500);
    EXPECT_EQ(c.graph->getVolume(&v), S_OK);
    EXPECT_EQ(v, -2500);
    EXPECT_EQ(c.graph->setVolume(1), E_INVALIDARG);
    EXPECT_EQ(c.graph->setVolume(-10001), E_INVALIDARG);
    EXPECT_EQ(sound->volume, -2500);
    // The renderer still renders (its IFilter side is untouched by the extra interface).
    ASSERT_EQ(c.graph->renderStream(c.source.get(), sound.get()), PT_E_CANNOT_CONNECT); // source pin taken
    ASSERT_EQ(c.graph->run(), S_OK);
    ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
}

} // namespace
