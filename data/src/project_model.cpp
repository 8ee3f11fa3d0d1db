#include "project_model.h"

#include "data/tavo_data.h"

#include "component/guid.h"
#include "guard.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

namespace tavo {

int64_t addTime(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

int64_t subTime(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? INT64_MAX : INT64_MIN;
    return r;
}

std::u16string newId() {
    return pt::formatGuid16(pt::newGuid());
}

namespace paths {
const std::u16string Id = u"/Id";
const std::u16string SourceFile = u"/Source/File";
const std::u16string SourceDuration = u"/Source/Duration";
const std::u16string TrimStart = u"/Time/Trim/Start";
const std::u16string TrimEnd = u"/Time/Trim/End";
const std::u16string RenderStart = u"/Time/Render/Start";
const std::u16string RenderDuration = u"/Time/Render/Duration";
const std::u16string TransitionAction = u"/Transition/Action";
} // namespace paths

namespace {

std::unordered_set<const void*>& liveSet(int which) {
    static std::unordered_set<const void*> sets[4];
    return sets[which];
}
enum { kLiveVideo, kLiveText, kLiveAudio, kLiveProject };

std::atomic<uint32_t> g_newClipFit{0};

// A text of an inline record array, which may lack its terminator.
std::u16string boundedText(const char16_t* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return std::u16string(s, n);
}

} // namespace

bool SetNewClipFit(uint32_t mode) {
    if (mode > 3)
        return false;
    g_newClipFit = mode;
    return true;
}

uint32_t NewClipFit() {
    return g_newClipFit;
}

namespace {

// Process-wide counter behind the motion styles 1..10 of successive new picture clips.
uint32_t nextMotionStyle() {
    static uint32_t counter = 0;
    return (counter++ % 10) + 1;
}

constexpr int64_t kSecond = kTavoOneSecond;

void writeCommonVisual(CPtDataPropertyBag& b) {
    b.putDouble(u"/Crop/Left", 0.0);
    b.putDouble(u"/Crop/Top", 0.0);
    b.putDouble(u"/Crop/Width", 1.0);
    b.putDouble(u"/Crop/Height", 1.0);
    b.putULong(u"/Rotate/Degree", 0);
    b.putULong(u"/Rotate/Flip/Horizontal", 0);
    b.putULong(u"/Rotate/Flip/Vertical", 0);
    b.putULong(u"/Fit/Mode", g_newClipFit);
    // Every other visual path starts at the schema's zero value; these start elsewhere.
    b.putLong(u"/VisualEffect/Threshold/level", 128);
    b.putLong(u"/VisualEffect/Mosaic/block", 5);
    b.putLong(u"/VisualEffect/3DGrid/size", 16);
    b.putLong(u"/VisualEffect/3DGrid/depth", 50);
    b.putLong(u"/VisualEffect/Noisify/level", 50);
    b.putLong(u"/VisualEffect/HorzBlinds/width", 4);
    b.putLong(u"/VisualEffect/VertBlinds/width", 4);
    b.putLong(u"/VisualEffect/HorzBlinds/opacity", 100);
    b.putLong(u"/VisualEffect/VertBlinds/opacity", 100);
}

// Runs a creation routine with loading on, so that it raises no events and ignores rights.
template <class F> void withLoading(CPtDataPropertyBag& b, F&& f) {
    b.SetLoading(true);
    f();
    b.SetLoading(false);
}

} // namespace

bool isOurVideoClip(const void* p) {
    return p && liveSet(kLiveVideo).count(p);
}
bool isOurTextClip(const void* p) {
    return p && liveSet(kLiveText).count(p);
}
bool isOurAudioClip(const void* p) {
    return p && liveSet(kLiveAudio).count(p);
}
bool CPictavoProject::IsOurs(const ITavoProject* p) {
    return p && liveSet(kLiveProject).count(p);
}

// ======================= clips =======================

static CPtDPropertyInfoGroup* videoTrackSchema(uint32_t mediaKind) {
    return mediaKind == kTavoMediaVideo || mediaKind == kTavoMediaPicture ? GetSchemaForMedia(mediaKind)
                                                                          : nullptr;
}

CTavoVideoClip::CTavoVideoClip(CTavoVideoTrack* track, uint32_t mediaKind)
    : CTavoItem(mediaKind, videoTrackSchema(mediaKind)), m_track(track) {
    liveSet(kLiveVideo).insert(static_cast<ITavoVideoClip*>(this));
}
CTavoVideoClip::~CTavoVideoClip() {
    liveSet(kLiveVideo).erase(static_cast<ITavoVideoClip*>(this));
}

HRESULT CTavoVideoClip::GetTrack(ITavoVideoTrack** track) {
    if (!track)
        return E_POINTER;
    *track = m_track;
    return S_OK;
}

HRESULT CTavoVideoClip::GetPrevClip(ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoVideoClip* c = m_track->clipAt(m_index - 1);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}

HRESULT CTavoVideoClip::GetNextClip(ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoVideoClip* c = m_track->clipAt(m_index + 1);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}

HRESULT CTavoVideoClip::GetPrevTransition(ITavoVideoTrans** transition) {
    if (!transition)
        return E_POINTER;
    CTavoVideoTrans* t = m_track->transAt(m_index - 1);
    if (!t)
        return S_FALSE;
    *transition = t;
    return S_OK;
}

HRESULT CTavoVideoClip::GetNextTransition(ITavoVideoTrans** transition) {
    if (!transition)
        return E_POINTER;
    CTavoVideoTrans* t = m_track->transAt(m_index);
    if (!t)
        return S_FALSE;
    *transition = t;
    return S_OK;
}

int64_t CTavoVideoClip::transitionSum() const {
    const CTavoVideoTrans* in = m_track->transAt(m_index - 1);
    const CTavoVideoTrans* out = m_track->transAt(m_index);
    return addTime(in ? in->duration() : 0, out ? out->duration() : 0);
}

HRESULT CTavoVideoClip::CheckTrimStart(int64_t x) {
    if (m_mediaKind != kTavoMediaVideo)
        return E_FAIL;
    const int64_t trimEnd = int64At(paths::TrimEnd);
    const int64_t source = int64At(paths::SourceDuration);
    if (x > subTime(trimEnd, kSecond) || x > subTime(source, kSecond) ||
        subTime(trimEnd, x) < transitionSum())
        return S_FALSE;
    return S_OK;
}

HRESULT CTavoVideoClip::CheckTrimEnd(int64_t x) {
    if (m_mediaKind != kTavoMediaVideo)
        return E_FAIL;
    const int64_t trimStart = int64At(paths::TrimStart);
    const int64_t source = int64At(paths::SourceDuration);
    if (x < addTime(trimStart, kSecond) || x > source || subTime(x, trimStart) < transitionSum())
        return S_FALSE;
    return S_OK;
}

HRESULT CTavoVideoClip::CheckPictureDuration(int64_t x) {
    if (m_mediaKind != kTavoMediaPicture)
        return E_FAIL;
    return x < transitionSum() ? S_FALSE : S_OK;
}

HRESULT CTavoVideoClip::Normalize(bool refresh) {
    m_track->normalizeFrom(m_index);
    if (refresh)
        m_track->refresh();
    return S_OK;
}

CTavoVideoTrans::CTavoVideoTrans(CTavoVideoTrack* track)
    : CTavoItem(kTavoMediaTransition, GetSchema(SchemaKind::Transition)), m_track(track) {}

HRESULT CTavoVideoTrans::SetParams(ITavoDataParams* params) {
    if (!params)
        return E_POINTER;
    return m_params.CopyFrom(params);
}

HRESULT CTavoVideoTrans::GetTrack(ITavoVideoTrack** track) {
    if (!track)
        return E_POINTER;
    *track = m_track;
    return S_OK;
}

HRESULT CTavoVideoTrans::GetPrevClip(ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoVideoClip* c = m_track->clipAt(m_index);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}

HRESULT CTavoVideoTrans::GetNextClip(ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoVideoClip* c = m_track->clipAt(m_index + 1);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}

HRESULT CTavoVideoTrans::CheckDuration(int64_t x) {
    if (x < kSecond)
        return S_FALSE;
    if (const CTavoVideoClip* before = m_track->clipAt(m_index)) {
        const CTavoVideoTrans* other = m_track->transAt(m_index - 1);
        if (x > subTime(before->duration(), other ? other->duration() : 0))
            return S_FALSE;
    }
    if (const CTavoVideoClip* after = m_track->clipAt(m_index + 1)) {
        const CTavoVideoTrans* other = m_track->transAt(m_index + 1);
        if (x > subTime(after->duration(), other ? other->duration() : 0))
            return S_FALSE;
    }
    return S_OK;
}

HRESULT CTavoVideoTrans::Normalize(bool refresh) {
    if (const CTavoVideoClip* before = m_track->clipAt(m_index))
        setStart(subTime(before->end(), duration()));
    m_track->normalizeFrom(m_index + 1);
    if (refresh)
        m_track->refresh();
    return S_OK;
}

static CPtDPropertyInfoGroup* linearSchema(uint32_t mediaKind, uint32_t own) {
    return mediaKind == own ? GetSchemaForMedia(mediaKind) : nullptr;
}

CTavoTextClip::CTavoTextClip(CTavoTextTrack* track, uint32_t mediaKind)
    : CTavoItem(mediaKind, linearSchema(mediaKind, kTavoMediaText)), m_track(track) {
    liveSet(kLiveText).insert(static_cast<ITavoTextClip*>(this));
}
CTavoTextClip::~CTavoTextClip() {
    liveSet(kLiveText).erase(static_cast<ITavoTextClip*>(this));
}

HRESULT CTavoTextClip::GetTrack(ITavoTextTrack** track) {
    if (!track)
        return E_POINTER;
    *track = m_track;
    return S_OK;
}
HRESULT CTavoTextClip::GetPrevClip(ITavoTextClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoTextClip* c = m_track->clipAt(m_index - 1);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}
HRESULT CTavoTextClip::GetNextClip(ITavoTextClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoTextClip* c = m_track->clipAt(m_index + 1);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}
HRESULT CTavoTextClip::CheckRenderStart(int64_t x) {
    if (subTime(end(), x) < kSecond)
        return S_FALSE;
    if (const CTavoTextClip* prev = m_track->clipAt(m_index - 1); prev && x < prev->end())
        return S_FALSE;
    return S_OK;
}
HRESULT CTavoTextClip::CheckRenderDuration(int64_t x) {
    return x < kSecond ? S_FALSE : S_OK;
}
HRESULT CTavoTextClip::Normalize(bool refresh) {
    m_track->normalizeFrom(m_index);
    if (refresh)
        m_track->refresh();
    return S_OK;
}

CTavoAudioClip::CTavoAudioClip(CTavoAudioTrack* track, uint32_t mediaKind)
    : CTavoItem(mediaKind, linearSchema(mediaKind, kTavoMediaAudio)), m_track(track) {
    liveSet(kLiveAudio).insert(static_cast<ITavoAudioClip*>(this));
}
CTavoAudioClip::~CTavoAudioClip() {
    liveSet(kLiveAudio).erase(static_cast<ITavoAudioClip*>(this));
}

HRESULT CTavoAudioClip::GetTrack(ITavoAudioTrack** track) {
    if (!track)
        return E_POINTER;
    *track = m_track;
    return S_OK;
}
HRESULT CTavoAudioClip::GetPrevClip(ITavoAudioClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoAudioClip* c = m_track->clipAt(m_index - 1);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}
HRESULT CTavoAudioClip::GetNextClip(ITavoAudioClip** clip) {
    if (!clip)
        return E_POINTER;
    CTavoAudioClip* c = m_track->clipAt(m_index + 1);
    if (!c)
        return S_FALSE;
    *clip = c;
    return S_OK;
}
HRESULT CTavoAudioClip::CheckTrimStart(int64_t x) {
    const int64_t trimEnd = int64At(paths::TrimEnd);
    const int64_t source = int64At(paths::SourceDuration);
    return x > subTime(trimEnd, kSecond) || x > subTime(source, kSecond) ? S_FALSE : S_OK;
}
HRESULT CTavoAudioClip::CheckTrimEnd(int64_t x) {
    const int64_t trimStart = int64At(paths::TrimStart);
    const int64_t source = int64At(paths::SourceDuration);
    return x < addTime(trimStart, kSecond) || x > source ? S_FALSE : S_OK;
}
HRESULT CTavoAudioClip::CheckRenderStart(int64_t x) {
    if (const CTavoAudioClip* prev = m_track->clipAt(m_index - 1); prev && x < prev->end())
        return S_FALSE;
    if (const CTavoAudioClip* next = m_track->clipAt(m_index + 1); next && x > next->start())
        return S_FALSE;
    return S_OK;
}
HRESULT CTavoAudioClip::Normalize(bool refresh) {
    m_track->normalizeFrom(m_index);
    if (refresh)
        m_track->refresh();
    return S_OK;
}

// ======================= video track =======================

CTavoVideoTrack::CTavoVideoTrack(CTavoVideoGroup* group)
    : CTavoTrackBase(kTavoKindVideoTrack), m_group(group) {}

CTavoVideoTrack::~CTavoVideoTrack() {
    for (auto& c : m_clips)
        c->ClearAll();
    for (auto& t : m_trans)
        t->ClearAll();
}

HRESULT CTavoVideoTrack::GetGroup(ITavoVideoGroup** group) {
    if (!group)
        return E_POINTER;
    *group = m_group;
    return S_OK;
}

HRESULT CTavoVideoTrack::ResetClipEnum() {
    m_clipCursor = 0;
    return S_OK;
}
HRESULT CTavoVideoTrack::NextClip(ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    if (m_clipCursor >= m_clips.size())
        return S_FALSE;
    *clip = m_clips[m_clipCursor++].get();
    return S_OK;
}
HRESULT CTavoVideoTrack::ResetTransitionEnum() {
    m_transCursor = 0;
    return S_OK;
}
HRESULT CTavoVideoTrack::NextTransition(ITavoVideoTrans** transition) {
    if (!transition)
        return E_POINTER;
    if (m_transCursor >= m_trans.size())
        return S_FALSE;
    *transition = m_trans[m_transCursor++].get();
    return S_OK;
}

void CTavoVideoTrack::renumber(size_t from) {
    for (size_t i = from; i < m_clips.size(); ++i)
        m_clips[i]->setIndex(static_cast<int32_t>(i));
    for (size_t i = from; i < m_trans.size(); ++i)
        m_trans[i]->setIndex(static_cast<int32_t>(i));
}

// Clip i+1 starts where transition i starts; every transition lies over the tail of its clip.
// A transition never lasts longer than the clips it joins allow (what its own clip has left after
// the incoming transition, and the whole of the next clip): a longer one is shortened, so no clip
// ever starts before the one it follows, nor before 0.
void CTavoVideoTrack::normalizeFrom(int32_t from) {
    const size_t n = std::min(m_clips.size(), m_trans.size());
    auto length = [](const CTavoVideoClip& c) {
        return c.mediaKind() == kTavoMediaVideo
                   ? subTime(c.int64At(paths::TrimEnd), c.int64At(paths::TrimStart))
                   : c.duration();
    };
    // From the clip before: its outgoing transition may have to give way to the clip at `from`.
    for (size_t i = size_t(std::max(from, 1) - 1); i < n; ++i) {
        CTavoVideoClip& c = *m_clips[i];
        c.setStart(i > 0 ? m_trans[i - 1]->start() : 0);
        if (c.mediaKind() == kTavoMediaVideo)
            c.setDuration(length(c));
        CTavoVideoTrans& t = *m_trans[i];
        int64_t room = subTime(c.duration(), i > 0 ? m_trans[i - 1]->duration() : 0);
        if (i + 1 < m_clips.size())
            room = std::min(room, length(*m_clips[i + 1]));
        if (t.duration() > room)
            t.setDuration(std::max<int64_t>(room, 0));
        t.setStart(subTime(c.end(), t.duration()));
    }
}

void CTavoVideoTrack::refresh() {
    if (m_clips.empty()) {
        m_renderStart = 0;
        m_renderDuration = 0;
    } else {
        m_renderStart = m_clips.front()->start();
        m_renderDuration = subTime(m_clips.back()->end(), m_renderStart);
    }
    m_group->refresh();
}

HRESULT CTavoVideoTrack::insert(int32_t index, std::unique_ptr<CTavoVideoClip> clip,
                                std::unique_ptr<CTavoVideoTrans> trans, ITavoVideoClip** out) {
    const size_t pos = index < 0 ? m_clips.size() : static_cast<size_t>(index);
    // Both lists grow together or not at all.
    try {
        m_clips.insert(m_clips.begin() + static_cast<ptrdiff_t>(pos), std::move(clip));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    try {
        m_trans.insert(m_trans.begin() + static_cast<ptrdiff_t>(pos), std::move(trans));
    } catch (const std::bad_alloc&) {
        m_clips.erase(m_clips.begin() + static_cast<ptrdiff_t>(pos));
        return E_OUTOFMEMORY;
    }
    renumber(pos);
    normalizeFrom(static_cast<int32_t>(pos));
    refresh();
    *out = m_clips[pos].get();
    return S_OK;
}

namespace {
std::unique_ptr<CTavoVideoTrans> makeTransition(CTavoVideoTrack* track, const TavoTransDesc& desc,
                                                ITavoDataParams* params) {
    auto t = std::make_unique<CTavoVideoTrans>(track);
    withLoading(*t, [&] {
        t->putString(paths::Id, newId());
        t->putString(paths::TransitionAction, boundedText(desc.action, 64));
        t->setStart(0);
        t->setDuration(desc.duration);
    });
    if (params)
        (void)t->SetParams(params); // a set from elsewhere is refused and leaves the parameters empty
    return t;
}
} // namespace

HRESULT CTavoVideoTrack::InsertVideoClip(int32_t index, const char16_t* file, const TavoStreamInfo* video,
                                         const TavoStreamInfo* audio, const TavoTransDesc* transition,
                                         ITavoDataParams* params, ITavoVideoClip** clip) {
    if (index >= GetClipCount())
        return E_INVALIDARG;
    if (!file || !video || !transition || !clip)
        return E_POINTER;
    try {
        auto c = std::make_unique<CTavoVideoClip>(this, kTavoMediaVideo);
        withLoading(*c, [&] {
            c->putString(paths::Id, newId());
            c->putString(paths::SourceFile, file);
            c->putInt64(paths::SourceDuration, video->duration);
            c->putLong(u"/Source/Video/Index", video->streamIndex);
            c->putULong(u"/Source/Video/Size/Width", video->width);
            c->putULong(u"/Source/Video/Size/Height", video->height);
            c->putDouble(u"/Source/Video/FrameRate", video->frameRate);
            c->putULong(u"/Source/Audio/Contained", audio ? 1 : 0);
            if (audio) {
                c->putLong(u"/Source/Audio/Index", audio->streamIndex);
                c->putULong(u"/Source/Audio/SampleRate", audio->sampleRate);
            }
            c->putInt64(paths::TrimStart, 0);
            c->putInt64(paths::TrimEnd, video->duration);
            c->setStart(0);
            c->setDuration(video->duration);
            c->putULong(u"/AuralEffect/Mute", 0);
            c->putULong(u"/AuralEffect/FadeIn/Enable", 1);
            c->putULong(u"/AuralEffect/FadeIn/Length", 1);
            c->putULong(u"/AuralEffect/FadeOut/Enable", 1);
            c->putULong(u"/AuralEffect/FadeOut/Length", 1);
            c->putLong(u"/AuralEffect/Volume", 0);
            writeCommonVisual(*c);
        });
        return insert(index, std::move(c), makeTransition(this, *transition, params), clip);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTavoVideoTrack::InsertPictureClip(int32_t index, const char16_t* file, const TavoImageInfo* image,
                                           const TavoTransDesc* transition, ITavoDataParams* params,
                                           ITavoVideoClip** clip) {
    if (index >= GetClipCount())
        return E_INVALIDARG;
    if (!file || !image || !transition || !clip)
        return E_POINTER;
    try {
        auto c = std::make_unique<CTavoVideoClip>(this, kTavoMediaPicture);
        withLoading(*c, [&] {
            c->putString(paths::Id, newId());
            c->putString(paths::SourceFile, file);
            c->putULong(u"/Source/Picture/Size/Width", image->width);
            c->putULong(u"/Source/Picture/Size/Height", image->height);
            c->setStart(0);
            c->setDuration(image->duration);
            c->putULong(u"/Motion/Style", nextMotionStyle());
            writeCommonVisual(*c);
        });
        return insert(index, std::move(c), makeTransition(this, *transition, params), clip);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTavoVideoTrack::InsertClipCopy(int32_t index, ITavoVideoClip** clip, ITavoVideoClip* source) {
    if (index >= GetClipCount())
        return E_INVALIDARG;
    if (!clip || !source)
        return E_POINTER;
    try {
        const bool ours = isOurVideoClip(source);
        auto* src = ours ? static_cast<CTavoVideoClip*>(source) : nullptr;
        auto c = std::make_unique<CTavoVideoClip>(this, ours ? src->mediaKind() : source->GetMediaKind());
        auto t = std::make_unique<CTavoVideoTrans>(this);
        if (src) {
            withLoading(*c, [&] { c->CopyValuesFrom(*src); });
            if (CTavoVideoTrans* srcTrans = src->track()->transAt(src->index())) {
                withLoading(*t, [&] { t->CopyValuesFrom(*srcTrans); });
                t->params().CopyFrom(&srcTrans->params());
            }
        }
        return insert(index, std::move(c), std::move(t), clip);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTavoVideoTrack::RemoveClip(int32_t index) {
    if (index < 0 || index >= GetClipCount())
        return E_INVALIDARG;
    m_clips[index]->ClearAll();
    m_clips.erase(m_clips.begin() + index);
    if (index < static_cast<int32_t>(m_trans.size())) {
        m_trans[index]->ClearAll();
        m_trans.erase(m_trans.begin() + index);
    }
    renumber(static_cast<size_t>(index));
    if (index < GetClipCount())
        normalizeFrom(index); // the rest of the track moves up and the gap closes
    refresh();
    return S_OK;
}

HRESULT CTavoVideoTrack::GetClipAt(int32_t index, ITavoVideoClip** clip) {
    if (index < 0 || index >= GetClipCount())
        return E_INVALIDARG;
    if (!clip)
        return E_POINTER;
    *clip = m_clips[index].get();
    return S_OK;
}

HRESULT CTavoVideoTrack::GetClipAtTime(int64_t time, ITavoVideoClip** clip) {
    if (time < m_renderStart || time > addTime(m_renderStart, m_renderDuration))
        return E_INVALIDARG;
    if (!clip)
        return E_POINTER;
    for (const auto& c : m_clips) {
        if (c->timeInside(time) == S_OK) {
            *clip = c.get();
            return S_OK;
        }
    }
    return S_FALSE; // no clip there; *clip is left as the caller set it
}

// A loaded track must have one transition per clip, as every operation on it assumes. A file that
// holds fewer gets neutral transitions (no effect, no overlap) for the clips without one; surplus
// transitions, which follow no clip, are dropped. Stored times are kept as they are.
void CTavoVideoTrack::finishLoading() {
    if (m_trans.size() > m_clips.size())
        m_trans.resize(m_clips.size());
    while (m_trans.size() < m_clips.size()) {
        auto t = std::make_unique<CTavoVideoTrans>(this);
        const CTavoVideoClip& c = *m_clips[m_trans.size()];
        withLoading(*t, [&] {
            t->putString(paths::Id, newId());
            t->setStart(c.end());
            t->setDuration(0);
        });
        m_trans.push_back(std::move(t));
    }
    renumber(0);
    if (!m_clips.empty())
        refresh();
}

// ======================= text and audio tracks =======================

template <class ITrack, class IClip, class Clip, class IGroup, class Group>
void CTavoLinearTrack<ITrack, IClip, Clip, IGroup, Group>::refresh() {
    if (m_clips.empty()) {
        this->m_renderStart = 0;
        this->m_renderDuration = 0;
    } else {
        this->m_renderStart = m_clips.front()->start();
        this->m_renderDuration = subTime(m_clips.back()->end(), this->m_renderStart);
    }
    m_group->refresh();
}

template <class ITrack, class IClip, class Clip, class IGroup, class Group>
void CTavoLinearTrack<ITrack, IClip, Clip, IGroup, Group>::finishLoading() {
    for (size_t i = 0; i < m_clips.size(); ++i)
        m_clips[i]->setIndex(static_cast<int32_t>(i));
    refresh();
}

template <class ITrack, class IClip, class Clip, class IGroup, class Group>
HRESULT CTavoLinearTrack<ITrack, IClip, Clip, IGroup, Group>::insert(int32_t index,
                                                                     std::unique_ptr<Clip> clip,
                                                                     IClip** out) {
    const size_t pos = index < 0 ? m_clips.size() : static_cast<size_t>(index);
    m_clips.insert(m_clips.begin() + static_cast<ptrdiff_t>(pos), std::move(clip));
    for (size_t i = pos; i < m_clips.size(); ++i)
        m_clips[i]->setIndex(static_cast<int32_t>(i));
    normalizeFrom(static_cast<int32_t>(pos));
    refresh();
    *out = m_clips[pos].get();
    return S_OK;
}

template <class ITrack, class IClip, class Clip, class IGroup, class Group>
HRESULT CTavoLinearTrack<ITrack, IClip, Clip, IGroup, Group>::RemoveClip(int32_t index) {
    if (index < 0 || index >= GetClipCount())
        return E_INVALIDARG;
    m_clips[index]->ClearAll();
    m_clips.erase(m_clips.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < m_clips.size(); ++i)
        m_clips[i]->setIndex(static_cast<int32_t>(i));
    if (index < GetClipCount())
        normalizeFrom(index);
    refresh();
    return S_OK;
}

template <class ITrack, class IClip, class Clip, class IGroup, class Group>
HRESULT CTavoLinearTrack<ITrack, IClip, Clip, IGroup, Group>::GetClipAtTime(int64_t time, IClip** clip) {
    if (time < this->m_renderStart || time > addTime(this->m_renderStart, this->m_renderDuration))
        return E_INVALIDARG;
    if (!clip)
        return E_POINTER;
    for (const auto& c : m_clips) {
        if (c->timeInside(time) == S_OK) {
            *clip = c.get();
            return S_OK;
        }
    }
    return S_FALSE;
}

template <class ITrack, class IClip, class Clip, class IGroup, class Group>
HRESULT CTavoLinearTrack<ITrack, IClip, Clip, IGroup, Group>::InsertClipCopy(int32_t index, IClip** clip,
                                                                             IClip* source) {
    if (index >= GetClipCount())
        return E_INVALIDARG;
    if (!clip || !source)
        return E_POINTER;
    try {
        auto c = std::make_unique<Clip>(static_cast<typename Clip::TrackType*>(this), ownMediaKind());
        if (isOurs(source)) {
            auto* src = static_cast<Clip*>(source);
            withLoading(*c, [&] { c->CopyValuesFrom(*src); });
        }
        return insert(index, std::move(c), clip);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Captions never move earlier and never change length; gaps stay.
void CTavoTextTrack::normalizeFrom(int32_t from) {
    for (size_t i = std::max(from, 0); i < m_clips.size(); ++i) {
        if (i == 0)
            continue;
        CTavoTextClip& c = *m_clips[i];
        const int64_t prevEnd = m_clips[i - 1]->end();
        if (prevEnd > c.start())
            c.setStart(prevEnd);
    }
}

HRESULT CTavoTextTrack::InsertTextClip(int32_t index, const char16_t* caption, const TavoTextStyle* style,
                                       ITavoTextClip** clip) {
    if (index >= GetClipCount())
        return E_INVALIDARG;
    if (!caption || !style || !clip)
        return E_POINTER;
    try {
        auto c = std::make_unique<CTavoTextClip>(this, kTavoMediaText);
        withLoading(*c, [&] {
            c->putString(paths::Id, newId());
            c->setStart(0);
            c->setDuration(style->duration);
            c->putString(u"/Text/Caption", caption);
            c->putString(u"/Text/HAlign", u"Center");
            c->putString(u"/Text/VAlign", u"Middle");
            c->putString(u"/Font/Name", boundedText(style->fontName, 64));
            c->putULong(u"/Font/Size", style->fontSize);
            c->putULong(u"/Font/Bold", 0);
            c->putULong(u"/Font/Italic", 0);
            c->putULong(u"/Font/Underline", 0);
            c->putDouble(u"/Layout/Left", 0.2);
            c->putDouble(u"/Layout/Top", 0.2);
            c->putDouble(u"/Layout/Width", 0.6);
            c->putDouble(u"/Layout/Height", 0.6);
            c->putString(u"/Foreground/Face", u"Color");
            c->putULong(u"/Foreground/Color", style->foreColor);
            c->putString(u"/Foreground/Texture", u"");
            c->putULong(u"/Foreground/Opacity", style->foreOpacity);
            c->putULong(u"/Foreground/Halation/Enable", style->halationEnable);
            c->putULong(u"/Foreground/Halation/Color", style->halationColor);
            c->putULong(u"/Foreground/Halation/Size", style->halationSize);
            c->putULong(u"/Shadow/Enable", style->shadowEnable);
            c->putULong(u"/Shadow/Color", style->shadowColor);
            c->putDouble(u"/Shadow/OffsetX", style->shadowOffsetX);
            c->putDouble(u"/Shadow/OffsetY", style->shadowOffsetY);
            c->putULong(u"/Shadow/Transparency", style->shadowTransparency);
            c->putULong(u"/Background/Enable", style->backgroundEnable);
            c->putULong(u"/Background/Color", style->backgroundColor);
            c->putULong(u"/Background/Transparency", style->backgroundTransparency);
        });
        return insert(index, std::move(c), clip);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Music never overlaps: a clip moves behind its predecessor and pushes its successor only while
// they overlap.
void CTavoAudioTrack::normalizeFrom(int32_t from) {
    for (size_t i = std::max(from, 0); i < m_clips.size(); ++i) {
        CTavoAudioClip& c = *m_clips[i];
        if (i > 0) {
            const int64_t prevEnd = m_clips[i - 1]->end();
            if (prevEnd > c.start())
                c.setStart(prevEnd);
        }
        c.setDuration(subTime(c.int64At(paths::TrimEnd), c.int64At(paths::TrimStart)));
        if (i + 1 >= m_clips.size() || c.end() <= m_clips[i + 1]->start())
            break;
    }
}

HRESULT CTavoAudioTrack::InsertAudioClip(int32_t index, const char16_t* file, const TavoStreamInfo* audio,
                                         ITavoAudioClip** clip) {
    if (index >= GetClipCount())
        return E_INVALIDARG;
    if (!file || !audio || !clip)
        return E_POINTER;
    try {
        auto c = std::make_unique<CTavoAudioClip>(this, kTavoMediaAudio);
        withLoading(*c, [&] {
            c->putString(paths::Id, newId());
            c->putString(paths::SourceFile, file);
            c->putInt64(paths::SourceDuration, audio->duration);
            c->putLong(u"/Source/Audio/Index", audio->streamIndex);
            c->putULong(u"/Source/Audio/SampleRate", audio->sampleRate);
            c->putInt64(paths::TrimStart, 0);
            c->putInt64(paths::TrimEnd, audio->duration);
            c->setStart(0);
            c->setDuration(audio->duration);
            c->putULong(u"/AuralEffect/FadeIn/Enable", 1);
            c->putULong(u"/AuralEffect/FadeIn/Length", 1);
            c->putULong(u"/AuralEffect/FadeOut/Enable", 1);
            c->putULong(u"/AuralEffect/FadeOut/Length", 1);
            c->putLong(u"/AuralEffect/Volume", 0);
        });
        return insert(index, std::move(c), clip);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

template class CTavoLinearTrack<ITavoTextTrack, ITavoTextClip, CTavoTextClip, ITavoTextGroup, CTavoTextGroup>;
template class CTavoLinearTrack<ITavoAudioTrack, ITavoAudioClip, CTavoAudioClip, ITavoAudioGroup,
                                CTavoAudioGroup>;

// ======================= groups =======================

template <class I, class Track> HRESULT CTavoGroupBase<I, Track>::GetProject(ITavoProject** project) {
    if (!project)
        return E_POINTER;
    *project = m_project;
    return S_OK;
}

template <class I, class Track> void CTavoGroupBase<I, Track>::refresh() {
    int64_t start = 0, end = 0;
    for (const auto& t : m_tracks) {
        start = std::min(start, t->renderStart());
        end = std::max(end, t->renderEnd());
    }
    m_renderStart = start;
    m_renderDuration = subTime(end, start);
    m_project->refresh();
}

template class CTavoGroupBase<ITavoVideoGroup, CTavoVideoTrack>;
template class CTavoGroupBase<ITavoTextGroup, CTavoTextTrack>;
template class CTavoGroupBase<ITavoAudioGroup, CTavoAudioTrack>;

CTavoVideoBackground::CTavoVideoBackground(CTavoVideoGroup* group)
    : CPtDataPropertyImpl(kTavoKindVideoBackground), m_group(group) {
    m_props.Bind(kTavoTypeString, u"ID", &m_id);
    m_props.Bind(kTavoTypeString, u"File", &m_file);
    m_props.Bind(kTavoTypeInt64, u"RenderStart", &m_renderStart);
    m_props.Bind(kTavoTypeInt64, u"RenderDuration", &m_renderDuration);
}
HRESULT CTavoVideoBackground::SetID(const char16_t* id) {
    if (!id)
        return E_POINTER;
    return guard([&] { return m_id = id, S_OK; });
}
HRESULT CTavoVideoBackground::SetFile(const char16_t* file) {
    if (!file)
        return E_POINTER;
    return guard([&] { return m_file = file, S_OK; });
}
HRESULT CTavoVideoBackground::GetGroup(ITavoVideoGroup** group) {
    if (!group)
        return E_POINTER;
    *group = m_group;
    return S_OK;
}

CTavoVideoGroup::CTavoVideoGroup(CPictavoProject* project)
    : CTavoGroupBase(kTavoKindVideoGroup, project), m_background(this) {}
CTavoVideoGroup::~CTavoVideoGroup() {
    destroyTracks();
    m_background.dropBindings();
    m_props.ClearBindings();
}
HRESULT CTavoVideoGroup::GetBackground(ITavoVideoBackground** background) {
    if (!background)
        return E_POINTER;
    *background = &m_background;
    return S_OK;
}

HRESULT CTavoVideoGroup::InsertVideoClip(uint32_t level, int32_t index, const char16_t* file,
                                         const TavoStreamInfo* video, const TavoStreamInfo* audio,
                                         const TavoTransDesc* transition, ITavoDataParams* params,
                                         ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    return withTrack(level, [&](auto* t) {
        return t->InsertVideoClip(index, file, video, audio, transition, params, clip);
    });
}
HRESULT CTavoVideoGroup::InsertPictureClip(uint32_t level, int32_t index, const char16_t* file,
                                           const TavoImageInfo* image, const TavoTransDesc* transition,
                                           ITavoDataParams* params, ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    return withTrack(
        level, [&](auto* t) { return t->InsertPictureClip(index, file, image, transition, params, clip); });
}
HRESULT CTavoVideoGroup::InsertClipCopy(uint32_t level, int32_t index, ITavoVideoClip** clip,
                                        ITavoVideoClip* source) {
    if (!clip || !source)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->InsertClipCopy(index, clip, source); });
}
HRESULT CTavoVideoGroup::RemoveClip(uint32_t level, int32_t index) {
    return withTrack(level, [&](auto* t) { return t->RemoveClip(index); });
}
HRESULT CTavoVideoGroup::GetClipAt(uint32_t level, int32_t index, ITavoVideoClip** clip) {
    if (!clip)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->GetClipAt(index, clip); });
}

CTavoTextGroup::~CTavoTextGroup() {
    destroyTracks();
    m_props.ClearBindings();
}
HRESULT CTavoTextGroup::InsertTextClip(uint32_t level, int32_t index, const char16_t* caption,
                                       const TavoTextStyle* style, ITavoTextClip** clip) {
    if (!clip)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->InsertTextClip(index, caption, style, clip); });
}
HRESULT CTavoTextGroup::InsertClipCopy(uint32_t level, int32_t index, ITavoTextClip** clip,
                                       ITavoTextClip* source) {
    if (!clip || !source)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->InsertClipCopy(index, clip, source); });
}
HRESULT CTavoTextGroup::RemoveClip(uint32_t level, int32_t index) {
    return withTrack(level, [&](auto* t) { return t->RemoveClip(index); });
}
HRESULT CTavoTextGroup::GetClipAt(uint32_t level, int32_t index, ITavoTextClip** clip) {
    if (!clip)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->GetClipAt(index, clip); });
}

CTavoAudioGroup::~CTavoAudioGroup() {
    destroyTracks();
    m_props.ClearBindings();
}
HRESULT CTavoAudioGroup::InsertAudioClip(uint32_t level, int32_t index, const char16_t* file,
                                         const TavoStreamInfo* audio, ITavoAudioClip** clip) {
    if (!clip)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->InsertAudioClip(index, file, audio, clip); });
}
HRESULT CTavoAudioGroup::InsertClipCopy(uint32_t level, int32_t index, ITavoAudioClip** clip,
                                        ITavoAudioClip* source) {
    if (!clip || !source)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->InsertClipCopy(index, clip, source); });
}
HRESULT CTavoAudioGroup::RemoveClip(uint32_t level, int32_t index) {
    return withTrack(level, [&](auto* t) { return t->RemoveClip(index); });
}
HRESULT CTavoAudioGroup::GetClipAt(uint32_t level, int32_t index, ITavoAudioClip** clip) {
    if (!clip)
        return E_POINTER;
    return withTrack(level, [&](auto* t) { return t->GetClipAt(index, clip); });
}

// ======================= project =======================

CPictavoProject::CPictavoProject()
    : CPtDataPropertyImpl(kTavoKindProject), m_video(this), m_text(this), m_audio(this) {
    m_props.Bind(kTavoTypeString, u"Version", &m_version);
    m_props.Bind(kTavoTypeString, u"ID", &m_id);
    m_props.Bind(kTavoTypeString, u"Name", &m_name);
    m_props.Bind(kTavoTypeString, u"Location", &m_location);
    m_props.Bind(kTavoTypeInt64, u"RenderStart", &m_renderStart);
    m_props.Bind(kTavoTypeInt64, u"RenderDuration", &m_renderDuration);
    m_props.Bind(kTavoTypeULong, kTavoMusicEndsWithPictures, &m_musicEndsWithPictures);
    liveSet(kLiveProject).insert(static_cast<ITavoProject*>(this));
}

CPictavoProject::~CPictavoProject() {
    liveSet(kLiveProject).erase(static_cast<ITavoProject*>(this));
    m_video.destroyTracks();
    m_text.destroyTracks();
    m_audio.destroyTracks();
    m_props.ClearBindings();
}

HRESULT CPictavoProject::SetID(const char16_t* id) {
    if (!id)
        return E_POINTER;
    return guard([&] { return m_id = id, S_OK; });
}
HRESULT CPictavoProject::SetName(const char16_t* name) {
    if (!name)
        return E_POINTER;
    return guard([&] { return m_name = name, S_OK; });
}
HRESULT CPictavoProject::SetLocation(const char16_t* location) {
    if (!location)
        return E_POINTER;
    return guard([&] { return m_location = location, S_OK; });
}
HRESULT CPictavoProject::GetVideoGroup(ITavoVideoGroup** group) {
    if (!group)
        return E_POINTER;
    *group = &m_video;
    return S_OK;
}
HRESULT CPictavoProject::GetTextGroup(ITavoTextGroup** group) {
    if (!group)
        return E_POINTER;
    *group = &m_text;
    return S_OK;
}
HRESULT CPictavoProject::GetAudioGroup(ITavoAudioGroup** group) {
    if (!group)
        return E_POINTER;
    *group = &m_audio;
    return S_OK;
}

int64_t CPictavoProject::musicCutTime() const {
    return m_musicEndsWithPictures && m_video.renderDuration() != 0 ? m_video.renderEnd() : 0;
}

HRESULT CPictavoProject::SetULong(const char16_t* name, uint32_t value) {
    const HRESULT hr = m_props.SetULong(name, value);
    if (hr == S_OK && std::u16string_view(name) == kTavoMusicEndsWithPictures)
        refresh();
    return hr;
}

void CPictavoProject::refresh() {
    int64_t start = 0, end = 0;
    auto take = [&](int64_t s, int64_t d, int64_t e) {
        if (d == 0)
            return;
        start = std::min(start, s);
        end = std::max(end, e);
    };
    take(m_video.renderStart(), m_video.renderDuration(), m_video.renderEnd());
    take(m_text.renderStart(), m_text.renderDuration(), m_text.renderEnd());
    // Music that ends with the pictures does not make the project longer.
    const int64_t cut = musicCutTime();
    if (cut != 0)
        take(std::min(m_audio.renderStart(), cut), m_audio.renderDuration(), std::min(m_audio.renderEnd(), cut));
    else
        take(m_audio.renderStart(), m_audio.renderDuration(), m_audio.renderEnd());
    m_renderStart = start;
    m_renderDuration = end != 0 ? subTime(end, start) : 0;
}

uint32_t projectLiveCount() {
    return static_cast<uint32_t>(liveSet(kLiveProject).size());
}

} // namespace tavo
