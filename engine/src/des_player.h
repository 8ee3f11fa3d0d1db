// CPtDESPlayer: the part of the engine that owns the media graph. It builds a preview graph (the
// timeline's video into a video renderer in the caller's widget, its sound into the audio renderer)
// or an export graph (the timeline into the file renderer, the picture optionally also shown through
// a tee), runs it, stops it at the end of the timeline, and tears it down on Stop.
//
// The graph's events reach the player on the owner's thread through the graph's notify receiver (a
// QObject the player owns). The end of the timeline stops the graph but keeps it until Stop; the
// first error event (a failing encoder or disk, a source that cannot be opened) is kept as the last
// error, and an error that aborts streaming stops the graph too, so the caller sees state 0.
//
// Ownership: the player owns the output format record (the caller's copy, and the copy with the
// frame rate resolved that the filters read through a pointer while the graph lives), the graph and
// everything in it, and the frozen clips the sources were handed (released after the graph). Source
// objects are borrowed. A clip preview follows the clip while it plays: the player observes the
// clip's bag until Teardown, so the caller tears the preview down before it removes the clip.
// Threads: every operation on the thread that created the player, which runs a Qt event loop.
#pragma once

#include "component/unknown.h"
#include "data/media_format.h"
#include "data/project.h"
#include "editing/render_engine.h"
#include "editing/timeline.h"
#include "graph/filter_graph.h"
#include "settings/frozen_clip.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;
class QPainter;

namespace pt::engine {
class VideoOutput;
class AudioOutput;
} // namespace pt::engine

// What the engine builds from.
enum class PtSourceKind : int32_t {
    None,
    Project,    // the whole project
    VideoClip,  // one video or picture clip of the video track
    Transition, // a transition between two pictures
    TextClip,   // one caption
    AudioClip,  // one audio clip
};

// The source kind and its borrowed objects.
struct PtBuildSource {
    PtSourceKind kind = PtSourceKind::None;
    ITavoProject* project = nullptr;
    ITavoVideoClip* videoClip = nullptr;
    ITavoVideoTrans* transition = nullptr;
    ITavoTextClip* textClip = nullptr;
    ITavoAudioClip* audioClip = nullptr;
    const char16_t* firstPicture = nullptr;
    const char16_t* secondPicture = nullptr;
    const char16_t* transitionId = nullptr;
    ITavoDataParams* params = nullptr;
};

class CPtDESPlayer {
public:
    CPtDESPlayer();
    ~CPtDESPlayer();
    CPtDESPlayer(const CPtDESPlayer&) = delete;
    CPtDESPlayer& operator=(const CPtDESPlayer&) = delete;

    void SetMediaFormat(const MediaFormat& format) { m_format = format; }
    const MediaFormat& mediaFormat() const { return m_format; }

    // Builds the preview graph for the source and runs it.
    HRESULT Build(const PtBuildSource& source, QWidget* parent, const pt::Rect* sourceRect,
                  const pt::Rect* destination);
    // Builds the export graph for a project and runs it.
    HRESULT Export(ITavoProject* project, const char16_t* outputPath, bool showVideo, QWidget* parent,
                   const pt::Rect* sourceRect, const pt::Rect* destination);

    HRESULT PlayPause();
    // Stops and releases the whole graph.
    HRESULT Teardown();
    int32_t state() const { return m_state; }
    bool hasGraph() const { return bool(m_graph); }

    HRESULT DisplayModeChanged();
    HRESULT RepaintVideo(QWidget* window, QPainter* painter);
    HRESULT SetVideoPosition(const pt::Rect* source, const pt::Rect* destination);
    HRESULT Seek(int64_t position);
    // Current position; the length of what was built (0 when nothing was).
    HRESULT GetPosition(int64_t* current);
    int64_t length() const { return m_length; }
    HRESULT SetRate(double rate);
    HRESULT GetRate(double* rate);
    HRESULT SetVolume(int32_t hundredthsOfDb);
    HRESULT GetVolume(int32_t* hundredthsOfDb);
    HRESULT CanStep();
    HRESULT Step();
    // How many frame steps have ended (EC_STEP_COMPLETE reached this thread), whether every frame
    // was shown or the step was cancelled: what a caller waits on after Step.
    int32_t stepsEnded() const { return m_stepsEnded; }

    // The first failure of the current or last graph (S_OK when none) and its one-line text.
    HRESULT lastError() const { return m_error; }
    const std::u16string& lastErrorText() const { return m_errorText; }
    // Records a failure unless one is already kept.
    void setError(HRESULT hr, const std::string& text);
    void clearError();

    // The timeline that was built (tests, diagnostics); null without a graph.
    IAMTimeline* timeline() const { return m_timeline.get(); }
    pt::FilterGraph* graph() const { return m_graph.get(); }
    // The record the filters read (frame rate resolved), valid while the player lives.
    const MediaFormat& resolvedFormat() const { return m_resolved; }

private:
    HRESULT startGraph();
    HRESULT buildTimeline(const PtBuildSource& source, bool preview);
    HRESULT connectFrontEnd();
    void onGraphEvents();
    // Stop at the end of the timeline (or on an abort): the graph stays.
    void stopGraph();
    HRESULT run();
    void resolveFormat(const PtBuildSource& source);

    MediaFormat m_format;
    MediaFormat m_resolved;
    int64_t m_failedSourceData = 0; // "SourceData" of the source the next EC_EDIT_SOURCE_ERROR is about
    int32_t m_state = 0;
    int32_t m_stepsEnded = 0;
    pt::ComPtr<pt::FilterGraph> m_graph;
    pt::ComPtr<IAMTimeline> m_timeline;
    pt::ComPtr<IRenderEngine> m_renderEngine;
    pt::ComPtr<pt::IFilter> m_fileRenderer;
    std::unique_ptr<pt::engine::VideoOutput> m_video;
    std::unique_ptr<pt::engine::AudioOutput> m_audio;
    std::unique_ptr<QObject> m_notify;
    int64_t m_start = 0;
    int64_t m_length = 0;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    std::u16string m_outputPath;
    ITavoProject* m_project = nullptr;                 // what was built, to name the file of a failing source
    std::vector<std::shared_ptr<const void>> m_frozen; // the sources' clips
    std::map<const void*, std::string> m_sourceFiles;  // their media files, by clip
    std::unique_ptr<pt::settings::ClipFollower> m_follow; // a clip preview's clip
    std::string m_clipFile;

    HRESULT m_error = S_OK;
    std::u16string m_errorText;
};
