// The two row passes of bilinear scaling of 32-bit pixels, with SSE4.1 and AVX2 forms picked at
// run time from what the processor has. Every form gives exactly the bytes of the plain loops.
// Internal to the imaging library (the tests build it in too); no state but the processor check,
// so any thread may call every function here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pt::imaging::rows {

// One axis of the mapping: for a destination index, the two source indices and the weight of the
// second in 1/256 steps (0..255).
struct Tap {
    int32_t i0;
    int32_t i1;
    int32_t w1;
};

// The instruction sets the passes can use, in increasing order.
enum class Level { Plain, Sse41, Avx2 };

// The best level this processor runs (checked once).
Level processorLevel();

// What the horizontal pass needs about the destination columns, worked out once per drawing (the
// same for every source row): the run of columns whose taps are neighbouring pixels, cut to whole
// groups of four, and their weights laid out for the vector loops. Columns outside the run (the
// clamped edges, the last few) go through the plain loop.
struct ColumnPlan {
    Level level = Level::Plain;
    size_t runBegin = 0;
    size_t runEnd = 0;
    // Per group of four columns c0..c3, in the order c0, c2, c1, c3: each column's (256 - w, w)
    // four times.
    std::vector<int16_t> weights;
};

// Plans the columns `xs` for `level` (which must not exceed processorLevel()).
ColumnPlan planColumns(const std::vector<Tap>& xs, Level level);

// The horizontal half of the bilinear sample of one 32-bit source row: for every destination
// column, each channel of the two taps weighted by 256 - w and w (so at most 255 x 256), four
// 16-bit lanes per column, written to out[0 .. 4 * xs.size()). Returns the AND of every tapped
// pixel's alpha. `plan` must come from planColumns(xs, ...).
uint32_t filterRow(const uint8_t* row, const std::vector<Tap>& xs, const ColumnPlan& plan, uint16_t* out);

// The vertical half for `count` 16-bit lanes: two filtered rows blended by wy (0..255, of 256) into
// bytes, out[i] = (h0[i] * (256 - wy) + h1[i] * wy + 32768) >> 16. `level` must not exceed
// processorLevel().
void blendRows(Level level, const uint16_t* h0, const uint16_t* h1, uint32_t wy, uint8_t* out, size_t count);

} // namespace pt::imaging::rows
