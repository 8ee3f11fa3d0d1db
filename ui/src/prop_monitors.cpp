/*
 * Checks and reports changes to the selected object's property bag. MakePropertyMonitor picks a
 * monitor by class code, and for video clips by media kind, then attaches it to the object's bag
 * found by BagOf. The bag calls the Changing hooks before a value is written, where S_OK accepts,
 * and the Changed hooks after it. Ruled monitors check each value against a constant MonitorRules
 * table and skip checks and reports while the control runs an edit batch. After a change they
 * normalize timing, note the path with the control's safety and notify the control; PropertyRange
 * reads the same tables.
 */
#include "prop_monitors.h"
#include "clip_edits.h"
#include "pictavo_ctrl.h"
#include "safety.h"

#include "settings/clip_settings.h"
#include "settings/keys.h"
#include "ui/tavo_ui.h"

#include <span>
#include <string_view>

namespace tavoui {

using pt::settings::Key;

// Inclusive bounds of an integer setting; the same type serves the signed (longs) and unsigned
// (ulongs) tables.
struct IntRange {
    Key key;
    int64_t min, max;
};

// A double limited to [min, 1] whose sum with a partner value must not pass 1.
struct PartnerRange {
    Key key;
    double min;
    Key partner;
};

// A timing value handed to the object's own check (S_OK accepts).
struct TimeRule {
    Key key;
    HRESULT (*check)(void* object, int64_t value);
};

// One set per monitor kind. An empty span means no rule of that type, so every such value is
// accepted.
struct MonitorRules {
    std::span<const IntRange> longs;
    std::span<const IntRange> ulongs;
    bool fades; // "/AuralEffect/FadeIn|FadeOut/Length" together within the trimmed length
    std::span<const PartnerRange> doubles;
    std::span<const TimeRule> times;
};

namespace {

// Shared by the video and picture rules; pictures get these alone, without Volume.
constexpr IntRange kVisualEffects[] = {
    {Key::BlurRadius, 0, 255},       {Key::SharpenRadius, 0, 255},   {Key::SharpenAmount, 0, 100},
    {Key::TintHue, -180, 180},       {Key::TintAmount, -100, 100},   {Key::Brightness, -255, 255},
    {Key::Contrast, -100, 100},      {Key::HslHue, -180, 180},       {Key::HslSaturation, -100, 100},
    {Key::HslLightness, -100, 100},  {Key::CyanRed, -100, 100},      {Key::MagentaGreen, -100, 100},
    {Key::YellowBlue, -100, 100},    {Key::LevelsHighlight, 0, 100}, {Key::LevelsShadow, 0, 100},
    {Key::LevelsMidtone, -100, 100},
};
constexpr IntRange kVolume[] = {{Key::Volume, -100, 100}};
// Copies kVisualEffects entry by entry and adds Volume, because a span needs one contiguous array:
// an effect added above must be added here too or video clips stop checking it.
constexpr IntRange kVideoLongs[] = {
    kVisualEffects[0],  kVisualEffects[1],  kVisualEffects[2],  kVisualEffects[3],  kVisualEffects[4],
    kVisualEffects[5],  kVisualEffects[6],  kVisualEffects[7],  kVisualEffects[8],  kVisualEffects[9],
    kVisualEffects[10], kVisualEffects[11], kVisualEffects[12], kVisualEffects[13], kVisualEffects[14],
    kVisualEffects[15], kVolume[0]};
// Text opacities and transparencies are checked through the unsigned hook.
constexpr IntRange kTextULongs[] = {
    {Key::ForegroundOpacity, 0, 255},
    {Key::HaloSize, 0, 10},
    {Key::ShadowTransparency, 0, 255},
    {Key::BackgroundTransparency, 0, 255},
};
// FitMode takes the values 0 to kFitModeCount - 1.
constexpr IntRange kFit[] = {{Key::FitMode, 0, pt::settings::kFitModeCount - 1}};
// Each edge names the size on its axis as partner, and each size names its edge, so the sum is
// checked whichever of the two is written. For example, left 0.3 with width 0.8 gives 1.1 and is
// refused. Edges may reach 0, sizes only kMinCropSize.
constexpr PartnerRange kCrop[] = {
    {Key::CropLeft, 0.0, Key::CropWidth},
    {Key::CropTop, 0.0, Key::CropHeight},
    {Key::CropWidth, edits::kMinCropSize, Key::CropLeft},
    {Key::CropHeight, edits::kMinCropSize, Key::CropTop},
};
// Same pairing as the crop, for the text layout box.
constexpr PartnerRange kLayout[] = {
    {Key::LayoutLeft, 0.0, Key::LayoutWidth},
    {Key::LayoutTop, 0.0, Key::LayoutHeight},
    {Key::LayoutWidth, edits::kMinLayoutSize, Key::LayoutLeft},
    {Key::LayoutHeight, edits::kMinLayoutSize, Key::LayoutTop},
};

// Turns a member check into a plain function pointer so the tables can be constexpr. The object
// must really be a T; this holds because each table is used only by the monitor of its class.
template <class T, HRESULT (T::*Check)(int64_t)> HRESULT check(void* object, int64_t value) {
    return (static_cast<T*>(object)->*Check)(value);
}

constexpr TimeRule kVideoTimes[] = {
    {Key::TrimStart, check<ITavoVideoClip, &ITavoVideoClip::CheckTrimStart>},
    {Key::TrimEnd, check<ITavoVideoClip, &ITavoVideoClip::CheckTrimEnd>},
};
constexpr TimeRule kPictureTimes[] = {
    {Key::RenderDuration, check<ITavoVideoClip, &ITavoVideoClip::CheckPictureDuration>},
};
constexpr TimeRule kTextTimes[] = {
    {Key::RenderStart, check<ITavoTextClip, &ITavoTextClip::CheckRenderStart>},
    {Key::RenderDuration, check<ITavoTextClip, &ITavoTextClip::CheckRenderDuration>},
};
constexpr TimeRule kAudioTimes[] = {
    {Key::TrimStart, check<ITavoAudioClip, &ITavoAudioClip::CheckTrimStart>},
    {Key::TrimEnd, check<ITavoAudioClip, &ITavoAudioClip::CheckTrimEnd>},
    {Key::RenderStart, check<ITavoAudioClip, &ITavoAudioClip::CheckRenderStart>},
};
constexpr TimeRule kTransTimes[] = {
    {Key::RenderDuration, check<ITavoVideoTrans, &ITavoVideoTrans::CheckDuration>},
};

// Video and audio check fades; pictures, text and transitions do not.
const MonitorRules kVideoRules{kVideoLongs, kFit, true, kCrop, kVideoTimes};
const MonitorRules kPictureRules{kVisualEffects, kFit, false, kCrop, kPictureTimes};
const MonitorRules kTextRules{{}, kTextULongs, false, kLayout, kTextTimes};
const MonitorRules kAudioRules{kVolume, {}, true, {}, kAudioTimes};
const MonitorRules kTransRules{{}, {}, false, {}, kTransTimes};

constexpr Key kFadeIn = Key::FadeInLength;
constexpr Key kFadeOut = Key::FadeOutLength;
using edits::kSumTolerance;

// The path is resolved to a Key once and the table searched linearly. A null or unlisted path
// finds nothing, which the callers treat as accepted.
template <class Rule> const Rule* find(std::span<const Rule> rules, const char16_t* path) {
    if (!path)
        return nullptr;
    const Key key = pt::settings::keyOf(path);
    for (const Rule& r : rules)
        if (key == r.key)
            return &r;
    return nullptr;
}

// A missing rule accepts. Brightness 300 against -255..255 gives E_FAIL.
HRESULT inRange(const IntRange* r, int64_t value) {
    return !r || (value >= r->min && value <= r->max) ? S_OK : E_FAIL;
}

// Only TimeRule paths reach this, and its result is ignored by OnPropertyChanged.
HRESULT normalize(uint32_t classCode, void* object) {
    switch (classCode) {
    case kTavoKindVideoClip:
        return static_cast<ITavoVideoClip*>(object)->Normalize(true);
    case kTavoKindTransition:
        return static_cast<ITavoVideoTrans*>(object)->Normalize(true);
    case kTavoKindTextClip:
        return static_cast<ITavoTextClip*>(object)->Normalize(true);
    case kTavoKindAudioClip:
        return static_cast<ITavoAudioClip*>(object)->Normalize(true);
    default:
        return E_FAIL;
    }
}

} // namespace

// classCode must match the object's real type. An unknown class gives null, which makes
// AttachObject fail with E_FAIL.
IPtDataPropertyBag* BagOf(uint32_t classCode, void* object) {
    switch (classCode) {
    case kTavoKindVideoClip:
        return static_cast<ITavoVideoClip*>(object)->GetPropertyBag();
    case kTavoKindTransition:
        return static_cast<ITavoVideoTrans*>(object)->GetPropertyBag();
    case kTavoKindTextClip:
        return static_cast<ITavoTextClip*>(object)->GetPropertyBag();
    case kTavoKindAudioClip:
        return static_cast<ITavoAudioClip*>(object)->GetPropertyBag();
    default:
        return nullptr;
    }
}

// Returns null when nothing can be monitored: a video clip that is neither video nor picture, an
// unknown class, or a failed attach.
std::unique_ptr<CPtXClipPropMon> MakePropertyMonitor(IPictavoCtrl* ctrl, uint32_t classCode, void* object) {
    std::unique_ptr<CPtXClipPropMon> monitor;
    switch (classCode) {
    case kTavoKindVideoClip: {
        const uint32_t kind = static_cast<ITavoVideoClip*>(object)->GetMediaKind();
        if (kind == kTavoMediaVideo)
            monitor = std::make_unique<CPtVClipPropMon>(ctrl);
        else if (kind == kTavoMediaPicture)
            monitor = std::make_unique<CPtPClipPropMon>(ctrl);
        break;
    }
    case kTavoKindTransition:
        monitor = std::make_unique<CPtVTransPropMon>(ctrl);
        break;
    case kTavoKindTextClip:
        monitor = std::make_unique<CPtTClipPropMon>(ctrl);
        break;
    case kTavoKindAudioClip:
        monitor = std::make_unique<CPtAClipPropMon>(ctrl);
        break;
    default:
        break;
    }
    if (monitor && FAILED(monitor->AttachObject(classCode, object)))
        monitor.reset();
    return monitor;
}

} // namespace tavoui

using namespace tavoui;

// ---- base ----

HRESULT CPtXClipPropMon::OnPathEventA(const char16_t*) {
    // Path events are accepted and ignored.
    return S_OK;
}
HRESULT CPtXClipPropMon::OnPathEventB(const char16_t*) {
    return S_OK;
}
// The typed base hooks drop the value and forward to AcceptChange or OnPropertyChanged, so one
// override covers every type.
HRESULT CPtXClipPropMon::OnStringChanging(const char16_t* path, const char16_t*) {
    return AcceptChange(path);
}
HRESULT CPtXClipPropMon::OnLongChanging(const char16_t* path, int32_t) {
    return AcceptChange(path);
}
HRESULT CPtXClipPropMon::OnULongChanging(const char16_t* path, uint32_t) {
    return AcceptChange(path);
}
HRESULT CPtXClipPropMon::OnInt64Changing(const char16_t* path, int64_t) {
    return AcceptChange(path);
}
HRESULT CPtXClipPropMon::OnDoubleChanging(const char16_t* path, double) {
    return AcceptChange(path);
}
HRESULT CPtXClipPropMon::OnStringChanged(const char16_t* path, const char16_t*) {
    return OnPropertyChanged(path);
}
HRESULT CPtXClipPropMon::OnLongChanged(const char16_t* path, int32_t) {
    return OnPropertyChanged(path);
}
HRESULT CPtXClipPropMon::OnULongChanged(const char16_t* path, uint32_t) {
    return OnPropertyChanged(path);
}
HRESULT CPtXClipPropMon::OnInt64Changed(const char16_t* path, int64_t) {
    return OnPropertyChanged(path);
}
HRESULT CPtXClipPropMon::OnDoubleChanged(const char16_t* path, double) {
    return OnPropertyChanged(path);
}
// Detaching here keeps the bag from holding an observer that no longer exists.
CPtXClipPropMon::~CPtXClipPropMon() {
    DetachObject();
}
HRESULT CPtXClipPropMon::AcceptChange(const char16_t*) {
    return S_OK;
}
HRESULT CPtXClipPropMon::OnPropertyChanged(const char16_t*) {
    return S_OK;
}

// A previous attachment is dropped first, even when the new object turns out to have no bag.
HRESULT CPtXClipPropMon::AttachObject(uint32_t classCode, void* object) {
    if (!object)
        return E_POINTER;
    if (m_object)
        DetachObject();
    IPtDataPropertyBag* bag = BagOf(classCode, object);
    if (!bag)
        return E_FAIL;
    m_object = object;
    m_class = classCode;
    m_bag = bag;
    return bag->AddObserver(this);
}

// S_FALSE when nothing is attached. When RemoveObserver fails, the fields stay set so a later call
// can try again.
HRESULT CPtXClipPropMon::DetachObject() {
    if (!m_object)
        return S_FALSE;
    const HRESULT hr = m_bag->RemoveObserver(this);
    if (SUCCEEDED(hr)) {
        m_object = nullptr;
        m_class = 0;
        m_bag = nullptr;
    }
    return hr;
}

// ---- ruled monitors ----

HRESULT CPtRuledPropMon::OnLongChanging(const char16_t* path, int32_t value) {
    if (inBatch())
        return S_OK; // the request checked its values as a whole
    return inRange(find(m_rules.longs, path), value);
}

// Ranged unsigned keys are checked first, then the two fade lengths, each 1 to 10 seconds.
// Together the fades must fit the trimmed length: with trim 0 to 8 s and a fade-out of 3, a
// fade-in of 6 needs 9 s and is refused.
HRESULT CPtRuledPropMon::OnULongChanging(const char16_t* path, uint32_t value) {
    if (inBatch())
        return S_OK; // the request checked its values as a whole
    if (const IntRange* r = find(m_rules.ulongs, path))
        return inRange(r, value);
    if (!m_rules.fades || !path)
        return S_OK;
    const Key key = pt::settings::keyOf(path);
    const bool in = key == kFadeIn;
    if (!in && key != kFadeOut)
        return S_OK;
    if (value < 1 || value > 10)
        return E_FAIL;
    const uint32_t other = bag()->GetULongValue(pt::settings::path(in ? kFadeOut : kFadeIn), nullptr);
    // What plays is the trimmed part: fades longer than it together would overlap.
    const int64_t duration = bag()->GetInt64Value(pt::settings::path(Key::TrimEnd), nullptr) -
                             bag()->GetInt64Value(pt::settings::path(Key::TrimStart), nullptr);
    // A trim end before the trim start makes the duration negative, which refuses any fade.
    if (duration < 0 || duration < (static_cast<int64_t>(value) + other) * kTavoOneSecond)
        return E_FAIL;
    return S_OK;
}

// The object decides. Any answer other than S_OK, S_FALSE included, becomes E_FAIL.
HRESULT CPtRuledPropMon::OnInt64Changing(const char16_t* path, int64_t value) {
    if (inBatch())
        return S_OK; // the request checked its values as a whole
    const TimeRule* rule = find(m_rules.times, path);
    if (!rule)
        return S_OK;
    return rule->check(object(), value) == S_OK ? S_OK : E_FAIL;
}

HRESULT CPtRuledPropMon::OnDoubleChanging(const char16_t* path, double value) {
    if (inBatch())
        return S_OK; // the request checked its values as a whole
    const PartnerRange* r = find(m_rules.doubles, path);
    if (!r)
        return S_OK;
    // Written negated so that NaN fails as well.
    if (!(value >= r->min && value <= 1.0))
        return E_FAIL;
    // The partner is compared as currently stored in the bag. kSumTolerance lets rounding just
    // above 1 pass.
    const double partner = bag()->GetDoubleValue(pt::settings::path(r->partner), nullptr);
    return value + partner <= 1.0 + kSumTolerance ? S_OK : E_FAIL;
}

// False for a control that is not this library's, so such controls always get per-value checks and
// reports.
bool CPtRuledPropMon::inBatch() const {
    const CPictavoCtrl* c = CPictavoCtrl::FromInterface(m_ctrl);
    return c && c->InEditBatch();
}

// Timing paths normalize the object and report SyncTimeChanged; every other path reports
// SyncPropertyChanged. Object and class are copied to locals first because Notify runs last.
HRESULT CPtRuledPropMon::OnPropertyChanged(const char16_t* path) {
    void* obj = object();
    const uint32_t cls = classCode();
    if (!obj || inBatch())
        return S_OK; // a request reports its whole batch once
    uint32_t event = SyncPropertyChanged;
    if (find(m_rules.times, path)) {
        normalize(cls, obj);
        event = SyncTimeChanged;
    }
    // The control may replace this monitor while it relays; nothing of it is used afterwards.
    if (CPictavoCtrl* c = CPictavoCtrl::FromInterface(m_ctrl))
        c->Safety().NoteEditedPath(path);
    m_ctrl->Notify(nullptr, cls, event, obj);
    return S_OK;
}

// Each monitor kind is bound to its table here, and to nothing else.
CPtVClipPropMon::CPtVClipPropMon(IPictavoCtrl* ctrl) : CPtRuledPropMon(ctrl, kVideoRules) {}
CPtPClipPropMon::CPtPClipPropMon(IPictavoCtrl* ctrl) : CPtRuledPropMon(ctrl, kPictureRules) {}
CPtTClipPropMon::CPtTClipPropMon(IPictavoCtrl* ctrl) : CPtRuledPropMon(ctrl, kTextRules) {}
CPtAClipPropMon::CPtAClipPropMon(IPictavoCtrl* ctrl) : CPtRuledPropMon(ctrl, kAudioRules) {}
CPtVTransPropMon::CPtVTransPropMon(IPictavoCtrl* ctrl) : CPtRuledPropMon(ctrl, kTransRules) {}

namespace tavoui {

// Gives editors the limits the monitors enforce. For a crop or layout value max is 1 whatever the
// partner holds. Timing keys, fades and unknown paths return false and leave min and max
// untouched; TintHue gives -180 to 180.
bool PropertyRange(uint32_t classCode, uint32_t mediaKind, const char16_t* path, double* min, double* max) {
    const MonitorRules* rules = nullptr;
    switch (classCode) {
    case kTavoKindVideoClip:
        rules = mediaKind == kTavoMediaVideo     ? &kVideoRules
                : mediaKind == kTavoMediaPicture ? &kPictureRules
                                                 : nullptr;
        break;
    case kTavoKindTransition:
        rules = &kTransRules;
        break;
    case kTavoKindTextClip:
        rules = &kTextRules;
        break;
    case kTavoKindAudioClip:
        rules = &kAudioRules;
        break;
    default:
        break;
    }
    if (!rules || !path)
        return false;
    if (const IntRange* r = find(rules->longs, path); r || (r = find(rules->ulongs, path))) {
        *min = double(r->min);
        *max = double(r->max);
        return true;
    }
    if (const PartnerRange* r = find(rules->doubles, path)) {
        *min = r->min;
        *max = 1.0;
        return true;
    }
    return false;
}

} // namespace tavoui
