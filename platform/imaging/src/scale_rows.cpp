// The row passes of bilinear scaling. The horizontal pass is a gather: each destination column
// reads two source pixels somewhere in the row. Where those are neighbours (all but the clamped
// edge columns) both come in one 8-byte load; the vector loops then line up each channel of the
// first pixel with the same channel of the second and let one multiply-add per channel pair apply
// the weights (256 - w, w). All products and sums are exact integers, so every form gives the
// bytes of the plain loops.
#include "scale_rows.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define PT_X86_ROWS 1
#include <immintrin.h>
#endif

namespace pt::imaging::rows {

namespace {

// Spreads a 32-bit pixel's four bytes into four 16-bit lanes.
inline uint64_t spread(uint32_t p) {
    uint64_t x = p;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

uint32_t filterPlain(const uint8_t* row, const Tap* xs, size_t begin, size_t end, uint16_t* out) {
    uint32_t alpha = 0xFF;
    for (size_t c = begin; c < end; ++c) {
        const Tap t = xs[c];
        uint32_t a, b;
        std::memcpy(&a, row + size_t(t.i0) * 4, 4);
        std::memcpy(&b, row + size_t(t.i1) * 4, 4);
        alpha &= (a & b) >> 24;
        const uint64_t v = spread(a) * uint64_t(256 - t.w1) + spread(b) * uint64_t(t.w1);
        std::memcpy(out + 4 * c, &v, 8);
    }
    return alpha;
}

void blendPlain(const uint16_t* h0, const uint16_t* h1, uint32_t wy, uint8_t* out, size_t begin, size_t end) {
    const uint32_t w0 = 256 - wy;
    for (size_t i = begin; i < end; ++i)
        out[i] = uint8_t((uint32_t(h0[i]) * w0 + uint32_t(h1[i]) * wy + 32768) >> 16);
}

#ifdef PT_X86_ROWS

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The filtered lanes go into the signed multiply-add offset by -32768 (flipping the top bit), so
// that all of 0..65280 fits: with w0 + wy = 256 the sum then comes out 256 * 32768 too low, which
// the rounding constant puts back. Magnitudes stay below 2^24, far inside 32 bits.
constexpr int32_t kBlendRound = (256 << 15) + 32768;

// --- SSE4.1 ---------------------------------------------------------------------------------

__attribute__((target("sse4.1"))) uint32_t filterSse41(const uint8_t* row, const Tap* t, const int16_t* w,
                                                       size_t groups, uint16_t* out) {
    // bgra bgra -> bb gg rr aa, for the two pixels of each column.
    const __m128i pairUp = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i zero = _mm_setzero_si128();
    __m128i alpha = _mm_set1_epi32(-1);
    for (size_t g = 0; g < groups; ++g, t += 4, w += 32, out += 16) {
        __m128i a = _mm_cvtsi64_si128(int64_t(load64(row + size_t(t[0].i0) * 4)));
        a = _mm_insert_epi64(a, int64_t(load64(row + size_t(t[1].i0) * 4)), 1);
        __m128i b = _mm_cvtsi64_si128(int64_t(load64(row + size_t(t[2].i0) * 4)));
        b = _mm_insert_epi64(b, int64_t(load64(row + size_t(t[3].i0) * 4)), 1);
        alpha = _mm_and_si128(alpha, _mm_and_si128(a, b));
        a = _mm_shuffle_epi8(a, pairUp);
        b = _mm_shuffle_epi8(b, pairUp);
        const __m128i* wv = reinterpret_cast<const __m128i*>(w);
        const __m128i c0 = _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), _mm_loadu_si128(wv + 0));
        const __m128i c1 = _mm_madd_epi16(_mm_unpackhi_epi8(a, zero), _mm_loadu_si128(wv + 2));
        const __m128i c2 = _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), _mm_loadu_si128(wv + 1));
        const __m128i c3 = _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), _mm_loadu_si128(wv + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(c0, c1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_packus_epi32(c2, c3));
    }
    alpha = _mm_and_si128(alpha, _mm_shuffle_epi32(alpha, 0x4E));
    alpha = _mm_and_si128(alpha, _mm_shuffle_epi32(alpha, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(alpha)) >> 24;
}

__attribute__((target("sse4.1"))) inline __m128i blend8Sse41(const uint16_t* h0, const uint16_t* h1,
                                                             __m128i weights) {
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    const __m128i round = _mm_set1_epi32(kBlendRound);
    const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h0)), flip);
    const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h1)), flip);
    const __m128i lo =
        _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), round), 16);
    const __m128i hi =
        _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), round), 16);
    return _mm_packus_epi32(lo, hi);
}

__attribute__((target("sse4.1"))) void blendSse41(const uint16_t* h0, const uint16_t* h1, uint32_t wy,
                                                  uint8_t* out, size_t count) {
    const __m128i weights = _mm_set1_epi32(int32_t((wy << 16) | (256 - wy)));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i r0 = blend8Sse41(h0 + i, h1 + i, weights);
        const __m128i r1 = blend8Sse41(h0 + i + 8, h1 + i + 8, weights);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r0, r1));
    }
    blendPlain(h0, h1, wy, out, i, count);
}

// --- AVX2 -----------------------------------------------------------------------------------

__attribute__((target("avx2"))) uint32_t filterAvx2(const uint8_t* row, const Tap* t, const int16_t* w,
                                                    size_t groups, uint16_t* out) {
    const __m256i pairUp = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, //
                                            0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    __m256i alpha = _mm256_set1_epi32(-1);
    for (size_t g = 0; g < groups; ++g, t += 4, w += 32, out += 16) {
        __m128i a = _mm_cvtsi64_si128(int64_t(load64(row + size_t(t[0].i0) * 4)));
        a = _mm_insert_epi64(a, int64_t(load64(row + size_t(t[1].i0) * 4)), 1);
        __m128i b = _mm_cvtsi64_si128(int64_t(load64(row + size_t(t[2].i0) * 4)));
        b = _mm_insert_epi64(b, int64_t(load64(row + size_t(t[3].i0) * 4)), 1);
        __m256i px = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1); // c0 c1 | c2 c3
        alpha = _mm256_and_si256(alpha, px);
        px = _mm256_shuffle_epi8(px, pairUp);
        const __m256i* wv = reinterpret_cast<const __m256i*>(w);
        // The unpacks work within each 128-bit half: c0 | c2 and c1 | c3, which the weights follow,
        // and the pack puts the columns back in order: c0 c1 | c2 c3.
        const __m256i even = _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), _mm256_loadu_si256(wv));
        const __m256i odd = _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), _mm256_loadu_si256(wv + 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi32(even, odd));
    }
    __m128i a = _mm_and_si128(_mm256_castsi256_si128(alpha), _mm256_extracti128_si256(alpha, 1));
    a = _mm_and_si128(a, _mm_shuffle_epi32(a, 0x4E));
    a = _mm_and_si128(a, _mm_shuffle_epi32(a, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(a)) >> 24;
}

__attribute__((target("avx2"))) inline __m256i blend16Avx2(const uint16_t* h0, const uint16_t* h1,
                                                           __m256i weights) {
    const __m256i flip = _mm256_set1_epi16(int16_t(0x8000));
    const __m256i round = _mm256_set1_epi32(kBlendRound);
    const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0)), flip);
    const __m256i b = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1)), flip);
    const __m256i lo = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights), round), 16);
    const __m256i hi = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights), round), 16);
    return _mm256_packus_epi32(lo, hi); // in-half unpack and pack: lanes stay in order
}

__attribute__((target("avx2"))) void blendAvx2(const uint16_t* h0, const uint16_t* h1, uint32_t wy,
                                               uint8_t* out, size_t count) {
    const __m256i weights = _mm256_set1_epi32(int32_t((wy << 16) | (256 - wy)));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i r0 = blend16Avx2(h0 + i, h1 + i, weights);
        const __m256i r1 = blend16Avx2(h0 + i + 16, h1 + i + 16, weights);
        // The byte pack interleaves the halves of r0 and r1; put the quarters back in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    blendPlain(h0, h1, wy, out, i, count);
}

#endif

} // namespace

Level processorLevel() {
#ifdef PT_X86_ROWS
    static const Level level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return Level::Avx2;
        if (__builtin_cpu_supports("sse4.1"))
            return Level::Sse41;
        return Level::Plain;
    }();
    return level;
#else
    return Level::Plain;
#endif
}

ColumnPlan planColumns(const std::vector<Tap>& xs, Level level) {
    ColumnPlan plan;
    plan.level = level;
    if (level == Level::Plain)
        return plan;
    size_t begin = 0;
    while (begin < xs.size() && xs[begin].i1 != xs[begin].i0 + 1)
        ++begin;
    size_t end = begin;
    while (end < xs.size() && xs[end].i1 == xs[end].i0 + 1)
        ++end;
    end = begin + (end - begin) / 4 * 4;
    plan.runBegin = begin;
    plan.runEnd = end;
    plan.weights.resize((end - begin) * 8);
    int16_t* w = plan.weights.data();
    for (size_t g = begin; g < end; g += 4)
        for (size_t k : {0, 2, 1, 3})
            for (int lane = 0; lane < 4; ++lane) {
                *w++ = int16_t(256 - xs[g + k].w1);
                *w++ = int16_t(xs[g + k].w1);
            }
    return plan;
}

uint32_t filterRow(const uint8_t* row, const std::vector<Tap>& xs, const ColumnPlan& plan, uint16_t* out) {
    uint32_t alpha = filterPlain(row, xs.data(), 0, plan.runBegin, out);
#ifdef PT_X86_ROWS
    const size_t groups = (plan.runEnd - plan.runBegin) / 4;
    if (groups > 0) {
        const Tap* t = xs.data() + plan.runBegin;
        uint16_t* o = out + 4 * plan.runBegin;
        alpha &= plan.level == Level::Avx2 ? filterAvx2(row, t, plan.weights.data(), groups, o)
                                           : filterSse41(row, t, plan.weights.data(), groups, o);
    }
#endif
    return alpha & filterPlain(row, xs.data(), plan.runEnd, xs.size(), out);
}

void blendRows(Level level, const uint16_t* h0, const uint16_t* h1, uint32_t wy, uint8_t* out, size_t count) {
#ifdef PT_X86_ROWS
    if (level == Level::Avx2)
        return blendAvx2(h0, h1, wy, out, count);
    if (level == Level::Sse41)
        return blendSse41(h0, h1, wy, out, count);
#endif
    (void)level;
    blendPlain(h0, h1, wy, out, 0, count);
}

} // namespace pt::imaging::rows
