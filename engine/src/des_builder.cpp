#include "des_builder.h"

#include "component/guid.h"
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

namespace pt::engine {

MediaType videoGroupType(const MediaFormat& format) {
    const RefTime perFrame = format.frameRate1000 > 0 ? 10'000'000'000LL / format.frameRate1000 : 0;
    // Group frames are handed on whole, one per sample, but their size is not fixed by the type.
    return makeVideoType(format.width, format.height, perFrame, false);
}

MediaType audioGroupType(const MediaFormat& format) {
    return makeAudioType(static_cast<uint16_t>(format.channels), static_cast<uint32_t>(format.sampleRate),
                         16);
}

} // namespace pt::engine

namespace {

constexpr int64_t kSecond = 10'000'000;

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
    src = as<IAMTimelineSrc>(node.get());
    return src ? S_OK : E_NOINTERFACE;
}

HRESULT addToTrack(IAMTimelineObj* track, IAMTimelineObj* source) {
    auto t = as<IAMTimelineTrack>(track);
    return t ? t->SrcAdd(source) : E_NOINTERFACE;
}

int64_t int64Of(IPtDataPropertyBag* bag, const char16_t* path) {
    int64_t v = 0;
    return bag && SUCCEEDED(bag->GetInt64(path, &v)) ? v : 0;
}
uint32_t ulongOf(IPtDataPropertyBag* bag, const char16_t* path) {
    uint32_t v = 0;
    return bag && SUCCEEDED(bag->GetULong(path, &v)) ? v : 0;
}
int32_t longOf(IPtDataPropertyBag* bag, const char16_t* path) {
    int32_t v = 0;
    return bag && SUCCEEDED(bag->GetLong(path, &v)) ? v : 0;
}
double doubleOf(IPtDataPropertyBag* bag, const char16_t* path) {
    double v = 0;
    return bag && SUCCEEDED(bag->GetDouble(path, &v)) ? v : 0;
}

int64_t pointerValue(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

// One value at time 0, no interpolation.
HRESULT addSingle(IPropertySetter* setter, const char16_t* name, Variant value) {
    PropertyValue v;
    v.time = 0;
    v.value = std::move(value);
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
    if (editPreview >= 0)
        addSingle(setter.get(), kPropEditPreviewMode, Variant(int32_t(editPreview)));
    return source->SetPropertySetter(setter.get());
}

} // namespace

void CPtDESBuilder::ClampToWindow(int64_t& start, int64_t& stop, int64_t* mediaStart,
                                  int64_t* mediaStop) const {
    const bool media = mediaStart && mediaStop;
    if (start < m_windowStart) {
        if (media)
            *mediaStart += m_windowStart - start;
        start = m_windowStart;
    }
    if (stop > m_windowStop) {
        if (media)
            *mediaStop -= stop - m_windowStop;
        stop = m_windowStop;
    }
    start -= m_windowStart;
    stop -= m_windowStart;
}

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
    if (clamp)
        ClampToWindow(start, stop, &mediaStart, &mediaStop);
    source->SetStartStop(start, stop);
    return src->SetMediaTimes(mediaStart, mediaStop);
}

HRESULT CPtDESBuilder::AddVideoSource(IAMTimeline* timeline, IAMTimelineObj* track, ITavoVideoClip* clip,
                                      const MediaFormat* format, bool singleClip) {
    if (!track || !clip)
        return E_POINTER;
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoVideoSource);
    if (singleClip) {
        const int64_t d = int64Of(bag, u"/Source/Duration");
        hr = PlaceSource(source.get(), src.get(), 0, d, 0, d, false);
    } else {
        int64_t start = int64Of(bag, u"/Time/Render/Start");
        int64_t stop = start + int64Of(bag, u"/Time/Render/Duration");
        int64_t mediaStart = int64Of(bag, u"/Time/Trim/Start");
        int64_t mediaStop = int64Of(bag, u"/Time/Trim/End");
        hr = PlaceSource(source.get(), src.get(), start, stop, mediaStart, mediaStop, true);
    }
    hr = src->SetDefaultFPS(doubleOf(bag, u"/Source/Video/FrameRate"));
    hr = setSourceProperties(source.get(), clip, format, singleClip ? 1 : 0);
    return addToTrack(track, source.get());
}

HRESULT CPtDESBuilder::AddPictureSource(IAMTimeline* timeline, IAMTimelineObj* track, ITavoVideoClip* clip,
                                        const MediaFormat* format, bool singleClip) {
    if (!track || !clip)
        return E_POINTER;
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoVideoSource);
    const int64_t d = int64Of(bag, u"/Time/Render/Duration");
    if (singleClip) {
        hr = PlaceSource(source.get(), src.get(), 0, d, 0, d, false);
    } else {
        int64_t start = int64Of(bag, u"/Time/Render/Start");
        int64_t stop = start + d;
        int64_t mediaStart = 0, mediaStop = d;
        hr = PlaceSource(source.get(), src.get(), start, stop, mediaStart, mediaStop, true);
    }
    hr = src->SetDefaultFPS(format->frameRate1000 / 1000.0);
    hr = setSourceProperties(source.get(), clip, format, -1);
    return addToTrack(track, source.get());
}

HRESULT CPtDESBuilder::AddPictureFile(IAMTimeline* timeline, IAMTimelineObj* track, const char16_t* path,
                                      ITavoVideoTrans* timing) {
    if (!track || !timing)
        return E_POINTER;
    IPtDataPropertyBag* bag = timing->GetPropertyBag();
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = src->SetMediaName(path);
    int64_t start = int64Of(bag, u"/Time/Render/Start");
    int64_t stop = start + int64Of(bag, u"/Time/Render/Duration");
    ClampToWindow(start, stop);
    hr = source->SetStartStop(start, stop);
    hr = src->SetDefaultFPS(0);
    return addToTrack(track, source.get());
}

HRESULT CPtDESBuilder::AddTransition(IAMTimeline* timeline, IAMTimelineObj* track,
                                     ITavoVideoTrans* transition, const char16_t* action,
                                     ITavoDataParams* params, bool swap) {
    if (!track || !transition)
        return E_POINTER;
    IPtDataPropertyBag* bag = transition->GetPropertyBag();
    ComPtr<IAMTimelineObj> node;
    HRESULT hr = timeline->CreateEmptyNode(node.put(), NodeType::Transition);
    if (FAILED(hr))
        return hr;
    // An action that is no class id gives the null class id.
    const auto clsid = action ? pt::parseGuid(std::u16string_view(action)) : std::nullopt;
    hr = node->SetSubObjectGUID(clsid.value_or(GUID_NULL));
    int64_t start = int64Of(bag, u"/Time/Render/Start");
    int64_t stop = start + int64Of(bag, u"/Time/Render/Duration");
    ClampToWindow(start, stop);
    hr = node->SetStartStop(start, stop);
    if (params) {
        ComPtr<IPropertySetter> setter = pt::editing::createPropertySetter();
        if (setter) {
            if (params->ResetEnum()) {
                const char16_t* name = nullptr;
                int32_t type = 0;
                const void* value = nullptr;
                while (params->Next(&name, &type, &value) == S_OK) {
                    if (!name || !value)
                        continue;
                    switch (type) {
                    case kTavoTypeString:
                        addSingle(setter.get(), name, Variant(static_cast<const char16_t*>(value)));
                        break;
                    case kTavoTypeLong:
                        addSingle(setter.get(), name, Variant(*static_cast<const int32_t*>(value)));
                        break;
                    case kTavoTypeULong:
                        addSingle(setter.get(), name, Variant(*static_cast<const uint32_t*>(value)));
                        break;
                    case kTavoTypeInt64:
                        addSingle(setter.get(), name, Variant(uint64_t(*static_cast<const int64_t*>(value))));
                        break;
                    case kTavoTypeDouble:
                        addSingle(setter.get(), name, Variant(*static_cast<const double*>(value)));
                        break;
                    default:
                        break; // unknown types are left out
                    }
                }
            }
            hr = node->SetPropertySetter(setter.get());
        }
    }
    if (swap)
        if (auto trans = as<IAMTimelineTrans>(node.get()))
            hr = trans->SetSwapInputs(true);
    auto transable = as<IAMTimelineTransable>(track);
    return transable ? transable->TransAdd(node.get()) : E_NOINTERFACE;
}

HRESULT CPtDESBuilder::AddSound(IAMTimeline* timeline, IAMTimelineObj* track, void* clip,
                                IPtDataPropertyBag* bag, const MediaFormat* format, bool singleClip) {
    if (!track || !clip)
        return E_POINTER;
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoAudioSource);
    int64_t effectLength = 0;
    if (singleClip) {
        const int64_t d = int64Of(bag, u"/Source/Duration");
        hr = PlaceSource(source.get(), src.get(), 0, d, 0, d, false);
        effectLength = d;
    } else {
        const int64_t duration = int64Of(bag, u"/Time/Render/Duration");
        int64_t start = int64Of(bag, u"/Time/Render/Start");
        int64_t stop = start + duration;
        int64_t mediaStart = int64Of(bag, u"/Time/Trim/Start");
        int64_t mediaStop = int64Of(bag, u"/Time/Trim/End");
        hr = PlaceSource(source.get(), src.get(), start, stop, mediaStart, mediaStop, true);
        effectLength = duration;
    }
    hr = setSourceProperties(source.get(), clip, format, -1);
    hr = addToTrack(track, source.get());
    // A failing effect leaves the sound at its own level; the source stays.
    AddAudioEffects(timeline, source.get(), effectLength, bag);
    return hr;
}

HRESULT CPtDESBuilder::AddAudioSource(IAMTimeline* timeline, IAMTimelineObj* track, ITavoAudioClip* clip,
                                      const MediaFormat* format, bool singleClip) {
    if (!clip)
        return E_POINTER;
    return AddSound(timeline, track, clip, clip->GetPropertyBag(), format, singleClip);
}

HRESULT CPtDESBuilder::AddVideoSound(IAMTimeline* timeline, IAMTimelineObj* track, ITavoVideoClip* clip,
                                     const MediaFormat* format, bool singleClip) {
    if (!clip)
        return E_POINTER;
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    if (ulongOf(bag, u"/Source/Audio/Contained") == 0)
        return S_FALSE;
    if (ulongOf(bag, u"/AuralEffect/Mute") != 0 && !singleClip)
        return S_FALSE;
    return AddSound(timeline, track, clip, bag, format, singleClip);
}

HRESULT CPtDESBuilder::AddAudioEffects(IAMTimeline* timeline, IAMTimelineObj* source, int64_t length,
                                       IPtDataPropertyBag* bag) {
    const bool fadeIn = ulongOf(bag, u"/AuralEffect/FadeIn/Enable") != 0;
    const bool fadeOut = ulongOf(bag, u"/AuralEffect/FadeOut/Enable") != 0;
    int64_t in = ulongOf(bag, u"/AuralEffect/FadeIn/Length");
    int64_t out = ulongOf(bag, u"/AuralEffect/FadeOut/Length");
    const int32_t volume = longOf(bag, u"/AuralEffect/Volume");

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
    if (!fadeIn && !fadeOut && volume == 0)
        return S_FALSE;

    const double gain = std::pow(10.0, volume / 25.0);
    std::vector<PropertyValue> points;
    auto point = [&points](double value, int64_t time) {
        PropertyValue v;
        v.time = time;
        v.value = Variant(value);
        v.interpolation = Interpolation::Linear;
        points.push_back(std::move(v));
    };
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
    return effectable->EffectInsBefore(effect.get(), 0);
}

HRESULT CPtDESBuilder::AddTextSource(IAMTimeline* timeline, IAMTimelineObj* track, ITavoTextClip* clip,
                                     const MediaFormat* format) {
    if (!track || !clip)
        return E_POINTER;
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    ComPtr<IAMTimelineObj> source;
    ComPtr<IAMTimelineSrc> src;
    HRESULT hr = newSourceNode(timeline, source, src);
    if (FAILED(hr))
        return hr;
    hr = source->SetSubObjectGUID(CLSID_TavoTextSource);
    const int64_t d = int64Of(bag, u"/Time/Render/Duration");
    int64_t start = int64Of(bag, u"/Time/Render/Start");
    int64_t stop = start + d;
    int64_t mediaStart = 0, mediaStop = d;
    hr = PlaceSource(source.get(), src.get(), start, stop, mediaStart, mediaStop, true);
    hr = setSourceProperties(source.get(), clip, format, -1);
    return addToTrack(track, source.get());
}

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
    hr = node->SetStartStop(start, start + length);
    if (ComPtr<IPropertySetter> setter = pt::editing::createPropertySetter()) {
        addSingle(setter.get(), u"KeyType", Variant::fromInt(3)); // alpha key
        hr = node->SetPropertySetter(setter.get());
    }
    return transable->TransAdd(node.get());
}

HRESULT CPtDESBuilder::BuildProject(IAMTimeline* timeline, ITavoProject* project, const MediaFormat* format,
                                    int32_t preview) {
    if (!timeline || !project || !format)
        return E_POINTER;
    HRESULT hr = S_OK;
    ITavoVideoGroup* videoGroup = nullptr;
    project->GetVideoGroup(&videoGroup);
    ITavoVideoTrack* videoTrack = nullptr;
    if (videoGroup && SUCCEEDED(videoGroup->ResetTrackEnum()))
        if (videoGroup->NextTrack(&videoTrack) != S_OK)
            videoTrack = nullptr;

    if (!format->audioOnly) {
        Group group;
        hr = MakeGroup(timeline, true, format, preview, Fps::Always, group);
        ComPtr<IAMTimelineObj> tracks[5];
        for (int32_t i = 0; i < 5; ++i)
            hr = MakeTrack(timeline, group, i, tracks[i]);

        if (videoTrack) {
            // Clips alternate between the two bottom tracks, so each transition lies on track 1
            // over the clip below it on track 0 (or the other way round: then its inputs swap).
            videoTrack->ResetClipEnum();
            ITavoVideoClip* clip = nullptr;
            for (int32_t i = 0; videoTrack->NextClip(&clip) == S_OK && clip; ++i) {
                IAMTimelineObj* track = tracks[i % 2].get();
                hr = clip->GetMediaKind() == kTavoMediaVideo
                         ? AddVideoSource(timeline, track, clip, format, false)
                         : AddPictureSource(timeline, track, clip, format, false);
            }
            // The last clip's transition leads nowhere and is left out.
            const int32_t n = videoTrack->GetTransitionCount();
            videoTrack->ResetTransitionEnum();
            ITavoVideoTrans* transition = nullptr;
            for (int32_t j = 0; videoTrack->NextTransition(&transition) == S_OK && transition; ++j) {
                if (j == n - 1)
                    continue;
                IPtDataPropertyBag* bag = transition->GetPropertyBag();
                const char16_t* action = nullptr;
                if (!bag || FAILED(bag->GetString(u"/Transition/Action", &action)))
                    action = nullptr;
                hr = AddTransition(timeline, tracks[1].get(), transition, action, transition->GetParams(),
                                   j % 2 == 1);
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
                    hr = AddTextSource(timeline, track, clip, format);
                hr = AddTextKey(timeline, track, textTrack->GetRenderStart(), textTrack->GetRenderDuration());
            }
        }
    }

    Group audio;
    hr = MakeGroup(timeline, false, format, preview, Fps::WhenKnown, audio);
    ComPtr<IAMTimelineObj> audioTracks[3];
    for (int32_t i = 0; i < 3; ++i)
        hr = MakeTrack(timeline, audio, i, audioTracks[i]);
    ITavoAudioGroup* audioGroup = nullptr;
    project->GetAudioGroup(&audioGroup);
    ITavoAudioTrack* audioTrack = nullptr;
    if (audioGroup && SUCCEEDED(audioGroup->ResetTrackEnum()) && audioGroup->NextTrack(&audioTrack) == S_OK &&
        audioTrack) {
        audioTrack->ResetClipEnum();
        ITavoAudioClip* clip = nullptr;
        while (audioTrack->NextClip(&clip) == S_OK && clip)
            hr = AddAudioSource(timeline, audioTracks[0].get(), clip, format, false);
    }
    if (videoTrack) {
        // The sound of neighbouring video clips may overlap under a transition: two tracks.
        videoTrack->ResetClipEnum();
        ITavoVideoClip* clip = nullptr;
        for (int32_t c = 0; videoTrack->NextClip(&clip) == S_OK && clip; ++c)
            if (clip->GetMediaKind() == kTavoMediaVideo)
                hr = AddVideoSound(timeline, audioTracks[1 + c % 2].get(), clip, format, false);
    }
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildVideoClip(IAMTimeline* timeline, ITavoVideoClip* clip, const MediaFormat* format,
                                      int32_t preview) {
    if (!timeline || !clip || !format)
        return E_POINTER;
    Group video;
    HRESULT hr = MakeGroup(timeline, true, format, preview, Fps::Always, video);
    ComPtr<IAMTimelineObj> track;
    hr = MakeTrack(timeline, video, 0, track);
    const bool isVideo = clip->GetMediaKind() == kTavoMediaVideo;
    hr = isVideo ? AddVideoSource(timeline, track.get(), clip, format, true)
                 : AddPictureSource(timeline, track.get(), clip, format, true);
    Group audio;
    hr = MakeGroup(timeline, false, format, preview, Fps::Always, audio);
    ComPtr<IAMTimelineObj> audioTrack;
    hr = MakeTrack(timeline, audio, 0, audioTrack);
    if (isVideo)
        hr = AddVideoSound(timeline, audioTrack.get(), clip, format, true);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildTransitionPreview(IAMTimeline* timeline, ITavoVideoTrans* transition,
                                              const char16_t* firstPicture, const char16_t* secondPicture,
                                              const char16_t* transitionId, ITavoDataParams* params,
                                              const MediaFormat* format, int32_t preview) {
    if (!timeline || !transition || !format)
        return E_POINTER;
    Group video;
    HRESULT hr = MakeGroup(timeline, true, format, preview, Fps::Always, video);
    ComPtr<IAMTimelineObj> tracks[2];
    for (int32_t i = 0; i < 2; ++i)
        hr = MakeTrack(timeline, video, i, tracks[i]);
    hr = AddPictureFile(timeline, tracks[0].get(), firstPicture, transition);
    hr = AddPictureFile(timeline, tracks[1].get(), secondPicture, transition);
    hr = AddTransition(timeline, tracks[1].get(), transition, transitionId, params, false);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildTextClip(IAMTimeline* timeline, ITavoTextClip* clip, const MediaFormat* format,
                                     int32_t preview) {
    if (!timeline || !clip || !format)
        return E_POINTER;
    Group video;
    HRESULT hr = MakeGroup(timeline, true, format, preview, Fps::Always, video);
    ComPtr<IAMTimelineObj> track;
    hr = MakeTrack(timeline, video, 0, track);
    hr = AddTextSource(timeline, track.get(), clip, format);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CPtDESBuilder::BuildAudioClip(IAMTimeline* timeline, ITavoAudioClip* clip, const MediaFormat* format,
                                      int32_t preview) {
    if (!timeline || !clip || !format)
        return E_POINTER;
    Group audio;
    HRESULT hr = MakeGroup(timeline, false, format, preview, Fps::Always, audio);
    ComPtr<IAMTimelineObj> track;
    hr = MakeTrack(timeline, audio, 0, track);
    hr = AddAudioSource(timeline, track.get(), clip, format, true);
    return SUCCEEDED(hr) ? S_OK : hr;
}
