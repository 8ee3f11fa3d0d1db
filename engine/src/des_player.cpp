/*
 * Plays or exports an engine source through a filter graph. CPtDESBuilder lays the source out as
 * an editing timeline, the render engine turns that timeline into the graph's front end, and the
 * group output pins are then wired either to the file writer (Export) or to the screen and sound
 * outputs (Build). Both paths run Teardown, clearError, resolveFormat, startGraph, buildTimeline
 * and connectFrontEnd, then wire the outputs, set the render range and run. Graph events come back
 * through onGraphEvents, which stops the graph on completion and turns failures into a single
 * message naming the file where it can. setError keeps only the first failure until clearError.
 */
#include "des_player.h"

#include "component/dispatch.h"
#include "component/registry.h"
#include "component/text.h"
#include "des_builder.h"
#include "filters_common/filter_ids.h"
#include "graph/tee.h"
#include "media_check.h"
#include "video_output.h"

#include <QObject>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using pt::ComPtr;
using pt::settings::Key;

namespace {

// Three seconds in 100-ns units (10'000'000 per second); it is the look-ahead handed to the render
// engine for exports.
constexpr int64_t kExportLookAhead = 3 * 10'000'000;

// A time on the timeline as seconds with one decimal, e.g. "12.5 s".
std::string secondsText(int64_t time) {
    char buf[32];
    // Dividing by 1e7 turns 100-ns units into seconds, so 125'000'000 prints as "12.5 s".
    std::snprintf(buf, sizeof buf, "%.1f s", double(time) / 1e7);
    return buf;
}

// Why writing `path` may have failed, as far as the file system tells; empty when nothing shows.
std::string diagnoseOutput(const std::u16string& path) {
    const fs::path target(pt::toUtf8(path));
    fs::path folder = target.parent_path();
    // A bare file name has no parent, so the current directory is checked instead.
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    // Passing ec keeps is_directory from throwing; an error counts as "not a directory".
    if (!fs::is_directory(folder, ec))
        return "the folder '" + folder.string() + "' does not exist";
    // Creating a file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder '" + folder.string() + "' is not writable";
    struct statvfs vfs {};
    // f_bavail blocks of f_frsize bytes is the space left for unprivileged writers, multiplied in
    // 64 bits; under 1 MiB (1u << 20) counts as full. When statvfs itself fails, this check is
    // skipped.
    if (::statvfs(folder.c_str(), &vfs) == 0 && uint64_t(vfs.f_bavail) * vfs.f_frsize < (1u << 20))
        return "the disk holding '" + folder.string() + "' is full";
    return {};
}

// The frame rate the timeline and the sources use when the record keeps the source rate: the
// project's first video clip's, else 25 frames per second.
int32_t projectFrameRate1000(ITavoProject* project) {
    ITavoVideoGroup* group = nullptr;
    ITavoVideoTrack* track = nullptr;
    // Only the group's first track is searched.
    if (project && SUCCEEDED(project->GetVideoGroup(&group)) && group && SUCCEEDED(group->ResetTrackEnum()) &&
        group->NextTrack(&track) == S_OK && track) {
        track->ResetClipEnum();
        ITavoVideoClip* clip = nullptr;
        while (track->NextClip(&clip) == S_OK && clip) {
            // Pictures and other non-video clips are skipped, so the first real video clip decides
            // the rate.
            if (clip->GetMediaKind() != kTavoMediaVideo)
                continue;
            const double fps = pt::settings::readVideoClip(clip)->number(Key::VideoFrameRate);
            // A rate outside (0, 1000) leaves the loop at the break and falls back to the default;
            // later clips are not tried.
            if (fps > 0 && fps < 1000)
                return int32_t(std::llround(fps * 1000));
            break;
        }
    }
    return 25000;
}

// The project an item (clip or transition) belongs to, through its track and group; null when
// any link is missing.
template <class Track, class Group, class Item> ITavoProject* projectOfItem(Item* item) {
    Track* track = nullptr;
    Group* group = nullptr;
    ITavoProject* project = nullptr;
    // If GetProject fails, project stays null and the caller sees the "missing link" case.
    if (item && SUCCEEDED(item->GetTrack(&track)) && track && SUCCEEDED(track->GetGroup(&group)) && group)
        group->GetProject(&project);
    return project;
}

// Here it serves resolveFormat's frame-rate fallback; any unknown kind yields null, which gives
// the 25 fps default.
ITavoProject* projectOf(const PtBuildSource& s) {
    switch (s.kind) {
    case PtSourceKind::Project:
        return s.project;
    case PtSourceKind::VideoClip:
        return projectOfItem<ITavoVideoTrack, ITavoVideoGroup>(s.videoClip);
    case PtSourceKind::Transition:
        return projectOfItem<ITavoVideoTrack, ITavoVideoGroup>(s.transition);
    case PtSourceKind::TextClip:
        return projectOfItem<ITavoTextTrack, ITavoTextGroup>(s.textClip);
    case PtSourceKind::AudioClip:
        return projectOfItem<ITavoAudioTrack, ITavoAudioGroup>(s.audioClip);
    default:
        return nullptr;
    }
}

// The media file of the project's clip whose source starts at `start` on a timeline built over the
// window beginning at windowStart; empty when no clip with a file starts there. A file that can no
// longer be opened is preferred, since that is what a failing source most likely met.
std::string fileStartingAt(ITavoProject* project, int64_t windowStart, int64_t start) {
    std::vector<std::string> found;
    pt::engine::forEachMediaClip(project, [&](const pt::settings::ClipSettings& clip, const char*) {
        // A clip that starts before the window counts as starting at 0: with windowStart 50, a
        // clip at 30 matches start 0 and a clip at 80 matches start 30.
        if (std::max(clip.int64(Key::RenderStart), windowStart) - windowStart == start)
            if (std::string file = pt::toUtf8(clip.text(Key::SourceFile)); !file.empty())
                found.push_back(std::move(file));
        return true;
    });
    // Several clips can share a start, so an unreadable file is picked first; otherwise the first
    // match is used.
    for (const std::string& file : found)
        if (::access(file.c_str(), R_OK) != 0)
            return file;
    return found.empty() ? std::string() : found.front();
}

} // namespace

// m_resolved is rebuilt from m_format before every build, so both start from the same defaults.
CPtDESPlayer::CPtDESPlayer() : m_format(DefaultMediaFormat()), m_resolved(DefaultMediaFormat()) {}

CPtDESPlayer::~CPtDESPlayer() {
    Teardown();
}

void CPtDESPlayer::setError(HRESULT hr, const std::string& text) {
    // Once an error is held, later failures are dropped until clearError.
    if (FAILED(m_error))
        return;
    // A success code becomes E_FAIL, so m_error always reads as a failure once set.
    m_error = FAILED(hr) ? hr : E_FAIL;
    m_errorText = pt::toUtf16(text);
}

void CPtDESPlayer::clearError() {
    m_error = S_OK;
    m_errorText.clear();
}

void CPtDESPlayer::resolveFormat(const PtBuildSource& source) {
    m_resolved = m_format;
    // A frame rate of 0 means "keep the source rate". The copy gets the project's rate, so the
    // timeline gets a concrete value while m_format keeps the 0 for the next build.
    if (m_resolved.frameRate1000 == 0)
        m_resolved.frameRate1000 = projectFrameRate1000(projectOf(source));
}

HRESULT CPtDESPlayer::startGraph() {
    m_graph = pt::FilterGraph::create();
    if (!m_graph)
        return E_OUTOFMEMORY;
    m_graph->setTimeFormat(TIME_FORMAT_MEDIA_TIME);
    // The QObject only receives the graph's notifications. The callback captures this, so Teardown
    // must detach it before the object or the graph goes away.
    m_notify = std::make_unique<QObject>();
    m_graph->setNotifyReceiver(m_notify.get(), [this] { onGraphEvents(); });
    return S_OK;
}

HRESULT CPtDESPlayer::buildTimeline(const PtBuildSource& s, bool preview) {
    m_timeline = pt::editing::createTimeline();
    if (!m_timeline)
        return E_OUTOFMEMORY;
    // Both groups are assumed present; the cases below clear the one a source lacks.
    m_hasVideo = true;
    m_hasAudio = true;
    // Only a project build keeps its project; onGraphEvents uses it to find a failing file by its
    // start time.
    m_project = s.kind == PtSourceKind::Project ? s.project : nullptr;
    m_clipFile.clear();
    switch (s.kind) {
    case PtSourceKind::Project:
        m_start = s.project->GetRenderStart();
        m_length = s.project->GetRenderDuration();
        // An audio-only export wires no picture, but a preview always does.
        m_hasVideo = preview || !m_resolved.audioOnly;
        break;
    case PtSourceKind::VideoClip: {
        const pt::settings::SettingsPtr clip = pt::settings::readVideoClip(s.videoClip);
        m_clipFile = pt::toUtf8(clip->text(Key::SourceFile));
        // A single clip plays from its own time 0: a video file for its source length, a picture
        // for its render length.
        m_start = 0;
        m_length = clip->mediaKind() == kTavoMediaVideo ? clip->timing().sourceDuration
                                                        : clip->timing().renderDuration;
        break;
    }
    case PtSourceKind::Transition: {
        const pt::settings::Timing t = pt::settings::readTransition(s.transition)->timing();
        m_start = t.renderStart;
        m_length = t.renderDuration;
        // Transition and caption previews have no sound output to wire.
        m_hasAudio = false;
        break;
    }
    case PtSourceKind::TextClip: {
        const pt::settings::Timing t = pt::settings::readTextClip(s.textClip)->timing();
        m_start = t.renderStart;
        m_length = t.renderDuration;
        m_hasAudio = false;
        break;
    }
    case PtSourceKind::AudioClip: {
        const pt::settings::SettingsPtr clip = pt::settings::readAudioClip(s.audioClip);
        m_clipFile = pt::toUtf8(clip->text(Key::SourceFile));
        m_start = 0;
        m_length = clip->timing().sourceDuration;
        m_hasVideo = false;
        break;
    }
    default:
        return E_FAIL;
    }
    // The build window is [m_start, m_start + m_length]; addTime holds the sum at INT64_MAX
    // instead of overflowing on a damaged length.
    CPtDESBuilder builder(m_start, pt::engine::addTime(m_start, m_length));
    const int32_t flag = preview ? 1 : 0;
    HRESULT hr = E_FAIL;
    switch (s.kind) {
    case PtSourceKind::Project:
        hr = builder.BuildProject(m_timeline.get(), s.project, &m_resolved, flag);
        break;
    case PtSourceKind::VideoClip:
        hr = builder.BuildVideoClip(m_timeline.get(), s.videoClip, &m_resolved, flag);
        // The clip preview shows the user's changes while it plays.
        if (preview && builder.SingleCell())
            m_follow = std::make_unique<pt::settings::ClipFollower>(s.videoClip, builder.SingleCell());
        break;
    case PtSourceKind::Transition:
        hr = builder.BuildTransitionPreview(m_timeline.get(), s.transition, s.firstPicture, s.secondPicture,
                                            s.transitionId, s.params, &m_resolved, flag);
        break;
    case PtSourceKind::TextClip:
        hr = builder.BuildTextClip(m_timeline.get(), s.textClip, &m_resolved, flag);
        // Same as the video clip: the caption preview follows the user's edits.
        if (preview && builder.SingleCell())
            m_follow = std::make_unique<pt::settings::ClipFollower>(s.textClip, builder.SingleCell());
        break;
    default:
        // The first switch already returned E_FAIL for unknown kinds, so only AudioClip reaches
        // this default.
        hr = builder.BuildAudioClip(m_timeline.get(), s.audioClip, &m_resolved, flag);
        break;
    }
    // The sources read these frozen clips while the graph runs, so the player holds them until
    // Teardown, after the graph is gone.
    m_frozen = builder.TakeFrozen();
    // Maps each source's clip pointer to its file, so EC_EDIT_SOURCE_ERROR can name the file that
    // failed.
    m_sourceFiles = builder.TakeSourceFiles();
    return hr;
}

HRESULT CPtDESPlayer::connectFrontEnd() {
    m_renderEngine = pt::editing::createRenderEngine();
    if (!m_renderEngine)
        return E_OUTOFMEMORY;
    m_renderEngine->SetTimelineObject(m_timeline.get());
    m_renderEngine->SetFilterGraph(m_graph.get());
    // This creates the group output pins that Export and Build connect afterwards.
    return m_renderEngine->ConnectFrontEnd();
}

HRESULT CPtDESPlayer::run() {
    const HRESULT hr = m_graph->run();
    if (SUCCEEDED(hr))
        m_state = 2;
    return hr;
}

HRESULT CPtDESPlayer::Export(ITavoProject* project, const char16_t* outputPath, bool showVideo,
                             QWidget* parent, const pt::Rect* sourceRect, const pt::Rect* destination) {
    // Any previous graph is dropped and the error is reset, so this run's first failure is the one
    // reported.
    Teardown();
    clearError();
    if (!project)
        return E_POINTER;
    // A project out of bounds, or a media file that went missing since it was added, fails here,
    // by name, before anything runs.
    std::string problem;
    if (!pt::engine::checkProjectLimits(project, &problem) ||
        !pt::engine::checkProjectMedia(project, &problem)) {
        setError(E_FAIL, problem);
        return E_FAIL;
    }
    if (project->GetRenderDuration() <= 0) {
        setError(E_FAIL, "the project is empty: there is nothing to export");
        return E_FAIL;
    }
    // Kept for the file-system diagnosis when the encoder aborts later.
    m_outputPath = outputPath;
    PtBuildSource source;
    source.kind = PtSourceKind::Project;
    source.project = project;
    resolveFormat(source);

    // Teardown leaves m_error alone, so the caller can still read the message after the failure.
    auto fail = [this](HRESULT hr, const std::string& why) {
        setError(hr, why);
        Teardown();
        return FAILED(hr) ? hr : E_FAIL;
    };

    HRESULT hr = startGraph();
    if (FAILED(hr))
        return fail(hr, "the media graph cannot be created");
    hr = buildTimeline(source, false);
    if (FAILED(hr))
        return fail(hr, "the project cannot be laid out for export");
    hr = connectFrontEnd();
    if (FAILED(hr)) {
        const MediaFormat& f = m_resolved;
        // A front end rejected at a non-positive picture size is reported with that size, for
        // example "0 x 720 pixels".
        if (!f.audioOnly && (f.width <= 0 || f.height <= 0))
            return fail(hr, "the project's timeline cannot be rendered at a size of " + std::to_string(f.width) +
                                " x " + std::to_string(f.height) + " pixels");
        return fail(hr, "the project's timeline cannot be rendered");
    }
    // An export runs faster than real time, so a second of timeline passes in well under a second:
    // too little for a large picture's source to decode before its first frame is due, and the
    // encoder would wait for it. Sources of an export start three seconds of timeline ahead.
    m_renderEngine->SetLookAhead(kExportLookAhead);

    if (showVideo && m_hasVideo) {
        m_video = pt::engine::VideoOutput::create(m_graph.get(), parent, sourceRect, destination);
    }

    ComPtr<pt::IFilter> renderer;
    hr = pt::createInstance(CLSID_TavoFileRenderer, renderer);
    if (FAILED(hr) || !renderer)
        return fail(FAILED(hr) ? hr : E_FAIL,
                    "the file writer cannot be created: " + pt::lastComponentError());
    m_fileRenderer = renderer;
    pt::putProperty(renderer.get(), kPropOutputFile, pt::Variant(outputPath));
    // The file writer gets m_resolved's address as a 64-bit integer. The record must stay in place
    // and unchanged while the graph runs; resolveFormat rewrites it only after Teardown.
    hr = pt::putProperty(renderer.get(), kPropMediaFormat,
                         pt::Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&m_resolved))));
    if (FAILED(hr)) {
        // A file-system reason is preferred; only when none shows does the message fall back to
        // the format and codec names.
        std::string why = diagnoseOutput(m_outputPath);
        if (why.empty())
            why = std::string("the encoder cannot write '") + pt::toUtf8(m_outputPath) + "' as " +
                  m_resolved.formatName +
                  (m_resolved.audioOnly ? std::string() : std::string(" with ") + m_resolved.videoCodecName) +
                  " and " + m_resolved.audioCodecName;
        else
            why = "cannot write '" + pt::toUtf8(m_outputPath) + "': " + why;
        return fail(hr, why);
    }
    // The writer joins the graph only after both properties are set.
    m_graph->addFilter(renderer.get(), u"FileRender");

    if (m_hasVideo) {
        pt::IPin* pin = nullptr;
        // Group 0 is the picture group whenever one is wired.
        hr = m_renderEngine->GetGroupOutputPin(0, &pin);
        if (SUCCEEDED(hr)) {
            if (m_video && m_video->filter()) {
                // The picture goes through a tee: its first free output to the file, the next to
                // the screen.
                ComPtr<pt::IFilter> tee = pt::createTeeFilter();
                m_graph->addFilter(tee.get(), u"Smart Tee");
                hr = m_graph->renderStream(pin, tee.get());
                if (SUCCEEDED(hr)) {
                    hr = m_graph->renderStream(tee.get(), renderer.get());
                    // A screen branch that fails to connect does not fail the export; hr keeps the
                    // file connection's result.
                    m_graph->renderStream(tee.get(), m_video->filter());
                }
            } else {
                hr = m_graph->renderStream(pin, renderer.get());
            }
        }
        if (FAILED(hr))
            return fail(hr, "the movie's picture cannot be connected to the file writer");
    }
    if (m_hasAudio) {
        pt::IPin* pin = nullptr;
        // Sound is the second group's pin behind a picture group, or the first when there is none.
        hr = m_renderEngine->GetGroupOutputPin(m_hasVideo ? 1 : 0, &pin);
        if (SUCCEEDED(hr))
            hr = m_graph->renderStream(pin, renderer.get());
        if (FAILED(hr))
            return fail(hr, "the movie's sound cannot be connected to the file writer");
    }
    // No clock: the export runs as fast as the filters allow.
    m_graph->setSyncSource(nullptr);
    // The range starts at 0 because the builder made every time relative to m_start.
    hr = m_renderEngine->SetRenderRange(0, m_length);
    if (FAILED(hr))
        return fail(hr, "the project has no length to export");
    hr = run();
    if (FAILED(hr))
        return fail(hr, "the export cannot start");
    return hr;
}

// Unlike Export, a failure here returns only its code and sets no message.
HRESULT CPtDESPlayer::Build(const PtBuildSource& source, QWidget* parent, const pt::Rect* sourceRect,
                            const pt::Rect* destination) {
    Teardown();
    clearError();
    resolveFormat(source);
    HRESULT hr = startGraph();
    if (FAILED(hr))
        return hr;
    hr = buildTimeline(source, true);
    if (FAILED(hr))
        return hr;
    hr = connectFrontEnd();
    if (FAILED(hr))
        return hr;
    // The video renderer is in every preview graph, so the caller's repaint and position calls
    // always find it; without a picture it stays unconnected (and the graph does not wait for it).
    m_video = pt::engine::VideoOutput::create(m_graph.get(), parent, sourceRect, destination);
    if (m_hasVideo && m_video && m_video->filter()) {
        pt::IPin* pin = nullptr;
        // Connection failures are ignored, so a preview with one output missing still runs.
        if (SUCCEEDED(m_renderEngine->GetGroupOutputPin(0, &pin)))
            m_graph->renderStream(pin, m_video->filter());
    }
    if (m_hasAudio) {
        m_audio = pt::engine::AudioOutput::create(m_graph.get());
        pt::IPin* pin = nullptr;
        if (m_audio && m_audio->filter() &&
            SUCCEEDED(m_renderEngine->GetGroupOutputPin(m_hasVideo ? 1 : 0, &pin)))
            m_graph->renderStream(pin, m_audio->filter());
    }
    hr = m_renderEngine->SetRenderRange(0, m_length);
    if (FAILED(hr))
        return hr;
    return run();
}

void CPtDESPlayer::onGraphEvents() {
    if (!m_graph)
        return;
    pt::GraphEvent event;
    // Every pending event is drained with a zero wait; the loop also ends if the graph is gone.
    while (m_graph && m_graph->getEvent(&event, 0) == S_OK) {
        switch (event.code) {
        case EC_COMPLETE:
            stopGraph();
            break;
        case EC_ERRORABORT: {
            std::string why = diagnoseOutput(m_outputPath);
            // File-system reasons apply only when a file writer exists; previews get a generic
            // message.
            if (!m_fileRenderer)
                why = "playback stopped on an error";
            else if (why.empty())
                why =
                    "writing '" + pt::toUtf8(m_outputPath) + "' failed: the encoder could not write the file";
            else
                why = "writing '" + pt::toUtf8(m_outputPath) + "' failed: " + why;
            setError(HRESULT(event.param1), why);
            stopGraph();
            break;
        }
        case EC_EDIT_SOURCE_DATA:
            // The source's clip pointer is kept so the next source error can look up its own file.
            m_failedSourceData = event.param1;
            break;
        case EC_EDIT_SOURCE_ERROR: {
            // The render engine keeps its own log line (class ids, codes); the message says
            // which file failed and, when the source told why, what is wrong with it in words.
            const HRESULT code = HRESULT(event.param1);
            const char* words = mediaFailureText(code);
            const std::string reason = words ? words : "it could not be opened or decoded";
            // param2 is window-relative, so adding m_start gives project time: a window at 100 s
            // and param2 at 2.5 s print as "102.5 s".
            const std::string at = secondsText(event.param2 + m_start);
            // The source that failed names its clip; the start alone is ambiguous when another
            // clip (music, a caption's picture) starts at the same time.
            const auto own =
                m_sourceFiles.find(reinterpret_cast<const void*>(static_cast<intptr_t>(m_failedSourceData)));
            // Cleared so that a later error arriving without its own data is not matched to this
            // clip.
            m_failedSourceData = 0;
            // The file is looked up by the source's own pointer first, then by start time in the
            // project, then taken as the single clip's file.
            const std::string file = own != m_sourceFiles.end() ? own->second
                                     : m_project ? fileStartingAt(m_project, m_start, event.param2)
                                                 : m_clipFile;
            const std::string why = file.empty()
                                        ? "the clip at " + at + " cannot be played: " + reason
                                        : "'" + file + "' (at " + at + ") cannot be played: " + reason;
            setError(code, why);
            break;
        }
        case EC_STEP_COMPLETE:
            ++m_stepsEnded;
            break;
        default:
            break;
        }
    }
}

void CPtDESPlayer::stopGraph() {
    // An already stopped player is left as it is.
    if (m_state == 0)
        return;
    if (m_graph && SUCCEEDED(m_graph->stop()))
        m_state = 0;
    if (m_renderEngine)
        m_renderEngine->ScrapIt();
}

// The order matters: outputs, render engine and timeline go first, the notification receiver is
// detached before it and the graph are freed, and the frozen clips go last. The error is kept for
// the caller.
HRESULT CPtDESPlayer::Teardown() {
    stopGraph();
    // The state is forced to stopped even when the graph refused to stop.
    m_state = 0;
    m_video.reset();
    m_audio.reset();
    m_renderEngine = nullptr;
    m_timeline = nullptr;
    if (m_graph)
        m_graph->setNotifyReceiver(nullptr, {});
    m_notify.reset();
    m_fileRenderer = nullptr;
    m_graph = nullptr;
    // The sources are gone with the graph: their clips can go now.
    m_follow.reset();
    m_frozen.clear();
    m_sourceFiles.clear();
    m_project = nullptr;
    m_hasVideo = m_hasAudio = false;
    return S_OK;
}

HRESULT CPtDESPlayer::PlayPause() {
    if (!m_graph)
        return S_OK;
    // A running graph pauses; a paused or stopped one runs. Having no graph is not an error.
    if (m_state == 2) {
        if (SUCCEEDED(m_graph->pause()))
            m_state = 1;
        return S_OK;
    }
    run();
    return S_OK;
}

HRESULT CPtDESPlayer::DisplayModeChanged() {
    return m_video ? m_video->displayModeChanged() : E_FAIL;
}

HRESULT CPtDESPlayer::RepaintVideo(QWidget* window, QPainter* painter) {
    return m_video ? m_video->repaint(window, painter) : E_FAIL;
}

HRESULT CPtDESPlayer::SetVideoPosition(const pt::Rect* source, const pt::Rect* destination) {
    return m_video ? m_video->setPosition(source, destination) : E_FAIL;
}

HRESULT CPtDESPlayer::Seek(int64_t position) {
    if (!m_graph)
        return E_FAIL;
    // Only the current position moves, to the nearest key frame; the stop position is left as it
    // is.
    return m_graph->setPositions(&position, pt::kSeekAbsolute | pt::kSeekToKeyFrame, nullptr,
                                 pt::kSeekNoPositioning);
}

HRESULT CPtDESPlayer::GetPosition(int64_t* current) {
    if (!m_graph)
        return E_FAIL;
    return m_graph->getCurrentPosition(current);
}

HRESULT CPtDESPlayer::SetRate(double rate) {
    return m_graph ? m_graph->setRate(rate) : E_FAIL;
}

HRESULT CPtDESPlayer::GetRate(double* rate) {
    return m_graph ? m_graph->getRate(rate) : E_FAIL;
}

HRESULT CPtDESPlayer::SetVolume(int32_t volume) {
    return m_graph ? m_graph->setVolume(volume) : E_FAIL;
}

HRESULT CPtDESPlayer::GetVolume(int32_t* volume) {
    return m_graph ? m_graph->getVolume(volume) : E_FAIL;
}

HRESULT CPtDESPlayer::CanStep() {
    return m_graph ? pt::engine::canStep(m_graph.get()) : E_FAIL;
}

HRESULT CPtDESPlayer::Step() {
    return m_graph ? pt::engine::step(m_graph.get()) : E_FAIL;
}
