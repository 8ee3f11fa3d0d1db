// CPtDESBuilder: turns the engine's source (a project, one clip, a transition preview) into an
// editing timeline: a video group of the output size and frame rate whose clips alternate between
// two tracks with the transitions between them and the captions keyed above, and an audio group with
// the music on track 0 and the sound of video clips on tracks 1 and 2. Every clip becomes a source
// that names one of our source filters by class id and hands it the clip ("SourceData") and the
// output format ("MediaFormat") as automation properties.
//
// The builder reads the project model and writes the timeline; it never decodes anything. Times are
// 100-ns units. Sources, transitions and effects are placed relative to the build window
// [windowStart, windowStop]: what starts before the window is cut (its media start moves forward by
// the same amount), what ends after it is cut at the window's end.
//
// Failures: the builder goes on when a timeline call fails, so a clip that cannot be described is
// simply absent; each build returns the result of its last step.
//
// Ownership: the timeline, the source objects and the format record are borrowed; the record must
// outlive the timeline's sources (the filters read it through the pointer). The frozen clips are
// the builder's until taken. Threads: the thread that
// owns the project (the engine's).
#pragma once

#include "component/unknown.h"
#include "data/media_format.h"
#include "data/project.h"
#include "editing/timeline.h"
#include "settings/frozen_clip.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CPtDESBuilder {
public:
    CPtDESBuilder(int64_t windowStart, int64_t windowStop)
        : m_windowStart(windowStart), m_windowStop(windowStop) {}

    // One build per source mode. preview: 1 for previews, 0 for an export (the video group's preview
    // mode, and the sources' "EditPreviewMode" only in single-clip previews).
    HRESULT BuildProject(IAMTimeline* timeline, ITavoProject* project, const MediaFormat* format,
                         int32_t preview);
    HRESULT BuildVideoClip(IAMTimeline* timeline, ITavoVideoClip* clip, const MediaFormat* format,
                           int32_t preview);
    HRESULT BuildTransitionPreview(IAMTimeline* timeline, ITavoVideoTrans* transition,
                                   const char16_t* firstPicture, const char16_t* secondPicture,
                                   const char16_t* transitionId, ITavoDataParams* params,
                                   const MediaFormat* format, int32_t preview);
    HRESULT BuildTextClip(IAMTimeline* timeline, ITavoTextClip* clip, const MediaFormat* format,
                          int32_t preview);
    HRESULT BuildAudioClip(IAMTimeline* timeline, ITavoAudioClip* clip, const MediaFormat* format,
                           int32_t preview);

    // Cuts [start, stop) to the window and makes it window-relative; a media interval, when given,
    // is cut by the same amounts.
    void ClampToWindow(int64_t& start, int64_t& stop, int64_t* mediaStart = nullptr,
                       int64_t* mediaStop = nullptr) const;
    // Gives a source its timeline interval and media interval, both clamped to the window first
    // when `clamp` is set. Returns the media-interval setter's result.
    HRESULT PlaceSource(IAMTimelineObj* source, IAMTimelineSrc* src, int64_t start, int64_t stop,
                        int64_t mediaStart, int64_t mediaStop, bool clamp) const;

    // The frozen clips handed to the sources so far; the builder holds none afterwards.
    std::vector<std::shared_ptr<const void>> TakeFrozen() { return std::move(m_frozen); }
    // The media file of each frozen clip handed to a source, by the clip's pointer ("SourceData"),
    // so that a failing source can be named by its own file.
    std::map<const void*, std::string> TakeSourceFiles() { return std::move(m_sourceFiles); }
    // The settings cell of the clip of the last single-clip build (video, text or audio clip), for
    // an edit preview that follows the clip; null otherwise.
    const pt::settings::CellPtr& SingleCell() const { return m_singleCell; }

private:
    // A clip as the sources get it: its snapshot and the frozen clip over it.
    struct Frozen {
        pt::settings::CellPtr cell;
        pt::settings::SettingsPtr settings;
        const void* clip = nullptr; // the frozen clip's interface pointer ("SourceData")
    };
    // Makes the frozen clip over a snapshot and keeps it.
    template <class Clip>
    Frozen Keep(pt::settings::SettingsPtr settings, std::shared_ptr<Clip> (*freeze)(pt::settings::CellPtr));
    Frozen FreezeVideo(ITavoVideoClip* clip);
    Frozen FreezeText(ITavoTextClip* clip);
    Frozen FreezeAudio(ITavoAudioClip* clip);

    struct Group {
        pt::ComPtr<IAMTimelineObj> node;
        pt::ComPtr<IAMTimelineComp> comp;
    };
    enum class Fps { Always, WhenKnown };

    HRESULT MakeGroup(IAMTimeline* timeline, bool video, const MediaFormat* format, int32_t preview, Fps fps,
                      Group& group);
    HRESULT MakeTrack(IAMTimeline* timeline, Group& group, int32_t priority,
                      pt::ComPtr<IAMTimelineObj>& track);
    HRESULT AddVideoSource(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                           const MediaFormat* format, bool singleClip);
    HRESULT AddPictureSource(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                             const MediaFormat* format, bool singleClip);
    HRESULT AddPictureFile(IAMTimeline* timeline, IAMTimelineObj* track, const char16_t* path,
                           const pt::settings::Timing& timing);
    HRESULT AddTransition(IAMTimeline* timeline, IAMTimelineObj* track, const pt::settings::Timing& timing,
                          const std::u16string& action,
                          const std::vector<pt::settings::TransitionParam>& params, bool swap);
    // A clip's sound on the track. With cutAt > 0 (a project whose music ends with its pictures)
    // a sound that starts at or after cutAt is left out and one that runs past it ends there,
    // fading out over its last kMusicCutFade.
    HRESULT AddSound(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                     const MediaFormat* format, bool singleClip, int64_t cutAt = 0);
    HRESULT AddVideoSound(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                          const MediaFormat* format, bool singleClip);
    HRESULT AddAudioEffects(IAMTimeline* timeline, IAMTimelineObj* source, int64_t length,
                            const pt::settings::Sound& sound);
    HRESULT AddTextSource(IAMTimeline* timeline, IAMTimelineObj* track, const Frozen& clip,
                          const MediaFormat* format);
    HRESULT AddTextKey(IAMTimeline* timeline, IAMTimelineObj* track, int64_t start, int64_t length);

    int64_t m_windowStart;
    int64_t m_windowStop;
    std::vector<std::shared_ptr<const void>> m_frozen;
    std::map<const void*, std::string> m_sourceFiles;
    pt::settings::CellPtr m_singleCell;
};

namespace pt::engine {

// a + b and a − b on the timeline's 64-bit times, held at the limits instead of overflowing (a
// damaged project may hold any value; it must not make the arithmetic undefined).
constexpr int64_t addTime(int64_t a, int64_t b) {
    int64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
}
constexpr int64_t subTime(int64_t a, int64_t b) {
    int64_t r = 0;
    return __builtin_sub_overflow(a, b, &r) ? (b < 0 ? INT64_MAX : INT64_MIN) : r;
}

// The media types of the two groups, from the output format record.
MediaType videoGroupType(const MediaFormat& format);
MediaType audioGroupType(const MediaFormat& format);

} // namespace pt::engine
