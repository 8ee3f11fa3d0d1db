#include "settings/keys.h"

#include <unordered_map>

namespace pt::settings {

namespace {

constexpr TavoValueType S = kTavoTypeString;
constexpr TavoValueType L = kTavoTypeLong;
constexpr TavoValueType U = kTavoTypeULong;
constexpr TavoValueType I = kTavoTypeInt64;
constexpr TavoValueType D = kTavoTypeDouble;

constexpr uint8_t V = kMaskVideo, P = kMaskPicture, T = kMaskText, A = kMaskAudio, X = kMaskTransition;
constexpr uint8_t VP = V | P, VA = V | A;

// Rows in Key order (checked below and by the tests against the shipped schemas).
constexpr PathInfo kTable[] = {
    {Key::Id, u"/Id", S, V | P | T | A | X, 0, u""},
    {Key::SourceFile, u"/Source/File", S, V | P | A, 0, u""},
    {Key::SourceDuration, u"/Source/Duration", I, VA, 0, nullptr},
    {Key::VideoIndex, u"/Source/Video/Index", L, V, 0, nullptr},
    {Key::VideoWidth, u"/Source/Video/Size/Width", U, V, 0, nullptr},
    {Key::VideoHeight, u"/Source/Video/Size/Height", U, V, 0, nullptr},
    {Key::VideoFrameRate, u"/Source/Video/FrameRate", D, V, 0, nullptr},
    {Key::PictureWidth, u"/Source/Picture/Size/Width", U, P, 0, nullptr},
    {Key::PictureHeight, u"/Source/Picture/Size/Height", U, P, 0, nullptr},
    {Key::AudioContained, u"/Source/Audio/Contained", U, V, 0, nullptr},
    {Key::AudioIndex, u"/Source/Audio/Index", L, VA, 0, nullptr},
    {Key::AudioSampleRate, u"/Source/Audio/SampleRate", U, VA, 0, nullptr},
    {Key::TrimStart, u"/Time/Trim/Start", I, VA, 0, nullptr},
    {Key::TrimEnd, u"/Time/Trim/End", I, VA, 0, nullptr},
    {Key::RenderStart, u"/Time/Render/Start", I, V | P | T | A | X, 0, nullptr},
    {Key::RenderDuration, u"/Time/Render/Duration", I, V | P | T | A | X, 0, nullptr},
    {Key::Mute, u"/AuralEffect/Mute", U, V, 0, nullptr},
    {Key::FadeInEnable, u"/AuralEffect/FadeIn/Enable", U, VA, 0, nullptr},
    {Key::FadeInLength, u"/AuralEffect/FadeIn/Length", U, VA, 0, nullptr},
    {Key::FadeOutEnable, u"/AuralEffect/FadeOut/Enable", U, VA, 0, nullptr},
    {Key::FadeOutLength, u"/AuralEffect/FadeOut/Length", U, VA, 0, nullptr},
    {Key::Volume, u"/AuralEffect/Volume", L, VA, 0, nullptr},
    {Key::MotionStyle, u"/Motion/Style", U, P, 0, nullptr},
    {Key::CropLeft, u"/Crop/Left", D, VP, 0, nullptr},
    {Key::CropTop, u"/Crop/Top", D, VP, 0, nullptr},
    {Key::CropWidth, u"/Crop/Width", D, VP, 1, nullptr},
    {Key::CropHeight, u"/Crop/Height", D, VP, 1, nullptr},
    {Key::RotateDegree, u"/Rotate/Degree", U, VP, 0, nullptr},
    {Key::FlipHorizontal, u"/Rotate/Flip/Horizontal", U, VP, 0, nullptr},
    {Key::FlipVertical, u"/Rotate/Flip/Vertical", U, VP, 0, nullptr},
    {Key::FitMode, u"/Fit/Mode", U, VP, 0, nullptr}, // absent: stretched, as projects made before it
    {Key::BlurEnable, u"/VisualEffect/Blur/Enable", U, VP, 0, nullptr},
    {Key::BlurRadius, u"/VisualEffect/Blur/radius", L, VP, 0, nullptr},
    {Key::SharpenEnable, u"/VisualEffect/Sharpen/Enable", U, VP, 0, nullptr},
    {Key::SharpenRadius, u"/VisualEffect/Sharpen/radius", L, VP, 0, nullptr},
    {Key::SharpenAmount, u"/VisualEffect/Sharpen/amount", L, VP, 0, nullptr},
    {Key::TintEnable, u"/VisualEffect/Tint/Enable", U, VP, 0, nullptr},
    {Key::TintHue, u"/VisualEffect/Tint/hue", L, VP, 0, nullptr},
    {Key::TintAmount, u"/VisualEffect/Tint/amount", L, VP, 0, nullptr},
    {Key::BrightnessContrastEnable, u"/VisualEffect/BrightnessContrast/Enable", U, VP, 0, nullptr},
    {Key::Brightness, u"/VisualEffect/BrightnessContrast/brightness", L, VP, 0, nullptr},
    {Key::Contrast, u"/VisualEffect/BrightnessContrast/contrast", L, VP, 0, nullptr},
    {Key::HslEnable, u"/VisualEffect/HueSaturationLightness/Enable", U, VP, 0, nullptr},
    {Key::HslHue, u"/VisualEffect/HueSaturationLightness/hue", L, VP, 0, nullptr},
    {Key::HslSaturation, u"/VisualEffect/HueSaturationLightness/saturation", L, VP, 0, nullptr},
    {Key::HslLightness, u"/VisualEffect/HueSaturationLightness/lightness", L, VP, 0, nullptr},
    {Key::ColorBalanceEnable, u"/VisualEffect/ColorBalance/Enable", U, VP, 0, nullptr},
    {Key::CyanRed, u"/VisualEffect/ColorBalance/cyanRed", L, VP, 0, nullptr},
    {Key::MagentaGreen, u"/VisualEffect/ColorBalance/magentaGreen", L, VP, 0, nullptr},
    {Key::YellowBlue, u"/VisualEffect/ColorBalance/yellowBlue", L, VP, 0, nullptr},
    {Key::LevelsEnable, u"/VisualEffect/Levels/Enable", U, VP, 0, nullptr},
    {Key::LevelsHighlight, u"/VisualEffect/Levels/highlight", L, VP, 0, nullptr},
    {Key::LevelsMidtone, u"/VisualEffect/Levels/midtone", L, VP, 0, nullptr},
    {Key::LevelsShadow, u"/VisualEffect/Levels/shadow", L, VP, 0, nullptr},
    {Key::GrayEnable, u"/VisualEffect/Gray/Enable", U, VP, 0, nullptr},
    {Key::InverseEnable, u"/VisualEffect/Inverse/Enable", U, VP, 0, nullptr},
    {Key::ThresholdEnable, u"/VisualEffect/Threshold/Enable", U, VP, 0, nullptr},
    {Key::ThresholdLevel, u"/VisualEffect/Threshold/level", L, VP, 0, nullptr},
    {Key::MosaicEnable, u"/VisualEffect/Mosaic/Enable", U, VP, 0, nullptr},
    {Key::MosaicBlock, u"/VisualEffect/Mosaic/block", L, VP, 0, nullptr},
    {Key::HalftoneEnable, u"/VisualEffect/Halftone/Enable", U, VP, 0, nullptr},
    {Key::Grid3dEnable, u"/VisualEffect/3DGrid/Enable", U, VP, 0, nullptr},
    {Key::Grid3dSize, u"/VisualEffect/3DGrid/size", L, VP, 0, nullptr},
    {Key::Grid3dDepth, u"/VisualEffect/3DGrid/depth", L, VP, 0, nullptr},
    {Key::NoiseEnable, u"/VisualEffect/Noisify/Enable", U, VP, 0, nullptr},
    {Key::NoiseLevel, u"/VisualEffect/Noisify/level", L, VP, 0, nullptr},
    {Key::HorzBlindsEnable, u"/VisualEffect/HorzBlinds/Enable", U, VP, 0, nullptr},
    {Key::HorzBlindsWidth, u"/VisualEffect/HorzBlinds/width", L, VP, 0, nullptr},
    {Key::HorzBlindsOpacity, u"/VisualEffect/HorzBlinds/opacity", L, VP, 0, nullptr},
    {Key::HorzBlindsColor, u"/VisualEffect/HorzBlinds/blind", U, VP, 0, nullptr},
    {Key::VertBlindsEnable, u"/VisualEffect/VertBlinds/Enable", U, VP, 0, nullptr},
    {Key::VertBlindsWidth, u"/VisualEffect/VertBlinds/width", L, VP, 0, nullptr},
    {Key::VertBlindsOpacity, u"/VisualEffect/VertBlinds/opacity", L, VP, 0, nullptr},
    {Key::VertBlindsColor, u"/VisualEffect/VertBlinds/blind", U, VP, 0, nullptr},
    {Key::Caption, u"/Text/Caption", S, T, 0, u""},
    {Key::HAlign, u"/Text/HAlign", S, T, 0, u""},
    {Key::VAlign, u"/Text/VAlign", S, T, 0, u""},
    {Key::FontName, u"/Font/Name", S, T, 0, u""},
    {Key::FontSize, u"/Font/Size", U, T, 16, nullptr},
    {Key::FontBold, u"/Font/Bold", U, T, 0, nullptr},
    {Key::FontItalic, u"/Font/Italic", U, T, 0, nullptr},
    {Key::FontUnderline, u"/Font/Underline", U, T, 0, nullptr},
    {Key::LayoutLeft, u"/Layout/Left", D, T, 0, nullptr},
    {Key::LayoutTop, u"/Layout/Top", D, T, 0, nullptr},
    {Key::LayoutWidth, u"/Layout/Width", D, T, 0, nullptr},
    {Key::LayoutHeight, u"/Layout/Height", D, T, 0, nullptr},
    {Key::ForegroundFace, u"/Foreground/Face", S, T, 0, u""},
    {Key::ForegroundColor, u"/Foreground/Color", U, T, 0xFFFFFF, nullptr},
    {Key::ForegroundTexture, u"/Foreground/Texture", S, T, 0, u""},
    {Key::ForegroundOpacity, u"/Foreground/Opacity", U, T, 255, nullptr},
    {Key::HaloEnable, u"/Foreground/Halation/Enable", U, T, 0, nullptr},
    {Key::HaloColor, u"/Foreground/Halation/Color", U, T, 0xFFFFFF, nullptr},
    {Key::HaloSize, u"/Foreground/Halation/Size", U, T, 1, nullptr},
    {Key::ShadowEnable, u"/Shadow/Enable", U, T, 0, nullptr},
    {Key::ShadowColor, u"/Shadow/Color", U, T, 0xFFFFFF, nullptr},
    {Key::ShadowOffsetX, u"/Shadow/OffsetX", D, T, 0, nullptr},
    {Key::ShadowOffsetY, u"/Shadow/OffsetY", D, T, 0, nullptr},
    {Key::ShadowTransparency, u"/Shadow/Transparency", U, T, 255, nullptr},
    {Key::BackgroundEnable, u"/Background/Enable", U, T, 0, nullptr},
    {Key::BackgroundColor, u"/Background/Color", U, T, 0xFFFFFF, nullptr},
    {Key::BackgroundTransparency, u"/Background/Transparency", U, T, 255, nullptr},
    {Key::TransitionAction, u"/Transition/Action", S, X, 0, u""},
};
static_assert(std::size(kTable) == kKeyCount, "one row per key");

constexpr bool rowsInKeyOrder() {
    for (size_t i = 0; i < std::size(kTable); ++i)
        if (size_t(kTable[i].key) != i)
            return false;
    return true;
}
static_assert(rowsInKeyOrder(), "rows in Key order");

} // namespace

std::span<const PathInfo> pathTable() {
    return kTable;
}

const PathInfo& pathInfo(Key key) {
    return kTable[size_t(key) < kKeyCount ? size_t(key) : 0];
}

Key keyOf(std::u16string_view path) {
    static const std::unordered_map<std::u16string_view, Key> index = [] {
        std::unordered_map<std::u16string_view, Key> map;
        for (const PathInfo& row : kTable)
            map.emplace(row.path, row.key);
        return map;
    }();
    const auto it = index.find(path);
    return it == index.end() ? Key::Count : it->second;
}

} // namespace pt::settings
