// The nine pixel processors of the visual-effect chain: grayscale, invert, threshold, mosaic,
// halftone, 3-D grid, noise and horizontal and vertical blinds.
//
// They work in place on 32-bit pixels (bytes blue, green, red, alpha) seen through a PixelView
// whose row 0 is the LAST row in memory: pixel (x, y) counts x from the left and y from the bottom
// row of the picture. Every processor visits the pixels row by row, y from 0 upwards and x from 0
// upwards, which matters for the noise sequence and for the positional patterns.
//
// Threads: pure functions on the caller's pixels; any thread, different pictures at once.
#pragma once

#include "settings/clip_settings.h"

#include <cstdint>

namespace pt::video {

// A borrowed view of 32-bit pixels laid top-down in memory (as a bitmap's bits); stride is the
// distance between row starts in bytes (at least width × 4). The processors address it bottom-up.
struct PixelView {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    bool valid() const { return bits && width > 0 && height > 0 && stride >= width * 4; }
    // Pixel (x, y) with y counted from the bottom row.
    uint8_t* pixel(int32_t x, int32_t y) const {
        return bits + static_cast<intptr_t>(height - 1 - y) * stride + static_cast<intptr_t>(x) * 4;
    }
};

// The settings of the pixel stage, as read from a clip (absent values are 0).
using PixelEffectParams = pt::settings::PixelEffects;

// The luminance the processors use: (R × 30 + G × 59 + B × 11) ÷ 100, integer.
constexpr int32_t luminance(int32_t r, int32_t g, int32_t b) {
    return (r * 30 + g * 59 + b * 11) / 100;
}

// The pseudo-random generator of the noise processor: values 0…32767, a fixed sequence per seed.
class NoiseRandom {
public:
    explicit NoiseRandom(uint32_t seed) : m_state(seed) {}
    int32_t next() {
        m_state = m_state * kA + kC;
        return value(m_state);
    }
    // The sum of the next four values. The four states are computed from the current one with
    // the jump-ahead constants, independently of each other, so they pipeline.
    int32_t sumOfNextFour() {
        const uint32_t s = m_state;
        m_state = s * kA4 + kC4;
        return value(s * kA + kC) + value(s * kA2 + kC2) + value(s * kA3 + kC3) + value(m_state);
    }

private:
    static constexpr uint32_t kA = 1103515245u, kC = 12345u;
    static constexpr uint32_t kA2 = kA * kA, kC2 = kA * kC + kC;
    static constexpr uint32_t kA3 = kA * kA2, kC3 = kA * kC2 + kC;
    static constexpr uint32_t kA4 = kA * kA3, kC4 = kA * kC3 + kC;
    static int32_t value(uint32_t state) { return static_cast<int32_t>((state >> 16) & 0x7FFF); }

    uint32_t m_state;
};

// Each processor leaves an invalid view untouched. Alpha is kept unless stated.
void grayscale(const PixelView& image); // B = G = R = L
void invert(const PixelView& image);    // each colour c → 255 − c
void threshold(const PixelView& image,
               int32_t level); // level clamped to 0…255; L > level → white, else black
// Block b = max(2, block). Every pixel of a b × b block (clipped at the right and top edges) gets
// the block's alpha-weighted mean colour and its mean alpha, all four bytes.
void mosaic(const PixelView& image, int32_t block);
// 8 × 8 ordered dither: white when (L >> 2) > M[y mod 8][x mod 8], else black.
void halftone(const PixelView& image);
// Raised grid of cells of width ÷ size pixels; depth is added to or taken from R, G and B along
// the cell edges. A size below 1 counts as 1.
void grid3d(const PixelView& image, int32_t size, int32_t depth);
// Adds n = trunc(level × (s × 0.0000528596089837 − 3.46410161514) × 127 ÷ 100) to R, G and B of
// each pixel, s being the sum of four successive values of the generator; level clamped to 0…100.
void noisify(const PixelView& image, int32_t level, NoiseRandom& random);
// Blinds: stripes of w = (height ÷ width, kind 0 / image width ÷ width, kind 1) pixels whose
// rows (kind 0) or columns (kind 1) fade from the picture to the colour (0xRRGGBB); opacity 1…100.
enum class BlindsKind { Horizontal = 0, Vertical = 1 };
void blinds(const PixelView& image, BlindsKind kind, int32_t width, int32_t opacity, uint32_t rgb);

// Runs every enabled processor in the fixed order grayscale, invert, threshold, mosaic, halftone,
// 3-D grid, noise, horizontal blinds, vertical blinds. The noise generator is seeded with
// noiseSeed (the caller passes the current time in seconds).
void applyPixelEffects(const PixelView& image, const PixelEffectParams& params, uint32_t noiseSeed);

} // namespace pt::video
