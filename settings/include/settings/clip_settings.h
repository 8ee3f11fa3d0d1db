// ClipSettings: the settings of one clip or transition as read at one moment, and never changed
// afterwards. The engine's builder reads every clip and transition once into such a value, on the
// thread that owns the project; everything downstream (the filters' streaming threads among them)
// works from the value and never from the project model.
//
// One reader fills it: the key table (settings/keys.h) names what is read, with its type and the
// value taken when the bag cannot answer. The typed views below (timing, crop, effects, sound,
// caption) are built from the values by key, so no path is spelled outside the table.
//
// Threads: the readers run on the thread that owns the project (they read its property bags); a
// finished ClipSettings is immutable and may be read from any thread.
#pragma once

#include "component/export.h"
#include "data/project_records.h"
#include "settings/keys.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ITavoVideoClip;
class ITavoVideoTrans;
class ITavoTextClip;
class ITavoAudioClip;
class ITavoDataParams;

namespace pt::settings {

// The nine pixel processors' settings (absent values are 0).
struct PixelEffects {
    bool gray = false;
    bool invert = false;
    bool threshold = false;
    int32_t thresholdLevel = 0;
    bool mosaic = false;
    int32_t mosaicBlock = 0;
    bool halftone = false;
    bool grid3d = false;
    int32_t grid3dSize = 0;
    int32_t grid3dDepth = 0;
    bool noise = false;
    int32_t noiseLevel = 0;
    bool horzBlinds = false;
    int32_t horzBlindsWidth = 0;
    int32_t horzBlindsOpacity = 0;
    uint32_t horzBlindsColor = 0; // 0xRRGGBB
    bool vertBlinds = false;
    int32_t vertBlindsWidth = 0;
    int32_t vertBlindsOpacity = 0;
    uint32_t vertBlindsColor = 0;

    bool any() const {
        return gray || invert || threshold || mosaic || halftone || grid3d || noise || horzBlinds ||
               vertBlinds;
    }
    friend bool operator==(const PixelEffects&, const PixelEffects&) = default;
};

// The visual-effect chain of a video or picture clip: seven image effects, the rotation and
// flips, and the pixel processors.
struct VisualEffects {
    bool blur = false;
    int32_t blurRadius = 0;
    bool sharpen = false;
    int32_t sharpenRadius = 0, sharpenAmount = 0;
    bool tint = false;
    int32_t tintHue = 0, tintAmount = 0;
    bool brightnessContrast = false;
    int32_t brightness = 0, contrast = 0;
    bool hsl = false;
    int32_t hue = 0, saturation = 0, lightness = 0;
    bool colorBalance = false;
    int32_t cyanRed = 0, magentaGreen = 0, yellowBlue = 0;
    bool levels = false;
    int32_t highlight = 0, midtone = 0, shadow = 0;
    uint32_t rotateDegree = 0;
    bool flipHorizontal = false, flipVertical = false;
    PixelEffects pixels;
    friend bool operator==(const VisualEffects&, const VisualEffects&) = default;
};

// The longest caption that is laid out, in UTF-16 units: a longer one takes minutes and gigabytes
// (exports refuse it; a preview shows its beginning).
constexpr size_t kMaxCaptionLength = 10'000;

// A caption's text and look (a text clip).
struct CaptionStyle {
    std::u16string caption;
    std::u16string hAlign; // "Center", "Right", else left
    std::u16string vAlign; // "Middle", "Bottom", else top
    std::u16string fontName;
    uint32_t fontSize = 16; // pixels at a frame height of 240
    bool bold = false, italic = false, underline = false;
    double left = 0, top = 0, width = 0, height = 0; // text box, fractions of the frame
    bool background = false;
    uint32_t backgroundColor = 0xFFFFFF;
    uint32_t backgroundAlpha = 255;
    bool shadow = false;
    uint32_t shadowColor = 0xFFFFFF;
    uint32_t shadowAlpha = 255;
    double shadowX = 0, shadowY = 0; // fractions of the frame width and height
    bool texture = false;            // the foreground face is "Texture"
    uint32_t foregroundColor = 0xFFFFFF;
    uint32_t foregroundOpacity = 255; // of the fill and the halo
    std::u16string texturePath;
    bool halo = false;
    uint32_t haloColor = 0xFFFFFF;
    uint32_t haloSize = 1;
    friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;
};

// How a picture or video clip takes the frame's shape ("/Fit/Mode"). A clip without the value is
// stretched, as every project made before the setting existed.
enum class FitMode : uint32_t {
    Stretch = 0,  // the picture stretched onto the whole frame; its shape is not kept
    Fit = 1,      // the whole picture inside the frame, black bars beside or above it
    Fill = 2,     // the frame covered, the picture cut at its centre
    BlurFill = 3, // the whole picture inside the frame over a blurred, darkened copy that covers it
};
constexpr uint32_t kFitModeCount = 4;
// A stored value as a mode; values it does not know are Stretch.
constexpr FitMode fitModeOf(uint32_t stored) {
    return stored < kFitModeCount ? FitMode(stored) : FitMode::Stretch;
}
// The short names the converter's --fit takes: "stretch", "fit", "fill", "blur".
PT_EXPORT const char* fitModeName(FitMode mode);
// The mode of a short name (exact, lower case); false for anything else.
PT_EXPORT bool parseFitMode(std::string_view name, FitMode* mode);

// The crop fractions as stored (not clamped; the video source clamps them).
struct Crop {
    double left = 0, top = 0, width = 1, height = 1;
    friend bool operator==(const Crop&, const Crop&) = default;
};

// Times in 100-ns units. Keys a kind does not have read as 0.
struct Timing {
    int64_t renderStart = 0;
    int64_t renderDuration = 0;
    int64_t trimStart = 0;
    int64_t trimEnd = 0;
    int64_t sourceDuration = 0;
};

// The sound settings of an audio clip or of a video clip's own sound. Fade lengths in seconds.
struct Sound {
    bool contained = false; // the clip has sound at all (audio clips always)
    bool mute = false;
    bool fadeIn = false;
    uint32_t fadeInLength = 0;
    bool fadeOut = false;
    uint32_t fadeOutLength = 0;
    int32_t volume = 0;
};

// One entry of a transition's parameter set, by its type code (1 text, 2 long, 3 ulong, 4 int64,
// 5 double): integers in `integer`, doubles in `number`, texts in `text`.
struct TransitionParam {
    std::u16string name;
    TavoValueType type = kTavoTypeNone;
    int64_t integer = 0;
    double number = 0;
    std::u16string text;
};

class PT_EXPORT ClipSettings {
public:
    // The defaults of the key table for a clip of `kind` (media kind and index 0).
    explicit ClipSettings(Kind kind);

    Kind kind() const { return m_kind; }
    // The clip's media kind (TavoMediaKind) and its index in its track, as they were when read.
    uint32_t mediaKind() const { return m_mediaKind; }
    int32_t index() const { return m_index; }

    // The value of a key, converted from its stored type; a key the kind does not have gives the
    // table's default.
    int64_t int64(Key key) const { return m_values[size_t(key)].integer; }
    uint32_t ulong(Key key) const { return uint32_t(m_values[size_t(key)].integer); }
    int32_t slong(Key key) const { return int32_t(m_values[size_t(key)].integer); }
    bool flag(Key key) const { return ulong(key) != 0; }
    double number(Key key) const { return m_values[size_t(key)].number; }
    const std::u16string& text(Key key) const { return m_values[size_t(key)].text; }

    Timing timing() const;
    Crop crop() const;
    FitMode fit() const { return fitModeOf(ulong(Key::FitMode)); }
    VisualEffects effects() const;
    Sound sound() const;
    CaptionStyle caption() const;
    // A transition's parameter set, in the set's enumeration order.
    const std::vector<TransitionParam>& params() const { return m_params; }

    // What a property bag answers for a path: E_INVALIDARG when the kind's schema has no such
    // path, E_FAIL for another value type, S_OK with the value otherwise. The text stays valid as
    // long as this object.
    HRESULT get(const char16_t* path, TavoValueType type, int64_t* integer, double* number,
                const char16_t** text) const;

    // Writers, for the readers only (a value is complete before anyone else sees it).
    void setMeta(uint32_t mediaKind, int32_t index) {
        m_mediaKind = mediaKind;
        m_index = index;
    }
    void setInteger(Key key, int64_t value) { m_values[size_t(key)].integer = value; }
    void setNumber(Key key, double value) { m_values[size_t(key)].number = value; }
    void setText(Key key, std::u16string value) { m_values[size_t(key)].text = std::move(value); }
    void setParams(std::vector<TransitionParam> params) { m_params = std::move(params); }

private:
    struct Value {
        int64_t integer = 0;
        double number = 0;
        std::u16string text;
    };
    Kind m_kind;
    uint32_t m_mediaKind = 0;
    int32_t m_index = 0;
    std::array<Value, kKeyCount> m_values;
    std::vector<TransitionParam> m_params;
};

using SettingsPtr = std::shared_ptr<const ClipSettings>;

// The one reader. Reads every key of the kind's schema from the bag (a value the bag cannot give
// keeps the table's default). A null bag gives the defaults. Thread: the bag's owner.
PT_EXPORT SettingsPtr readBag(IPtDataPropertyBag* bag, Kind kind, uint32_t mediaKind = 0, int32_t index = 0);
// A clip's or transition's settings (null for a null object). The video reader picks the video or
// picture schema by the clip's media kind; the transition reader takes its parameter set too.
PT_EXPORT SettingsPtr readVideoClip(ITavoVideoClip* clip);
PT_EXPORT SettingsPtr readTextClip(ITavoTextClip* clip);
PT_EXPORT SettingsPtr readAudioClip(ITavoAudioClip* clip);
PT_EXPORT SettingsPtr readTransition(ITavoVideoTrans* transition);
// A parameter set's entries (empty for null).
PT_EXPORT std::vector<TransitionParam> readParams(ITavoDataParams* params);

// The look a new caption gets, five seconds long (the editing controls and the converter add
// captions with it).
PT_EXPORT TavoTextStyle newCaptionStyle();

} // namespace pt::settings
