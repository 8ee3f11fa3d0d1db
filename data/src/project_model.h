// The project object model's classes: CPictavoProject with its three groups, the video background,
// the tracks and the clips and transitions, with the timing rules of each track kind.
//
// Each track keeps its clips (and, on a video track, the transitions, exactly one per clip) in
// vectors; an item's index is its position, and neighbours are found through the track. Every
// operation either succeeds or leaves the model as it was. Times are added with saturation so that
// no stored value, however large, can overflow. User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/project.h"
#include "params.h"
#include "property_bag.h"

namespace tavo {

// Declared ahead because groups, tracks and clips hold pointers to one another before their full
// definitions below.
class CPictavoProject;
class CTavoVideoGroup;
class CTavoTextGroup;
class CTavoAudioGroup;
class CTavoVideoTrack;
class CTavoTextTrack;
class CTavoAudioTrack;

// Saturating time arithmetic.
int64_t addTime(int64_t a, int64_t b);
int64_t subTime(int64_t a, int64_t b);

// Paths the model itself reads and writes.
namespace paths {
// CTavoItem's start(), duration(), setStart() and setDuration() reach the time values only through
// RenderStart and RenderDuration, so every clip and transition schema needs these as int64 keys.
extern const std::u16string Id, SourceFile, SourceDuration, TrimStart, TrimEnd, RenderStart, RenderDuration,
    TransitionAction;
}

// The fit mode ("/Fit/Mode", 0…3) that new picture and video clips get; false (nothing changed)
// for a mode above 3.
bool SetNewClipFit(uint32_t mode);
uint32_t NewClipFit();

// True when p is a live clip of this library behind that interface.
bool isOurVideoClip(const void* p);
bool isOurTextClip(const void* p);
bool isOurAudioClip(const void* p);

// What all clips and transitions share.
class CTavoItem : public CPtDataPropertyBag {
public:
    // Populate sizes the value vectors from the schema's layout, so the item has a slot for each
    // schema key from construction on; a null schema leaves the bag empty.
    CTavoItem(uint32_t mediaKind, CPtDPropertyInfoGroup* schema) : m_mediaKind(mediaKind) { Populate(schema); }
    ~CTavoItem() override = default;

    uint32_t mediaKind() const { return m_mediaKind; }
    // m_index caches the item's position in its track's vectors; nothing in the item updates it,
    // so it is only right while whoever moves items also calls setIndex.
    int32_t index() const { return m_index; }
    void setIndex(int32_t i) { m_index = i; }

    int64_t start() const { return int64At(paths::RenderStart); }
    int64_t duration() const { return int64At(paths::RenderDuration); }
    // Saturating, so an item placed near the top of the range cannot wrap: start INT64_MAX - 5
    // with duration 10 gives INT64_MAX, not a negative end.
    int64_t end() const { return addTime(start(), duration()); }
    void setStart(int64_t v) { putInt64(paths::RenderStart, v); }
    void setDuration(int64_t v) { putInt64(paths::RenderDuration, v); }
    // Closed interval: both t == start() and t == end() count as inside, so the shared boundary of
    // two abutting items is inside both. With start 100 and duration 50, times 100 and 150 give
    // S_OK and 151 gives S_FALSE.
    HRESULT timeInside(int64_t t) const { return start() <= t && t <= end() ? S_OK : S_FALSE; }

protected:
    uint32_t m_mediaKind;
    int32_t m_index = 0;
};

class CTavoVideoTrans;

// A video or picture clip; its neighbours, both clips and transitions, are reached through m_track
// rather than through any link stored in the clip itself.
class CTavoVideoClip final : public CTavoItem, public ITavoVideoClip {
public:
    CTavoVideoClip(CTavoVideoTrack* track, uint32_t mediaKind);
    ~CTavoVideoClip() override;

    uint32_t GetType() override { return kTavoKindVideoClip; }
    int32_t GetIndex() override { return m_index; }
    uint32_t GetMediaKind() override { return m_mediaKind; }
    IPtDPropertyInfoGroup* GetPropertyInfo() override { return schema(); }
    // The clip is its own bag, so property writes through this interface change the stored values
    // directly.
    IPtDataPropertyBag* GetPropertyBag() override { return this; }
    HRESULT GetTrack(ITavoVideoTrack** track) override;
    HRESULT GetPrevClip(ITavoVideoClip** clip) override;
    HRESULT GetNextClip(ITavoVideoClip** clip) override;
    HRESULT GetPrevTransition(ITavoVideoTrans** transition) override;
    HRESULT GetNextTransition(ITavoVideoTrans** transition) override;
    HRESULT CheckTrimStart(int64_t time) override;
    HRESULT CheckTrimEnd(int64_t time) override;
    HRESULT CheckPictureDuration(int64_t duration) override;
    HRESULT CheckTimeInside(int64_t time) override { return timeInside(time); }
    HRESULT Normalize(bool refresh) override;

    CTavoVideoTrack* track() const { return m_track; }
    int64_t transitionSum() const;

private:
    // Non-owning back pointer: the track owns this clip through a unique_ptr, so the track
    // outlives the clip.
    CTavoVideoTrack* m_track;
};

// Given the track's pairing (m_trans[i] follows m_clips[i]), transition i lies between clip i and
// clip i + 1.
class CTavoVideoTrans final : public CTavoItem, public ITavoVideoTrans {
public:
    explicit CTavoVideoTrans(CTavoVideoTrack* track);
    ~CTavoVideoTrans() override = default;

    uint32_t GetType() override { return kTavoKindTransition; }
    int32_t GetIndex() override { return m_index; }
    uint32_t GetMediaKind() override { return m_mediaKind; }
    IPtDPropertyInfoGroup* GetPropertyInfo() override { return schema(); }
    IPtDataPropertyBag* GetPropertyBag() override { return this; }
    // A pointer into the transition itself, valid only as long as the transition lives.
    ITavoDataParams* GetParams() override { return &m_params; }
    HRESULT SetParams(ITavoDataParams* params) override;
    HRESULT GetTrack(ITavoVideoTrack** track) override;
    HRESULT GetPrevClip(ITavoVideoClip** clip) override;
    HRESULT GetNextClip(ITavoVideoClip** clip) override;
    HRESULT CheckDuration(int64_t duration) override;
    HRESULT CheckTimeInside(int64_t time) override { return timeInside(time); }
    HRESULT Normalize(bool refresh) override;

    CTavoParams& params() { return m_params; }

private:
    CTavoVideoTrack* m_track;
    // Held by value, so the parameters are destroyed along with the transition.
    CTavoParams m_params;
};

class CTavoTextClip final : public CTavoItem, public ITavoTextClip {
public:
    using TrackType = CTavoTextTrack;
    CTavoTextClip(CTavoTextTrack* track, uint32_t mediaKind);
    ~CTavoTextClip() override;

    uint32_t GetType() override { return kTavoKindTextClip; }
    int32_t GetIndex() override { return m_index; }
    uint32_t GetMediaKind() override { return m_mediaKind; }
    IPtDPropertyInfoGroup* GetPropertyInfo() override { return schema(); }
    IPtDataPropertyBag* GetPropertyBag() override { return this; }
    HRESULT GetTrack(ITavoTextTrack** track) override;
    HRESULT GetPrevClip(ITavoTextClip** clip) override;
    HRESULT GetNextClip(ITavoTextClip** clip) override;
    // Text clips have no source file, so only their render start and duration are checked, whereas
    // audio clips check trims as well as render start.
    HRESULT CheckRenderStart(int64_t time) override;
    HRESULT CheckRenderDuration(int64_t duration) override;
    HRESULT CheckTimeInside(int64_t time) override { return timeInside(time); }
    HRESULT Normalize(bool refresh) override;

private:
    CTavoTextTrack* m_track;
};

class CTavoAudioClip final : public CTavoItem, public ITavoAudioClip {
public:
    using TrackType = CTavoAudioTrack;
    CTavoAudioClip(CTavoAudioTrack* track, uint32_t mediaKind);
    ~CTavoAudioClip() override;

    uint32_t GetType() override { return kTavoKindAudioClip; }
    int32_t GetIndex() override { return m_index; }
    uint32_t GetMediaKind() override { return m_mediaKind; }
    IPtDPropertyInfoGroup* GetPropertyInfo() override { return schema(); }
    IPtDataPropertyBag* GetPropertyBag() override { return this; }
    HRESULT GetTrack(ITavoAudioTrack** track) override;
    HRESULT GetPrevClip(ITavoAudioClip** clip) override;
    HRESULT GetNextClip(ITavoAudioClip** clip) override;
    HRESULT CheckTrimStart(int64_t time) override;
    HRESULT CheckTrimEnd(int64_t time) override;
    HRESULT CheckRenderStart(int64_t time) override;
    HRESULT CheckTimeInside(int64_t time) override { return timeInside(time); }
    HRESULT Normalize(bool refresh) override;

private:
    CTavoAudioTrack* m_track;
};

// ---- tracks ----

template <class I>
class CTavoTrackBase : public CPtDataPropertyImpl<I> {
public:
    // Level, RenderStart and RenderDuration are plain members that the constructor also binds by
    // name, so the interface getters and named access share one storage.
    uint32_t GetLevel() override { return m_level; }
    int64_t GetRenderStart() override { return m_renderStart; }
    int64_t GetRenderDuration() override { return m_renderDuration; }

    uint32_t level() const { return m_level; }
    void setLevel(uint32_t l) { m_level = l; }
    int64_t renderStart() const { return m_renderStart; }
    // Saturating like addTime, so a track starting near INT64_MAX reports INT64_MAX as its end.
    int64_t renderEnd() const { return addTime(m_renderStart, m_renderDuration); }

protected:
    // Registers each member's address under a name; the names and type codes here have to match
    // what named readers and writers ask for.
    explicit CTavoTrackBase(uint32_t kind) : CPtDataPropertyImpl<I>(kind) {
        this->m_props.Bind(kTavoTypeULong, u"Level", &m_level);
        this->m_props.Bind(kTavoTypeInt64, u"RenderStart", &m_renderStart);
        this->m_props.Bind(kTavoTypeInt64, u"RenderDuration", &m_renderDuration);
    }
    // The key that trackByLevel matches; nothing here keeps levels unique, and a new track keeps 0
    // until setLevel.
    uint32_t m_level = 0;
    int64_t m_renderStart = 0;
    int64_t m_renderDuration = 0;
};

class CTavoVideoTrack final : public CTavoTrackBase<ITavoVideoTrack> {
public:
    using GroupType = CTavoVideoGroup;
    explicit CTavoVideoTrack(CTavoVideoGroup* group);
    ~CTavoVideoTrack() override;

    HRESULT GetGroup(ITavoVideoGroup** group) override;
    // The size_t count is narrowed to int32_t, the index type that the interface uses.
    int32_t GetClipCount() override { return static_cast<int32_t>(m_clips.size()); }
    HRESULT ResetClipEnum() override;
    HRESULT NextClip(ITavoVideoClip** clip) override;
    int32_t GetTransitionCount() override { return static_cast<int32_t>(m_trans.size()); }
    HRESULT ResetTransitionEnum() override;
    HRESULT NextTransition(ITavoVideoTrans** transition) override;
    HRESULT InsertVideoClip(int32_t index, const char16_t* file, const TavoStreamInfo* video,
                            const TavoStreamInfo* audio, const TavoTransDesc* transition, ITavoDataParams* params,
                            ITavoVideoClip** clip) override;
    HRESULT InsertPictureClip(int32_t index, const char16_t* file, const TavoImageInfo* image,
                              const TavoTransDesc* transition, ITavoDataParams* params,
                              ITavoVideoClip** clip) override;
    // Here the out parameter comes before the source, unlike the other insert methods, where the
    // out pointer is last.
    HRESULT InsertClipCopy(int32_t index, ITavoVideoClip** clip, ITavoVideoClip* source) override;
    HRESULT RemoveClip(int32_t index) override;
    HRESULT GetClipAt(int32_t index, ITavoVideoClip** clip) override;
    HRESULT GetClipAtTime(int64_t time, ITavoVideoClip** clip) override;

    // Model internals.
    CTavoVideoClip* clipAt(int32_t i) const {
        // Bounds-checked: a negative or too-large index gives null instead of touching the vector,
        // e.g. clipAt(3) on a track of 3 clips returns null.
        return i >= 0 && i < static_cast<int32_t>(m_clips.size()) ? m_clips[i].get() : nullptr;
    }
    CTavoVideoTrans* transAt(int32_t i) const {
        return i >= 0 && i < static_cast<int32_t>(m_trans.size()) ? m_trans[i].get() : nullptr;
    }
    // Read-only views for model code; the track keeps ownership through the unique_ptrs.
    const std::vector<std::unique_ptr<CTavoVideoClip>>& clips() const { return m_clips; }
    const std::vector<std::unique_ptr<CTavoVideoTrans>>& transitions() const { return m_trans; }
    // Recomputes clip and transition times from clip `from` on (the rest of the track follows).
    void normalizeFrom(int32_t from);
    void refresh();
    // Loading: append items as read, then make the track whole (see the .cpp) and link it.
    void appendLoadedClip(std::unique_ptr<CTavoVideoClip> c) { m_clips.push_back(std::move(c)); }
    // Neither append sets the item's index or pairs clips with transitions; that waits for
    // finishLoading.
    void appendLoadedTrans(std::unique_ptr<CTavoVideoTrans> t) { m_trans.push_back(std::move(t)); }
    void finishLoading();

private:
    // Takes a clip and its transition together, in keeping with the rule of one transition per
    // clip.
    HRESULT insert(int32_t index, std::unique_ptr<CTavoVideoClip> clip, std::unique_ptr<CTavoVideoTrans> trans,
                   ITavoVideoClip** out);
    void renumber(size_t from);

    CTavoVideoGroup* m_group;
    std::vector<std::unique_ptr<CTavoVideoClip>> m_clips;
    std::vector<std::unique_ptr<CTavoVideoTrans>> m_trans; // m_trans[i] follows m_clips[i]
    // Separate cursors, so a clip enumeration and a transition enumeration can run at the same
    // time without disturbing each other.
    size_t m_clipCursor = 0;
    size_t m_transCursor = 0;
};

// Text and audio tracks: a plain sequence of clips.
template <class ITrack, class IClip, class Clip, class IGroup, class Group>
class CTavoLinearTrack : public CTavoTrackBase<ITrack> {
public:
    CTavoLinearTrack(uint32_t kind, Group* group) : CTavoTrackBase<ITrack>(kind), m_group(group) {}
    // Each clip is emptied first (schema, values and observers; see ClearAll), and only then do
    // the unique_ptrs in m_clips destroy the clips.
    ~CTavoLinearTrack() override {
        for (auto& c : m_clips)
            c->ClearAll();
    }

    // A plain pointer copy: nothing like AddRef is called, and the pointer is valid while the
    // group lives.
    HRESULT GetGroup(IGroup** group) override {
        if (!group)
            return E_POINTER;
        *group = m_group;
        return S_OK;
    }
    int32_t GetClipCount() override { return static_cast<int32_t>(m_clips.size()); }
    HRESULT ResetClipEnum() override {
        m_cursor = 0;
        return S_OK;
    }
    // With 2 clips, three calls after ResetClipEnum give S_OK, S_OK, S_FALSE; at the end *clip is
    // left untouched.
    HRESULT NextClip(IClip** clip) override {
        if (!clip)
            return E_POINTER;
        if (m_cursor >= m_clips.size())
            return S_FALSE;
        *clip = m_clips[m_cursor++].get();
        return S_OK;
    }
    HRESULT RemoveClip(int32_t index) override;
    // The index is checked before the pointer, so a bad index with a null clip gives E_INVALIDARG,
    // not E_POINTER.
    HRESULT GetClipAt(int32_t index, IClip** clip) override {
        if (index < 0 || index >= GetClipCount())
            return E_INVALIDARG;
        if (!clip)
            return E_POINTER;
        *clip = m_clips[index].get();
        return S_OK;
    }
    HRESULT GetClipAtTime(int64_t time, IClip** clip) override;
    HRESULT InsertClipCopy(int32_t index, IClip** clip, IClip* source) override;

    Clip* clipAt(int32_t i) const {
        return i >= 0 && i < static_cast<int32_t>(m_clips.size()) ? m_clips[i].get() : nullptr;
    }
    const std::vector<std::unique_ptr<Clip>>& clips() const { return m_clips; }
    Group* group() const { return m_group; }
    void refresh();
    void appendLoadedClip(std::unique_ptr<Clip> c) { m_clips.push_back(std::move(c)); }
    void finishLoading();
    // Each track kind lays out its clip times by its own rules, so the shared base leaves this
    // abstract.
    virtual void normalizeFrom(int32_t from) = 0;

protected:
    HRESULT insert(int32_t index, std::unique_ptr<Clip> clip, IClip** out);
    // Per-kind hooks for the shared base code; isOurs forwards to the isOur*Clip test of the
    // track's own clip kind.
    virtual uint32_t ownMediaKind() const = 0;
    virtual bool isOurs(const void* p) const = 0;

    Group* m_group;
    std::vector<std::unique_ptr<Clip>> m_clips;
    // The NextClip position; it is set back to 0 only by ResetClipEnum.
    size_t m_cursor = 0;
};

class CTavoTextTrack final
    : public CTavoLinearTrack<ITavoTextTrack, ITavoTextClip, CTavoTextClip, ITavoTextGroup, CTavoTextGroup> {
public:
    using GroupType = CTavoTextGroup;
    explicit CTavoTextTrack(CTavoTextGroup* group) : CTavoLinearTrack(kTavoKindTextTrack, group) {}
    HRESULT InsertTextClip(int32_t index, const char16_t* caption, const TavoTextStyle* style,
                           ITavoTextClip** clip) override;
    void normalizeFrom(int32_t from) override;

protected:
    // Text tracks take only kTavoMediaText clips.
    uint32_t ownMediaKind() const override { return kTavoMediaText; }
    bool isOurs(const void* p) const override { return isOurTextClip(p); }
};

class CTavoAudioTrack final
    : public CTavoLinearTrack<ITavoAudioTrack, ITavoAudioClip, CTavoAudioClip, ITavoAudioGroup, CTavoAudioGroup> {
public:
    using GroupType = CTavoAudioGroup;
    explicit CTavoAudioTrack(CTavoAudioGroup* group) : CTavoLinearTrack(kTavoKindAudioTrack, group) {}
    HRESULT InsertAudioClip(int32_t index, const char16_t* file, const TavoStreamInfo* audio,
                            ITavoAudioClip** clip) override;
    void normalizeFrom(int32_t from) override;

protected:
    // Audio tracks take only kTavoMediaAudio clips.
    uint32_t ownMediaKind() const override { return kTavoMediaAudio; }
    bool isOurs(const void* p) const override { return isOurAudioClip(p); }
};

// ---- groups ----

template <class I, class Track>
class CTavoGroupBase : public CPtDataPropertyImpl<I> {
public:
    int64_t GetRenderStart() override { return m_renderStart; }
    int64_t GetRenderDuration() override { return m_renderDuration; }
    HRESULT GetProject(ITavoProject** project) override;
    int32_t GetTrackCount() override { return static_cast<int32_t>(m_tracks.size()); }
    HRESULT ResetTrackEnum() override {
        m_cursor = 0;
        return S_OK;
    }

    CPictavoProject* project() const { return m_project; }
    const std::vector<std::unique_ptr<Track>>& tracks() const { return m_tracks; }
    // Builds the track with this group as its owner through Track::GroupType, so that alias has to
    // name the concrete derived group; the new track starts at level 0.
    Track* addTrack() {
        m_tracks.push_back(std::make_unique<Track>(static_cast<typename Track::GroupType*>(this)));
        return m_tracks.back().get();
    }
    // The first track with that level; null when level >= track count or no track has it.
    Track* trackByLevel(uint32_t level) const {
        // The early exit assumes levels run 0 … count-1: with 3 tracks, asking for level 3 returns
        // null even if some track was given level 3. With duplicate levels the first match in
        // vector order wins.
        if (level >= m_tracks.size())
            return nullptr;
        for (const auto& t : m_tracks)
            if (t->level() == level)
                return t.get();
        return nullptr;
    }
    void refresh();
    int64_t renderStart() const { return m_renderStart; }
    int64_t renderEnd() const { return addTime(m_renderStart, m_renderDuration); }
    int64_t renderDuration() const { return m_renderDuration; }
    // Destroys every track, and with it every clip and transition the tracks own.
    void destroyTracks() { m_tracks.clear(); }

protected:
    CTavoGroupBase(uint32_t kind, CPictavoProject* project) : CPtDataPropertyImpl<I>(kind), m_project(project) {
        this->m_props.Bind(kTavoTypeInt64, u"RenderStart", &m_renderStart);
        this->m_props.Bind(kTavoTypeInt64, u"RenderDuration", &m_renderDuration);
    }
    template <class ITrack>
    HRESULT nextTrack(ITrack** track) {
        if (!track)
            return E_POINTER;
        if (m_cursor >= m_tracks.size())
            return S_FALSE;
        *track = m_tracks[m_cursor++].get();
        return S_OK;
    }
    // Runs f on the track with that level; E_INVALIDARG when there is none.
    template <class F>
    HRESULT withTrack(uint32_t level, F&& f) {
        // f gets the Track* and its HRESULT is passed back; when no track has that level, f is not
        // called at all.
        Track* t = trackByLevel(level);
        return t ? f(t) : E_INVALIDARG;
    }
    template <class ITrack>
    HRESULT trackByLevel(uint32_t level, ITrack** track) {
        // Order of checks: an out-of-range level gives E_INVALIDARG even when track is null, and
        // only an in-range level with a null track gives E_POINTER.
        if (level >= m_tracks.size())
            return E_INVALIDARG;
        if (!track)
            return E_POINTER;
        Track* t = trackByLevel(level);
        if (!t)
            return E_INVALIDARG;
        *track = t;
        return S_OK;
    }

    // Back pointer to the owning project, which holds each group by value.
    CPictavoProject* m_project;
    int64_t m_renderStart = 0;
    int64_t m_renderDuration = 0;
    std::vector<std::unique_ptr<Track>> m_tracks;
    size_t m_cursor = 0;
};

// Held by value in the video group, with m_group pointing back to that owner.
class CTavoVideoBackground final : public CPtDataPropertyImpl<ITavoVideoBackground> {
public:
    explicit CTavoVideoBackground(CTavoVideoGroup* group);
    const char16_t* GetID() override { return m_id.c_str(); }
    HRESULT SetID(const char16_t* id) override;
    const char16_t* GetFile() override { return m_file.c_str(); }
    HRESULT SetFile(const char16_t* file) override;
    HRESULT GetGroup(ITavoVideoGroup** group) override;
    int64_t GetRenderStart() override { return m_renderStart; }
    int64_t GetRenderDuration() override { return m_renderDuration; }
    // Removes every name binding, so named access to this background's fields fails from then on.
    void dropBindings() { m_props.ClearBindings(); }

private:
    CTavoVideoGroup* m_group;
    std::u16string m_id;
    std::u16string m_file;
    int64_t m_renderStart = 0;
    int64_t m_renderDuration = 0;
};

class CTavoVideoGroup final : public CTavoGroupBase<ITavoVideoGroup, CTavoVideoTrack> {
public:
    explicit CTavoVideoGroup(CPictavoProject* project);
    ~CTavoVideoGroup() override;
    HRESULT GetBackground(ITavoVideoBackground** background) override;
    HRESULT NextTrack(ITavoVideoTrack** track) override { return nextTrack(track); }
    HRESULT GetTrackByLevel(uint32_t level, ITavoVideoTrack** track) override { return trackByLevel(level, track); }
    HRESULT InsertVideoClip(uint32_t level, int32_t index, const char16_t* file, const TavoStreamInfo* video,
                            const TavoStreamInfo* audio, const TavoTransDesc* transition, ITavoDataParams* params,
                            ITavoVideoClip** clip) override;
    HRESULT InsertPictureClip(uint32_t level, int32_t index, const char16_t* file, const TavoImageInfo* image,
                              const TavoTransDesc* transition, ITavoDataParams* params,
                              ITavoVideoClip** clip) override;
    HRESULT InsertClipCopy(uint32_t level, int32_t index, ITavoVideoClip** clip, ITavoVideoClip* source) override;
    HRESULT RemoveClip(uint32_t level, int32_t index) override;
    HRESULT GetClipAt(uint32_t level, int32_t index, ITavoVideoClip** clip) override;

    CTavoVideoBackground& background() { return m_background; }

private:
    // By value, so the background lives and dies with the group.
    CTavoVideoBackground m_background;
};

class CTavoTextGroup final : public CTavoGroupBase<ITavoTextGroup, CTavoTextTrack> {
public:
    explicit CTavoTextGroup(CPictavoProject* project) : CTavoGroupBase(kTavoKindTextGroup, project) {}
    ~CTavoTextGroup() override;
    HRESULT NextTrack(ITavoTextTrack** track) override { return nextTrack(track); }
    HRESULT GetTrackByLevel(uint32_t level, ITavoTextTrack** track) override { return trackByLevel(level, track); }
    HRESULT InsertTextClip(uint32_t level, int32_t index, const char16_t* caption, const TavoTextStyle* style,
                           ITavoTextClip** clip) override;
    HRESULT InsertClipCopy(uint32_t level, int32_t index, ITavoTextClip** clip, ITavoTextClip* source) override;
    HRESULT RemoveClip(uint32_t level, int32_t index) override;
    HRESULT GetClipAt(uint32_t level, int32_t index, ITavoTextClip** clip) override;
};

class CTavoAudioGroup final : public CTavoGroupBase<ITavoAudioGroup, CTavoAudioTrack> {
public:
    explicit CTavoAudioGroup(CPictavoProject* project) : CTavoGroupBase(kTavoKindAudioGroup, project) {}
    ~CTavoAudioGroup() override;
    HRESULT NextTrack(ITavoAudioTrack** track) override { return nextTrack(track); }
    HRESULT GetTrackByLevel(uint32_t level, ITavoAudioTrack** track) override { return trackByLevel(level, track); }
    HRESULT InsertAudioClip(uint32_t level, int32_t index, const char16_t* file, const TavoStreamInfo* audio,
                            ITavoAudioClip** clip) override;
    HRESULT InsertClipCopy(uint32_t level, int32_t index, ITavoAudioClip** clip, ITavoAudioClip* source) override;
    HRESULT RemoveClip(uint32_t level, int32_t index) override;
    HRESULT GetClipAt(uint32_t level, int32_t index, ITavoAudioClip** clip) override;
};

// ---- project ----

class CPictavoProject final : public CPtDataPropertyImpl<ITavoProject> {
public:
    CPictavoProject();
    ~CPictavoProject() override;

    // Each of these getters returns a pointer into the project's own string, which is invalidated
    // by the next change to that string.
    const char16_t* GetVersion() override { return m_version.c_str(); }
    const char16_t* GetID() override { return m_id.c_str(); }
    HRESULT SetID(const char16_t* id) override;
    const char16_t* GetName() override { return m_name.c_str(); }
    HRESULT SetName(const char16_t* name) override;
    const char16_t* GetLocation() override { return m_location.c_str(); }
    HRESULT SetLocation(const char16_t* location) override;
    int64_t GetRenderStart() override { return m_renderStart; }
    int64_t GetRenderDuration() override { return m_renderDuration; }
    HRESULT GetVideoGroup(ITavoVideoGroup** group) override;
    HRESULT GetTextGroup(ITavoTextGroup** group) override;
    HRESULT GetAudioGroup(ITavoAudioGroup** group) override;

    // Mutable references for model and loading code; writing through them skips SetID, SetName,
    // SetLocation and SetULong.
    CTavoVideoGroup& video() { return m_video; }
    CTavoTextGroup& text() { return m_text; }
    CTavoAudioGroup& audio() { return m_audio; }
    std::u16string& version() { return m_version; }
    std::u16string& id() { return m_id; }
    std::u16string& name() { return m_name; }
    std::u16string& location() { return m_location; }
    uint32_t& musicEndsWithPictures() { return m_musicEndsWithPictures; }
    // The end of the pictures and videos when the music ends with them, else 0.
    int64_t musicCutTime() const;
    void refresh();
    // Named values; the music setting recomputes the duration.
    HRESULT SetULong(const char16_t* name, uint32_t value) override;

    // True when p is a live project of this library.
    static bool IsOurs(const ITavoProject* p);

private:
    // Starts as "1.0" in every new project.
    std::u16string m_version = u"1.0";
    std::u16string m_id;
    std::u16string m_name;
    std::u16string m_location;
    int64_t m_renderStart = 0;
    int64_t m_renderDuration = 0;
    uint32_t m_musicEndsWithPictures = 0;
    // Declared after the scalar fields, so the groups are constructed after those fields and
    // destroyed before them.
    CTavoVideoGroup m_video;
    CTavoTextGroup m_text;
    CTavoAudioGroup m_audio;
};

// How many projects are open.
uint32_t projectLiveCount();

// A new random identifier in braced upper-case form.
std::u16string newId();

} // namespace tavo
