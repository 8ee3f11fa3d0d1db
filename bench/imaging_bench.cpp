// Imaging speed: a region of a 4000 × 3000 picture scaled into 1280 × 720 with bilinear
// filtering (budget 8 ms), and each image effect on a 1280 × 720 frame (budget 15 ms each).
#include "imaging/effects.h"
#include "imaging/graphics.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

using namespace pt::imaging;

namespace {

Bitmap noisyPicture(int w, int h) {
    Bitmap b(w, h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.bits() + size_t(y) * size_t(b.stride());
        for (int x = 0; x < w; ++x) {
            const uint32_t v = rng();
            row[4 * x + 0] = uint8_t(v);
            row[4 * x + 1] = uint8_t(v >> 8);
            row[4 * x + 2] = uint8_t(v >> 16);
            row[4 * x + 3] = 255;
        }
    }
    return b;
}

void BM_DrawRegionScaled(benchmark::State& state) {
    const Bitmap picture = noisyPicture(4000, 3000);
    std::vector<uint8_t> frame(1280 * 720 * 4);
    Bitmap target = Bitmap::wrap(frame.data(), 1280, 720, 1280 * 4, PixelFormat::Bgra32);
    for (auto _ : state) {
        Graphics g(target);
        g.drawImage(picture, RectF{0, 0, 1280, 720}, RectF{312.5, 187.25, 3500.0, 2625.5});
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetLabel("budget 8 ms");
}
BENCHMARK(BM_DrawRegionScaled)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the picture producer draws every frame: a picture brought down once to a little more than
// the frame, a slowly moving view of it stretched to 1280 x 720.
void BM_DrawPictureView(benchmark::State& state) {
    const Bitmap picture = noisyPicture(1463, 823);
    std::vector<uint8_t> frame(1280 * 720 * 4);
    Bitmap target = Bitmap::wrap(frame.data(), 1280, 720, 1280 * 4, PixelFormat::Bgra32);
    for (auto _ : state) {
        Graphics g(target);
        g.drawImage(picture, RectF{0, 0, 1280, 720}, RectF{61.3, 34.7, 1280.4, 720.2});
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetLabel("budget 4 ms");
}
BENCHMARK(BM_DrawPictureView)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class Params> void runEffect(benchmark::State& state, Params params) {
    const Bitmap source = noisyPicture(1280, 720);
    Bitmap frame = source.clone();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(frame.bits(), source.bits(), size_t(frame.stride()) * 720);
        state.ResumeTiming();
        applyEffect(frame.view(), params);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.SetLabel("budget 15 ms");
}

void BM_Blur10(benchmark::State& s) {
    runEffect(s, BlurParams{10, false});
}
void BM_Sharpen(benchmark::State& s) {
    runEffect(s, SharpenParams{5, 50});
}
void BM_Tint(benchmark::State& s) {
    runEffect(s, TintParams{-120, 40});
}
void BM_BrightnessContrast(benchmark::State& s) {
    runEffect(s, BrightnessContrastParams{20, 30});
}
void BM_HueSaturationLightness(benchmark::State& s) {
    runEffect(s, HueSaturationLightnessParams{40, 20, -10});
}
void BM_ColorBalance(benchmark::State& s) {
    runEffect(s, ColorBalanceParams{30, -20, 10});
}
void BM_Levels(benchmark::State& s) {
    runEffect(s, LevelsParams{90, 20, 10});
}

BENCHMARK(BM_Blur10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrightnessContrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueSaturationLightness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorBalance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Levels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
