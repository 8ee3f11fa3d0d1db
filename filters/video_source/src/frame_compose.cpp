#include "frame_compose.h"

#include "imaging/effects.h"
#include "imaging/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pt::video {

namespace im = pt::imaging;

namespace {

constexpr im::Color kOpaqueBlack = im::Color::fromArgb(255, 0, 0, 0);
// The fill is blurred at a sixteenth of the frame's size (cheap, and smooth once brought up).
constexpr int32_t kFillReduction = 16;
constexpr float kFillBlurRadius = 3.0f;
// The fill is darkened to 60 % so the picture in front stands out.
constexpr uint32_t kFillBrightness = 154; // of 256

im::RectF toRectF(const FrameRect& r) {
    return im::RectF{r.x, r.y, r.width, r.height};
}

} // namespace

void flattenOnBlack(im::Bitmap& picture) {
    const int32_t w = picture.width(), h = picture.height();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = picture.bits() + size_t(y) * size_t(picture.stride());
        for (int32_t x = 0; x < w; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 255)
                continue;
            p[0] = uint8_t((p[0] * a + 127) / 255);
            p[1] = uint8_t((p[1] * a + 127) / 255);
            p[2] = uint8_t((p[2] * a + 127) / 255);
            p[3] = 255;
        }
    }
}

void coverSize(int32_t width, int32_t height, int32_t needW, int32_t needH, int32_t* outW, int32_t* outH) {
    *outW = width;
    *outH = height;
    if (width <= 0 || height <= 0 || needW <= 0 || needH <= 0)
        return;
    const double s = std::min(1.0, std::max(double(needW) / width, double(needH) / height));
    *outW = std::max(1, int32_t(std::ceil(width * s)));
    *outH = std::max(1, int32_t(std::ceil(height * s)));
}

FrameRect pictureRectInFrame(pt::settings::FitMode mode, int32_t pictureWidth, int32_t pictureHeight,
                             int32_t frameWidth, int32_t frameHeight) {
    const FrameRect whole{0, 0, double(pictureWidth), double(pictureHeight)};
    const FitPlacement p = fitPlacement(mode, whole, frameWidth, frameHeight);
    if (!(p.source.width > 0) || !(p.source.height > 0))
        return p.dest;
    const double kx = p.dest.width / p.source.width, ky = p.dest.height / p.source.height;
    return FrameRect{p.dest.x - p.source.x * kx, p.dest.y - p.source.y * ky, pictureWidth * kx,
                     pictureHeight * ky};
}

im::Bitmap makeBlurredFill(const im::Bitmap& picture, const FrameRect& region, int32_t width, int32_t height,
                           FillSize size) {
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    FrameRect whole = region;
    if (!(whole.width > 0) || !(whole.height > 0))
        whole = FrameRect{0, 0, double(picture.width()), double(picture.height())};
    // The part of the region with the frame's shape, at its centre.
    const FrameRect cut = fitPlacement(pt::settings::FitMode::Fill, whole, width, height).source;
    const int32_t sw = std::max(1, width / kFillReduction), sh = std::max(1, height / kFillReduction);
    // A picture's fill is brought down in two steps: averaged over every pixel to about twice the
    // small size (no aliasing), then drawn into the small size. A video frame's is drawn straight
    // into the small size: the blur hides what the cheaper draw misses, and it runs every frame.
    const double scale =
        size == FillSize::Frame ? std::min(1.0, 2.0 * std::max(sw / cut.width, sh / cut.height)) : 1.0;
    const int32_t mw = std::max(1, int32_t(std::ceil(picture.width() * scale)));
    const int32_t mh = std::max(1, int32_t(std::ceil(picture.height() * scale)));
    im::Bitmap shrunk = scale < 1.0 ? picture.shrunk(mw, mh) : im::Bitmap();
    if (scale < 1.0 && shrunk.isNull())
        return {};
    const im::Bitmap& mid = scale < 1.0 ? shrunk : picture;
    const double kx = double(mid.width()) / picture.width(), ky = double(mid.height()) / picture.height();
    im::Bitmap small(sw, sh);
    if (small.isNull())
        return {};
    {
        im::Graphics g(small);
        g.clear(kOpaqueBlack);
        g.drawImage(mid, im::RectF{0, 0, double(sw), double(sh)},
                    im::RectF{cut.x * kx, cut.y * ky, cut.width * kx, cut.height * ky});
    }
    im::applyEffect(small.view(), im::BlurParams{kFillBlurRadius, false});
    for (int32_t y = 0; y < sh; ++y) {
        uint8_t* p = small.bits() + size_t(y) * size_t(small.stride());
        for (int32_t x = 0; x < sw; ++x, p += 4) {
            p[0] = uint8_t((p[0] * kFillBrightness) >> 8);
            p[1] = uint8_t((p[1] * kFillBrightness) >> 8);
            p[2] = uint8_t((p[2] * kFillBrightness) >> 8);
            p[3] = 255;
        }
    }
    return size == FillSize::Frame ? small.scaled(width, height) : std::move(small);
}

HRESULT composeFitted(const im::Bitmap& picture, const FrameRect& view, pt::settings::FitMode mode,
                      const im::Bitmap* fill, im::Bitmap& frame) {
    const FitPlacement place = fitPlacement(mode, view, frame.width(), frame.height());
    if (!place.coversFrame) {
        const bool hasFill = fill && !fill->isNull() && fill->format() == frame.format();
        if (hasFill && fill->width() == frame.width() && fill->height() == frame.height()) {
            const size_t row = size_t(frame.width()) * 4;
            for (int32_t y = 0; y < frame.height(); ++y)
                std::memcpy(frame.bits() + size_t(y) * size_t(frame.stride()),
                            fill->bits() + size_t(y) * size_t(fill->stride()), row);
        } else if (hasFill) {
            // A small fill is brought up into the two bars only: the picture covers the rest.
            const double fw = frame.width(), fh = frame.height();
            const double kx = fill->width() / fw, ky = fill->height() / fh;
            const FrameRect& d = place.dest;
            const bool side = d.width < fw; // bars left and right, else above and below
            const FrameRect bars[2] = {
                side ? FrameRect{0, 0, d.x, fh} : FrameRect{0, 0, fw, d.y},
                side ? FrameRect{d.x + d.width, 0, fw - d.x - d.width, fh}
                     : FrameRect{0, d.y + d.height, fw, fh - d.y - d.height}};
            im::Graphics g(frame);
            for (const FrameRect& bar : bars)
                if (bar.width > 0 && bar.height > 0)
                    g.drawImage(*fill, toRectF(bar),
                                im::RectF{bar.x * kx, bar.y * ky, bar.width * kx, bar.height * ky});
        } else {
            im::Graphics(frame).clear(kOpaqueBlack);
        }
    }
    if (picture.isNull())
        return E_FAIL;
    im::Graphics g(frame);
    return g.drawImage(picture, toRectF(place.dest), toRectF(place.source));
}

} // namespace pt::video
