// The media graph: a source → renderer run of 1280 × 720 32-bit samples without a clock, as an
// export runs. The filters do only their own minimal work (stamp and read a frame number), so the
// figure is what the framework itself costs per sample: buffer hand-out, delivery, receive.
// A second case writes every byte of each frame, as a real producer would. A third plays a short
// run with the clock at a rate and reports how long it took against the time the rate gives.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "graph/graph.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr pt::RefTime kFrame = 400'000;
constexpr CLSID kClsidBenchSource = PT_GUID(0x1703A4A5, 0x16D3, 0x40D2, 0x96, 0x05, 0xD0, 0x94, 0xA8, 0xB3, 0x2B, 0x63);
constexpr CLSID kClsidBenchRenderer = PT_GUID(0x9679CAE4, 0xD3BD, 0x41F2, 0x87, 0xD6, 0x0F, 0x8C, 0x0D, 0x1C, 0x75, 0x27);

class BenchStream : public pt::SourceStream {
public:
    BenchStream(pt::BaseFilter* filter, int frames, bool touchAll)
        : SourceStream(filter, u"Output"), m_frames(frames), m_touchAll(touchAll) {}

protected:
    HRESULT getMediaType(int32_t position, pt::MediaType* out) override {
        if (position > 0)
            return PT_S_NO_MORE_ITEMS;
        *out = pt::makeVideoType(kWidth, kHeight, kFrame, true);
        return S_OK;
    }
    HRESULT checkMediaType(const pt::MediaType& t) override { return t.videoInfo() ? S_OK : E_INVALIDARG; }
    HRESULT decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties*) override {
        pt::AllocatorProperties want{2, kWidth * kHeight * 4, 1, 0}, got;
        const HRESULT hr = allocator->setProperties(want, &got);
        return FAILED(hr) ? hr : (got.buffers < 2 || got.bufferSize < want.bufferSize ? E_FAIL : S_OK);
    }
    HRESULT onStartChanged() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT fillBuffer(pt::Sample* sample) override {
        if (m_next >= m_frames)
            return S_FALSE;
        if (m_touchAll)
            std::memset(sample->data(), static_cast<int>(m_next & 0xFF), static_cast<size_t>(sample->size()));
        const int32_t k = m_next;
        std::memcpy(sample->data(), &k, sizeof k);
        sample->setActualDataLength(sample->size());
        sample->setTime(m_next * kFrame, (m_next + 1) * kFrame);
        sample->setSyncPoint(true);
        ++m_next;
        return S_OK;
    }

private:
    int32_t m_next = 0;
    int32_t m_frames;
    bool m_touchAll;
};

class BenchSource : public pt::SourceFilter {
public:
    BenchSource(int frames, bool touchAll) : SourceFilter(kClsidBenchSource) {
        addPin(std::make_unique<BenchStream>(this, frames, touchAll));
    }
};

class BenchRenderer : public pt::RendererFilter {
public:
    BenchRenderer() : RendererFilter(kClsidBenchRenderer) { addInputPin(u"Input"); }
    std::atomic<int64_t> checksum{0};

protected:
    HRESULT checkMediaType(pt::RendererInputPin*, const pt::MediaType& t) override {
        return t.majorType == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    HRESULT renderSample(pt::RendererInputPin*, pt::Sample* sample) override {
        int32_t k = 0;
        std::memcpy(&k, sample->data(), sizeof k);
        checksum.fetch_add(k, std::memory_order_relaxed);
        return S_OK;
    }
};

void runGraph(benchmark::State& state, bool touchAll) {
    const int frames = static_cast<int>(state.range(0));
    auto graph = pt::FilterGraph::create();
    auto source = pt::make<BenchSource>(frames, touchAll);
    auto renderer = pt::make<BenchRenderer>();
    graph->addFilter(source.get(), u"Source");
    graph->addFilter(renderer.get(), u"Renderer");
    graph->setSyncSource(nullptr);
    if (graph->renderStream(source.get(), renderer.get()) != S_OK) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        graph->run();
        pt::GraphEvent e;
        while (graph->getEvent(&e, 10000) == S_OK && e.code != EC_COMPLETE) {
        }
        graph->stop(); // also seeks back to the start for the next round
        const pt::RefTime zero = 0;
        graph->setPositions(&zero, pt::kSeekAbsolute, nullptr, pt::kSeekNoPositioning);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate);
}

void BM_SourceToRenderer(benchmark::State& state) { runGraph(state, false); }
void BM_SourceToRendererFullFrameWrite(benchmark::State& state) { runGraph(state, true); }

// Plays `frames` frames of 25 a second with the graph's clock at rate (the argument ÷ 10): the real
// time a run takes, and its ratio to the time the rate gives (1 is exact; above 1 the run is late).
void BM_PlaybackAtRate(benchmark::State& state) {
    const double rate = double(state.range(0)) / 10;
    const int frames = static_cast<int>(state.range(1));
    double ratio = 0;
    for (auto _ : state) {
        auto graph = pt::FilterGraph::create();
        auto source = pt::make<BenchSource>(frames, false);
        auto renderer = pt::make<BenchRenderer>();
        graph->addFilter(source.get(), u"Source");
        graph->addFilter(renderer.get(), u"Renderer");
        if (graph->renderStream(source.get(), renderer.get()) != S_OK || graph->setRate(rate) != S_OK) {
            state.SkipWithError("cannot connect or set the rate");
            return;
        }
        const auto began = std::chrono::steady_clock::now();
        graph->run();
        pt::GraphEvent e;
        while (graph->getEvent(&e, 10000) == S_OK && e.code != EC_COMPLETE) {
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        graph->stop();
        ratio += took.count() / (double(frames - 1) * double(kFrame) / 1e7 / rate);
    }
    state.counters["took/expected"] = ratio / double(state.iterations());
}

BENCHMARK(BM_PlaybackAtRate)->Args({40, 50})->Args({5, 10})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_SourceToRenderer)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceToRendererFullFrameWrite)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
