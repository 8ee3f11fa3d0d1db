// The property paths of clips and transitions that the engine, the filters and the tools use, in
// one table: each key's path, value type, the clip kinds whose schema has it, the value a reader
// takes when the bag cannot answer, and its category (what the key is about). Nothing outside the data
// library and this table spells a path; everything else names a Key.
//
// Threads: the table is immutable; any thread.
#pragma once

#include "component/export.h"
#include "data/property.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace pt::settings {

// The five property schemas.
enum class Kind : uint8_t { Video, Picture, Text, Audio, Transition };

// Bit masks of kinds, for the table's kind column.
enum KindMask : uint8_t {
    kMaskVideo = 1u << 0,
    kMaskPicture = 1u << 1,
    kMaskText = 1u << 2,
    kMaskAudio = 1u << 3,
    kMaskTransition = 1u << 4,
};
constexpr uint8_t maskOf(Kind k) {
    return uint8_t(1u << uint8_t(k));
}

enum class Key : uint16_t {
    Id,
    SourceFile,
    SourceDuration,
    VideoIndex,
    VideoWidth,
    VideoHeight,
    VideoFrameRate,
    PictureWidth,
    PictureHeight,
    AudioContained,
    AudioIndex,
    AudioSampleRate,
    TrimStart,
    TrimEnd,
    RenderStart,
    RenderDuration,
    Mute,
    FadeInEnable,
    FadeInLength,
    FadeOutEnable,
    FadeOutLength,
    Volume,
    MotionStyle,
    CropLeft,
    CropTop,
    CropWidth,
    CropHeight,
    RotateDegree,
    FlipHorizontal,
    FlipVertical,
    FitMode,
    BlurEnable,
    BlurRadius,
    SharpenEnable,
    SharpenRadius,
    SharpenAmount,
    TintEnable,
    TintHue,
    TintAmount,
    BrightnessContrastEnable,
    Brightness,
    Contrast,
    HslEnable,
    HslHue,
    HslSaturation,
    HslLightness,
    ColorBalanceEnable,
    CyanRed,
    MagentaGreen,
    YellowBlue,
    LevelsEnable,
    LevelsHighlight,
    LevelsMidtone,
    LevelsShadow,
    GrayEnable,
    InverseEnable,
    ThresholdEnable,
    ThresholdLevel,
    MosaicEnable,
    MosaicBlock,
    HalftoneEnable,
    Grid3dEnable,
    Grid3dSize,
    Grid3dDepth,
    NoiseEnable,
    NoiseLevel,
    HorzBlindsEnable,
    HorzBlindsWidth,
    HorzBlindsOpacity,
    HorzBlindsColor,
    VertBlindsEnable,
    VertBlindsWidth,
    VertBlindsOpacity,
    VertBlindsColor,
    Caption,
    HAlign,
    VAlign,
    FontName,
    FontSize,
    FontBold,
    FontItalic,
    FontUnderline,
    LayoutLeft,
    LayoutTop,
    LayoutWidth,
    LayoutHeight,
    ForegroundFace,
    ForegroundColor,
    ForegroundTexture,
    ForegroundOpacity,
    HaloEnable,
    HaloColor,
    HaloSize,
    ShadowEnable,
    ShadowColor,
    ShadowOffsetX,
    ShadowOffsetY,
    ShadowTransparency,
    BackgroundEnable,
    BackgroundColor,
    BackgroundTransparency,
    TransitionAction,
    Count
};
constexpr size_t kKeyCount = size_t(Key::Count);

// What a key is about; views decide by it what to show again after a change.
enum class Category : uint8_t {
    None,       // not a path of the table
    Identity,   // the object's identifier
    Source,     // the media file and what was found in it
    Trim,       // the part of the source that plays
    Placement,  // where and how long it plays in the project
    Sound,      // volume, fades, mute
    Motion,     // pan and zoom
    Crop,       // the part of the picture shown
    Look,       // rotation, flips and the visual effects
    Caption,    // a caption's text, font and colours
    Layout,     // a caption's box on the picture
    Transition, // a transition's effect
};

// One row of the table. Numbers default through `number` (converted to the row's type), texts
// through `text`.
struct PathInfo {
    Key key;
    const char16_t* path;
    TavoValueType type;
    uint8_t kinds; // KindMask bits
    double number;
    const char16_t* text;
    Category category;
};

// The whole table, in Key order.
PT_EXPORT std::span<const PathInfo> pathTable();
PT_EXPORT const PathInfo& pathInfo(Key key);
// The path of a key, e.g. u"/Time/Render/Start".
inline const char16_t* path(Key key) {
    return pathInfo(key).path;
}
// The key of a path (exact spelling), or Key::Count when the table has none.
PT_EXPORT Key keyOf(std::u16string_view path);
// The category of a path (exact spelling); Category::None when the table has none.
PT_EXPORT Category categoryOf(std::u16string_view path);
inline Category categoryOf(Key key) {
    return size_t(key) < kKeyCount ? pathInfo(key).category : Category::None;
}
// Whether the schema of `kind` has the key.
inline bool hasKey(Kind kind, Key key) {
    return (pathInfo(key).kinds & maskOf(kind)) != 0;
}

} // namespace pt::settings
