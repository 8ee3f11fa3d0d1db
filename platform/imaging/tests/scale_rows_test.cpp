// The row passes of bilinear scaling: every instruction-set form this processor runs against the
// plain formulas, on random rows, taps and weights.
#include "scale_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace pt::imaging::rows;

namespace {

std::vector<Level> levelsToTest() {
    std::vector<Level> levels{Level::Plain};
    if (processorLevel() >= Level::Sse41)
        levels.push_back(Level::Sse41);
    if (processorLevel() >= Level::Avx2)
        levels.push_back(Level::Avx2);
    return levels;
}

const char* name(Level level) {
    return level == Level::Avx2 ? "avx2" : level == Level::Sse41 ? "sse4.1" : "plain";
}

// A weight with the extremes 0 and 255 well represented.
int32_t weight(std::mt19937& rng) {
    switch (rng() % 4) {
    case 0:
        return 0;
    case 1:
        return 255;
    default:
        return int32_t(rng() % 256);
    }
}

// Taps as the scaler makes them: a monotone mapping of `n` columns onto `width` pixels, magnifying
// or reducing, clamped at the edges (both taps on the edge pixel, weight 0); now and then plain
// random taps instead.
std::vector<Tap> randomTaps(std::mt19937& rng, int32_t width, size_t n) {
    std::vector<Tap> xs(n);
    if (rng() % 5 == 0) {
        for (Tap& t : xs) {
            const int32_t i0 = int32_t(rng() % uint32_t(width));
            t = i0 + 1 < width && rng() % 4 ? Tap{i0, i0 + 1, weight(rng)} : Tap{i0, i0, 0};
        }
        return xs;
    }
    const double scale = double(width) / double(n) * (0.5 + double(rng() % 1000) / 1000.0);
    const double start = -2.0 + double(rng() % 400) / 100.0;
    for (size_t c = 0; c < n; ++c) {
        const double s = start + double(c) * scale;
        int32_t i0 = int32_t(std::floor(s));
        if (i0 < 0 || i0 + 1 >= width) {
            i0 = std::clamp(i0, 0, width - 1);
            xs[c] = Tap{i0, i0, 0};
        } else {
            xs[c] = Tap{i0, i0 + 1, rng() % 3 ? int32_t(std::lround((s - i0) * 255.0)) : weight(rng)};
        }
    }
    return xs;
}

TEST(ScaleRows, FilterGivesThePlainSumsAndTheAlphaOfTheTappedPixels) {
    std::mt19937 rng(7);
    for (Level level : levelsToTest())
        for (int trial = 0; trial < 400; ++trial) {
            const int32_t width = 1 + int32_t(rng() % 41);
            const size_t n = rng() % 45;
            // Exactly the row's bytes, so that a read past its end is caught under the sanitizers.
            std::unique_ptr<uint8_t[]> row(new uint8_t[size_t(width) * 4]);
            for (int32_t i = 0; i < width * 4; ++i)
                row[size_t(i)] = uint8_t(rng());
            for (int32_t i = 0; i < width; ++i)
                row[size_t(i) * 4 + 3] = rng() % 8 || trial % 3 == 0 ? 255 : uint8_t(rng() % 255);
            const std::vector<Tap> xs = randomTaps(rng, width, n);
            SCOPED_TRACE(testing::Message() << name(level) << " trial " << trial << ": width " << width
                                            << ", " << n << " columns");

            uint32_t wantAlpha = 0xFF;
            std::vector<uint16_t> want(4 * n);
            for (size_t c = 0; c < n; ++c) {
                const uint8_t* p0 = &row[size_t(xs[c].i0) * 4];
                const uint8_t* p1 = &row[size_t(xs[c].i1) * 4];
                wantAlpha &= p0[3] & p1[3];
                for (size_t k = 0; k < 4; ++k)
                    want[4 * c + k] = uint16_t(p0[k] * (256 - xs[c].w1) + p1[k] * xs[c].w1);
            }
            const ColumnPlan plan = planColumns(xs, level);
            std::vector<uint16_t> got(4 * n, 0xDEAD);
            ASSERT_EQ(filterRow(row.get(), xs, plan, got.data()), wantAlpha);
            ASSERT_EQ(got, want);
        }
}

TEST(ScaleRows, VectorFormsFilterTheMiddleOfARealisticRow) {
    // The plan must leave the vector loop the bulk of an ordinary reduction, else the fast form
    // would silently never run.
    std::vector<Tap> xs;
    for (int32_t c = 0; c < 1280; ++c)
        xs.push_back(c == 0 ? Tap{0, 0, 0} : Tap{c, c + 1, c % 256});
    const ColumnPlan plan = planColumns(xs, Level::Sse41);
    EXPECT_EQ(plan.runBegin, 1u);
    EXPECT_EQ(plan.runEnd, 1277u);
    EXPECT_EQ(planColumns(xs, Level::Plain).runEnd, 0u);
}

TEST(ScaleRows, BlendRoundsLikeThePlainFormula) {
    std::mt19937 rng(11);
    for (Level level : levelsToTest())
        for (int trial = 0; trial < 300; ++trial) {
            const size_t count = rng() % 90;
            const uint32_t wy =
                trial < 4 ? uint32_t(std::array{0, 1, 128, 255}[size_t(trial)]) : uint32_t(weight(rng));
            std::vector<uint16_t> h0(count), h1(count);
            for (size_t i = 0; i < count; ++i) {
                // Filtered lanes lie in 0..65280; the extremes are where a rounding slip shows.
                const auto lane = [&]() -> uint16_t {
                    switch (rng() % 4) {
                    case 0:
                        return 0;
                    case 1:
                        return 65280;
                    default:
                        return uint16_t(rng() % 65281);
                    }
                };
                h0[i] = lane();
                h1[i] = lane();
            }
            // And lanes whose sum lands on the rounding step (the sum's low half at 32767 or 32768).
            for (size_t i = 0; i < count; i += 3) {
                const uint32_t start = rng() % 65281;
                for (uint32_t k = 0; k < 65281; ++k) {
                    const uint32_t h = (start + k) % 65281;
                    if (((h * (256 - wy) + uint32_t(h1[i]) * wy) & 0xFFFF) - 32767 < 2) {
                        h0[i] = uint16_t(h);
                        break;
                    }
                }
            }
            std::vector<uint8_t> want(count), got(count, 0xA5);
            for (size_t i = 0; i < count; ++i)
                want[i] = uint8_t((uint32_t(h0[i]) * (256 - wy) + uint32_t(h1[i]) * wy + 32768) >> 16);
            blendRows(level, h0.data(), h1.data(), wy, got.data(), count);
            ASSERT_EQ(got, want) << name(level) << " trial " << trial << ", wy " << wy << ", count " << count;
        }
}

} // namespace
