#include "pictavo_ctrl.h"

#include "board_common.h"
#include "data/tavo_data.h"
#include "material/i_tavo_material_ctrl.h"
#include "material/i_tavo_material_wnd.h"
#include "settings/clip_settings.h"
#include "ui/qt_text.h"
#include "ui_config.h"
#include "ui_util.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using tavoui::MediaRole;
using tavoui::PreparedMedia;

namespace {

constexpr int64_t kTransitionDuration = 20000000; // 2 s
constexpr int kProgressDelayMs = 400;

using tavoui::u16;

// Workers give way to the user-interface thread, so that the window keeps painting on a busy
// machine; decoder threads they start inherit the lower priority. (Linux keeps the nice value per
// thread.)
void LowerThisThreadsPriority() {
    static thread_local bool lowered = false;
    if (!lowered) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        lowered = true;
    }
}

// The events relayed at once, without touching the selection.
bool relayedAtOnce(uint32_t event) {
    switch (event) {
    case SyncReset:
    case SyncAdded:
    case SyncTimeChanged:
    case SyncPropertyChanged:
    case SyncPlayStarted:
    case SyncPlayStopped:
    case SyncFullScreenOn:
    case SyncFullScreenOff:
    case SyncCommitPending:
    case SyncEditCaption:
    case SyncShowPosition:
        return true;
    default:
        return false;
    }
}

// The look of a new caption.
TavoTextStyle defaultTextStyle() {
    return pt::settings::newCaptionStyle();
}

struct ParamsDeleter {
    void operator()(ITavoDataParams* p) const { RemoveTavoParams(&p); }
};
using ParamsPtr = std::unique_ptr<ITavoDataParams, ParamsDeleter>;

ParamsPtr newParams() {
    ITavoDataParams* p = nullptr;
    CreateTavoParams(&p);
    return ParamsPtr(p);
}

// "Name (*.a;*.b)|*.a;*.b|…||" to Qt's "Name (*.a *.b);;…".
QString qtFilter(const QString& pipeForm) {
    const QStringList parts = pipeForm.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString name = parts[i];
        if (const qsizetype open = name.indexOf(u'('); open > 0)
            name = name.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << name + QLatin1String(" (") + patterns + u')';
    }
    return filters.join(u";;");
}

QString pair(const QString& name, const QString& patterns) {
    return name + QLatin1String(" (") + patterns + QLatin1String(")|") + patterns + u'|';
}

} // namespace

namespace {

// The controls of this library that are alive (GetTavoUISafety checks against it).
std::vector<CPictavoCtrl*>& liveControls() {
    static std::vector<CPictavoCtrl*> controls;
    return controls;
}

} // namespace

CPictavoCtrl::CPictavoCtrl() : m_safety(std::make_unique<CProjectSafety>(*this)) {
    liveControls().push_back(this);
}

CPictavoCtrl::~CPictavoCtrl() {
    // Pictures still being made, and files whose adding was cancelled while they were inspected,
    // finish first; what they post back is dropped with the context.
    if (m_picturePool)
        m_picturePool->waitForDone();
    WaitForCancelledFiles();
    m_pictureContext.reset();
    std::erase(liveControls(), this);
    m_monitor.reset();
    if (m_project) {
        m_safety->ProjectClosing();
        CloseTavoProject(&m_project);
    }
}

CPictavoCtrl* CPictavoCtrl::OwnerOf(ITavoProject* project) {
    if (!project)
        return nullptr;
    for (CPictavoCtrl* c : liveControls())
        if (c->m_project == project)
            return c;
    return nullptr;
}

void CPictavoCtrl::CommitPendingEdits() {
    if (m_committing || !m_project)
        return;
    m_committing = true;
    relay(nullptr, 0, SyncCommitPending, nullptr);
    m_committing = false;
}

CPictavoCtrl* CPictavoCtrl::FromInterface(IPictavoCtrl* ctrl) {
    const auto& live = liveControls();
    const auto it = std::find_if(live.begin(), live.end(),
                                 [ctrl](CPictavoCtrl* c) { return static_cast<IPictavoCtrl*>(c) == ctrl; });
    return it == live.end() ? nullptr : *it;
}

HRESULT CPictavoCtrl::Release() {
    if (inCommand()) {
        // Files are being added below us on the stack: they stop, and the release finishes there.
        m_releasePending = true;
        StopAddingFiles();
        return S_OK;
    }
    CloseProject();
    // The views hear that the control goes, so that none keeps calling it.
    relay(nullptr, 0, SyncCtrlReleasing, static_cast<IPictavoCtrl*>(this));
    m_views.clear();
    if (m_material)
        m_material->SetPictavoCtrl(nullptr); // it must not hand materials to a control that is gone
    delete this;                             // made by CreateTavoUIPictavoCtrl
    return S_OK;
}

void CPictavoCtrl::StopAddingFiles() {
    const auto batches = m_stopBatches;
    for (const auto& stop : batches)
        stop();
}

HRESULT CPictavoCtrl::UpdateLanguage() {
    const auto views = m_views;
    for (ITavoUISyncView* v : views)
        if (std::find(m_views.begin(), m_views.end(), v) != m_views.end())
            v->OnLanguageChanged();
    return S_FALSE;
}

HRESULT CPictavoCtrl::SetMaterialCtrl(ITavoMaterialCtrl* material) {
    // A material control that is replaced forgets this control, so it never calls a stale one.
    if (m_material && m_material != material)
        m_material->SetPictavoCtrl(nullptr);
    m_material = material;
    if (material)
        material->SetPictavoCtrl(this);
    return S_OK;
}

HRESULT CPictavoCtrl::NewProject() {
    if (m_project)
        CloseProject();
    const QString& tmpl = TavoUIConfig().prjTmplFile;
    return OpenProjectAs(u16(tmpl), OpenMode::Template);
}

HRESULT CPictavoCtrl::OpenProject(const char16_t* path) {
    return OpenProjectAs(path, OpenMode::Normal);
}

HRESULT CPictavoCtrl::OpenProjectAs(const char16_t* path, OpenMode mode) {
    if (!path)
        return E_POINTER;
    // The new file is checked, locked and loaded first; the open project is closed only when the
    // new one is ready, so a failed or refused open leaves it as it was.
    const QString file = QString::fromUtf16(path);
    // A file that is not there is a failure, not an empty project; so is a file that is no
    // project (another document element), which a save would otherwise replace.
    if (!QFileInfo(file).isFile() || !tavoui::LooksLikeProject(file))
        return E_FAIL;
    CProjectSafety::Claim claim;
    if (mode == OpenMode::Normal || mode == OpenMode::ReadOnly) {
        if (HRESULT hr = m_safety->ClaimLock(file, mode == OpenMode::ReadOnly, &claim); FAILED(hr))
            return hr;
    }
    ITavoProject* fresh = nullptr;
    const auto abandon = [&](HRESULT hr) {
        if (fresh)
            CloseTavoProject(&fresh);
        m_safety->DropClaim(claim);
        return hr;
    };
    HRESULT hr = CreateTavoProject(&fresh);
    if (FAILED(hr))
        return abandon(hr);
    hr = LoadTavoProject(fresh, path);
    // S_FALSE: the file could not be parsed as a project; the caller must hear of it.
    if (hr != S_OK)
        return abandon(FAILED(hr) ? hr : E_FAIL);
    if (mode == OpenMode::Normal || mode == OpenMode::ReadOnly) {
        // The location written in a file is a hint (a copy names its original): the project is the
        // file it was opened from.
        const QFileInfo info(file);
        fresh->SetLocation(u16(info.absoluteFilePath()));
        fresh->SetName(u16(info.completeBaseName()));
    } else if (mode == OpenMode::Recovered) {
        // The automatic save stands in for the project file it names (checked by the caller).
        const QString own = QString::fromUtf16(fresh->GetLocation());
        if (!own.isEmpty()) {
            if (HRESULT locked = m_safety->ClaimLock(own, false, &claim); FAILED(locked))
                return abandon(locked);
        }
    }
    hr = tavoui::CreateProjectCacheFolder(fresh);
    if (FAILED(hr))
        return abandon(hr);
    if (m_project)
        CloseProject();
    m_project = fresh;
    m_startPosition = m_playPosition = 0;
    m_safety->ProjectOpened(m_project, mode == OpenMode::Recovered, claim);
    Notify(nullptr, kTavoKindProject, SyncProjectOpened, m_project);
    remakeMissingPictures();
    return S_OK;
}

void CPictavoCtrl::remakeMissingPictures() {
    // A project opened on another machine, after the cache was cleared, or made by the converter
    // has no posters or thumbnails: they are made again from the clips' files off this thread, and
    // the views repaint as each arrives.
    ITavoVideoGroup* group = nullptr;
    ITavoVideoTrack* track = nullptr;
    if (!m_project || FAILED(m_project->GetVideoGroup(&group)) || !group ||
        FAILED(group->GetTrackByLevel(0, &track)) || !track)
        return;
    const QString cache = tavoui::ProjectCacheFolder(m_project);
    if (cache.isEmpty())
        return;
    if (!m_pictureContext) {
        m_pictureContext = std::make_unique<QObject>();
        m_picturePool = std::make_unique<QThreadPool>();
        m_picturePool->setMaxThreadCount(1); // the window stays quick; the pictures come one by one
    }
    const uint64_t epoch = m_projectEpoch;
    for (int32_t i = 0; i < track->GetClipCount(); ++i) {
        ITavoVideoClip* clip = nullptr;
        if (FAILED(track->GetClipAt(i, &clip)) || !clip)
            continue;
        QString thumbnail, poster;
        const bool video = clip->GetMediaKind() == kTavoMediaVideo;
        if (video && FAILED(tavoui::ClipThumbnailPath(clip, &thumbnail)))
            continue;
        if (FAILED(tavoui::ClipPosterPath(clip, &poster)))
            continue;
        if (QFileInfo::exists(poster) && (!video || QFileInfo::exists(thumbnail)))
            continue;
        HRESULT hr = E_FAIL;
        const char16_t* file =
            clip->GetPropertyBag()->GetStringValue(pt::settings::path(pt::settings::Key::SourceFile), &hr);
        if (FAILED(hr) || !file || !*file || m_safety->IsMissing(QString::fromUtf16(file)))
            continue;
        const QString source = QString::fromUtf16(file);
        QObject* context = m_pictureContext.get();
        m_picturePool->start([this, context, epoch, source, cache, thumbnail, poster] {
            LowerThisThreadsPriority();
            auto media = std::make_shared<tavoui::PreparedMedia>(
                tavoui::PrepareMedia(source, tavoui::MediaRole::Visual, cache));
            // Back on the user-interface thread; dropped with the context when the control goes.
            QMetaObject::invokeMethod(
                context,
                [this, epoch, media, thumbnail, poster] {
                    if (epoch != m_projectEpoch || FAILED(media->result))
                        return; // another project by now: the temporary pictures go with media
                    media->commitPictures(thumbnail, poster);
                    auto& pictures = tavoui::CPtPictureCache::Instance();
                    pictures.Forget(thumbnail);
                    pictures.Forget(poster);
                    pictures.RepaintSubscribers();
                },
                Qt::QueuedConnection);
        });
    }
}

HRESULT CPictavoCtrl::RestoreProjectText(const QByteArray& text, uint32_t classCode, int32_t level,
                                         int32_t index) {
    if (!m_project)
        return E_FAIL;
    ITavoProject* restored = nullptr;
    if (FAILED(CreateTavoProject(&restored)))
        return E_FAIL;
    if (LoadTavoProjectText(restored, text.constData(), static_cast<size_t>(text.size())) != S_OK) {
        CloseTavoProject(&restored);
        return E_FAIL;
    }
    restored->SetName(m_project->GetName());
    restored->SetLocation(m_project->GetLocation());
    Notify(nullptr, kTavoKindProject, SyncProjectClosing, m_project);
    clearSelection();
    ++m_projectEpoch;
    CloseTavoProject(&m_project);
    m_project = restored;
    clampPositions();
    Notify(nullptr, kTavoKindProject, SyncProjectOpened, m_project);

    // The object the step changed, where it is in the restored state.
    void* object = nullptr;
    if (level >= 0 && index >= 0) {
        if (classCode == kTavoKindVideoClip || classCode == kTavoKindTransition) {
            ITavoVideoGroup* group = nullptr;
            ITavoVideoClip* clip = nullptr;
            if (SUCCEEDED(m_project->GetVideoGroup(&group)) && group &&
                SUCCEEDED(group->GetClipAt(static_cast<uint32_t>(level), index, &clip)) && clip) {
                ITavoVideoTrans* transition = nullptr;
                if (classCode == kTavoKindVideoClip)
                    object = clip;
                else if (clip->GetNextTransition(&transition) == S_OK)
                    object = transition;
            }
        } else if (classCode == kTavoKindTextClip) {
            ITavoTextGroup* group = nullptr;
            ITavoTextClip* clip = nullptr;
            if (SUCCEEDED(m_project->GetTextGroup(&group)) && group &&
                SUCCEEDED(group->GetClipAt(static_cast<uint32_t>(level), index, &clip)))
                object = clip;
        } else if (classCode == kTavoKindAudioClip) {
            ITavoAudioGroup* group = nullptr;
            ITavoAudioClip* clip = nullptr;
            if (SUCCEEDED(m_project->GetAudioGroup(&group)) && group &&
                SUCCEEDED(group->GetClipAt(static_cast<uint32_t>(level), index, &clip)))
                object = clip;
        }
    }
    if (object)
        Notify(nullptr, classCode, SyncSelected, object);
    return S_OK;
}

HRESULT CPictavoCtrl::SaveProject(const char16_t* path) {
    if (!path)
        return E_POINTER;
    if (!m_project)
        return E_FAIL;
    const QString file = QString::fromUtf16(path);
    if (m_safety->SaveRefused(file))
        return E_ACCESSDENIED;
    CommitPendingEdits();
    m_safety->CommitPending();
    const HRESULT hr = SaveTavoProject(m_project, path);
    m_safety->ProjectSaved(file, hr);
    return hr;
}

HRESULT CPictavoCtrl::CloseProject() {
    if (!m_project)
        return S_FALSE;
    CommitPendingEdits();
    Notify(nullptr, kTavoKindProject, SyncProjectClosing, m_project);
    m_safety->ProjectClosing();
    clearSelection(); // whatever a view selected while the project was closing
    ++m_projectEpoch;
    m_startPosition = m_playPosition = 0;
    return CloseTavoProject(&m_project);
}

HRESULT CPictavoCtrl::GetProject(ITavoProject** project) {
    if (!project)
        return E_POINTER;
    *project = m_project;
    return S_OK;
}

HRESULT CPictavoCtrl::AddSyncView(ITavoUISyncView* view) {
    if (!view)
        return E_POINTER;
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
        return S_FALSE;
    try {
        m_views.push_back(view);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CPictavoCtrl::RemoveSyncView(ITavoUISyncView* view) {
    if (!view)
        return E_POINTER;
    const auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return S_FALSE;
    m_views.erase(it);
    return S_OK;
}

void CPictavoCtrl::relay(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) {
    // Views may register or unregister while they are told; one that left is not called.
    const auto views = m_views;
    for (ITavoUISyncView* v : views)
        if (v != sender && std::find(m_views.begin(), m_views.end(), v) != m_views.end())
            v->OnSyncNotify(sender, classCode, event, object);
}

void CPictavoCtrl::announce(uint32_t classCode, void* clip) {
    Notify(nullptr, classCode, SyncAdded, clip);
    Notify(nullptr, classCode, SyncSelected, clip);
}

void CPictavoCtrl::clearSelection() {
    m_monitor.reset();
    m_selection = {};
}

HRESULT CPictavoCtrl::Notify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) {
    if (event == SyncSelected && object != m_selection.object)
        CommitPendingEdits(); // what is typed belongs to the object being left
    m_safety->NoteChange(classCode, event, object);
    if (event == SyncPlayStarted || event == SyncPlayStopped)
        m_playing = event == SyncPlayStarted;
    else if (event == SyncProjectOpened || event == SyncProjectClosing)
        m_playing = false;
    if (event == SyncTimeChanged || event == SyncRemoved)
        clampPositions();
    if (relayedAtOnce(event)) {
        relay(sender, classCode, event, object);
        return S_OK;
    }
    const Selection current = m_selection;
    if (current.object && classCode == current.classCode && event == current.event &&
        object == current.object)
        return S_OK;
    if (current.object && ((object == current.object && event != SyncDeselected) ||
                           (object != current.object && event == SyncSelected) ||
                           event == SyncProjectOpened || event == SyncProjectClosing)) {
        // The monitor stays attached while the views hear of the deselection: a view may still
        // write a pending edit into the object then.
        relay(nullptr, current.classCode, SyncDeselected, current.object);
        if (m_selection.object == current.object)
            clearSelection();
    }
    relay(sender, classCode, event, object);
    if (event == SyncDeselected && object && object == m_selection.object)
        clearSelection();
    if (event == SyncSelected && object) {
        m_monitor.reset();
        m_monitor = tavoui::MakePropertyMonitor(this, classCode, object);
        m_selection = {classCode, SyncSelected, object};
    }
    return S_OK;
}

QStringList CPictavoCtrl::browse(bool visual) {
    QFileDialog dialog(QApplication::activeWindow(),
                       visual ? QStringLiteral("Add Pictures and Videos") : QStringLiteral("Add Audio"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(
        (visual ? VisualFilter() : AudioFilter()).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

HRESULT CPictavoCtrl::BrowseAddVisual(int32_t track, int32_t index) {
    if (!m_project || inCommand())
        return S_OK;
    const QStringList files = browse(true);
    if (!files.isEmpty())
        AddFiles(track, index, files, FileRole::Visual, true, QApplication::activeWindow(), true);
    return S_OK;
}

HRESULT CPictavoCtrl::AddSampleText(int32_t track, int32_t index) {
    AddText(track, index, u16(TavoUIConfig().ctrl.sampleText));
    return S_OK;
}

HRESULT CPictavoCtrl::BrowseAddAudio(int32_t track, int32_t index) {
    if (!m_project || inCommand())
        return S_OK;
    const QStringList files = browse(false);
    if (!files.isEmpty())
        AddFiles(track, index, files, FileRole::Audio, true, QApplication::activeWindow(), true);
    return S_OK;
}

HRESULT CPictavoCtrl::AddFile(int32_t track, int32_t index, const char16_t* path, int32_t addToLibrary) {
    if (!path)
        return E_POINTER;
    if (!m_project)
        return E_FAIL;
    switch (GetMediaKind(path)) {
    case TavoFilePicture:
    case TavoFileVideo:
        return AddVisualFile(track, index, path, addToLibrary);
    case TavoFileAudio:
        return AddAudioFile(track, index, path, addToLibrary);
    default:
        return E_FAIL;
    }
}

HRESULT CPictavoCtrl::addOne(int32_t track, int32_t index, const char16_t* path, MediaRole role,
                             bool addToLibrary) {
    if (!path)
        return E_POINTER;
    if (!m_project || inCommand())
        return E_FAIL;
    const AddReport report = AddFiles(track, index, QStringList{QString::fromUtf16(path)},
                                      role == MediaRole::Visual ? FileRole::Visual : FileRole::Audio, false,
                                      nullptr, addToLibrary);
    return report.lastResult; // nothing of this object is used after AddFiles: it may be gone
}

HRESULT CPictavoCtrl::AddVisualFile(int32_t track, int32_t index, const char16_t* path,
                                    int32_t addToLibrary) {
    return addOne(track, index, path, MediaRole::Visual, addToLibrary != 0);
}

HRESULT CPictavoCtrl::AddAudioFile(int32_t track, int32_t index, const char16_t* path, int32_t addToLibrary) {
    return addOne(track, index, path, MediaRole::Audio, addToLibrary != 0);
}

void CPictavoCtrl::addToLibrary(const QString& path, MediaRole role) {
    if (!m_material)
        return;
    ITavoMaterialWnd* window = nullptr;
    const HRESULT hr =
        role == MediaRole::Audio ? m_material->GetAudioWnd(&window) : m_material->GetVideoWnd(&window);
    // The library refuses a file it holds already; the project keeps the clip either way.
    if (SUCCEEDED(hr) && window)
        window->AddFile(u16(path));
}

HRESULT CPictavoCtrl::AddText(int32_t track, int32_t index, const char16_t* caption) {
    if (!caption)
        return E_POINTER;
    if (!m_project)
        return E_FAIL;
    ITavoTextGroup* group = nullptr;
    HRESULT hr = m_project->GetTextGroup(&group);
    if (FAILED(hr) || !group)
        return FAILED(hr) ? hr : E_FAIL;
    const TavoTextStyle style = defaultTextStyle();
    ITavoTextClip* clip = nullptr;
    hr = group->InsertTextClip(static_cast<uint32_t>(track), index, caption, &style, &clip);
    if (FAILED(hr))
        return hr;
    announce(clip->GetType(), clip);
    return hr;
}

HRESULT CPictavoCtrl::commit(int32_t track, int32_t index, PreparedMedia& media, MediaRole role) {
    if (role == MediaRole::Audio) {
        ITavoAudioGroup* group = nullptr;
        HRESULT hr = m_project->GetAudioGroup(&group);
        if (FAILED(hr) || !group)
            return FAILED(hr) ? hr : E_FAIL;
        ITavoAudioClip* clip = nullptr;
        hr =
            group->InsertAudioClip(static_cast<uint32_t>(track), index, u16(media.path), &media.audio, &clip);
        if (FAILED(hr))
            return hr;
        announce(clip->GetType(), clip);
        return hr;
    }
    ITavoVideoGroup* group = nullptr;
    HRESULT hr = m_project->GetVideoGroup(&group);
    if (FAILED(hr) || !group)
        return FAILED(hr) ? hr : E_FAIL;
    ParamsPtr params = newParams();
    if (!params)
        return E_OUTOFMEMORY;
    TavoTransDesc transition{};
    transition.duration = kTransitionDuration;
    MakeTransitionPreset(&transition, params.get());
    ITavoVideoClip* clip = nullptr;
    if (media.fileKind == TavoFilePicture)
        hr = group->InsertPictureClip(static_cast<uint32_t>(track), index, u16(media.path), &media.image,
                                      &transition, params.get(), &clip);
    else
        hr =
            group->InsertVideoClip(static_cast<uint32_t>(track), index, u16(media.path), &media.video,
                                   media.hasAudio ? &media.audio : nullptr, &transition, params.get(), &clip);
    if (FAILED(hr))
        return hr;
    QString thumbnail, poster;
    if (clip->GetMediaKind() == kTavoMediaVideo)
        tavoui::ClipThumbnailPath(clip, &thumbnail);
    tavoui::ClipPosterPath(clip, &poster);
    // A picture that cannot be moved into place does not undo the clip: views draw a placeholder.
    media.commitPictures(thumbnail, poster);
    announce(clip->GetType(), clip);
    return hr;
}

void CPictavoCtrl::WaitForCancelledFiles() {
    if (m_addPool)
        m_addPool->waitForDone();
}

CPictavoCtrl::AddReport CPictavoCtrl::AddFiles(int32_t track, int32_t index, const QStringList& paths,
                                               FileRole role, bool reportFailures, QWidget* parent,
                                               bool addToLibrary) {
    AddReport report;
    if (!m_project || inCommand() || paths.isEmpty()) {
        report.lastResult = E_FAIL;
        return report;
    }
    if (m_playing) {
        // The engine plays from the project: nothing is added until it stops.
        report.lastResult = TAVOUI_E_PLAYING;
        if (reportFailures) {
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pictavo"),
                                        QStringLiteral("Stop the playback to add files to the project."),
                                        QMessageBox::Ok, parent);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        return report;
    }
    ++m_busy;
    const uint64_t epoch = m_projectEpoch;
    const QString cache = tavoui::ProjectCacheFolder(m_project);
    tavoui::CreateProjectCacheFolder(m_project);

    const auto roleOf = [role](const QString& path) {
        if (role == FileRole::Audio)
            return MediaRole::Audio;
        if (role == FileRole::Visual)
            return MediaRole::Visual;
        return tavoui::MediaKindOf(path) == TavoFileAudio ? MediaRole::Audio : MediaRole::Visual;
    };

    // What the workers and this thread share. A Cancel does not wait for a worker inside a slow
    // inspection: this thread goes on at once, and the worker drops its result (removing its
    // temporary pictures) when it ends. The loop is woken only while this call runs (loop set,
    // under the mutex).
    struct Shared {
        std::mutex mutex;
        std::vector<std::optional<PreparedMedia>> results;
        std::atomic<bool> cancel{false};
        QEventLoop* loop = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    shared->results.resize(static_cast<size_t>(paths.size()));
    QEventLoop loop;
    shared->loop = &loop;
    if (!m_addPool) {
        m_addPool = std::make_unique<QThreadPool>();
        m_addPool->setMaxThreadCount(std::max(1, std::min(2, QThread::idealThreadCount())));
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        const MediaRole r = roleOf(path);
        m_addPool->start([shared, i, path, r, cache] {
            LowerThisThreadsPriority();
            PreparedMedia media;
            if (shared->cancel) {
                media.path = path;
                media.result = E_ABORT;
            } else {
                media = tavoui::PrepareMedia(path, r, cache, &shared->cancel);
            }
            std::lock_guard lock(shared->mutex);
            if (!shared->loop)
                return; // the call has ended: the result goes here, with its pictures
            shared->results[static_cast<size_t>(i)] = std::move(media);
            QMetaObject::invokeMethod(shared->loop, "quit", Qt::QueuedConnection);
        });
    }

    std::unique_ptr<QProgressDialog> progress;
    progress = std::make_unique<QProgressDialog>(QStringLiteral("Adding files…"), QStringLiteral("Cancel"), 0,
                                                 static_cast<int>(paths.size()), parent);
    progress->setWindowTitle(QStringLiteral("Pictavo"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(kProgressDelayMs);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setValue(0);
    const auto stop = [&] {
        shared->cancel = true;
        loop.quit();
    };
    QObject::connect(progress.get(), &QProgressDialog::canceled, &loop, stop);
    m_stopBatches.push_back(stop);

    int32_t place = index;
    for (qsizetype next = 0; next < paths.size();) {
        std::optional<PreparedMedia> media;
        {
            std::lock_guard lock(shared->mutex);
            media.swap(shared->results[static_cast<size_t>(next)]);
        }
        if (!media) {
            if (shared->cancel)
                break;
            loop.exec();
            continue;
        }
        const QString name = QFileInfo(media->path).fileName();
        progress->setLabelText(
            QStringLiteral("Adding %1 of %2: %3").arg(next + 1).arg(paths.size()).arg(name));
        if (shared->cancel || progress->wasCanceled() || m_releasePending || epoch != m_projectEpoch ||
            !m_project) {
            shared->cancel = true;
            break;
        }
        HRESULT hr = media->result;
        if (SUCCEEDED(hr)) {
            hr = commit(track, place, *media, roleOf(media->path));
            if (FAILED(hr))
                media->error = QStringLiteral("the project refused it");
        }
        report.lastResult = hr;
        if (SUCCEEDED(hr)) {
            ++report.added;
            if (place >= 0)
                ++place;
            if (addToLibrary)
                this->addToLibrary(media->path, roleOf(media->path));
        } else {
            report.failures << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(media->path),
                                                            media->error);
        }
        ++next;
        progress->setValue(static_cast<int>(next));
    }
    m_stopBatches.pop_back();
    report.cancelled = shared->cancel;
    if (report.cancelled && report.lastResult == S_OK && paths.size() == 1)
        report.lastResult = E_ABORT;
    shared->cancel = true;
    {
        // Workers still busy finish on their own; their results remove their pictures when dropped.
        std::lock_guard lock(shared->mutex);
        shared->loop = nullptr;
        for (auto& result : shared->results)
            result.reset();
    }
    progress.reset();
    if (--m_busy == 0)
        m_safety->CommitPending(); // the files of one batch are one step

    if (reportFailures && !report.failures.isEmpty()) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Pictavo"),
                            report.failures.size() == 1
                                ? QStringLiteral("One file could not be added.")
                                : QStringLiteral("%1 files could not be added.").arg(report.failures.size()),
                            QMessageBox::Ok, parent);
        box->setDetailedText(report.failures.join(u'\n'));
        box->setInformativeText(report.failures.mid(0, 10).join(u'\n') +
                                (report.failures.size() > 10 ? QStringLiteral("\n…") : QString()));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open(); // not blocking: the work is done, the user reads at leisure
    }
    if (m_releasePending && !inCommand()) {
        // The control was released while the files were being added: finish that now.
        m_releasePending = false;
        Release();
    }
    return report;
}

namespace {

// Inserts a copy of source into the group of the project (found with getGroup) and announces it.
template <class Group, class Clip>
void insertCopy(CPictavoCtrl& ctrl, HRESULT (ITavoProject::*getGroup)(Group**), int32_t track, int32_t index,
                Clip* source) {
    ITavoProject* project = nullptr;
    Group* group = nullptr;
    Clip* clip = nullptr;
    ctrl.GetProject(&project);
    if (project && SUCCEEDED((project->*getGroup)(&group)) && group &&
        SUCCEEDED(group->InsertClipCopy(static_cast<uint32_t>(track), index, &clip, source)) && clip) {
        ctrl.Notify(nullptr, clip->GetType(), SyncAdded, clip);
        ctrl.Notify(nullptr, clip->GetType(), SyncSelected, clip);
    }
}

// Removes the clip at the place, told to the views before (with the clip) and after (without).
// beforeRemoving runs first with the clip.
template <class Group, class Clip, class Before>
void removeClip(CPictavoCtrl& ctrl, HRESULT (ITavoProject::*getGroup)(Group**), int32_t track, int32_t index,
                Before beforeRemoving) {
    ITavoProject* project = nullptr;
    Group* group = nullptr;
    Clip* clip = nullptr;
    ctrl.GetProject(&project);
    if (!project || FAILED((project->*getGroup)(&group)) || !group ||
        FAILED(group->GetClipAt(static_cast<uint32_t>(track), index, &clip)) || !clip)
        return;
    beforeRemoving(clip);
    const uint32_t cls = clip->GetType();
    ctrl.Notify(nullptr, cls, SyncRemoving, clip);
    group->RemoveClip(static_cast<uint32_t>(track), index);
    ctrl.Notify(nullptr, cls, SyncRemoved, nullptr);
}

} // namespace

HRESULT CPictavoCtrl::InsertVideoCopy(int32_t track, int32_t index, ITavoVideoClip* source) {
    insertCopy(*this, &ITavoProject::GetVideoGroup, track, index, source);
    return S_OK;
}

HRESULT CPictavoCtrl::InsertTextCopy(int32_t track, int32_t index, ITavoTextClip* source) {
    insertCopy(*this, &ITavoProject::GetTextGroup, track, index, source);
    return S_OK;
}

HRESULT CPictavoCtrl::InsertAudioCopy(int32_t track, int32_t index, ITavoAudioClip* source) {
    insertCopy(*this, &ITavoProject::GetAudioGroup, track, index, source);
    return S_OK;
}

HRESULT CPictavoCtrl::RemoveVideoClip(int32_t track, int32_t index) {
    removeClip<ITavoVideoGroup, ITavoVideoClip>(
        *this, &ITavoProject::GetVideoGroup, track, index, [this](ITavoVideoClip* clip) {
            // The clip's outgoing transition goes with it: when
            // that is the selection, it is deselected first, so
            // that its monitor never watches a removed object.
            ITavoVideoTrans* transition = nullptr;
            if (clip->GetNextTransition(&transition) == S_OK && transition &&
                m_selection.object == transition)
                Notify(nullptr, kTavoKindTransition, SyncDeselected, transition);
        });
    return S_OK;
}

HRESULT CPictavoCtrl::RemoveTextClip(int32_t track, int32_t index) {
    removeClip<ITavoTextGroup, ITavoTextClip>(*this, &ITavoProject::GetTextGroup, track, index,
                                              [](ITavoTextClip*) {});
    return S_OK;
}

HRESULT CPictavoCtrl::RemoveAudioClip(int32_t track, int32_t index) {
    removeClip<ITavoAudioGroup, ITavoAudioClip>(*this, &ITavoProject::GetAudioGroup, track, index,
                                                [](ITavoAudioClip*) {});
    return S_OK;
}

void CPictavoCtrl::clampPositions() {
    // A project that became shorter keeps both positions inside it: Play never starts past the end.
    const int64_t duration = m_project ? std::max<int64_t>(m_project->GetRenderDuration(), 0) : 0;
    m_startPosition = std::clamp<int64_t>(m_startPosition, 0, duration);
    m_playPosition = std::clamp<int64_t>(m_playPosition, 0, duration);
}

int64_t CPictavoCtrl::GetStartPosition() {
    clampPositions();
    return m_startPosition;
}

HRESULT CPictavoCtrl::setPosition(int64_t& position, int64_t time) {
    if (!m_project)
        return S_FALSE;
    const int64_t duration = m_project->GetRenderDuration();
    if (duration == 0)
        return S_FALSE;
    if (time < 0 || time > duration)
        return E_FAIL;
    position = time;
    return S_OK;
}

HRESULT CPictavoCtrl::SetStartPosition(int64_t time) {
    return setPosition(m_startPosition, time);
}

HRESULT CPictavoCtrl::GetPlayPosition(int64_t* position, int64_t* duration) {
    if (!position || !duration)
        return E_POINTER;
    clampPositions();
    *position = m_playPosition;
    *duration = m_project ? m_project->GetRenderDuration() : 0;
    return S_OK;
}

HRESULT CPictavoCtrl::SetPlayPosition(int64_t time) {
    return setPosition(m_playPosition, time);
}

QString CPictavoCtrl::VisualFilter() {
    const QString pictures = tavoui::PatternsOf(TavoFilePicture), videos = tavoui::PatternsOf(TavoFileVideo);
    return qtFilter(pair(QStringLiteral("All Support Files"), pictures + u';' + videos) +
                    pair(QStringLiteral("Image Files"), pictures) +
                    pair(QStringLiteral("Video Files"), videos) + QStringLiteral("All Files (*.*)|*|"));
}

QString CPictavoCtrl::AudioFilter() {
    const QString audio = tavoui::PatternsOf(TavoFileAudio), videos = tavoui::PatternsOf(TavoFileVideo);
    return qtFilter(pair(QStringLiteral("All Support Files"), audio + u';' + videos) +
                    pair(QStringLiteral("Audio Files"), audio) + pair(QStringLiteral("Video Files"), videos) +
                    QStringLiteral("All Files (*.*)|*|"));
}
