// Bilinear drawing of one bitmap region into another, with our own fixed-point sampler: exact
// where a destination pixel centre falls on a source pixel centre, and fast enough to scale a
// large picture every frame.
#include "internal.h"
#include "scale_rows.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace pt::imaging {

namespace {

using rows::Tap;

// Destination pixels [d0, d1) whose centres lie in [destPos, destPos + destLen), clipped to
// [0, limit).
void coveredRange(double destPos, double destLen, int32_t limit, int32_t& d0, int32_t& d1) {
    d0 = int32_t(std::clamp(std::ceil(destPos - 0.5), 0.0, double(limit)));
    d1 = int32_t(std::clamp(std::ceil(destPos + destLen - 0.5), 0.0, double(limit)));
}

std::vector<Tap> taps(int32_t d0, int32_t d1, double destPos, double destLen, double srcPos, double srcLen,
                      int32_t lo, int32_t hi) {
    std::vector<Tap> t(size_t(std::max(0, d1 - d0)));
    const double scale = srcLen / destLen;
    for (int32_t d = d0; d < d1; ++d) {
        // Clamped first so that no conversion below can overflow.
        const double s =
            std::clamp(srcPos + (d + 0.5 - destPos) * scale - 0.5, double(lo) - 1, double(hi) + 1);
        double f = std::floor(s);
        int32_t i0 = int32_t(f);
        int32_t w1 = int32_t(std::lround((s - f) * 256.0));
        if (w1 == 256) {
            ++i0;
            w1 = 0;
        }
        int32_t i1 = i0 + 1;
        if (i0 < lo) {
            i0 = i1 = lo;
            w1 = 0;
        } else if (i1 > hi) {
            i0 = i1 = std::min(i0, hi);
            w1 = 0;
        }
        t[size_t(d - d0)] = Tap{i0, i1, w1};
    }
    return t;
}

inline uint8_t lerp2(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
    const uint32_t top = p00 * (256 - wx) + p01 * wx;
    const uint32_t bottom = p10 * (256 - wx) + p11 * wx;
    return uint8_t((top * (256 - wy) + bottom * wy + 32768) >> 16);
}

// One destination row, pixel by pixel: any source, any alpha, either compositing mode.
template <int SrcBpp, int DstBpp>
void drawRowGeneral(const uint8_t* row0, const uint8_t* row1, uint32_t wy, const std::vector<Tap>& xs,
                    uint8_t* out, CompositingMode mode) {
    for (size_t c = 0; c < xs.size(); ++c, out += DstBpp) {
        const Tap tx = xs[c];
        const uint8_t* p00 = row0 + size_t(tx.i0) * SrcBpp;
        const uint8_t* p01 = row0 + size_t(tx.i1) * SrcBpp;
        const uint8_t* p10 = row1 + size_t(tx.i0) * SrcBpp;
        const uint8_t* p11 = row1 + size_t(tx.i1) * SrcBpp;
        const uint32_t wx = uint32_t(tx.w1);
        uint8_t px[4];
        if (SrcBpp == 3 || (p00[3] & p01[3] & p10[3] & p11[3]) == 255) {
            for (int k = 0; k < 3; ++k)
                px[k] = lerp2(p00[k], p01[k], p10[k], p11[k], wx, wy);
            px[3] = 255;
        } else {
            // Mixed alpha: interpolate alpha-weighted colours so that transparent pixels
            // lend no colour.
            const float fx = float(wx) / 256.f, fy = float(wy) / 256.f;
            const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            const uint8_t* p[4] = {p00, p01, p10, p11};
            float a = 0, acc[3] = {0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                const float wa = w[i] * p[i][3];
                a += wa;
                for (int k = 0; k < 3; ++k)
                    acc[k] += wa * p[i][k];
            }
            if (a <= 0.f) {
                px[0] = px[1] = px[2] = px[3] = 0;
            } else {
                for (int k = 0; k < 3; ++k)
                    px[k] = uint8_t(std::min(255.f, acc[k] / a + 0.5f));
                px[3] = uint8_t(std::min(255.f, a + 0.5f));
            }
        }
        if (mode == CompositingMode::SourceCopy || px[3] == 255) {
            for (int k = 0; k < DstBpp; ++k)
                out[k] = px[k];
            continue;
        }
        if (px[3] == 0)
            continue;
        // Source over, straight alpha.
        const uint32_t sa = px[3];
        const uint32_t da = DstBpp == 4 ? out[3] : 255;
        const uint32_t dw = da * (255 - sa);  // destination weight × 255
        const uint32_t oa255 = sa * 255 + dw; // output alpha × 255
        for (int k = 0; k < 3; ++k)
            out[k] = uint8_t((px[k] * sa * 255 + out[k] * dw + oa255 / 2) / oa255);
        if (DstBpp == 4)
            out[3] = uint8_t((oa255 + 127) / 255);
    }
}

// Destination rows [rowBegin, rowEnd). A 32-bit source is filtered in two passes: each source row
// horizontally once (kept while successive destination rows use it), then every destination row
// as a blend of two filtered rows. Where the pixels a row samples are all opaque the result is a
// plain copy, whatever the compositing mode; other rows go pixel by pixel. Both ways give the same
// values as the one-pass formula of lerp2.
template <int SrcBpp, int DstBpp>
void drawRows(const Bitmap::Impl& src, Bitmap::Impl& dst, const std::vector<Tap>& xs,
              const rows::ColumnPlan& plan, const std::vector<Tap>& ys, int32_t dx0, int32_t dy0,
              CompositingMode mode, int32_t rowBegin, int32_t rowEnd) {
    const size_t n = xs.size();
    struct Filtered {
        int32_t row = -1;
        uint32_t alpha = 0;
        std::vector<uint16_t> lanes;
    } cache[2];
    if (SrcBpp == 4)
        for (auto& f : cache)
            f.lanes.resize(4 * n);
    auto filtered = [&](int32_t row, int32_t keep) -> const Filtered& {
        for (auto& f : cache)
            if (f.row == row)
                return f;
        // Replace the entry that the other tap of this destination row does not need.
        Filtered& f = cache[0].row == keep ? cache[1] : cache[0];
        f.row = row;
        f.alpha = rows::filterRow(src.bits + size_t(row) * size_t(src.stride), xs, plan, f.lanes.data());
        return f;
    };
    for (int32_t r = rowBegin; r < rowEnd; ++r) {
        const Tap ty = ys[size_t(r)];
        const uint8_t* row0 = src.bits + size_t(ty.i0) * size_t(src.stride);
        const uint8_t* row1 = src.bits + size_t(ty.i1) * size_t(src.stride);
        uint8_t* out = dst.bits + size_t(dy0 + r) * size_t(dst.stride) + size_t(dx0) * DstBpp;
        const uint32_t wy = uint32_t(ty.w1);
        if (SrcBpp == 4) {
            const Filtered& f0 = filtered(ty.i0, ty.i1);
            const Filtered& f1 = filtered(ty.i1, ty.i0);
            if ((f0.alpha & f1.alpha) == 0xFF) {
                const uint16_t* h0 = f0.lanes.data();
                const uint16_t* h1 = f1.lanes.data();
                const uint32_t w0 = 256 - wy;
                if (DstBpp == 4) {
                    rows::blendRows(plan.level, h0, h1, wy, out, 4 * n);
                } else {
                    for (size_t c = 0; c < n; ++c)
                        for (int k = 0; k < 3; ++k)
                            out[3 * c + k] = uint8_t(
                                (uint32_t(h0[4 * c + k]) * w0 + uint32_t(h1[4 * c + k]) * wy + 32768) >> 16);
                }
                continue;
            }
        }
        drawRowGeneral<SrcBpp, DstBpp>(row0, row1, wy, xs, out, mode);
    }
}

} // namespace

HRESULT drawScaled(const Bitmap::Impl& src, const RectF& source, Bitmap::Impl& dst, const RectF& dest,
                   CompositingMode mode) {
    for (double v :
         {source.x, source.y, source.width, source.height, dest.x, dest.y, dest.width, dest.height})
        if (!std::isfinite(v))
            return E_INVALIDARG;
    if (!(source.width > 0) || !(source.height > 0) || !(dest.width > 0) || !(dest.height > 0))
        return S_FALSE;
    // Samples stay within the pixels the source rectangle touches.
    const int32_t xlo = int32_t(std::clamp(std::floor(source.x), 0.0, double(src.width)));
    const int32_t xhi = int32_t(std::clamp(std::ceil(source.x + source.width), 0.0, double(src.width))) - 1;
    const int32_t ylo = int32_t(std::clamp(std::floor(source.y), 0.0, double(src.height)));
    const int32_t yhi = int32_t(std::clamp(std::ceil(source.y + source.height), 0.0, double(src.height))) - 1;
    if (xhi < xlo || yhi < ylo)
        return S_FALSE;
    int32_t dx0, dx1, dy0, dy1;
    coveredRange(dest.x, dest.width, dst.width, dx0, dx1);
    coveredRange(dest.y, dest.height, dst.height, dy0, dy1);
    if (dx1 <= dx0 || dy1 <= dy0)
        return S_FALSE;
    const auto xs = taps(dx0, dx1, dest.x, dest.width, source.x, source.width, xlo, xhi);
    const auto ys = taps(dy0, dy1, dest.y, dest.height, source.y, source.height, ylo, yhi);
    const int sb = bytesPerPixel(src.format), db = bytesPerPixel(dst.format);
    const rows::ColumnPlan plan =
        sb == 4 ? rows::planColumns(xs, rows::processorLevel()) : rows::ColumnPlan{};
    auto run = [&](auto fn) {
        parallelFor(dy1 - dy0, int64_t(dx1 - dx0) * 16, [&](int32_t b, int32_t e) { fn(b, e); });
    };
    if (sb == 4 && db == 4)
        run([&](int32_t b, int32_t e) { drawRows<4, 4>(src, dst, xs, plan, ys, dx0, dy0, mode, b, e); });
    else if (sb == 4 && db == 3)
        run([&](int32_t b, int32_t e) { drawRows<4, 3>(src, dst, xs, plan, ys, dx0, dy0, mode, b, e); });
    else if (sb == 3 && db == 4)
        run([&](int32_t b, int32_t e) { drawRows<3, 4>(src, dst, xs, plan, ys, dx0, dy0, mode, b, e); });
    else
        run([&](int32_t b, int32_t e) { drawRows<3, 3>(src, dst, xs, plan, ys, dx0, dy0, mode, b, e); });
    return S_OK;
}

} // namespace pt::imaging
