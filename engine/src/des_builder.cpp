/*
 * Translates a project, a single video, text or audio clip, or a transition preview into a
 * timeline of groups, tracks, sources, transitions and effects for the graph to render. Each Build
 * method first reads clip settings into frozen snapshots through Keep, which keeps them alive in
 * m_frozen and records their source files. It then creates one group per media kind, tracks of
 * fixed priority inside it, and places sources on them. Timeline times are cut to the window
 * [m_windowStart, m_windowStop) and made relative to its start by ClampToWindow, with the media
 * range moved to match. Sources reach their filters through property setters that carry the frozen
 * clip's address and the format's address.
 */
#include "des_builder.h"

#include "component/guid.h"
#include "component/text.h"
#include "data/tavo_data.h"
#include "editing/timeline.h"
#include "filters_common/filter_ids.h"

#include <algorithm>
#include <cmath>
#include <vector>

using pt::ComPtr;
using pt::Variant;
using pt::editing::Interpolation;
using pt::editing::NodeType;
using pt::editing::PropertyValue;
using pt::engine::addTime;
using pt::settings::Key;

namespace pt::engine {

MediaType videoGroupType(const MediaFormat& format) {
    const RefTime perFrame = format.frameRate1000 > 0 ? 10'000'000'000LL / format.frameRate1000 : 0;
    // Group frames are handed on whole, one per sample, but their size is not fixed by the type.
    return makeVideoType(format.width, format.height, perFrame, false);
}

MediaType audioGroupType(const MediaFormat& format) {
    // 16-bit samples at the format's channel count and sample rate.
    return makeAudioType(static_cast<uint16_t>(format.channels), static_cast<uint32_t>(format.sampleRate),
                         16);
}

} // namespace pt::engine

namespace {

// One second in 100-ns ticks.
constexpr int64_t kSecond = 10'000'000;
// How long music that ends with the pictures fades out before the end.
constexpr int64_t kMusicCutFade = 2 * kSecond;

// The result is empty for a null node or for one without interface T; callers check it before use.
template <class T> ComPtr<T> as(IUnknown* node) {
    ComPtr<T> out;
    if (node)
        node->QueryInterface(T::kIid, out.putVoid());
    return out;
}

// A new source node with its source interface.
HRESULT newSourceNode(IAMTimeline* timeline, ComPtr<IAMTimelineObj>& node, ComPtr<IAMTimelineSrc>& src) {
    HRESULT hr = timeline->CreateEmptyNode(node.put(), NodeType::Source);
    if (FAILED(hr))
        return hr;
    // A node without the source interface gives E_NOINTERFACE, while node stays set.
    src = as<IAMTimelineSrc>(node.get());
    return src ? S_OK : E_NOINTERFACE;
}

HRESULT addToTrack(IAMTimelineObj* track, IAMTimelineObj* source) {
    auto t = as<IAMTimelineTrack>(track);
    return t ? t->SrcAdd(source) : E_NOINTERFACE;
}

// The filters get the clip's and the format's addresses, not copies, so those objects must stay
// alive while the graph runs; Keep holds the frozen clips in m_frozen for that.
int64_t pointerValue(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

// One value at time 0, no interpolation.
HRESULT addSingle(IPropertySetter* setter, const char16_t* name, Variant value) {
    PropertyValue v;
    v.time = 0;
    v.value = std::move(value);
    // Jump at time 0 holds the value unchanged for the whole source.
    v.interpolation = Interpolation::Jump;
    return setter->AddProp(name, &v, 1);
}

// The property setter every source gets: the clip and the output format, and for video clips the
// edit-preview flag.
HRESULT setSourceProperties(IAMTimelineObj* source, const void* clip, const MediaFormat* format,
                            int32_t editPreview) {
    ComPtr<IPropertySetter> setter = pt::editing::createPropertySetter();
    if (!setter)
        return E_OUTOFMEMORY;
    addSingle(setter.get(), kPropSourceData, Variant(pointerValue(clip)));
    addSingle(setter.get(), kPropMediaFormat, Variant(pointerValue(format)));
    // A negative editPreview leaves the flag out; video sources pass 1 for a single-clip preview
    // and 0 inside a project.
    if (editPreview >= 0)
        addSingle(setter.get(), kPropEditPreviewMode, Variant(int32_t(editPreview)));
    return source->SetPropertySetter(setter.get());
}

} // namespace

// Cuts [start, stop) to the window and makes it relative to m_windowStart; when media times are
// given, the media range is trimmed by the same amounts so picture and timeline stay in step.
// Example: a window of 10 s to 20 s and a clip at 8 s to 12 s over media 0 to 4 s give timeline 0
// to 2 s over media 2 to 4 s.
void CPtDESBuilder::ClampToWindow(int64_t& start, int64_t& stop, int64_t* mediaStart,
                                  int64_t* mediaStop) const {
    using pt::engine::addTime;
    using pt::engine::subTime;
    const bool media = mediaStart && mediaStop;
    if (start < m_windowStart) {
        if (media)
            *mediaStart = addTime(*mediaStart, subTime(m_windowStart, start));
        start = m_windowStart;
    }
    if (stop > m_windowStop) {
        if (media)
            *mediaStop = subTime(*mediaStop, subTime(stop, m_windowStop));
        stop = m_windowStop;
    }
    start = subTime(start, m_windowStart);
    stop = subTime(stop, m_windowStart);
}

// Creates and adds a group, sets its media type from the format and gives it an output rate:
// Fps::Always sets the rate even when frameRate1000 is 0, Fps::WhenKnown only when it is not. The
// preview flag applies to video groups only. Without the composition interface the group is
// unusable and E_NOINTERFACE comes back; otherwise the result of the last step taken.
HRESULT CPtDESBuilder::MakeGroup(IAMTimeline* timeline, bool video, const MediaFormat* format,
                                 int32_t preview, Fps fps, Group& group) {
    HRESULT hr = timeline->CreateEmptyNode(group.node.put(), NodeType::Group);
    if (FAILED(hr))
        return hr;
    hr = timeline->AddGroup(group.node.get());
    auto g = as<IAMTimelineGroup>(group.node.get());
    if (g) {
        const pt::MediaType type =
            video ? pt::engine::videoGroupType(*format) : pt::engine::audioGroupType(*format);
        hr = g->SetMediaType(&type);
        if (fps == Fps::Always || format->frameRate1000 != 0)
            hr = g->SetOutputFPS(format->frameRate1000 / 1000.0);
        if (video)
            hr = g->SetPreviewMode(preview != 0);
    }
    group.comp = as<IAMTimelineComp>(group.node.get());
    return group.comp ? hr : E_NOINTERFACE;
}

// Inserts a new track at position priority in the group's composition, so tracks made in order 0,
// 1, 2 get those priorities; a group without a composition gives E_UNEXPECTED and leaves track
// null.
HRESULT CPtDESBuilder::MakeTrack(IAMTimeline* timeline, Group& group, int32_t priority,
                                 ComPtr<IAMTimelineObj>& track) {
    track = nullptr;
    if (!group.comp)
        return E_UNEXPECTED;
    HRESULT hr = timeline->CreateEmptyNode(track.put(), NodeType::Track);
    if (FAILED(hr))
        return hr;
    return group.comp->VTrackInsBefore(track.get(), priority);
}

HRESULT CPtDESBuilder::PlaceSource(IAMTimelineObj* source, IAMTimelineSrc* src, int64_t start, int64_t stop,
                                   int64_t mediaStart, int64_t mediaStop, bool clamp) const {
    // Single-clip previews pass clamp false and keep their times from 0, unshifted.
    if (clamp)
        ClampToWindow(start, stop, &mediaStart, &mediaStop);
    source->SetStartStop(start, stop);
    return src->SetMediaTimes(mediaStart, mediaStop);
}

// Snapshots one clip: the settings go into a new cell, freeze builds a clip object over it, and
// that object is kept alive in m_frozen and mapped in m_sourceFiles to its UTF-8 source file name.
// Null settings return an empty Frozen, which the Add methods refuse with E_POINTER.
template <class Clip>
CPtDESBuilder::Frozen CPtDESBuilder::Keep(pt::settings::SettingsPtr settings,
                                          std::shared_ptr<Clip> (*freeze)(pt::settings::CellPtr)) {
    Frozen f;
    if (!(f.settings = std::move(settings)))
        return f;
    f.cell = std::make_shared<pt::settings::SettingsCell>(f.settings);
    std::shared_ptr<Clip> frozen = freeze(f.cell);
    f.clip = frozen.get(); // the clip interface's own pointer, as the filters read it
    m_sourceFiles[f.clip] = pt::toUtf8(f.settings->text(pt::settings::Key::SourceFile));
    m_frozen.push_back(std::move(frozen));
    return f;
}

CPtDESBuilder::Frozen CPtDESBuilder::FreezeVideo(ITavoVideoClip* clip) {
    return Keep(pt::settings::readVideoClip(clip), &pt::settings::freezeVideoClip);
}

CPtDESBuilder::Frozen CPtDESBuilder::FreezeText(ITavoTextClip* clip) {
    return Keep(pt::settings::readTextClip(clip), &pt::settings::freezeTextClip);
}

CPtDESBuilder::Frozen CPtDESBuilder::FreezeAudio(ITavoAudioClip* clip) {
    return Keep(pt::settings::readAudioClip(clip), &pt::settings::freezeAudioClip);
}

HRESULT CPtDESBuilder::AddVideoSource(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                                      const MediaFormat* format, bool singleClip) {
    if (!track || !clip.settings)
        return E_POINTER;
    const pt::settings::Timing t = clip.settings->timing();
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoVideoSource);
    // A single clip shows its whole source from 0; inside a project it sits at its render start
    // with its trimmed media range, clamped to the window.
    if (singleClip)
        hr = PlaceSource(source.get(), src.get(), 0, t.sourceDuration, 0, t.sourceDuration, false);
    else
        hr = PlaceSource(source.get(), src.get(), t.renderStart, addTime(t.renderStart, t.renderDuration),
                         t.trimStart, t.trimEnd, true);
    // The default rate comes from the clip's own frame rate, not from the output format.
    hr = src->SetDefaultFPS(clip.settings->number(Key::VideoFrameRate));
    hr = setSourceProperties(source.get(), clip.clip, format, singleClip ? 1 : 0);
    return addToTrack(track, source.get());
}

HRESULT CPtDESBuilder::AddPictureSource(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                                        const MediaFormat* format, bool singleClip) {
    if (!track || !clip.settings)
        return E_POINTER;
    const pt::settings::Timing t = clip.settings->timing();
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoVideoSource);
    // A picture has no trim: its media range runs from 0 for as long as it is shown on the
    // timeline, and its default rate is the output's.
    const int64_t d = t.renderDuration;
    if (singleClip)
        hr = PlaceSource(source.get(), src.get(), 0, d, 0, d, false);
    else
        hr = PlaceSource(source.get(), src.get(), t.renderStart, addTime(t.renderStart, d), 0, d, true);
    hr = src->SetDefaultFPS(format->frameRate1000 / 1000.0);
    hr = setSourceProperties(source.get(), clip.clip, format, -1);
    return addToTrack(track, source.get());
}

// Places a picture by file path, not by clip, over the whole transition timing; no property setter
// is attached, so this source carries no clip or format data.
HRESULT CPtDESBuilder::AddPictureFile(IAMTimeline* timeline, IAMTimelineObj* track, const char16_t* path,
                                      const pt::settings::Timing& timing) {
    if (!track)
        return E_POINTER;
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = src->SetMediaName(path);
    int64_t start = timing.renderStart;
    int64_t stop = addTime(start, timing.renderDuration);
    ClampToWindow(start, stop);
    hr = source->SetStartStop(start, stop);
    hr = src->SetDefaultFPS(0);
    return addToTrack(track, source.get());
}

HRESULT CPtDESBuilder::AddTransition(IAMTimeline* timeline, IAMTimelineObj* track,
                                     const pt::settings::Timing& timing, const std::u16string& action,
                                     const std::vector<pt::settings::TransitionParam>& params, bool swap) {
    if (!track)
        return E_POINTER;
    ComPtr<IAMTimelineObj> node;
    HRESULT hr = timeline->CreateEmptyNode(node.put(), NodeType::Transition);
    if (FAILED(hr))
        return hr;
    // An action that is no class id gives the null class id.
    const auto clsid = pt::parseGuid(std::u16string_view(action));
    hr = node->SetSubObjectGUID(clsid.value_or(GUID_NULL));
    int64_t start = timing.renderStart;
    int64_t stop = addTime(start, timing.renderDuration);
    ClampToWindow(start, stop);
    hr = node->SetStartStop(start, stop);
    // Each parameter becomes a constant property of its type: Long and ULong narrow to 32 bits,
    // and Int64 goes in as an unsigned 64-bit value.
    if (!params.empty()) {
        if (ComPtr<IPropertySetter> setter = pt::editing::createPropertySetter()) {
            for (const pt::settings::TransitionParam& p : params) {
                const char16_t* name = p.name.c_str();
                switch (p.type) {
                case kTavoTypeString:
                    addSingle(setter.get(), name, Variant(p.text.c_str()));
                    break;
                case kTavoTypeLong:
                    addSingle(setter.get(), name, Variant(int32_t(p.integer)));
                    break;
                case kTavoTypeULong:
                    addSingle(setter.get(), name, Variant(uint32_t(p.integer)));
                    break;
                case kTavoTypeInt64:
                    addSingle(setter.get(), name, Variant(uint64_t(p.integer)));
                    break;
                case kTavoTypeDouble:
                    addSingle(setter.get(), name, Variant(p.number));
                    break;
                default:
                    break; // unknown types are left out
                }
            }
            hr = node->SetPropertySetter(setter.get());
        }
    }
    // Set when the outgoing clip lies on the track above the incoming one, which BuildProject
    // arranges for odd transitions.
    if (swap)
        if (auto trans = as<IAMTimelineTrans>(node.get()))
            hr = trans->SetSwapInputs(true);
    auto transable = as<IAMTimelineTransable>(track);
    return transable ? transable->TransAdd(node.get()) : E_NOINTERFACE;
}

HRESULT CPtDESBuilder::AddSound(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                                const MediaFormat* format, bool singleClip, int64_t cutAt) {
    if (!track || !clip.settings)
        return E_POINTER;
    pt::settings::Timing t = clip.settings->timing();
    pt::settings::Sound sound = clip.settings->sound();
    // With cutAt set, a project sound that starts at or after the cut is left out with S_FALSE,
    // and one that crosses it is shortened and faded. Example: render start 8 s, 6 s long, cut at
    // 10 s keeps 2 s of timeline and 2 s of source after trimStart, and fades out over at least 2
    // seconds.
    if (cutAt > 0 && !singleClip) {
        if (t.renderStart >= cutAt)
            return S_FALSE;
        if (addTime(t.renderStart, t.renderDuration) > cutAt) {
            // The sound plays at its own speed: as much of the source as of the timeline is kept.
            const int64_t keep = cutAt - t.renderStart;
            t.trimEnd = addTime(t.trimStart, keep);
            t.renderDuration = keep;
            const uint32_t seconds = uint32_t(kMusicCutFade / kSecond);
            // Fade lengths are whole seconds; an existing fade-out that is longer is kept.
            sound.fadeOutLength = sound.fadeOut ? std::max(sound.fadeOutLength, seconds) : seconds;
            sound.fadeOut = true;
        }
    }
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoAudioSource);
    int64_t effectLength = 0;
    // The effect envelope runs over the whole source for a single clip, and over the render
    // duration, after any cut, in a project.
    if (singleClip) {
        hr = PlaceSource(source.get(), src.get(), 0, t.sourceDuration, 0, t.sourceDuration, false);
        effectLength = t.sourceDuration;
    } else {
        hr = PlaceSource(source.get(), src.get(), t.renderStart, addTime(t.renderStart, t.renderDuration),
                         t.trimStart, t.trimEnd, true);
        effectLength = t.renderDuration;
    }
    hr = setSourceProperties(source.get(), clip.clip, format, -1);
    hr = addToTrack(track, source.get());
    // A failing effect leaves the sound at its own level; the source stays.
    AddAudioEffects(timeline, source.get(), effectLength, sound);
    return hr;
}

// A clip with no contained sound gives S_FALSE; a muted clip is left out of a project but is still
// heard in its single-clip preview.
HRESULT CPtDESBuilder::AddVideoSound(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                                     const MediaFormat* format, bool singleClip) {
    if (!clip.settings)
        return E_POINTER;
    const pt::settings::Sound sound = clip.settings->sound();
    if (!sound.contained)
        return S_FALSE;
    if (sound.mute && !singleClip)
        return S_FALSE;
    return AddSound(timeline, track, clip, format, singleClip);
}

// Builds one volume envelope. Fade lengths are whole seconds, and when both fades together exceed
// length, each gets half of the whole seconds. Example: length 5 s, fade in 3, fade out 4: 7 s is
// too long, so both become 2, rising until 2 s and falling from 3 s.
HRESULT CPtDESBuilder::AddAudioEffects(IAMTimeline* timeline, IAMTimelineObj* source, int64_t length,
                                       const pt::settings::Sound& sound) {
    const bool fadeIn = sound.fadeIn;
    const bool fadeOut = sound.fadeOut;
    int64_t in = sound.fadeInLength;
    int64_t out = sound.fadeOutLength;
    const int32_t volume = sound.volume;

    int64_t fadeInEnd = 0, fadeOutStart = 0;
    if (fadeIn && fadeOut) {
        if ((in + out) * kSecond > length)
            in = out = (length / kSecond) / 2;
        fadeInEnd = in * kSecond;
        fadeOutStart = length - out * kSecond;
    } else if (fadeIn) {
        fadeInEnd = std::min(in * kSecond, length);
    } else if (fadeOut) {
        fadeOutStart = std::max<int64_t>(0, length - out * kSecond);
    }
    // With no fades and volume 0 the gain would be 1, so no effect is needed: S_FALSE.
    if (!fadeIn && !fadeOut && volume == 0)
        return S_FALSE;

    // gain = 10^(volume / 25): volume 25 gives 10, volume -25 gives 0.1 and 0 gives 1.
    const double gain = std::pow(10.0, volume / 25.0);
    std::vector<PropertyValue> points;
    auto point = [&points](double value, int64_t time) {
        PropertyValue v;
        v.time = time;
        v.value = Variant(value);
        v.interpolation = Interpolation::Linear;
        points.push_back(std::move(v));
    };
    // The points are linear: from 0 up to gain over the fade-in, held, then down to 0 at length
    // for a fade-out.
    if (fadeIn) {
        point(0.0, 0);
        point(gain, fadeInEnd);
    } else {
        point(gain, 0);
    }
    if (fadeOut) {
        point(gain, fadeOutStart);
        point(0.0, length);
    } else {
        point(gain, length);
    }

    ComPtr<IAMTimelineObj> effect;
    HRESULT hr = timeline->CreateEmptyNode(effect.put(), NodeType::Effect);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = effect->SetSubObjectGUID(pt::editing::CLSID_AudMixer)))
        return hr;
    if (FAILED(hr = effect->SetStartStop(0, length)))
        return hr;
    ComPtr<IPropertySetter> setter = pt::editing::createPropertySetter();
    if (!setter)
        return E_OUTOFMEMORY;
    if (FAILED(hr = setter->AddProp(u"Vol", points.data(), int32_t(points.size()))))
        return hr;
    if (FAILED(hr = effect->SetPropertySetter(setter.get())))
        return hr;
    auto effectable = as<IAMTimelineEffectable>(source);
    if (!effectable)
        return E_NOINTERFACE;
    // The effect goes in at position 0 of the source's effects.
    return effectable->EffectInsBefore(effect.get(), 0);
}

HRESULT CPtDESBuilder::AddTextSource(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                                     const MediaFormat* format) {
    if (!track || !clip.settings)
        return E_POINTER;
    const pt::settings::Timing t = clip.settings->timing();
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoTextSource);
    hr = PlaceSource(source.get(), src.get(), t.renderStart, addTime(t.renderStart, t.renderDuration), 0,
                     t.renderDuration, true);
    hr = setSourceProperties(source.get(), clip.clip, format, -1);
    return addToTrack(track, source.get());
}

// One alpha-key transition over the caption track's render span keys its text over the pictures
// below; its times are used as given, not clamped to the window.
HRESULT CPtDESBuilder::AddTextKey(IAMTimeline* timeline, IAMTimelineObj* track, int64_t start,
                                  int64_t length) {
    auto transable = as<IAMTimelineTransable>(track);
    if (!transable)
        return E_NOINTERFACE;
    ComPtr<IAMTimelineObj> node;
    HRESULT hr = timeline->CreateEmptyNode(node.put(), NodeType::Transition);
    if (FAILED(hr))
        return hr;
    hr = node->SetSubObjectGUID(pt::editing::CLSID_DxtKey);
    hr = node->SetStartStop(start, addTime(start, length));
    if (ComPtr<IPropertySetter> setter = pt::editing::createPropertySetter()) {
        addSingle(setter.get(), u"KeyType", Variant::fromInt(3)); // alpha key
        hr = node->SetPropertySetter(setter.get());
    }
    return transable->TransAdd(node.get());
}

HRESULT CPtDESBuilder::BuildProject(IAMTimeline* timeline, ITavoProject* project, const MediaFormat* format,
                                    int32_t preview) {
    // Only the first video track and the first audio track are read. With audioOnly the video
    // group and the captions are skipped, but the sound of video clips is still added.
    if (!timeline || !project || !format)
        return E_POINTER;
    HRESULT hr = S_OK;
    ITavoVideoGroup* videoGroup = nullptr;
    project->GetVideoGroup(&videoGroup);
    ITavoVideoTrack* videoTrack = nullptr;
    // If the group or its enumeration fails, no clips are frozen, and no video sources or video
    // sound are built.
    if (videoGroup && SUCCEEDED(videoGroup->ResetTrackEnum()))
        if (videoGroup->NextTrack(&videoTrack) != S_OK)
            videoTrack = nullptr;

    // Every clip of the video track is read once; its pictures and its sound use the same snapshot.
    std::vector<Frozen> videoClips;
    if (videoTrack) {
        videoTrack->ResetClipEnum();
        ITavoVideoClip* clip = nullptr;
        // The enumeration stops at the first result other than S_OK, or at a null clip.
        while (videoTrack->NextClip(&clip) == S_OK && clip)
            videoClips.push_back(FreezeVideo(clip));
    }

    if (!format->audioOnly) {
        Group group;
        hr = MakeGroup(timeline, true, format, preview, Fps::Always, group);
        // Tracks 0 and 1 carry the alternating clips, and tracks 2 to 4 carry the captions.
        ComPtr<IAMTimelineObj> tracks[5];
        for (int32_t i = 0; i < 5; ++i)
            hr = MakeTrack(timeline, group, i, tracks[i]);

        if (videoTrack) {
            // Clips alternate between the two bottom tracks, so each transition lies on track 1
            // over the clip below it on track 0 (or the other way round: then its inputs swap).
            for (size_t i = 0; i < videoClips.size(); ++i) {
                const Frozen& clip = videoClips[i];
                IAMTimelineObj* track = tracks[i % 2].get();
                hr = clip.settings && clip.settings->mediaKind() == kTavoMediaVideo
                         ? AddVideoSource(timeline, track, clip, format, false)
                         : AddPictureSource(timeline, track, clip, format, false);
            }
            // The last clip's transition leads nowhere and is left out.
            const int32_t n = videoTrack->GetTransitionCount();
            videoTrack->ResetTransitionEnum();
            ITavoVideoTrans* transition = nullptr;
            // Example with clips on tracks 0, 1, 0: transition 0 lies on track 1 over track 0 as
            // it is, and transition 1 leads from track 1 to track 0, so it swaps.
            for (int32_t j = 0; videoTrack->NextTransition(&transition) == S_OK && transition; ++j) {
                if (j == n - 1)
                    continue;
                const pt::settings::SettingsPtr t = pt::settings::readTransition(transition);
                hr = AddTransition(timeline, tracks[1].get(), t->timing(), t->text(Key::TransitionAction),
                                   t->params(), j % 2 == 1);
            }
        }

        ITavoTextGroup* textGroup = nullptr;
        project->GetTextGroup(&textGroup);
        if (textGroup && SUCCEEDED(textGroup->ResetTrackEnum())) {
            // Up to three caption tracks, each keyed over the picture by its alpha; a group with
            // fewer tracks builds only those it has.
            for (int32_t k = 0; k < 3; ++k) {
                ITavoTextTrack* textTrack = nullptr;
                if (textGroup->NextTrack(&textTrack) != S_OK || !textTrack)
                    break;
                IAMTimelineObj* track = tracks[2 + k].get();
                textTrack->ResetClipEnum();
                ITavoTextClip* clip = nullptr;
                while (textTrack->NextClip(&clip) == S_OK && clip)
                    hr = AddTextSource(timeline, track, FreezeText(clip), format);
                hr = AddTextKey(timeline, track, textTrack->GetRenderStart(), textTrack->GetRenderDuration());
            }
        }
    }

    // The audio group is built in every mode, with three tracks: 0 for music, 1 and 2 for video
    // sound; its rate is set only when the format has one.
    Group audio;
    hr = MakeGroup(timeline, false, format, preview, Fps::WhenKnown, audio);
    ComPtr<IAMTimelineObj> audioTracks[3];
    for (int32_t i = 0; i < 3; ++i)
        hr = MakeTrack(timeline, audio, i, audioTracks[i]);
    ITavoAudioGroup* audioGroup = nullptr;
    project->GetAudioGroup(&audioGroup);
    ITavoAudioTrack* audioTrack = nullptr;
    // Music that ends with the pictures is cut where the last picture or video ends.
    uint32_t musicEnds = 0;
    int64_t musicCut = 0;
    // musicCut is the end of the video group's render span. It is used only when the project asks
    // for it and the pictures last longer than 0; 0 means no cut. Example: pictures from 0 to 30 s
    // cut the music at 30 s.
    if (videoGroup && project->GetULong(kTavoMusicEndsWithPictures, &musicEnds) == S_OK && musicEnds &&
        videoGroup->GetRenderDuration() > 0)
        musicCut = addTime(videoGroup->GetRenderStart(), videoGroup->GetRenderDuration());
    if (audioGroup && SUCCEEDED(audioGroup->ResetTrackEnum()) && audioGroup->NextTrack(&audioTrack) == S_OK &&
        audioTrack) {
        audioTrack->ResetClipEnum();
        ITavoAudioClip* clip = nullptr;
        while (audioTrack->NextClip(&clip) == S_OK && clip)
            hr = AddSound(timeline, audioTracks[0].get(), FreezeAudio(clip), format, false, musicCut);
    }
    // The sound of neighbouring video clips may overlap under a transition: two tracks.
    for (size_t c = 0; c < videoClips.size(); ++c)
        if (videoClips[c].settings && videoClips[c].settings->mediaKind() == kTavoMediaVideo)
            hr = AddVideoSound(timeline, audioTracks[1 + c % 2].get(), videoClips[c], format, false);
    // hr holds only the result of the last assigned step; any success code, S_FALSE included,
    // becomes S_OK.
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildVideoClip(IAMTimeline* timeline, ITavoVideoClip* clip, const MediaFormat* format,
                                      int32_t preview) {
    if (!timeline || !clip || !format)
        return E_POINTER;
    const Frozen frozen = FreezeVideo(clip);
    m_singleCell = frozen.cell;
    Group video;
    HRESULT hr = MakeGroup(timeline, true, format, preview, Fps::Always, video);
    ComPtr<IAMTimelineObj> track;
    hr = MakeTrack(timeline, video, 0, track);
    const bool isVideo = frozen.settings->mediaKind() == kTavoMediaVideo;
    hr = isVideo ? AddVideoSource(timeline, track.get(), frozen, format, true)
                 : AddPictureSource(timeline, track.get(), frozen, format, true);
    // A video clip also gets its own sound, in an audio group with a fixed output rate; a picture
    // gets an audio group with an empty track.
    Group audio;
    hr = MakeGroup(timeline, false, format, preview, Fps::Always, audio);
    ComPtr<IAMTimelineObj> audioTrack;
    hr = MakeTrack(timeline, audio, 0, audioTrack);
    if (isVideo)
        hr = AddVideoSound(timeline, audioTrack.get(), frozen, format, true);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildTransitionPreview(IAMTimeline* timeline, ITavoVideoTrans* transition,
                                              const char16_t* firstPicture, const char16_t* secondPicture,
                                              const char16_t* transitionId, ITavoDataParams* params,
                                              const MediaFormat* format, int32_t preview) {
    if (!timeline || !transition || !format)
        return E_POINTER;
    // Both pictures span the whole transition timing on tracks 0 and 1, with the transition on
    // track 1. A null transitionId is passed as an empty action, which is handled like any action
    // that is no class id.
    const pt::settings::Timing timing = pt::settings::readTransition(transition)->timing();
    Group video;
    HRESULT hr = MakeGroup(timeline, true, format, preview, Fps::Always, video);
    ComPtr<IAMTimelineObj> tracks[2];
    for (int32_t i = 0; i < 2; ++i)
        hr = MakeTrack(timeline, video, i, tracks[i]);
    hr = AddPictureFile(timeline, tracks[0].get(), firstPicture, timing);
    hr = AddPictureFile(timeline, tracks[1].get(), secondPicture, timing);
    hr = AddTransition(timeline, tracks[1].get(), timing, transitionId ? transitionId : u"",
                       pt::settings::readParams(params), false);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildTextClip(IAMTimeline* timeline, ITavoTextClip* clip, const MediaFormat* format,
                                     int32_t preview) {
    if (!timeline || !clip || !format)
        return E_POINTER;
    const Frozen frozen = FreezeText(clip);
    m_singleCell = frozen.cell;
    Group video;
    HRESULT hr = MakeGroup(timeline, true, format, preview, Fps::Always, video);
    ComPtr<IAMTimelineObj> track;
    hr = MakeTrack(timeline, video, 0, track);
    // A single text clip builds only a video group with one track.
    hr = AddTextSource(timeline, track.get(), frozen, format);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildAudioClip(IAMTimeline* timeline, ITavoAudioClip* clip, const MediaFormat* format,
                                      int32_t preview) {
    if (!timeline || !clip || !format)
        return E_POINTER;
    const Frozen frozen = FreezeAudio(clip);
    m_singleCell = frozen.cell;
    Group audio;
    HRESULT hr = MakeGroup(timeline, false, format, preview, Fps::Always, audio);
    ComPtr<IAMTimelineObj> track;
    hr = MakeTrack(timeline, audio, 0, track);
    // A single audio clip builds only an audio group, placed from 0 over its whole source with no
    // cut.
    hr = AddSound(timeline, track.get(), frozen, format, true);
    return SUCCEEDED(hr) ? S_OK : hr;
}
