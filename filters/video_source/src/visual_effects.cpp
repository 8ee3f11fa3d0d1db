#include "visual_effects.h"

#include "frame_geometry.h"

namespace pt::video {

namespace im = pt::imaging;

int32_t rotateFlipOf(const VisualEffectParams& p) {
    return rotateFlipType(p.rotateDegree, p.flipHorizontal, p.flipVertical);
}

bool isNeutral(const VisualEffectParams& p) {
    return !p.blur && !p.sharpen && !p.tint && !p.brightnessContrast && !p.hsl && !p.colorBalance &&
           !p.levels && rotateFlipOf(p) == 0 && !p.pixels.any();
}

void applyVisualEffects(im::Bitmap& bitmap, const VisualEffectParams& p, uint32_t noiseSeed) {
    if (bitmap.isNull() || bitmap.format() != im::PixelFormat::Bgra32)
        return;
    // Stage 1: the image effects; each refuses values outside its range and leaves the picture.
    const im::ImageView view = bitmap.view();
    if (p.blur)
        im::applyEffect(view, im::BlurParams{float(p.blurRadius), false});
    if (p.sharpen)
        im::applyEffect(view, im::SharpenParams{float(p.sharpenRadius), float(p.sharpenAmount)});
    if (p.tint)
        im::applyEffect(view, im::TintParams{p.tintHue, p.tintAmount});
    if (p.brightnessContrast)
        im::applyEffect(view, im::BrightnessContrastParams{p.brightness, p.contrast});
    if (p.hsl)
        im::applyEffect(view, im::HueSaturationLightnessParams{p.hue, p.saturation, p.lightness});
    if (p.colorBalance)
        im::applyEffect(view, im::ColorBalanceParams{p.cyanRed, p.magentaGreen, p.yellowBlue});
    if (p.levels)
        im::applyEffect(view, im::LevelsParams{p.highlight, p.midtone, p.shadow});

    // Stage 2: one rotate-flip step.
    if (const int32_t type = rotateFlipOf(p); type != 0)
        bitmap.rotateFlip(static_cast<im::RotateFlip>(type));

    // Stage 3: the pixel processors, on the bitmap's rows seen bottom-up.
    if (p.pixels.any()) {
        const PixelView pixels{bitmap.bits(), bitmap.width(), bitmap.height(), bitmap.stride()};
        applyPixelEffects(pixels, p.pixels, noiseSeed);
    }
}

} // namespace pt::video
