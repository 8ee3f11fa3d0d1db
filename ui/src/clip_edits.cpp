/*
 * Checks and writes edits to the properties of clips and transitions held in their property bags.
 * The pure functions (TrimEdge, MoveTo, SetLength, SetMark) compute new Times from a TimeState
 * filled by ReadTimeState, and return nullopt when TimesValid rejects the result. Each Request
 * function reads a fresh state, computes the times, turns them into Changes with timesChanges and
 * hands them to apply. apply drops values equal to the stored ones and runs Check on the rest. It
 * then writes them inside one EditBatch, rolling back on a failed write, normalizes the object
 * after timing writes and notifies the control once.
 */
#include "clip_edits.h"

#include "pictavo_ctrl.h"
#include "prop_monitors.h"

#include <algorithm>
#include <cmath>

namespace tavoui::edits {

namespace {

// The shortest length a clip or transition may have; fade lengths are counted in these units.
constexpr int64_t kSecond = kTavoOneSecond;

// Keys that move or resize an object in time: writing any of them makes apply normalize the object
// and send SyncTimeChanged instead of SyncPropertyChanged.
bool isTiming(Key key) {
    return key == Key::RenderStart || key == Key::RenderDuration || key == Key::TrimStart || key == Key::TrimEnd;
}

// Audio clips and video clips of video media play a range of a source, so their length is trimEnd
// - trimStart. Pictures, captions and transitions have a free duration instead.
bool trimmed(const TimeState& s) {
    return s.classCode == kTavoKindAudioClip ||
           (s.classCode == kTavoKindVideoClip && s.mediaKind == kTavoMediaVideo);
}

// The value starts at 0 and a null bag leaves it 0; the read's result is not checked.
int64_t readInt64(IPtDataPropertyBag* bag, Key key) {
    int64_t v = 0;
    if (bag)
        bag->GetInt64(pt::settings::path(key), &v);
    return v;
}

// Where an object ends on the time line: start plus duration.
int64_t endOf(IPtDataPropertyBag* bag) {
    return readInt64(bag, Key::RenderStart) + readInt64(bag, Key::RenderDuration);
}

// A transition's length is its render duration; a null transition counts as 0, so a missing
// neighbour adds nothing.
int64_t lengthOf(ITavoVideoTrans* t) {
    return t ? readInt64(t->GetPropertyBag(), Key::RenderDuration) : 0;
}

// The project an object belongs to, or null.
ITavoProject* projectOf(uint32_t classCode, void* object) {
    if (!object)
        return nullptr;
    ITavoProject* project = nullptr;
    switch (classCode) {
    case kTavoKindVideoClip:
    case kTavoKindTransition: {
        ITavoVideoTrack* track = nullptr;
        // Video clips and transitions both sit on a video track, so one path from track to group
        // to project serves both classes.
        const HRESULT hr = classCode == kTavoKindVideoClip
                               ? static_cast<ITavoVideoClip*>(object)->GetTrack(&track)
                               : static_cast<ITavoVideoTrans*>(object)->GetTrack(&track);
        ITavoVideoGroup* group = nullptr;
        if (SUCCEEDED(hr) && track && SUCCEEDED(track->GetGroup(&group)) && group)
            group->GetProject(&project);
        break;
    }
    case kTavoKindTextClip: {
        ITavoTextTrack* track = nullptr;
        ITavoTextGroup* group = nullptr;
        if (SUCCEEDED(static_cast<ITavoTextClip*>(object)->GetTrack(&track)) && track &&
            SUCCEEDED(track->GetGroup(&group)) && group)
            group->GetProject(&project);
        break;
    }
    case kTavoKindAudioClip: {
        ITavoAudioTrack* track = nullptr;
        ITavoAudioGroup* group = nullptr;
        if (SUCCEEDED(static_cast<ITavoAudioClip*>(object)->GetTrack(&track)) && track &&
            SUCCEEDED(track->GetGroup(&group)) && group)
            group->GetProject(&project);
        break;
    }
    default:
        break;
    }
    return project;
}

// Only video clips carry their own media kind (video or picture); the other classes map to a fixed
// kind, and unknown classes to 0.
uint32_t mediaKindOf(uint32_t classCode, void* object) {
    switch (classCode) {
    case kTavoKindVideoClip:
        return static_cast<ITavoVideoClip*>(object)->GetMediaKind();
    case kTavoKindTransition:
        return kTavoMediaTransition;
    case kTavoKindTextClip:
        return kTavoMediaText;
    case kTavoKindAudioClip:
        return kTavoMediaAudio;
    default:
        return 0;
    }
}

// The key set Check tests each change against. A video clip is Picture only for picture media; any
// other class code, unknown ones included, falls to Video.
pt::settings::Kind schemaOf(uint32_t classCode, uint32_t mediaKind) {
    using pt::settings::Kind;
    switch (classCode) {
    case kTavoKindTransition:
        return Kind::Transition;
    case kTavoKindTextClip:
        return Kind::Text;
    case kTavoKindAudioClip:
        return Kind::Audio;
    default:
        return mediaKind == kTavoMediaPicture ? Kind::Picture : Kind::Video;
    }
}

// The stored value of a key as a change (for comparisons and roll-back).
Change storedValue(IPtDataPropertyBag* bag, Key key) {
    // Only the field matching the key's type is filled. A string that cannot be read stays empty,
    // and the numeric reads ignore their result, so a failed read leaves the field as the Change
    // was built.
    Change c{key};
    const char16_t* path = pt::settings::path(key);
    switch (pt::settings::pathInfo(key).type) {
    case kTavoTypeString: {
        const char16_t* s = nullptr;
        if (SUCCEEDED(bag->GetString(path, &s)) && s)
            c.text = s;
        break;
    }
    case kTavoTypeLong: {
        int32_t v = 0;
        bag->GetLong(path, &v);
        c.integer = v;
        break;
    }
    case kTavoTypeULong: {
        uint32_t v = 0;
        bag->GetULong(path, &v);
        c.integer = v;
        break;
    }
    case kTavoTypeInt64:
        bag->GetInt64(path, &c.integer);
        break;
    case kTavoTypeDouble:
        bag->GetDouble(path, &c.number);
        break;
    default:
        break;
    }
    return c;
}

// Compares just the field of the key's type: Long, ULong and Int64 all live in integer.
bool sameValue(const Change& a, const Change& b) {
    switch (pt::settings::pathInfo(a.key).type) {
    case kTavoTypeString:
        return a.text == b.text;
    case kTavoTypeDouble:
        return a.number == b.number;
    default:
        return a.integer == b.integer;
    }
}

// Long and ULong values are narrowed from the 64-bit integer by a cast. A key of any other type
// gives E_INVALIDARG, which apply treats as a failed write and rolls back.
HRESULT write(IPtDataPropertyBag* bag, const Change& c) {
    const char16_t* path = pt::settings::path(c.key);
    switch (pt::settings::pathInfo(c.key).type) {
    case kTavoTypeString:
        return bag->SetString(path, c.text.c_str());
    case kTavoTypeLong:
        return bag->SetLong(path, int32_t(c.integer));
    case kTavoTypeULong:
        return bag->SetULong(path, uint32_t(c.integer));
    case kTavoTypeInt64:
        return bag->SetInt64(path, c.integer);
    case kTavoTypeDouble:
        return bag->SetDouble(path, c.number);
    default:
        return E_INVALIDARG;
    }
}

// The final value of a key: the change's when the request has one, else the stored one.
const Change* findChange(const std::vector<Change>& changes, Key key) {
    // The first change of a key wins when a request names it twice.
    for (const Change& c : changes)
        if (c.key == key)
            return &c;
    return nullptr;
}

// Runs after timing keys were written so the object can settle its dependent values; unknown
// classes are left alone.
void normalize(uint32_t classCode, void* object) {
    switch (classCode) {
    case kTavoKindVideoClip:
        static_cast<ITavoVideoClip*>(object)->Normalize(true);
        break;
    case kTavoKindTransition:
        static_cast<ITavoVideoTrans*>(object)->Normalize(true);
        break;
    case kTavoKindTextClip:
        static_cast<ITavoTextClip*>(object)->Normalize(true);
        break;
    case kTavoKindAudioClip:
        static_cast<ITavoAudioClip*>(object)->Normalize(true);
        break;
    default:
        break;
    }
}

// The keys a Times result is written through. Captions and audio clips can move, so they get
// RenderStart; video clips and transitions keep their place. Trimmed clips get the two marks and
// untrimmed ones the duration. For example, an audio clip gets RenderStart, TrimStart and TrimEnd,
// while a picture gets RenderDuration only.
std::vector<Change> timesChanges(const TimeState& s, const Times& t) {
    std::vector<Change> out;
    const bool trim = trimmed(s);
    if (s.classCode == kTavoKindTextClip || s.classCode == kTavoKindAudioClip)
        out.push_back({Key::RenderStart, t.start});
    if (!trim)
        out.push_back({Key::RenderDuration, t.duration});
    else {
        out.push_back({Key::TrimStart, t.trimStart});
        out.push_back({Key::TrimEnd, t.trimEnd});
    }
    return out;
}

} // namespace

// ---- pure operations ----

Times TimesOf(const TimeState& s) {
    return {s.start, s.duration, s.trimStart, s.trimEnd};
}

// Validity by class. A video clip's played range must fit its source. Its length, or a picture's
// duration, must also cover one second and the combined length of its two transitions. A
// transition runs from one second to maxLength. Captions and audio clips may not start before 0 or
// the previous clip's end. Audio clips also may not start after the next clip's start.
bool TimesValid(const TimeState& s, const Times& t) {
    switch (s.classCode) {
    case kTavoKindVideoClip:
        if (s.mediaKind == kTavoMediaVideo)
            return t.trimStart >= 0 && t.trimEnd <= s.source &&
                   t.trimEnd - t.trimStart >= std::max(kSecond, s.transitions);
        if (s.mediaKind == kTavoMediaPicture)
            return t.duration >= std::max(kSecond, s.transitions);
        return false;
    case kTavoKindTransition:
        return t.duration >= kSecond && t.duration <= s.maxLength;
    case kTavoKindTextClip:
        return t.duration >= kSecond && t.start >= 0 && (!s.prevEnd || t.start >= *s.prevEnd);
    case kTavoKindAudioClip:
        return t.trimStart >= 0 && t.trimEnd <= s.source && t.trimEnd - t.trimStart >= kSecond &&
               t.start >= 0 && (!s.prevEnd || t.start >= *s.prevEnd) && (!s.nextStart || t.start <= *s.nextStart);
    default:
        return false;
    }
}

namespace {
// Wraps TimesValid so the edit functions can return their result or nullopt in one step.
std::optional<Times> checked(const TimeState& s, const Times& t) {
    if (!TimesValid(s, t))
        return std::nullopt;
    return t;
}
// A trimmed clip's length from start is kept while the trim end moves, taking what passes the
// source's end from the trim start.
Times withLength(const TimeState& s, int64_t length) {
    // With seconds as units: trimStart 2, source 10, length 9 gives newEnd min(11, 10) = 10 and
    // trimStart 10 - 9 = 1, still 9 long. A length of 12 gives trimStart 0 and duration 10,
    // shorter than asked.
    Times t = TimesOf(s);
    const int64_t newEnd = std::min(s.trimStart + length, s.source);
    t.trimEnd = newEnd;
    t.trimStart = std::max<int64_t>(newEnd - length, 0);
    t.duration = t.trimEnd - t.trimStart;
    return t;
}
} // namespace

// A right edge sets the length to at - start. Trimmed clips go through withLength. Transitions
// have no right edge to drag, and pictures and captions take the length as their duration. The
// left edge is first pulled back to the previous clip's end and to 0.
std::optional<Times> TrimEdge(const TimeState& s, Edge edge, int64_t at) {
    Times t = TimesOf(s);
    if (edge == Edge::Right) {
        const int64_t length = at - s.start;
        if (trimmed(s))
            return checked(s, withLength(s, length));
        if (s.classCode == kTavoKindTransition)
            return std::nullopt;
        t.duration = length;
        return checked(s, t);
    }
    // Left edges exist on captions and audio clips: the end stays where it is.
    const int64_t end = s.start + s.duration;
    int64_t start = at;
    if (s.prevEnd && start < *s.prevEnd)
        start = *s.prevEnd;
    start = std::max<int64_t>(start, 0);
    if (s.classCode == kTavoKindTextClip) {
        t.start = start;
        t.duration = end - start;
        return checked(s, t);
    }
    if (s.classCode != kTavoKindAudioClip)
        return std::nullopt;
    // The sound's end stays in place; the trim start follows the edge as far as the source allows.
    const int64_t trimEnd = std::min(s.trimEnd, s.source);
    // Example in seconds: start 5, duration 4 (end 9), trims 2 to 6, source 10, edge dragged to 3.
    // Length min(6, 6) = 6 gives start 3, trimStart 0 and duration 6. Dragging to 1 still stops at
    // start 3 because the trim start cannot go below 0.
    int64_t length = std::min(end - start, trimEnd);
    start = end - length;
    t.start = start;
    t.trimEnd = trimEnd;
    t.trimStart = trimEnd - length;
    t.duration = length;
    return checked(s, t);
}

// Only captions and audio clips move freely; video clips and transitions keep their place in the
// sequence.
std::optional<Times> MoveTo(const TimeState& s, int64_t at) {
    if (s.classCode != kTavoKindTextClip && s.classCode != kTavoKindAudioClip)
        return std::nullopt;
    Times t = TimesOf(s);
    t.start = at;
    return checked(s, t);
}

// For trimmed clips the trim end follows the trim start plus the length, without clamping to the
// source; checked then rejects an end past the source.
std::optional<Times> SetLength(const TimeState& s, int64_t length) {
    Times t = TimesOf(s);
    if (trimmed(s)) {
        t.trimEnd = s.trimStart + length;
        t.duration = length;
        return checked(s, t);
    }
    t.duration = length;
    return checked(s, t);
}

// Moves one trim mark and lets the length follow; checked rejects marks outside the source or
// closer than the minimum length.
std::optional<Times> SetMark(const TimeState& s, Edge mark, int64_t at) {
    if (!trimmed(s))
        return std::nullopt;
    Times t = TimesOf(s);
    (mark == Edge::Left ? t.trimStart : t.trimEnd) = at;
    t.duration = t.trimEnd - t.trimStart;
    return checked(s, t);
}

// Positions and sizes are fractions of the frame. Each axis needs its position in 0..1 and its
// size between minSize and 1. Position plus size may pass 1 by kSumTolerance, so left 0.5 with
// width 0.5 passes.
bool FrameValid(const Frame& f, double minSize) {
    const auto axis = [minSize](double pos, double size) {
        return pos >= 0.0 && pos <= 1.0 && size >= minSize && size <= 1.0 && pos + size <= 1.0 + kSumTolerance;
    };
    return axis(f.left, f.width) && axis(f.top, f.height);
}

// ---- reading ----

TimeState ReadTimeState(uint32_t classCode, void* object) {
    // A null object gives a default-constructed state.
    TimeState s;
    if (!object)
        return s;
    s.classCode = classCode;
    s.mediaKind = mediaKindOf(classCode, object);
    IPtDataPropertyBag* bag = BagOf(classCode, object);
    s.start = readInt64(bag, Key::RenderStart);
    s.duration = readInt64(bag, Key::RenderDuration);
    if (trimmed(s)) {
        s.trimStart = readInt64(bag, Key::TrimStart);
        s.trimEnd = readInt64(bag, Key::TrimEnd);
        // The source length is read only for trimmed clips; for other classes it stays at its
        // default.
        s.source = readInt64(bag, Key::SourceDuration);
    }
    switch (classCode) {
    case kTavoKindVideoClip: {
        auto* clip = static_cast<ITavoVideoClip*>(object);
        ITavoVideoTrans* in = nullptr;
        ITavoVideoTrans* out = nullptr;
        // The incoming and outgoing transitions' lengths add up. A neighbour counts only when the
        // getter returns exactly S_OK.
        s.transitions = (clip->GetPrevTransition(&in) == S_OK ? lengthOf(in) : 0) +
                        (clip->GetNextTransition(&out) == S_OK ? lengthOf(out) : 0);
        break;
    }
    case kTavoKindTransition: {
        auto* t = static_cast<ITavoVideoTrans*>(object);
        // A transition overlaps both neighbours, so its room is each neighbour's duration less the
        // transition on that neighbour's far side. For example, a 5 s clip before with a 1 s
        // incoming transition leaves 4, and a 3 s clip after with no outgoing one leaves 3, so
        // maxLength is 3. With no neighbours it stays INT64_MAX.
        int64_t room = INT64_MAX;
        ITavoVideoClip* before = nullptr;
        if (t->GetPrevClip(&before) == S_OK && before) {
            ITavoVideoTrans* other = nullptr;
            room = std::min(room, readInt64(before->GetPropertyBag(), Key::RenderDuration) -
                                      (before->GetPrevTransition(&other) == S_OK ? lengthOf(other) : 0));
        }
        ITavoVideoClip* after = nullptr;
        if (t->GetNextClip(&after) == S_OK && after) {
            ITavoVideoTrans* other = nullptr;
            room = std::min(room, readInt64(after->GetPropertyBag(), Key::RenderDuration) -
                                      (after->GetNextTransition(&other) == S_OK ? lengthOf(other) : 0));
        }
        s.maxLength = room;
        break;
    }
    case kTavoKindTextClip: {
        ITavoTextClip* prev = nullptr;
        if (static_cast<ITavoTextClip*>(object)->GetPrevClip(&prev) == S_OK && prev)
            s.prevEnd = endOf(prev->GetPropertyBag());
        break;
    }
    case kTavoKindAudioClip: {
        auto* clip = static_cast<ITavoAudioClip*>(object);
        ITavoAudioClip* prev = nullptr;
        ITavoAudioClip* next = nullptr;
        if (clip->GetPrevClip(&prev) == S_OK && prev)
            s.prevEnd = endOf(prev->GetPropertyBag());
        // The next clip's start bounds where an audio clip may begin.
        if (clip->GetNextClip(&next) == S_OK && next)
            s.nextStart = readInt64(next->GetPropertyBag(), Key::RenderStart);
        break;
    }
    default:
        break;
    }
    return s;
}

// Captions use their layout box and other objects their crop, both in the same four fields. A null
// object or bag gives a default Frame, and the read results are ignored.
Frame ReadFrame(uint32_t classCode, void* object) {
    Frame f;
    IPtDataPropertyBag* bag = object ? BagOf(classCode, object) : nullptr;
    if (!bag)
        return f;
    const bool text = classCode == kTavoKindTextClip;
    bag->GetDouble(pt::settings::path(text ? Key::LayoutLeft : Key::CropLeft), &f.left);
    bag->GetDouble(pt::settings::path(text ? Key::LayoutTop : Key::CropTop), &f.top);
    bag->GetDouble(pt::settings::path(text ? Key::LayoutWidth : Key::CropWidth), &f.width);
    bag->GetDouble(pt::settings::path(text ? Key::LayoutHeight : Key::CropHeight), &f.height);
    return f;
}

// ---- checking and applying ----

HRESULT Check(uint32_t classCode, void* object, const std::vector<Change>& changes) {
    // E_POINTER for a null object and E_INVALIDARG for an unknown key or one outside the class's
    // schema. E_FAIL means a value is out of range or breaks a partner limit; S_OK means every
    // check passed.
    if (!object)
        return E_POINTER;
    IPtDataPropertyBag* bag = BagOf(classCode, object);
    if (!bag)
        return E_INVALIDARG;
    const uint32_t mediaKind = mediaKindOf(classCode, object);
    const pt::settings::Kind schema = schemaOf(classCode, mediaKind);
    bool timing = false;
    for (const Change& c : changes) {
        // The bound test comes first so no out-of-range key reaches the schema lookup.
        if (c.key >= Key::Count || !pt::settings::hasKey(schema, c.key))
            return E_INVALIDARG;
        timing = timing || isTiming(c.key);
        double lo = 0, hi = 0;
        const char16_t* path = pt::settings::path(c.key);
        // A key without a range skips only the range test; the partner checks below still see it.
        if (!PropertyRange(classCode, mediaKind, path, &lo, &hi))
            continue;
        const TavoValueType type = pt::settings::pathInfo(c.key).type;
        // Integer keys are compared as doubles against the same range.
        const double v = type == kTavoTypeDouble ? c.number : double(c.integer);
        if (!(v >= lo && v <= hi))
            return E_FAIL;
    }
    // Partner limits on the final values: crop and caption box stay inside the frame.
    const bool text = classCode == kTavoKindTextClip;
    const Key frameKeys[4] = {text ? Key::LayoutLeft : Key::CropLeft, text ? Key::LayoutTop : Key::CropTop,
                              text ? Key::LayoutWidth : Key::CropWidth, text ? Key::LayoutHeight : Key::CropHeight};
    // Runs only when the request touches the frame. Missing sides come from the stored values, so
    // a new width alone is checked against the stored left.
    if (std::any_of(std::begin(frameKeys), std::end(frameKeys),
                    [&](Key k) { return findChange(changes, k) != nullptr; })) {
        double v[4];
        for (int i = 0; i < 4; ++i) {
            const Change* c = findChange(changes, frameKeys[i]);
            v[i] = c ? c->number : storedValue(bag, frameKeys[i]).number;
        }
        if (!FrameValid({v[0], v[1], v[2], v[3]}, text ? kMinLayoutSize : kMinCropSize))
            return E_FAIL;
    }
    // Fades fit the trimmed length of the clip (both together).
    const Change* fadeIn = findChange(changes, Key::FadeInLength);
    const Change* fadeOut = findChange(changes, Key::FadeOutLength);
    // Fades are checked only on trimmed clips.
    if ((fadeIn || fadeOut) && (classCode == kTavoKindAudioClip || (classCode == kTavoKindVideoClip &&
                                                                     mediaKind == kTavoMediaVideo))) {
        const int64_t in = fadeIn ? fadeIn->integer : storedValue(bag, Key::FadeInLength).integer;
        const int64_t out = fadeOut ? fadeOut->integer : storedValue(bag, Key::FadeOutLength).integer;
        // Only the fades in the request are held to 1..10; a stored fade joins the sum unchecked.
        if ((fadeIn && (in < 1 || in > 10)) || (fadeOut && (out < 1 || out > 10)))
            return E_FAIL;
        const Change* ts = findChange(changes, Key::TrimStart);
        const Change* te = findChange(changes, Key::TrimEnd);
        // The length comes from the final trim marks. For example, fades of 3 and 4 need 7 s, so a
        // 6 s range fails.
        const int64_t length = (te ? te->integer : storedValue(bag, Key::TrimEnd).integer) -
                               (ts ? ts->integer : storedValue(bag, Key::TrimStart).integer);
        if ((in + out) * kSecond > length)
            return E_FAIL;
    }
    // Overlays each timing change, in request order, on the current times and runs the same rules
    // the edit functions use.
    if (timing) {
        const TimeState s = ReadTimeState(classCode, object);
        Times t = TimesOf(s);
        for (const Change& c : changes) {
            switch (c.key) {
            case Key::RenderStart:
                t.start = c.integer;
                break;
            case Key::RenderDuration:
                t.duration = c.integer;
                break;
            case Key::TrimStart:
                t.trimStart = c.integer;
                break;
            case Key::TrimEnd:
                t.trimEnd = c.integer;
                break;
            default:
                break;
            }
        }
        if (!TimesValid(s, t))
            return E_FAIL;
    }
    return S_OK;
}

namespace {

// Applies checked changes (and, for a transition, its parameter set) as one batch.
HRESULT apply(uint32_t classCode, void* object, const std::vector<Change>& changes, ITavoDataParams* params) {
    if (!object)
        return E_POINTER;
    IPtDataPropertyBag* bag = BagOf(classCode, object);
    if (!bag)
        return E_INVALIDARG;
    std::vector<Change> todo;
    std::vector<Change> old;
    // Keeps only values that differ from the stored ones and records the old values for roll-back,
    // so an unchanged request writes nothing.
    for (const Change& c : changes) {
        if (c.key >= Key::Count)
            return E_INVALIDARG;
        Change before = storedValue(bag, c.key);
        if (!sameValue(before, c)) {
            todo.push_back(c);
            old.push_back(std::move(before));
        }
    }
    // Nothing differs and no parameter set is given: S_FALSE, with no write and no notification.
    if (todo.empty() && !params)
        return S_FALSE;
    // Only the differing values are checked; any result other than S_OK is returned as a failure.
    if (const HRESULT hr = Check(classCode, object, todo); hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    CPictavoCtrl* ctrl = CPictavoCtrl::OwnerOf(projectOf(classCode, object));
    bool timing = false;
    {
        // The selected object's monitor stays quiet while the batch is written: the batch was
        // checked as a whole, and the views hear of it once below.
        CPictavoCtrl::EditBatch batch(ctrl);
        for (size_t i = 0; i < todo.size(); ++i) {
            if (write(bag, todo[i]) != S_OK) {
                // Restores, in reverse order, the values written before the failing one; the
                // results of these writes are ignored.
                for (size_t j = i; j-- > 0;)
                    write(bag, old[j]);
                return E_FAIL;
            }
            timing = timing || isTiming(todo[i].key);
        }
        // A parameter set is applied only to transitions and is ignored for other classes.
        if (params && classCode == kTavoKindTransition)
            static_cast<ITavoVideoTrans*>(object)->SetParams(params);
    }
    // Normalizing happens after the batch closes and before the views are notified.
    if (timing)
        normalize(classCode, object);
    if (ctrl) {
        // Passes the first written key's path, or null when only a parameter set changed.
        ctrl->Safety().NoteEditedPath(todo.empty() ? nullptr : pt::settings::path(todo.front().key));
        // Skipped when the project has no owning control; the objects still hold the written
        // values.
        ctrl->Notify(nullptr, classCode, timing ? SyncTimeChanged : SyncPropertyChanged, object);
    }
    return S_OK;
}

// A nullopt result, from an edit the class does not allow or times that fail the rules, gives
// E_FAIL without touching the bag.
HRESULT requestTimes(uint32_t classCode, void* object, const TimeState& s, const std::optional<Times>& t) {
    if (!object)
        return E_POINTER;
    if (!t)
        return E_FAIL;
    return apply(classCode, object, timesChanges(s, *t), nullptr);
}

} // namespace

HRESULT Request(uint32_t classCode, void* object, const std::vector<Change>& changes) {
    return apply(classCode, object, changes, nullptr);
}

HRESULT RequestTrimEdge(uint32_t classCode, void* object, Edge edge, int64_t t) {
    // Each Request function reads the state anew, so the edit starts from the values stored now.
    const TimeState s = ReadTimeState(classCode, object);
    return requestTimes(classCode, object, s, TrimEdge(s, edge, t));
}

HRESULT RequestMove(uint32_t classCode, void* object, int64_t t) {
    const TimeState s = ReadTimeState(classCode, object);
    return requestTimes(classCode, object, s, MoveTo(s, t));
}

HRESULT RequestLength(uint32_t classCode, void* object, int64_t length) {
    const TimeState s = ReadTimeState(classCode, object);
    return requestTimes(classCode, object, s, SetLength(s, length));
}

HRESULT RequestMark(uint32_t classCode, void* object, Edge mark, int64_t t) {
    const TimeState s = ReadTimeState(classCode, object);
    return requestTimes(classCode, object, s, SetMark(s, mark, t));
}

// Only video clips (crop) and captions (layout box) have a frame; all four sides are sent, so
// Check tests the whole frame.
HRESULT RequestFrame(uint32_t classCode, void* object, const Frame& f) {
    if (classCode != kTavoKindVideoClip && classCode != kTavoKindTextClip)
        return E_INVALIDARG;
    const bool text = classCode == kTavoKindTextClip;
    return apply(classCode, object,
                 {{text ? Key::LayoutLeft : Key::CropLeft, 0, f.left},
                  {text ? Key::LayoutTop : Key::CropTop, 0, f.top},
                  {text ? Key::LayoutWidth : Key::CropWidth, 0, f.width},
                  {text ? Key::LayoutHeight : Key::CropHeight, 0, f.height}},
                 nullptr);
}

// An unchanged caption returns S_FALSE.
HRESULT RequestCaption(ITavoTextClip* clip, const std::u16string& text) {
    Change c{Key::Caption};
    c.text = text;
    return apply(kTavoKindTextClip, clip, {c}, nullptr);
}

// The duration is always part of the request and the action only when given. With a parameter set,
// apply goes on even when neither value differs.
HRESULT RequestTransition(ITavoVideoTrans* transition, int64_t duration, const char16_t* action,
                          ITavoDataParams* params) {
    if (!transition)
        return E_POINTER;
    std::vector<Change> changes{{Key::RenderDuration, duration}};
    if (action) {
        Change a{Key::TransitionAction};
        a.text = action;
        changes.push_back(std::move(a));
    }
    return apply(kTavoKindTransition, transition, changes, params);
}

} // namespace tavoui::edits
