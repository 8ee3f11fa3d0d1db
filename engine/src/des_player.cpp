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

namespace {

constexpr int64_t kExportLookAhead = 3 * 10'000'000;

// Why writing `path` may have failed, as far as the file system tells; empty when nothing shows.
std::string diagnoseOutput(const std::u16string& path) {
    const fs::path target(pt::toUtf8(path));
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "the folder '" + folder.string() + "' does not exist";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder '" + folder.string() + "' is not writable";
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0 && uint64_t(vfs.f_bavail) * vfs.f_frsize < (1u << 20))
        return "the disk holding '" + folder.string() + "' is full";
    return {};
}

// The frame rate the timeline and the sources use when the record keeps the source rate: the
// project's first video clip's, else 25 frames per second.
int32_t projectFrameRate1000(ITavoProject* project) {
    ITavoVideoGroup* group = nullptr;
    ITavoVideoTrack* track = nullptr;
    if (project && SUCCEEDED(project->GetVideoGroup(&group)) && group && SUCCEEDED(group->ResetTrackEnum()) &&
        group->NextTrack(&track) == S_OK && track) {
        track->ResetClipEnum();
        ITavoVideoClip* clip = nullptr;
        while (track->NextClip(&clip) == S_OK && clip) {
            if (clip->GetMediaKind() != kTavoMediaVideo)
                continue;
            double fps = 0;
            IPtDataPropertyBag* bag = clip->GetPropertyBag();
            if (bag && SUCCEEDED(bag->GetDouble(u"/Source/Video/FrameRate", &fps)) && fps > 0 && fps < 1000)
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
    if (item && SUCCEEDED(item->GetTrack(&track)) && track && SUCCEEDED(track->GetGroup(&group)) && group)
        group->GetProject(&project);
    return project;
}

ITavoProject* projectOf(const PtBuildSource& s) {
    switch (s.mode) {
    case 1:
        return s.project;
    case 2:
        return projectOfItem<ITavoVideoTrack, ITavoVideoGroup>(s.videoClip);
    case 3:
        return projectOfItem<ITavoVideoTrack, ITavoVideoGroup>(s.transition);
    case 4:
        return projectOfItem<ITavoTextTrack, ITavoTextGroup>(s.textClip);
    case 5:
        return projectOfItem<ITavoAudioTrack, ITavoAudioGroup>(s.audioClip);
    default:
        return nullptr;
    }
}

int64_t bagInt64(IPtDataPropertyBag* bag, const char16_t* path) {
    int64_t v = 0;
    return bag && SUCCEEDED(bag->GetInt64(path, &v)) ? v : 0;
}

std::string bagFile(IPtDataPropertyBag* bag) {
    const char16_t* file = nullptr;
    return bag && SUCCEEDED(bag->GetString(u"/Source/File", &file)) && file ? pt::toUtf8(file)
                                                                            : std::string();
}

// The media file of the project's clip whose source starts at `start` on a timeline built over the
// window beginning at windowStart; empty when no clip with a file starts there. A file that can no
// longer be opened is preferred, since that is what a failing source most likely met.
std::string fileStartingAt(ITavoProject* project, int64_t windowStart, int64_t start) {
    std::vector<std::string> found;
    pt::engine::forEachMediaClip(project, [&](IPtDataPropertyBag* bag, const char*) {
        if (std::max(bagInt64(bag, u"/Time/Render/Start"), windowStart) - windowStart == start)
            if (std::string file = bagFile(bag); !file.empty())
                found.push_back(std::move(file));
        return true;
    });
    for (const std::string& file : found)
        if (::access(file.c_str(), R_OK) != 0)
            return file;
    return found.empty() ? std::string() : found.front();
}

} // namespace

CPtDESPlayer::CPtDESPlayer() : m_format(DefaultMediaFormat()), m_resolved(DefaultMediaFormat()) {}

CPtDESPlayer::~CPtDESPlayer() {
    Teardown();
}

void CPtDESPlayer::setError(HRESULT hr, const std::string& text) {
    if (FAILED(m_error))
        return;
    m_error = FAILED(hr) ? hr : E_FAIL;
    m_errorText = pt::toUtf16(text);
}

void CPtDESPlayer::clearError() {
    m_error = S_OK;
    m_errorText.clear();
}

void CPtDESPlayer::resolveFormat(const PtBuildSource& source) {
    m_resolved = m_format;
    if (m_resolved.frameRate1000 == 0)
        m_resolved.frameRate1000 = projectFrameRate1000(projectOf(source));
}

HRESULT CPtDESPlayer::startGraph() {
    m_graph = pt::FilterGraph::create();
    if (!m_graph)
        return E_OUTOFMEMORY;
    m_graph->setTimeFormat(TIME_FORMAT_MEDIA_TIME);
    m_notify = std::make_unique<QObject>();
    m_graph->setNotifyReceiver(m_notify.get(), [this] { onGraphEvents(); });
    m_sourceErrorsSeen = pt::editing::sourceErrorLog().size();
    return S_OK;
}

HRESULT CPtDESPlayer::buildTimeline(const PtBuildSource& s, bool preview) {
    m_timeline = pt::editing::createTimeline();
    if (!m_timeline)
        return E_OUTOFMEMORY;
    m_hasVideo = true;
    m_hasAudio = true;
    m_project = s.mode == 1 ? s.project : nullptr;
    m_clipFile = s.mode == 2   ? bagFile(s.videoClip->GetPropertyBag())
                 : s.mode == 5 ? bagFile(s.audioClip->GetPropertyBag())
                               : std::string();
    switch (s.mode) {
    case 1:
        m_start = s.project->GetRenderStart();
        m_length = s.project->GetRenderDuration();
        m_hasVideo = preview || !m_resolved.audioOnly;
        break;
    case 2: {
        IPtDataPropertyBag* bag = s.videoClip->GetPropertyBag();
        m_start = 0;
        m_length = bagInt64(bag, s.videoClip->GetMediaKind() == kTavoMediaVideo ? u"/Source/Duration"
                                                                                : u"/Time/Render/Duration");
        break;
    }
    case 3: {
        IPtDataPropertyBag* bag = s.transition->GetPropertyBag();
        m_start = bagInt64(bag, u"/Time/Render/Start");
        m_length = bagInt64(bag, u"/Time/Render/Duration");
        m_hasAudio = false;
        break;
    }
    case 4: {
        IPtDataPropertyBag* bag = s.textClip->GetPropertyBag();
        m_start = bagInt64(bag, u"/Time/Render/Start");
        m_length = bagInt64(bag, u"/Time/Render/Duration");
        m_hasAudio = false;
        break;
    }
    case 5:
        m_start = 0;
        m_length = bagInt64(s.audioClip->GetPropertyBag(), u"/Source/Duration");
        m_hasVideo = false;
        break;
    default:
        return E_FAIL;
    }
    CPtDESBuilder builder(m_start, m_start + m_length);
    const int32_t flag = preview ? 1 : 0;
    switch (s.mode) {
    case 1:
        return builder.BuildProject(m_timeline.get(), s.project, &m_resolved, flag);
    case 2:
        return builder.BuildVideoClip(m_timeline.get(), s.videoClip, &m_resolved, flag);
    case 3:
        return builder.BuildTransitionPreview(m_timeline.get(), s.transition, s.firstPicture, s.secondPicture,
                                              s.transitionId, s.params, &m_resolved, flag);
    case 4:
        return builder.BuildTextClip(m_timeline.get(), s.textClip, &m_resolved, flag);
    default:
        return builder.BuildAudioClip(m_timeline.get(), s.audioClip, &m_resolved, flag);
    }
}

HRESULT CPtDESPlayer::connectFrontEnd() {
    m_renderEngine = pt::editing::createRenderEngine();
    if (!m_renderEngine)
        return E_OUTOFMEMORY;
    m_renderEngine->SetTimelineObject(m_timeline.get());
    m_renderEngine->SetFilterGraph(m_graph.get());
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
    Teardown();
    clearError();
    if (!project)
        return E_POINTER;
    // A media file that went missing since it was added fails here, by name, before anything runs.
    std::string missing;
    if (!pt::engine::checkProjectMedia(project, &missing)) {
        setError(E_FAIL, missing);
        return E_FAIL;
    }
    if (project->GetRenderDuration() <= 0) {
        setError(E_FAIL, "the project is empty: there is nothing to export");
        return E_FAIL;
    }
    m_outputPath = outputPath;
    PtBuildSource source;
    source.mode = 1;
    source.project = project;
    resolveFormat(source);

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
    if (FAILED(hr))
        return fail(hr, "the project's timeline cannot be rendered");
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
    hr = pt::putProperty(renderer.get(), kPropMediaFormat,
                         pt::Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&m_resolved))));
    if (FAILED(hr)) {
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
    m_graph->addFilter(renderer.get(), u"FileRender");

    if (m_hasVideo) {
        pt::IPin* pin = nullptr;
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
        hr = m_renderEngine->GetGroupOutputPin(m_hasVideo ? 1 : 0, &pin);
        if (SUCCEEDED(hr))
            hr = m_graph->renderStream(pin, renderer.get());
        if (FAILED(hr))
            return fail(hr, "the movie's sound cannot be connected to the file writer");
    }
    // No clock: the export runs as fast as the filters allow.
    m_graph->setSyncSource(nullptr);
    hr = m_renderEngine->SetRenderRange(0, m_length);
    if (FAILED(hr))
        return fail(hr, "the project has no length to export");
    hr = run();
    if (FAILED(hr))
        return fail(hr, "the export cannot start");
    return hr;
}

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
    while (m_graph && m_graph->getEvent(&event, 0) == S_OK) {
        switch (event.code) {
        case EC_COMPLETE:
            stopGraph();
            break;
        case EC_ERRORABORT: {
            std::string why = diagnoseOutput(m_outputPath);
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
        case EC_EDIT_SOURCE_ERROR: {
            const auto log = pt::editing::sourceErrorLog();
            std::string why = m_sourceErrorsSeen < log.size() ? log[m_sourceErrorsSeen] : std::string();
            m_sourceErrorsSeen = log.size();
            // The log line begins "source {class id} at T s" or "picture NAME at T s": the message
            // keeps the time and the words after it, not the identifier.
            if (const size_t at = why.find(" at "); why.rfind("source {", 0) == 0 && at != std::string::npos)
                why = "the clip" + why.substr(at);
            if (why.empty())
                why = "a clip at " + std::to_string(double(event.param2) / 1e7) + " s cannot be played";
            const std::string file =
                m_project ? fileStartingAt(m_project, m_start, event.param2) : m_clipFile;
            if (!file.empty())
                why = "'" + file + "' cannot be played: " + why;
            setError(HRESULT(event.param1), why);
            break;
        }
        default:
            break;
        }
    }
}

void CPtDESPlayer::stopGraph() {
    if (m_state == 0)
        return;
    if (m_graph && SUCCEEDED(m_graph->stop()))
        m_state = 0;
    if (m_renderEngine)
        m_renderEngine->ScrapIt();
}

HRESULT CPtDESPlayer::Teardown() {
    stopGraph();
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
    m_project = nullptr;
    m_hasVideo = m_hasAudio = false;
    return S_OK;
}

HRESULT CPtDESPlayer::PlayPause() {
    if (!m_graph)
        return S_OK;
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
