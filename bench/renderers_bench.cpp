// The preview's video renderer taking frames without a clock, as an export that also shows its
// picture runs: each frame is copied upright and opaque and a repaint is posted. The source paints
// every pixel of each frame, so the figure is a frame's way from a producer onto the screen side
// (without the painting itself, which happens on the GUI thread at the screen's pace).
#include <benchmark/benchmark.h>

#include "renderers/video_renderer.h"
#include "test_sources.h"

namespace {

void runFrames(benchmark::State& state, int width, int height) {
    constexpr int kFrames = 100;
    for (auto _ : state) {
        auto graph = pt::FilterGraph::create();
        auto source = pt::make<rtest::FrameSource>(width, height, true, kFrames);
        auto renderer = pt::VideoRenderer::create();
        graph->addFilter(source.get(), u"Source");
        graph->addFilter(renderer.get(), u"VMR");
        graph->setSyncSource(nullptr);
        if (graph->renderStream(source.get(), renderer.get()) != S_OK || graph->run() != S_OK) {
            state.SkipWithError("graph did not start");
            return;
        }
        pt::GraphEvent e;
        while (graph->getEvent(&e, 10000) == S_OK && e.code != EC_COMPLETE) {
        }
        graph->stop();
        benchmark::DoNotOptimize(renderer->lastFrame().constBits());
        if (renderer->framesRendered() != kFrames) {
            state.SkipWithError("frames were lost");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * int64_t(width) * height * 4);
}

void VideoRenderer720p(benchmark::State& state) { runFrames(state, 1280, 720); }
void VideoRenderer1080p(benchmark::State& state) { runFrames(state, 1920, 1080); }

BENCHMARK(VideoRenderer720p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VideoRenderer1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
