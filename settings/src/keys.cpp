/*
 * Defines the fixed schema of clip property paths: one row per Key giving its path, value type,
 * the clip kinds it applies to and its category, plus two further columns. Compile-time checks
 * require exactly one row per key, rows in Key order and a category on every row. Those checks let
 * pathInfo index the table directly by key. keyOf maps a path back to its key through a hash index
 * built on first use. categoryOf chains the two lookups and reports Category::None for any path
 * outside the table.
 */
#include "settings/keys.h"

#include <unordered_map>

namespace pt::settings {

namespace {

// One-letter aliases for the value types keep each table row on one line: S string, L Long, U
// ULong, I Int64, D double.
constexpr TavoValueType S = kTavoTypeString;
constexpr TavoValueType L = kTavoTypeLong;
constexpr TavoValueType U = kTavoTypeULong;
constexpr TavoValueType I = kTavoTypeInt64;
constexpr TavoValueType D = kTavoTypeDouble;

// Aliases for the clip-kind masks, OR-ed in a row to list every kind a path applies to. Only the
// /Id, /Time/Render/Start, /Time/Render/Duration and /Transition/Action rows include X.
constexpr uint8_t V = kMaskVideo, P = kMaskPicture, T = kMaskText, A = kMaskAudio, X = kMaskTransition;
// VP marks rows shared by video and picture clips, such as crop, rotation and the visual effects;
// VA marks rows shared by video and audio clips, such as trim and fades. Every S row carries u""
// in the sixth column and every other row nullptr. The fifth column is 0 except on rows such as
// /Crop/Width and /Crop/Height (1), /Font/Size (16), the color rows (0xFFFFFF) and the opacity and
// transparency rows (255). Paths are matched exactly, and effect parameters are lowercase beside a
// capitalised Enable, as in /VisualEffect/Blur/Enable and /VisualEffect/Blur/radius.
constexpr uint8_t VP = V | P, VA = V | A;

using C = Category;

// Rows in Key order (checked below and by the tests against the shipped schemas).
constexpr PathInfo kTable[] = {
    {Key::Id, u"/Id", S, V | P | T | A | X, 0, u"", C::Identity},
    {Key::SourceFile, u"/Source/File", S, V | P | A, 0, u"", C::Source},
    {Key::SourceDuration, u"/Source/Duration", I, VA, 0, nullptr, C::Source},
    {Key::VideoIndex, u"/Source/Video/Index", L, V, 0, nullptr, C::Source},
    {Key::VideoWidth, u"/Source/Video/Size/Width", U, V, 0, nullptr, C::Source},
    {Key::VideoHeight, u"/Source/Video/Size/Height", U, V, 0, nullptr, C::Source},
    {Key::VideoFrameRate, u"/Source/Video/FrameRate", D, V, 0, nullptr, C::Source},
    {Key::PictureWidth, u"/Source/Picture/Size/Width", U, P, 0, nullptr, C::Source},
    {Key::PictureHeight, u"/Source/Picture/Size/Height", U, P, 0, nullptr, C::Source},
    {Key::AudioContained, u"/Source/Audio/Contained", U, V, 0, nullptr, C::Source},
    {Key::AudioIndex, u"/Source/Audio/Index", L, VA, 0, nullptr, C::Source},
    {Key::AudioSampleRate, u"/Source/Audio/SampleRate", U, VA, 0, nullptr, C::Source},
    {Key::TrimStart, u"/Time/Trim/Start", I, VA, 0, nullptr, C::Trim},
    {Key::TrimEnd, u"/Time/Trim/End", I, VA, 0, nullptr, C::Trim},
    {Key::RenderStart, u"/Time/Render/Start", I, V | P | T | A | X, 0, nullptr, C::Placement},
    {Key::RenderDuration, u"/Time/Render/Duration", I, V | P | T | A | X, 0, nullptr, C::Placement},
    {Key::Mute, u"/AuralEffect/Mute", U, V, 0, nullptr, C::Sound},
    {Key::FadeInEnable, u"/AuralEffect/FadeIn/Enable", U, VA, 0, nullptr, C::Sound},
    {Key::FadeInLength, u"/AuralEffect/FadeIn/Length", U, VA, 0, nullptr, C::Sound},
    {Key::FadeOutEnable, u"/AuralEffect/FadeOut/Enable", U, VA, 0, nullptr, C::Sound},
    {Key::FadeOutLength, u"/AuralEffect/FadeOut/Length", U, VA, 0, nullptr, C::Sound},
    {Key::Volume, u"/AuralEffect/Volume", L, VA, 0, nullptr, C::Sound},
    {Key::MotionStyle, u"/Motion/Style", U, P, 0, nullptr, C::Motion},
    {Key::CropLeft, u"/Crop/Left", D, VP, 0, nullptr, C::Crop},
    {Key::CropTop, u"/Crop/Top", D, VP, 0, nullptr, C::Crop},
    {Key::CropWidth, u"/Crop/Width", D, VP, 1, nullptr, C::Crop},
    {Key::CropHeight, u"/Crop/Height", D, VP, 1, nullptr, C::Crop},
    {Key::RotateDegree, u"/Rotate/Degree", U, VP, 0, nullptr, C::Look},
    {Key::FlipHorizontal, u"/Rotate/Flip/Horizontal", U, VP, 0, nullptr, C::Look},
    {Key::FlipVertical, u"/Rotate/Flip/Vertical", U, VP, 0, nullptr, C::Look},
    // absent: stretched, as projects made before it
    {Key::FitMode, u"/Fit/Mode", U, VP, 0, nullptr, C::Look},
    {Key::BlurEnable, u"/VisualEffect/Blur/Enable", U, VP, 0, nullptr, C::Look},
    {Key::BlurRadius, u"/VisualEffect/Blur/radius", L, VP, 0, nullptr, C::Look},
    {Key::SharpenEnable, u"/VisualEffect/Sharpen/Enable", U, VP, 0, nullptr, C::Look},
    {Key::SharpenRadius, u"/VisualEffect/Sharpen/radius", L, VP, 0, nullptr, C::Look},
    {Key::SharpenAmount, u"/VisualEffect/Sharpen/amount", L, VP, 0, nullptr, C::Look},
    {Key::TintEnable, u"/VisualEffect/Tint/Enable", U, VP, 0, nullptr, C::Look},
    {Key::TintHue, u"/VisualEffect/Tint/hue", L, VP, 0, nullptr, C::Look},
    {Key::TintAmount, u"/VisualEffect/Tint/amount", L, VP, 0, nullptr, C::Look},
    {Key::BrightnessContrastEnable, u"/VisualEffect/BrightnessContrast/Enable", U, VP, 0, nullptr, C::Look},
    {Key::Brightness, u"/VisualEffect/BrightnessContrast/brightness", L, VP, 0, nullptr, C::Look},
    {Key::Contrast, u"/VisualEffect/BrightnessContrast/contrast", L, VP, 0, nullptr, C::Look},
    {Key::HslEnable, u"/VisualEffect/HueSaturationLightness/Enable", U, VP, 0, nullptr, C::Look},
    {Key::HslHue, u"/VisualEffect/HueSaturationLightness/hue", L, VP, 0, nullptr, C::Look},
    {Key::HslSaturation, u"/VisualEffect/HueSaturationLightness/saturation", L, VP, 0, nullptr, C::Look},
    {Key::HslLightness, u"/VisualEffect/HueSaturationLightness/lightness", L, VP, 0, nullptr, C::Look},
    {Key::ColorBalanceEnable, u"/VisualEffect/ColorBalance/Enable", U, VP, 0, nullptr, C::Look},
    {Key::CyanRed, u"/VisualEffect/ColorBalance/cyanRed", L, VP, 0, nullptr, C::Look},
    {Key::MagentaGreen, u"/VisualEffect/ColorBalance/magentaGreen", L, VP, 0, nullptr, C::Look},
    {Key::YellowBlue, u"/VisualEffect/ColorBalance/yellowBlue", L, VP, 0, nullptr, C::Look},
    {Key::LevelsEnable, u"/VisualEffect/Levels/Enable", U, VP, 0, nullptr, C::Look},
    {Key::LevelsHighlight, u"/VisualEffect/Levels/highlight", L, VP, 0, nullptr, C::Look},
    {Key::LevelsMidtone, u"/VisualEffect/Levels/midtone", L, VP, 0, nullptr, C::Look},
    {Key::LevelsShadow, u"/VisualEffect/Levels/shadow", L, VP, 0, nullptr, C::Look},
    {Key::GrayEnable, u"/VisualEffect/Gray/Enable", U, VP, 0, nullptr, C::Look},
    {Key::InverseEnable, u"/VisualEffect/Inverse/Enable", U, VP, 0, nullptr, C::Look},
    {Key::ThresholdEnable, u"/VisualEffect/Threshold/Enable", U, VP, 0, nullptr, C::Look},
    {Key::ThresholdLevel, u"/VisualEffect/Threshold/level", L, VP, 0, nullptr, C::Look},
    {Key::MosaicEnable, u"/VisualEffect/Mosaic/Enable", U, VP, 0, nullptr, C::Look},
    {Key::MosaicBlock, u"/VisualEffect/Mosaic/block", L, VP, 0, nullptr, C::Look},
    {Key::HalftoneEnable, u"/VisualEffect/Halftone/Enable", U, VP, 0, nullptr, C::Look},
    {Key::Grid3dEnable, u"/VisualEffect/3DGrid/Enable", U, VP, 0, nullptr, C::Look},
    {Key::Grid3dSize, u"/VisualEffect/3DGrid/size", L, VP, 0, nullptr, C::Look},
    {Key::Grid3dDepth, u"/VisualEffect/3DGrid/depth", L, VP, 0, nullptr, C::Look},
    {Key::NoiseEnable, u"/VisualEffect/Noisify/Enable", U, VP, 0, nullptr, C::Look},
    {Key::NoiseLevel, u"/VisualEffect/Noisify/level", L, VP, 0, nullptr, C::Look},
    {Key::HorzBlindsEnable, u"/VisualEffect/HorzBlinds/Enable", U, VP, 0, nullptr, C::Look},
    {Key::HorzBlindsWidth, u"/VisualEffect/HorzBlinds/width", L, VP, 0, nullptr, C::Look},
    {Key::HorzBlindsOpacity, u"/VisualEffect/HorzBlinds/opacity", L, VP, 0, nullptr, C::Look},
    {Key::HorzBlindsColor, u"/VisualEffect/HorzBlinds/blind", U, VP, 0, nullptr, C::Look},
    {Key::VertBlindsEnable, u"/VisualEffect/VertBlinds/Enable", U, VP, 0, nullptr, C::Look},
    {Key::VertBlindsWidth, u"/VisualEffect/VertBlinds/width", L, VP, 0, nullptr, C::Look},
    {Key::VertBlindsOpacity, u"/VisualEffect/VertBlinds/opacity", L, VP, 0, nullptr, C::Look},
    {Key::VertBlindsColor, u"/VisualEffect/VertBlinds/blind", U, VP, 0, nullptr, C::Look},
    {Key::Caption, u"/Text/Caption", S, T, 0, u"", C::Caption},
    {Key::HAlign, u"/Text/HAlign", S, T, 0, u"", C::Caption},
    {Key::VAlign, u"/Text/VAlign", S, T, 0, u"", C::Caption},
    {Key::FontName, u"/Font/Name", S, T, 0, u"", C::Caption},
    {Key::FontSize, u"/Font/Size", U, T, 16, nullptr, C::Caption},
    {Key::FontBold, u"/Font/Bold", U, T, 0, nullptr, C::Caption},
    {Key::FontItalic, u"/Font/Italic", U, T, 0, nullptr, C::Caption},
    {Key::FontUnderline, u"/Font/Underline", U, T, 0, nullptr, C::Caption},
    {Key::LayoutLeft, u"/Layout/Left", D, T, 0, nullptr, C::Layout},
    {Key::LayoutTop, u"/Layout/Top", D, T, 0, nullptr, C::Layout},
    {Key::LayoutWidth, u"/Layout/Width", D, T, 0, nullptr, C::Layout},
    {Key::LayoutHeight, u"/Layout/Height", D, T, 0, nullptr, C::Layout},
    {Key::ForegroundFace, u"/Foreground/Face", S, T, 0, u"", C::Caption},
    {Key::ForegroundColor, u"/Foreground/Color", U, T, 0xFFFFFF, nullptr, C::Caption},
    {Key::ForegroundTexture, u"/Foreground/Texture", S, T, 0, u"", C::Caption},
    {Key::ForegroundOpacity, u"/Foreground/Opacity", U, T, 255, nullptr, C::Caption},
    {Key::HaloEnable, u"/Foreground/Halation/Enable", U, T, 0, nullptr, C::Caption},
    {Key::HaloColor, u"/Foreground/Halation/Color", U, T, 0xFFFFFF, nullptr, C::Caption},
    {Key::HaloSize, u"/Foreground/Halation/Size", U, T, 1, nullptr, C::Caption},
    {Key::ShadowEnable, u"/Shadow/Enable", U, T, 0, nullptr, C::Caption},
    {Key::ShadowColor, u"/Shadow/Color", U, T, 0xFFFFFF, nullptr, C::Caption},
    {Key::ShadowOffsetX, u"/Shadow/OffsetX", D, T, 0, nullptr, C::Caption},
    {Key::ShadowOffsetY, u"/Shadow/OffsetY", D, T, 0, nullptr, C::Caption},
    {Key::ShadowTransparency, u"/Shadow/Transparency", U, T, 255, nullptr, C::Caption},
    {Key::BackgroundEnable, u"/Background/Enable", U, T, 0, nullptr, C::Caption},
    {Key::BackgroundColor, u"/Background/Color", U, T, 0xFFFFFF, nullptr, C::Caption},
    {Key::BackgroundTransparency, u"/Background/Transparency", U, T, 255, nullptr, C::Caption},
    {Key::TransitionAction, u"/Transition/Action", S, X, 0, u"", C::Transition},
};
// The count check catches a key without a row or a row without a key. Together with the order
// check below, it guarantees kTable[size_t(k)] is the row for k.
static_assert(std::size(kTable) == kKeyCount, "one row per key");

// Runs at compile time, so a misplaced row fails the build instead of giving pathInfo the wrong
// row.
constexpr bool rowsInKeyOrder() {
    for (size_t i = 0; i < std::size(kTable); ++i)
        if (size_t(kTable[i].key) != i)
            return false;
    return true;
}
static_assert(rowsInKeyOrder(), "rows in Key order");

// Keeps Category::None unambiguous as the not-found answer of categoryOf.
constexpr bool everyRowHasACategory() {
    for (const PathInfo& row : kTable)
        if (row.category == Category::None)
            return false;
    return true;
}
static_assert(everyRowHasACategory(), "every key has a category");

} // namespace

std::span<const PathInfo> pathTable() {
    // The span views the static table, so it stays valid for the whole program.
    return kTable;
}

Category categoryOf(std::u16string_view path) {
    const Key key = keyOf(path);
    // An unknown path gives None; a known one reads the category from its row.
    return key == Key::Count ? Category::None : pathInfo(key).category;
}

const PathInfo& pathInfo(Key key) {
    // Out-of-range keys, including Key::Count, fall back to row 0, the /Id row, instead of reading
    // past the table.
    return kTable[size_t(key) < kKeyCount ? size_t(key) : 0];
}

Key keyOf(std::u16string_view path) {
    // Built once on the first call; C++ runs this static initialisation exactly once even with
    // concurrent callers. Map keys are views of the table's string literals, which live for the
    // whole program, so the map owns no strings.
    static const std::unordered_map<std::u16string_view, Key> index = [] {
        std::unordered_map<std::u16string_view, Key> map;
        for (const PathInfo& row : kTable)
            map.emplace(row.path, row.key);
        return map;
    }();
    // Lookup is exact and case-sensitive: u"/VisualEffect/Blur/Radius" misses and yields
    // Key::Count, the sentinel that categoryOf and FrozenBag::known compare against.
    const auto it = index.find(path);
    return it == index.end() ? Key::Count : it->second;
}

} // namespace pt::settings
