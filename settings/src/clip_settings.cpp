/*
 * Builds the immutable clip snapshots. The constructor fills every key's slot with the key table's
 * default. The local read() then overwrites each key of the kind's schema that the bag answers
 * with a value of the row's type. The typed views (timing, crop, effects, sound, caption) assemble
 * their structs from those slots by key, and get() answers path queries over the same slots the
 * way a property bag would. The clip and transition readers take the schema kind, media kind and
 * index from the object and pass them to read(). The transition reader also copies the parameter
 * set before the snapshot is shared as const.
 */
#include "settings/clip_settings.h"

#include "data/project.h"

#include <algorithm>
#include <string_view>

namespace pt::settings {

// The duration is in 100-ns units, so five seconds is 5 * 10,000,000 = 50,000,000.
TavoTextStyle newCaptionStyle() {
    // Value-initialising zeroes every field, so the units of fontName after the five copied from
    // "Arial" stay zero.
    TavoTextStyle s{};
    s.reserved = sizeof s;
    s.duration = 5 * 10'000'000LL;
    const std::u16string_view font = u"Arial";
    std::copy(font.begin(), font.end(), s.fontName);
    s.fontSize = 28;
    s.foreColor = 0x00FF00;
    s.foreOpacity = 255;
    s.halationEnable = 0;
    s.halationColor = 0x808080;
    s.halationSize = 2;
    s.shadowEnable = 1;
    s.shadowColor = 0xFF8000;
    s.shadowOffsetX = 0.008;
    s.shadowOffsetY = 0.008;
    s.shadowTransparency = 127;
    s.backgroundEnable = 0;
    s.backgroundColor = 0x202020;
    s.backgroundTransparency = 127;
    return s;
}

// Each table row fills the slot its key names, whatever the kind. So a key outside this kind's
// schema still reads back as the table's default through int64(), number() or text().
ClipSettings::ClipSettings(Kind kind) : m_kind(kind) {
    for (const PathInfo& row : pathTable()) {
        Value& v = m_values[size_t(row.key)];
        switch (row.type) {
        case kTavoTypeString:
            // A row without a default text gives an empty string rather than a null.
            v.text = row.text ? row.text : u"";
            break;
        case kTavoTypeDouble:
            v.number = row.number;
            break;
        default:
            // Every non-double, non-string type takes the numeric default converted to an integer,
            // which truncates toward zero (2.9 gives 2).
            v.integer = int64_t(row.number);
            break;
        }
    }
}

// The fields are listed in Timing's declaration order. A key the kind lacks gives the table's
// default.
Timing ClipSettings::timing() const {
    return Timing{int64(Key::RenderStart), int64(Key::RenderDuration), int64(Key::TrimStart),
                  int64(Key::TrimEnd), int64(Key::SourceDuration)};
}

namespace {
// Indexed by the FitMode value, so the order must follow the enum: "fill" is index 2,
// FitMode::Fill.
constexpr const char* kFitNames[kFitModeCount] = {"stretch", "fit", "fill", "blur"};
} // namespace

const char* fitModeName(FitMode mode) {
    // Passing the mode through fitModeOf maps an out-of-range value such as FitMode(7) to Stretch,
    // so the index never leaves the four names.
    return kFitNames[uint32_t(fitModeOf(uint32_t(mode)))];
}

bool parseFitMode(std::string_view name, FitMode* mode) {
    // Comparison is exact and case-sensitive: "Fit" or "blur " returns false, and *mode is then
    // left untouched.
    for (uint32_t i = 0; i < kFitModeCount; ++i)
        if (name == kFitNames[i]) {
            *mode = FitMode(i);
            return true;
        }
    return false;
}

// Fractions are returned as stored, with no clamping.
Crop ClipSettings::crop() const {
    return Crop{number(Key::CropLeft), number(Key::CropTop), number(Key::CropWidth), number(Key::CropHeight)};
}

// Each flag() tests only the low 32 bits of the stored integer. Each slong() value is that integer
// truncated to 32 bits.
VisualEffects ClipSettings::effects() const {
    VisualEffects p;
    p.blur = flag(Key::BlurEnable);
    p.blurRadius = slong(Key::BlurRadius);
    p.sharpen = flag(Key::SharpenEnable);
    p.sharpenRadius = slong(Key::SharpenRadius);
    p.sharpenAmount = slong(Key::SharpenAmount);
    p.tint = flag(Key::TintEnable);
    p.tintHue = slong(Key::TintHue);
    p.tintAmount = slong(Key::TintAmount);
    p.brightnessContrast = flag(Key::BrightnessContrastEnable);
    p.brightness = slong(Key::Brightness);
    p.contrast = slong(Key::Contrast);
    p.hsl = flag(Key::HslEnable);
    p.hue = slong(Key::HslHue);
    p.saturation = slong(Key::HslSaturation);
    p.lightness = slong(Key::HslLightness);
    p.colorBalance = flag(Key::ColorBalanceEnable);
    p.cyanRed = slong(Key::CyanRed);
    p.magentaGreen = slong(Key::MagentaGreen);
    p.yellowBlue = slong(Key::YellowBlue);
    p.levels = flag(Key::LevelsEnable);
    p.highlight = slong(Key::LevelsHighlight);
    p.midtone = slong(Key::LevelsMidtone);
    p.shadow = slong(Key::LevelsShadow);
    p.rotateDegree = ulong(Key::RotateDegree);
    p.flipHorizontal = flag(Key::FlipHorizontal);
    p.flipVertical = flag(Key::FlipVertical);

    PixelEffects& x = p.pixels;
    x.gray = flag(Key::GrayEnable);
    x.invert = flag(Key::InverseEnable);
    x.threshold = flag(Key::ThresholdEnable);
    x.thresholdLevel = slong(Key::ThresholdLevel);
    x.mosaic = flag(Key::MosaicEnable);
    x.mosaicBlock = slong(Key::MosaicBlock);
    x.halftone = flag(Key::HalftoneEnable);
    x.grid3d = flag(Key::Grid3dEnable);
    x.grid3dSize = slong(Key::Grid3dSize);
    x.grid3dDepth = slong(Key::Grid3dDepth);
    x.noise = flag(Key::NoiseEnable);
    x.noiseLevel = slong(Key::NoiseLevel);
    x.horzBlinds = flag(Key::HorzBlindsEnable);
    x.horzBlindsWidth = slong(Key::HorzBlindsWidth);
    x.horzBlindsOpacity = slong(Key::HorzBlindsOpacity);
    x.horzBlindsColor = ulong(Key::HorzBlindsColor);
    x.vertBlinds = flag(Key::VertBlindsEnable);
    x.vertBlindsWidth = slong(Key::VertBlindsWidth);
    x.vertBlindsOpacity = slong(Key::VertBlindsOpacity);
    x.vertBlindsColor = ulong(Key::VertBlindsColor);
    return p;
}

Sound ClipSettings::sound() const {
    Sound s;
    // An audio clip counts as having sound whatever AudioContained says. Other kinds take the key.
    s.contained = m_kind == Kind::Audio || flag(Key::AudioContained);
    // Mute is honoured only for the video schema. A picture or audio clip always reads as not
    // muted here.
    s.mute = m_kind == Kind::Video && flag(Key::Mute);
    s.fadeIn = flag(Key::FadeInEnable);
    s.fadeInLength = ulong(Key::FadeInLength);
    s.fadeOut = flag(Key::FadeOutEnable);
    s.fadeOutLength = ulong(Key::FadeOutLength);
    s.volume = slong(Key::Volume);
    return s;
}

CaptionStyle ClipSettings::caption() const {
    CaptionStyle s;
    s.caption = text(Key::Caption);
    s.hAlign = text(Key::HAlign);
    s.vAlign = text(Key::VAlign);
    s.fontName = text(Key::FontName);
    s.fontSize = ulong(Key::FontSize);
    s.bold = flag(Key::FontBold);
    s.italic = flag(Key::FontItalic);
    s.underline = flag(Key::FontUnderline);
    s.left = number(Key::LayoutLeft);
    s.top = number(Key::LayoutTop);
    s.width = number(Key::LayoutWidth);
    s.height = number(Key::LayoutHeight);
    s.background = flag(Key::BackgroundEnable);
    s.backgroundColor = ulong(Key::BackgroundColor);
    // The alpha fields take the Transparency keys exactly as stored, with no inversion.
    s.backgroundAlpha = ulong(Key::BackgroundTransparency);
    s.shadow = flag(Key::ShadowEnable);
    s.shadowColor = ulong(Key::ShadowColor);
    s.shadowAlpha = ulong(Key::ShadowTransparency);
    s.shadowX = number(Key::ShadowOffsetX);
    s.shadowY = number(Key::ShadowOffsetY);
    // Only the exact text "Texture" turns the texture on. Any other face, including an empty one,
    // means a plain colour fill.
    s.texture = text(Key::ForegroundFace) == u"Texture";
    s.foregroundColor = ulong(Key::ForegroundColor);
    s.foregroundOpacity = ulong(Key::ForegroundOpacity);
    s.texturePath = text(Key::ForegroundTexture);
    s.halo = flag(Key::HaloEnable);
    s.haloColor = ulong(Key::HaloColor);
    s.haloSize = ulong(Key::HaloSize);
    return s;
}

HRESULT ClipSettings::get(const char16_t* path, TavoValueType type, int64_t* integer, double* number,
                          const char16_t** text) const {
    // The checks run in this order: a null path gives E_POINTER, an unknown path or a path outside
    // this kind's schema gives E_INVALIDARG, and a type other than the row's gives E_FAIL (asking
    // Long for a ULong row fails). Only then is a null output pointer reported as E_POINTER.
    if (!path)
        return E_POINTER;
    const Key key = keyOf(path);
    if (key == Key::Count || !hasKey(m_kind, key))
        return E_INVALIDARG;
    if (pathInfo(key).type != type)
        return E_FAIL;
    const Value& v = m_values[size_t(key)];
    switch (type) {
    case kTavoTypeString:
        if (!text)
            return E_POINTER;
        *text = v.text.c_str();
        return S_OK;
    case kTavoTypeDouble:
        if (!number)
            return E_POINTER;
        *number = v.number;
        return S_OK;
    default:
        if (!integer)
            return E_POINTER;
        *integer = v.integer;
        return S_OK;
    }
}

// ---- the reader ----

namespace {

// The schema of a video-track clip's media kind (picture for 2, video otherwise).
Kind videoKindOf(uint32_t mediaKind) {
    // Every media kind other than picture, unknown values included, uses the video schema.
    return mediaKind == kTavoMediaPicture ? Kind::Picture : Kind::Video;
}

// Starts from the defaults and records the meta first, so a null bag still yields a complete
// snapshot with the caller's media kind and index.
std::shared_ptr<ClipSettings> read(IPtDataPropertyBag* bag, Kind kind, uint32_t mediaKind, int32_t index) {
    auto s = std::make_shared<ClipSettings>(kind);
    s->setMeta(mediaKind, index);
    if (!bag)
        return s;
    for (const PathInfo& row : pathTable()) {
        // Keys outside the schema are never asked of the bag and keep their defaults.
        if (!hasKey(kind, row.key))
            continue;
        switch (row.type) {
        case kTavoTypeString: {
            const char16_t* v = nullptr;
            // A failed read and a successful read that gives a null string both leave the default
            // text in place.
            if (SUCCEEDED(bag->GetString(row.path, &v)) && v)
                s->setText(row.key, v);
            break;
        }
        case kTavoTypeLong: {
            int32_t v = 0;
            if (SUCCEEDED(bag->GetLong(row.path, &v)))
                s->setInteger(row.key, v);
            break;
        }
        case kTavoTypeULong: {
            uint32_t v = 0;
            // Long and ULong both land in the integer slot. A ULong 0xFFFFFFFF is stored as
            // 4294967295 and a Long -1 as -1, and ulong() or slong() recover each one.
            if (SUCCEEDED(bag->GetULong(row.path, &v)))
                s->setInteger(row.key, v);
            break;
        }
        case kTavoTypeInt64: {
            int64_t v = 0;
            if (SUCCEEDED(bag->GetInt64(row.path, &v)))
                s->setInteger(row.key, v);
            break;
        }
        case kTavoTypeDouble: {
            double v = 0;
            if (SUCCEEDED(bag->GetDouble(row.path, &v)))
                s->setNumber(row.key, v);
            break;
        }
        // Row types outside the five known ones are skipped and keep whatever the constructor set.
        default:
            break;
        }
    }
    return s;
}

} // namespace

SettingsPtr readBag(IPtDataPropertyBag* bag, Kind kind, uint32_t mediaKind, int32_t index) {
    return read(bag, kind, mediaKind, index);
}

SettingsPtr readVideoClip(ITavoVideoClip* clip) {
    if (!clip)
        return nullptr;
    // The media kind is read once and used both to choose the schema and as the stored meta.
    const uint32_t media = clip->GetMediaKind();
    return readBag(clip->GetPropertyBag(), videoKindOf(media), media, clip->GetIndex());
}

SettingsPtr readTextClip(ITavoTextClip* clip) {
    if (!clip)
        return nullptr;
    return readBag(clip->GetPropertyBag(), Kind::Text, clip->GetMediaKind(), clip->GetIndex());
}

SettingsPtr readAudioClip(ITavoAudioClip* clip) {
    if (!clip)
        return nullptr;
    return readBag(clip->GetPropertyBag(), Kind::Audio, clip->GetMediaKind(), clip->GetIndex());
}

std::vector<TransitionParam> readParams(ITavoDataParams* params) {
    std::vector<TransitionParam> out;
    // If the enumeration cannot be reset, the result is an empty list. Otherwise entries are
    // collected until Next returns anything other than S_OK.
    if (!params || !params->ResetEnum())
        return out;
    const char16_t* name = nullptr;
    int32_t type = 0;
    const void* value = nullptr;
    while (params->Next(&name, &type, &value) == S_OK) {
        // An entry with a null name or value is dropped, and enumeration goes on.
        if (!name || !value)
            continue;
        TransitionParam p;
        p.name = name;
        p.type = TavoValueType(type);
        switch (type) {
        case kTavoTypeString:
            p.text = static_cast<const char16_t*>(value);
            break;
        case kTavoTypeLong:
            p.integer = *static_cast<const int32_t*>(value);
            break;
        case kTavoTypeULong:
            // An unsigned value is zero-extended into the 64-bit integer.
            p.integer = *static_cast<const uint32_t*>(value);
            break;
        case kTavoTypeInt64:
            p.integer = *static_cast<const int64_t*>(value);
            break;
        case kTavoTypeDouble:
            p.number = *static_cast<const double*>(value);
            break;
        default:
            // Skips the push_back below, so the entry does not appear at all.
            continue; // unknown types are left out
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Calls read() rather than readBag() because the parameters must be set on the mutable object
// before it is handed out as const.
SettingsPtr readTransition(ITavoVideoTrans* transition) {
    if (!transition)
        return nullptr;
    auto s = read(transition->GetPropertyBag(), Kind::Transition, transition->GetMediaKind(),
                  transition->GetIndex());
    // A null parameter set yields an empty list, so the snapshot's params() is empty rather than
    // missing.
    s->setParams(readParams(transition->GetParams()));
    return s;
}

} // namespace pt::settings
