/*
 * Keeps an editor's open project safe with four mechanisms: an undo history of whole-project
 * snapshots, a lock file beside the project, periodic automatic saves in a private folder, and a
 * list of media files the project names but cannot find. CProjectSafety is driven by its
 * CPictavoCtrl, whose calls arrive in the project's life order: ProjectOpened, NoteChange,
 * ProjectSaved, ProjectClosing. NoteChange gathers notifications into one pending step, and a
 * zero-delay timer commits it once the mouse is up and the control is not busy. Each committed
 * step stores the compressed project text, so Undo and Redo restore text through the control
 * instead of reversing edits. Exported C functions give hosts the safety interface, leftover
 * automatic saves and the recent-projects file.
 */
#include "safety.h"

#include "component/own_files.h"
#include "component/text.h"
#include "data/tavo_data.h"
#include "pictavo_ctrl.h"
#include "settings/keys.h"
#include "ui/qt_text.h"
#include "ui_util.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <unistd.h>

using pt::settings::Key;

namespace tavoui {
namespace {
// Writes paths as NUL-terminated texts followed by one more NUL into a caller's buffer of size
// units; with no buffer and size 0 it only answers that one is needed.
HRESULT writePathList(const QStringList& list, char16_t* paths, int32_t size) {
    // need starts at 1 for the final NUL, and each path adds its length plus its own NUL. So
    // {"a/b", "cd"} needs 1 + 4 + 3 = 8 units.
    qsizetype need = 1;
    for (const QString& f : list)
        need += f.size() + 1;
    // A null buffer with size 0 is the size query and answers TAVOUI_E_BUFFER_TOO_SMALL; a null
    // buffer with a nonzero size is E_POINTER.
    if (!paths)
        return size == 0 ? TAVOUI_E_BUFFER_TOO_SMALL : E_POINTER;
    if (need > size)
        return TAVOUI_E_BUFFER_TOO_SMALL;
    char16_t* out = paths;
    for (const QString& f : list) {
        // Copies the UTF-16 units without a terminator; the NUL is written right after the copy.
        std::memcpy(out, f.utf16(), sizeof(char16_t) * f.size());
        out += f.size();
        *out++ = 0;
    }
    *out = 0;
    return S_OK;
}

using tavoui::u16;

// Paths reach the file helpers in the local 8-bit file-name encoding that Qt uses for the file
// system.
std::string local8(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool heldByOther(const QString& lockFile) { return pt::files::lockHeldByOther(local8(lockFile)); }

// Takes a lock for this editor; false when another live editor holds it or the folder cannot hold
// it. A lock whose holder is gone is taken over, with a note.
bool takeLock(const QString& lock) {
    std::string why;
    // Held and Failed both refuse the lock, but only Failed carries a reason worth logging.
    switch (pt::files::takeLock(local8(lock), &why)) {
    case pt::files::LockOutcome::Taken: return true;
    case pt::files::LockOutcome::TakenOver:
        qInfo("pictavo: the lock %s was left by an editor that is no longer running; taken over",
              pt::escapeForTerminal(local8(lock)).c_str());
        return true;
    case pt::files::LockOutcome::Held: return false;
    case pt::files::LockOutcome::Failed: qInfo("pictavo: %s", pt::escapeForTerminal(why).c_str()); return false;
    }
    // Reached only if the helper returns a value outside the four listed outcomes.
    return false;
}

void removeOwnLock(const QString& lock) { pt::files::releaseLock(local8(lock)); }

// Every clip of the project (and transition), in project order.
using ClipVisitor = std::function<void(uint32_t classCode, IPtDataPropertyBag* bag, int32_t level, int32_t index,
                                       void* object)>;

// Visits video tracks first, each clip followed by its next transition at the same level and
// index, then text tracks, then audio tracks. The bag handed to the visitor may be null, and a
// project without groups visits nothing.
void forEachObject(ITavoProject* project, const ClipVisitor& visit) {
    if (!project)
        return;
    ITavoVideoGroup* video = nullptr;
    if (SUCCEEDED(project->GetVideoGroup(&video)) && video) {
        // The enumeration is restarted so that an earlier walk cannot leave the track list partly
        // consumed.
        video->ResetTrackEnum();
        for (ITavoVideoTrack* t = nullptr; video->NextTrack(&t) == S_OK && t;) {
            const auto level = static_cast<int32_t>(t->GetLevel());
            for (int32_t i = 0, n = t->GetClipCount(); i < n; ++i) {
                ITavoVideoClip* c = nullptr;
                if (SUCCEEDED(t->GetClipAt(i, &c)) && c) {
                    visit(kTavoKindVideoClip, c->GetPropertyBag(), level, i, c);
                    ITavoVideoTrans* tr = nullptr;
                    // Only S_OK counts as a following transition; other success codes mean none.
                    if (c->GetNextTransition(&tr) == S_OK && tr)
                        visit(kTavoKindTransition, tr->GetPropertyBag(), level, i, tr);
                }
            }
        }
    }
    ITavoTextGroup* text = nullptr;
    if (SUCCEEDED(project->GetTextGroup(&text)) && text) {
        text->ResetTrackEnum();
        for (ITavoTextTrack* t = nullptr; text->NextTrack(&t) == S_OK && t;)
            for (int32_t i = 0, n = t->GetClipCount(); i < n; ++i) {
                ITavoTextClip* c = nullptr;
                if (SUCCEEDED(t->GetClipAt(i, &c)) && c)
                    visit(kTavoKindTextClip, c->GetPropertyBag(), static_cast<int32_t>(t->GetLevel()), i, c);
            }
    }
    ITavoAudioGroup* audio = nullptr;
    if (SUCCEEDED(project->GetAudioGroup(&audio)) && audio) {
        audio->ResetTrackEnum();
        for (ITavoAudioTrack* t = nullptr; audio->NextTrack(&t) == S_OK && t;)
            for (int32_t i = 0, n = t->GetClipCount(); i < n; ++i) {
                ITavoAudioClip* c = nullptr;
                if (SUCCEEDED(t->GetClipAt(i, &c)) && c)
                    visit(kTavoKindAudioClip, c->GetPropertyBag(), static_cast<int32_t>(t->GetLevel()), i, c);
            }
    }
}

// Where an object sits: its class, track level and index (a transition: the clip it follows).
template <class T, class Track>
void placeOf(T* object, int32_t* level, int32_t* index) {
    // Without a track, *level keeps whatever the caller stored there; the index is read in either
    // case.
    Track* track = nullptr;
    if (SUCCEEDED(object->GetTrack(&track)) && track)
        *level = static_cast<int32_t>(track->GetLevel());
    *index = object->GetIndex();
}

// The media files an object names (source and caption texture), as the bag holds them.
QStringList filesOf(uint32_t classCode, IPtDataPropertyBag* bag) {
    // Video and audio clips yield their source file and text clips their foreground texture;
    // transitions and other classes yield nothing. An empty or unreadable value adds nothing.
    QStringList files;
    const auto read = [&](Key key) {
        HRESULT hr = S_OK;
        const char16_t* value = bag->GetStringValue(pt::settings::path(key), &hr);
        if (SUCCEEDED(hr) && value && *value)
            files << QString::fromUtf16(value);
    };
    if (classCode == kTavoKindVideoClip || classCode == kTavoKindAudioClip)
        read(Key::SourceFile);
    if (classCode == kTavoKindTextClip)
        read(Key::ForegroundTexture);
    return files;
}

// The name of a step from the property it changed.
QString nameOfEdit(uint32_t classCode, const std::u16string& path) {
    // Every transition change gets the same name. For other classes the path is mapped to a
    // settings key, and keys not listed fall back by class at the end.
    if (classCode == kTavoKindTransition)
        return QStringLiteral("Change Transition");
    switch (pt::settings::keyOf(path)) {
    case Key::TrimStart:
    case Key::TrimEnd: return QStringLiteral("Trim Clip");
    case Key::RenderDuration: return QStringLiteral("Change Duration");
    case Key::RenderStart: return QStringLiteral("Move Clip");
    case Key::CropLeft:
    case Key::CropTop:
    case Key::CropWidth:
    case Key::CropHeight: return QStringLiteral("Crop");
    case Key::LayoutLeft:
    case Key::LayoutTop:
    case Key::LayoutWidth:
    case Key::LayoutHeight: return QStringLiteral("Move Caption");
    case Key::Caption: return QStringLiteral("Edit Caption");
    case Key::Volume:
    case Key::Mute:
    case Key::FadeInEnable:
    case Key::FadeInLength:
    case Key::FadeOutEnable:
    case Key::FadeOutLength: return QStringLiteral("Change Sound");
    case Key::MotionStyle: return QStringLiteral("Change Motion");
    case Key::RotateDegree:
    case Key::FlipHorizontal:
    case Key::FlipVertical: return QStringLiteral("Rotate");
    case Key::FitMode: return QStringLiteral("Change Fit");
    case Key::SourceFile: return QStringLiteral("Relink Media");
    case Key::Count: return QStringLiteral("Change Property");
    default: break;
    }
    // Any other key names a style step for a caption and an effect step for a clip or sound.
    return classCode == kTavoKindTextClip ? QStringLiteral("Change Caption Style") : QStringLiteral("Change Effect");
}

QString autosaveFolder() {
    // XDG_DATA_HOME is used only when set to an absolute path; otherwise the home folder's
    // .local/share applies.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Pictavo/autosave");
}

// The autosave folder made private to this user; empty (with *why) when it cannot be.
QString privateAutosaveFolder(QString* why = nullptr) {
    const QString folder = autosaveFolder();
    // The helper's failure message reaches the caller so the autosave problem can tell the user
    // why.
    const pt::files::Result r = pt::files::makePrivateFolder(local8(folder));
    if (!r) {
        if (why)
            *why = QString::fromStdString(r.message);
        return {};
    }
    return folder;
}

// The project's location (its file) written in an autosave, read without loading the project
// and only from this user's own file.
QString locationInFile(const QString& file) {
    // Files not owned by this user, or not regular (links included), are refused before any
    // parsing.
    if (!pt::files::isOwnRegularFile(local8(file)))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&f);
    // depth counts open elements, so the root is 1 and its direct children are 2. For
    // <Pictavo><Location>/p/a.ptprj</Location><Video>, the Location text is returned; meeting
    // Video first ends the search with an empty location.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("Location"))
                return xml.readElementText();
            if (depth == 2 && xml.name() == QLatin1String("Video"))
                return {}; // the header is over
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return {};
}

// Whether an automatic save in the (private) autosave folder may be offered, recovered or
// discarded: this user's own regular file, whose project location is empty (never saved) or an
// absolute path of a project file. *project receives that location.
bool trustedAutosave(const QString& file, QString* project) {
    const QFileInfo info(file);
    // The file must end in .ptprj, sit directly in the autosave folder and be this user's own
    // regular file.
    if (info.suffix() != QLatin1String("ptprj") || info.absolutePath() != QDir(autosaveFolder()).absolutePath() ||
        !pt::files::isOwnRegularFile(local8(file)))
        return false;
    *project = locationInFile(file);
    // An empty location means a project never saved. Otherwise only an absolute path ending in
    // .ptprj, in any case, is accepted as the named project.
    return project->isEmpty() ||
           (QDir::isAbsolutePath(*project) && project->endsWith(QLatin1String(".ptprj"), Qt::CaseInsensitive));
}

} // namespace


QString LockFilePath(const QString& projectPath) {
    // A project opened through a link is held where the file is, whichever name an editor used.
    const QFileInfo given(projectPath);
    // canonicalFilePath resolves the whole link chain; for a plain file the given path is used
    // unchanged.
    const QString target = given.isSymLink() ? given.canonicalFilePath() : QString();
    const QFileInfo info(target.isEmpty() ? projectPath : target);
    // The lock is a hidden file beside the project: /p/film.ptprj gives /p/.film.ptprj.lock.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

// Decides by the first start element only: the file counts as a project when its root element is
// named Pictavo. An unreadable, empty or non-XML file does not.
bool LooksLikeProject(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name() == QLatin1String("Pictavo");
    }
    return false;
}

} // namespace tavoui

using namespace tavoui;

CProjectSafety::CProjectSafety(CPictavoCtrl& ctrl) : m_ctrl(ctrl) {
    // Automatic saves come every minute by default; changed() starts the timer only while the
    // project is modified.
    m_autosaveTimer.setInterval(60'000);
    QObject::connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveNow(); });
    // The filter sits on the whole application, so a drag's press and release are seen whichever
    // widget receives them.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

CProjectSafety::~CProjectSafety() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    releaseLock();
}

// ---------------- history ----------------

QByteArray CProjectSafety::projectText() const {
    // Empty when no project is open. Otherwise it holds the project text gathered through the save
    // callback, which appends each chunk to the array.
    QByteArray text;
    if (m_project)
        SaveTavoProjectText(
            m_project,
            [](void* context, const char* data, size_t size) {
                static_cast<QByteArray*>(context)->append(data, static_cast<qsizetype>(size));
            },
            &text);
    return text;
}

// After a reset the history holds one state (the project as it is now) and no steps. While a
// project is open, m_states has one entry more than m_steps. m_states[i] is the text after i
// steps, and m_steps[i] is the step from state i to i + 1.
void CProjectSafety::resetHistory() {
    m_states.clear();
    m_steps.clear();
    m_pos = 0;
    // m_clean is the index of the state matching the saved file, 0 here; -1 means no state
    // matches.
    m_clean = 0;
    m_bytes = 0;
    m_pending = false;
    m_sawAdd = m_sawRemove = false;
    m_currentText = projectText();
    if (m_project) {
        // m_bytes sums the compressed sizes of the kept states, and trim compares it with
        // kMaxBytes.
        m_states.push_back(qCompress(m_currentText));
        m_bytes = m_states.back().size();
    }
}

bool CProjectSafety::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        // buttons() reports the buttons still held after the event, so releasing one of two held
        // buttons keeps the drag going.
        m_mouseDown = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        // A change noted during the drag was held back by scheduleCommit; the release lets it
        // commit now.
        if (!m_mouseDown && m_pending)
            scheduleCommit();
    }
    // The event is never consumed; every widget still receives it.
    return false;
}

void CProjectSafety::NoteChange(uint32_t classCode, uint32_t event, void* object) {
    // The edited path is taken and cleared on every call, even an ignored one, so it names only
    // the change it was set for.
    const std::u16string path = std::exchange(m_editedPath, std::u16string());
    // Notifications caused by restoring a history state (m_restoring above 0) are not recorded as
    // new steps.
    if (!m_project || m_restoring > 0)
        return;
    if (event != SyncAdded && event != SyncRemoving && event != SyncRemoved && event != SyncTimeChanged &&
        event != SyncPropertyChanged)
        return;
    Place place{classCode};
    if (object) {
        switch (classCode) {
        case kTavoKindVideoClip:
            placeOf<ITavoVideoClip, ITavoVideoTrack>(static_cast<ITavoVideoClip*>(object), &place.level, &place.index);
            break;
        case kTavoKindTransition:
            placeOf<ITavoVideoTrans, ITavoVideoTrack>(static_cast<ITavoVideoTrans*>(object), &place.level,
                                                      &place.index);
            break;
        case kTavoKindTextClip:
            placeOf<ITavoTextClip, ITavoTextTrack>(static_cast<ITavoTextClip*>(object), &place.level, &place.index);
            break;
        case kTavoKindAudioClip:
            placeOf<ITavoAudioClip, ITavoAudioTrack>(static_cast<ITavoAudioClip*>(object), &place.level, &place.index);
            break;
        // An object of an unknown class records nothing, and no commit is scheduled.
        default: return;
        }
    }
    const QString noun = classCode == kTavoKindTextClip    ? QStringLiteral("Caption")
                         : classCode == kTavoKindAudioClip ? QStringLiteral("Sound Clip")
                                                           : QStringLiteral("Clip");
    // The first notification after a commit opens a new pending step; later ones join it until the
    // commit.
    if (!m_pending) {
        m_pending = true;
        m_sawAdd = m_sawRemove = false;
        m_pendingStep = {};
    }
    Step& s = m_pendingStep;
    if (event == SyncAdded)
        m_sawAdd = true;
    if (event == SyncRemoving || event == SyncRemoved)
        m_sawRemove = true;
    // An add and a removal within one pending step make a move, and a move is never merged with
    // the step before it.
    if (m_sawAdd && m_sawRemove) {
        s.name = QStringLiteral("Move ") + noun;
        s.mergeKey.clear();
    } else if (event == SyncAdded) {
        s.name = QStringLiteral("Add ") + noun;
    } else if (event == SyncRemoving || event == SyncRemoved) {
        if (s.name.isEmpty() || !m_sawAdd)
            s.name = QStringLiteral("Delete ") + noun;
    } else if (s.name.isEmpty()) {
        // Only the first property change names the step. Its merge key joins class code, level and
        // index with slashes and appends the path, so repeated edits of one property of one object
        // can merge into one step.
        s.name = nameOfEdit(classCode, path);
        if (!path.empty())
            s.mergeKey = QString::number(classCode) + u'/' + QString::number(place.level) + u'/' +
                         QString::number(place.index) + QString::fromStdU16String(path);
    } else if (!s.mergeKey.isEmpty() && !s.mergeKey.endsWith(QString::fromStdU16String(path))) {
        s.mergeKey.clear(); // several properties: no merging
    }
    // The object selected when this step is undone or redone is the first object seen, replaced by
    // an added one. A SyncRemoving object is taken only when no place was recorded yet.
    if (object && event != SyncRemoving && (s.place.classCode == 0 || event == SyncAdded))
        s.place = place;
    else if (s.place.classCode == 0 && event == SyncRemoving)
        s.place = place;
    scheduleCommit();
}

void CProjectSafety::scheduleCommit() {
    // One zero-delay timer serves all notifications of one pass of the event loop, so a burst of
    // changes becomes one commit.
    if (m_commitScheduled)
        return;
    m_commitScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_commitScheduled = false;
        if (!m_pending)
            return;
        // Still dragging, or files are still being added: the step ends with the mouse release
        // or with the batch of files.
        if (m_mouseDown || m_ctrl.Busy())
            return;
        CommitPending();
    });
}

void CProjectSafety::CommitPending() {
    if (!m_pending || !m_project)
        return;
    // Cleared first, so even when nothing changed the pending step is dropped.
    m_pending = false;
    QByteArray text = projectText();
    // A notification that left the project text unchanged adds no step.
    if (text == m_currentText)
        return;
    Step step = m_pendingStep;
    step.at = QDateTime::currentMSecsSinceEpoch();
    // Merging needs all of these: a merge key, the position at the newest state, the same key on
    // the last step, less than kMergeMs since it, and a current state that is not the saved one. A
    // save point is therefore never overwritten.
    const bool merge = !step.mergeKey.isEmpty() && m_pos == m_steps.size() && !m_steps.empty() &&
                       m_steps.back().mergeKey == step.mergeKey && step.at - m_steps.back().at < kMergeMs &&
                       m_clean != static_cast<ptrdiff_t>(m_pos);
    QByteArray packed = qCompress(text);
    if (merge) {
        // The newest state is replaced in place, and the step list and m_pos stay as they are.
        // Only the step's time moves forward, so a steady series of edits keeps merging.
        m_bytes += packed.size() - m_states[m_pos].size();
        m_states[m_pos] = std::move(packed);
        m_steps.back().at = step.at;
    } else {
        // A new step drops what could have been redone.
        for (size_t i = m_pos + 1; i < m_states.size(); ++i)
            m_bytes -= m_states[i].size();
        // States after m_pos and their steps go. With 5 states at m_pos 2, states 3 and 4 and
        // steps 2 and 3 are dropped.
        m_states.resize(m_pos + 1);
        m_steps.resize(m_pos);
        // The saved state was among the dropped ones, so no kept state matches the file any more.
        if (m_clean > static_cast<ptrdiff_t>(m_pos))
            m_clean = -1;
        m_bytes += packed.size();
        m_states.push_back(std::move(packed));
        m_steps.push_back(std::move(step));
        ++m_pos;
        trim();
    }
    m_currentText = std::move(text);
    changed();
}

void CProjectSafety::trim() {
    // At least one step is always kept, so one very large state can stay above kMaxBytes. The
    // oldest state and step go together and every index shifts down by one. A saved state that was
    // the oldest becomes -1.
    while (m_steps.size() > 1 && (m_steps.size() > kMaxSteps || m_bytes > kMaxBytes)) {
        m_bytes -= m_states.front().size();
        m_states.erase(m_states.begin());
        m_steps.erase(m_steps.begin());
        --m_pos;
        m_clean = m_clean > 0 ? m_clean - 1 : -1;
    }
}

HRESULT CProjectSafety::moveTo(size_t index, const Place& select) {
    // A state that fails to decompress refuses the move and leaves the history as it was.
    const QByteArray text = qUncompress(m_states[index]);
    if (text.isEmpty())
        return E_FAIL;
    // m_restoring makes NoteChange ignore the notifications the restore causes.
    ++m_restoring;
    const HRESULT hr = m_ctrl.RestoreProjectText(text, select.classCode, select.level, select.index);
    --m_restoring;
    // The project pointer is read back from the control whether or not the restore succeeded.
    m_project = m_ctrl.CurrentProject();
    if (FAILED(hr))
        return hr;
    m_pos = index;
    // Recomputed from the restored project, so CommitPending compares texts of the same
    // serialization.
    m_currentText = projectText();
    scanMissing();
    changed();
    return S_OK;
}

HRESULT CProjectSafety::Undo() {
    // Refused while the control is busy. Edits still open in the control, then the pending step,
    // are committed first, so Undo undoes the latest change.
    if (!m_project || m_ctrl.Busy())
        return E_FAIL;
    m_ctrl.CommitPendingEdits();
    CommitPending();
    // S_FALSE at the oldest kept state.
    if (m_pos == 0)
        return S_FALSE;
    // Restores the previous state and selects the object of the step being undone.
    return moveTo(m_pos - 1, m_steps[m_pos - 1].place);
}

HRESULT CProjectSafety::Redo() {
    if (!m_project || m_ctrl.Busy())
        return E_FAIL;
    m_ctrl.CommitPendingEdits();
    CommitPending();
    if (m_pos + 1 >= m_states.size())
        return S_FALSE;
    // Redo selects the object of the step it redoes, m_steps[m_pos].
    return moveTo(m_pos + 1, m_steps[m_pos].place);
}

const char16_t* CProjectSafety::UndoName() {
    // The returned text lives in a member and stays valid until the next call.
    if (m_pos == 0 || m_pos > m_steps.size())
        return nullptr;
    m_undoName = m_steps[m_pos - 1].name.toStdU16String();
    return m_undoName.c_str();
}

const char16_t* CProjectSafety::RedoName() {
    if (m_pos >= m_steps.size())
        return nullptr;
    m_redoName = m_steps[m_pos].name.toStdU16String();
    return m_redoName.c_str();
}

int32_t CProjectSafety::IsModified() {
    if (!m_project)
        return 0;
    // Modified while a step is pending or when the position differs from the saved state. With
    // m_clean at -1 every position counts as modified.
    return m_pending || m_clean != static_cast<ptrdiff_t>(m_pos) ? 1 : 0;
}

HRESULT CProjectSafety::SetListener(ITavoUISafetyListener* listener) {
    // Stored without ownership; null stops the notifications.
    m_listener = listener;
    return S_OK;
}

void CProjectSafety::changed() {
    // Started only when idle, so frequent changes do not push the next automatic save further
    // away.
    if (IsModified() && !m_autosaveTimer.isActive())
        m_autosaveTimer.start();
    if (m_listener)
        m_listener->OnSafetyChanged();
}

// ---------------- the project's life ----------------

HRESULT CProjectSafety::ClaimLock(const QString& path, bool readOnly, Claim* claim) {
    *claim = {};
    // An empty path, a project never saved, needs no lock.
    if (path.isEmpty())
        return S_OK;
    // The absolute path is what gets compared with m_lockFile and m_readOnlyPath.
    const QString file = QFileInfo(path).absoluteFilePath();
    // What editors killed while saving left beside it goes now.
    pt::files::removeStaleTemporaries(local8(QFileInfo(LockFilePath(file)).absolutePath()));
    const QString lock = LockFilePath(file);
    // A read-only open takes no lock; its path is kept so that saving over it can be refused.
    if (readOnly) {
        claim->readOnlyPath = file;
        return S_OK;
    }
    // Reopening the project that is already open reuses its lock file instead of taking it twice.
    if (lock == m_lockFile) {
        claim->lock = lock; // the open project's own file, opened again: taken again once it closed
        return S_OK;
    }
    if (heldByOther(lock))
        return TAVOUI_E_PROJECT_LOCKED;
    // A folder that cannot hold the lock (read-only media) does not stop the open.
    if (takeLock(lock))
        claim->lock = lock;
    else if (heldByOther(lock))
        return TAVOUI_E_PROJECT_LOCKED; // taken by another editor just now
    // S_OK with an empty claim lock means the open goes ahead without a lock.
    return S_OK;
}

// Gives back a lock that ClaimLock took for an open that does not happen; the open project's own
// lock is kept.
void CProjectSafety::DropClaim(const Claim& claim) {
    if (!claim.lock.isEmpty() && claim.lock != m_lockFile)
        removeOwnLock(claim.lock);
}

void CProjectSafety::ProjectOpened(ITavoProject* project, bool modified, const Claim& claim) {
    m_project = project;
    m_autosavedText.clear();
    m_autosaveFile.clear();
    m_readOnlyPath = claim.readOnlyPath;
    if (!claim.lock.isEmpty()) {
        // Closing the old project gave back its lock: when it was this file's, take it again.
        m_lockFile = claim.lock;
        // If the lock file still exists, the lock carried over. If it was removed when the old
        // project closed, it is taken again, and on failure the project stays open without a lock.
        if (!QFileInfo::exists(m_lockFile) && !takeLock(m_lockFile))
            m_lockFile.clear();
    }
    resetHistory();
    // A project opened as modified has no saved state, so IsModified reports 1 from the start.
    if (modified)
        m_clean = -1;
    scanMissing();
    // Stopped so that changed() starts a full interval for the new project.
    m_autosaveTimer.stop();
    changed();
}

void CProjectSafety::ProjectClosing() {
    // The automatic save and its lock go first, then the project lock. With m_project null,
    // resetHistory leaves an empty history.
    removeAutosave();
    releaseLock();
    m_autosaveTimer.stop();
    m_project = nullptr;
    m_readOnlyPath.clear();
    m_missing.clear();
    m_missingSet.clear();
    resetHistory();
    if (m_listener)
        m_listener->OnSafetyChanged();
}

// Refused when the target is the file opened read-only, or when another editor holds its lock.
// Saving over this editor's own locked file is allowed.
bool CProjectSafety::SaveRefused(const QString& path) const {
    const QString canonical = QFileInfo(path).absoluteFilePath();
    if (!m_readOnlyPath.isEmpty() && canonical == m_readOnlyPath)
        return true;
    // Never over a project another running editor has open.
    const QString lock = LockFilePath(canonical);
    return lock != m_lockFile && heldByOther(lock);
}

void CProjectSafety::ProjectSaved(const QString& path, HRESULT result) {
    // A failed save leaves the history, the clean mark and the locks untouched.
    if (FAILED(result))
        return;
    // The pending step is committed first, so the saved state is a history state that m_clean can
    // name.
    CommitPending();
    m_currentText = projectText(); // the name and location may have changed
    m_clean = static_cast<ptrdiff_t>(m_pos);
    // A successful save makes the automatic save unneeded.
    removeAutosave();
    const QString canonical = QFileInfo(path).absoluteFilePath();
    // Saving under a new path moves the lock: the old file's lock is given back, the read-only
    // mark is cleared and the new file is locked when possible.
    if (LockFilePath(canonical) != m_lockFile) {
        releaseLock();
        m_readOnlyPath.clear();
        if (takeLock(LockFilePath(canonical))) // the new file is ours now
            m_lockFile = LockFilePath(canonical);
    }
    changed();
}

void CProjectSafety::releaseLock() {
    if (m_lockFile.isEmpty())
        return;
    removeOwnLock(m_lockFile);
    m_lockFile.clear();
}

HRESULT CProjectSafety::OpenProjectReadOnly(const char16_t* path) {
    if (!path)
        return E_POINTER;
    return m_ctrl.OpenProjectAs(path, CPictavoCtrl::OpenMode::ReadOnly);
}

int32_t CProjectSafety::IsReadOnly() {
    return m_project && !m_readOnlyPath.isEmpty() ? 1 : 0;
}

// ---------------- autosave ----------------

QString CProjectSafety::autosavePath() const {
    if (!m_project)
        return {};
    // The project's location is part of the name: copies of one project file share an identifier.
    const QByteArray where =
        QCryptographicHash::hash(QString::fromUtf16(m_project->GetLocation()).toUtf8(), QCryptographicHash::Sha1);
    // The name is the file-safe project ID, a hyphen, the first 8 hex digits (4 bytes) of the
    // SHA-1 of the location, then .ptprj. One project saved in two places gets two names.
    return autosaveFolder() + u'/' + SafeFileNamePart(QString::fromUtf16(m_project->GetID())) + u'-' +
           QString::fromLatin1(where.toHex().left(8)) + QStringLiteral(".ptprj");
}

HRESULT CProjectSafety::SetAutosaveInterval(int32_t milliseconds) {
    // Intervals below 100 ms are refused and the current one stays.
    if (milliseconds < 100)
        return E_INVALIDARG;
    m_autosaveTimer.setInterval(milliseconds);
    return S_OK;
}

void CProjectSafety::autosaveNow() {
    // Nothing is written while the control is busy; the next tick tries again.
    if (!m_project || m_ctrl.Busy())
        return;
    // An unmodified project needs no automatic save, so the timer stops until changed() starts it
    // again.
    if (!IsModified()) {
        m_autosaveTimer.stop();
        return;
    }
    // A drag in progress stays one step: its state so far is saved without ending it.
    if (!m_mouseDown)
        CommitPending();
    // While a drag keeps the step pending, the live project text is saved; otherwise the last
    // committed text.
    const QByteArray text = m_pending ? projectText() : m_currentText;
    // Text unchanged since the last automatic save writes nothing.
    if (text == m_autosavedText)
        return;
    QString problem;
    if (privateAutosaveFolder(&problem).isEmpty()) {
        reportAutosave(problem);
        return;
    }
    // The first write names the file after the project. Later writes reuse the file already
    // written or recovered, even after the project's location changes.
    const QString file = m_autosaveFile.isEmpty() ? autosavePath() : m_autosaveFile;
    // The lock tells other editors the automatic save belongs to a live one (not to offer it).
    const bool newLock = m_autosaveFile.isEmpty();
    if (newLock && !takeLock(LockFilePath(file))) {
        reportAutosave(QObject::tr("the automatic save %1 is held by another editor or cannot be locked").arg(file));
        return;
    }
    // Written as the user's own file with mode 0600, owner read and write only.
    const pt::files::Result written =
        pt::files::writeFile(local8(file), std::string_view(text.constData(), static_cast<size_t>(text.size())),
                             {.kind = pt::files::WriteKind::Own, .newMode = 0600});
    if (!written) {
        // If the first write failed and left no file, the new lock is given back. Otherwise the
        // file is remembered so later ticks reuse it under the lock already held.
        if (newLock && !QFileInfo::exists(file))
            removeOwnLock(LockFilePath(file)); // nothing of it is left behind
        else
            m_autosaveFile = file;
        reportAutosave(QString::fromStdString(written.message));
        return;
    }
    // The empty problem reported next tells the listener once an earlier failure is over.
    m_autosavedText = text;
    m_autosaveFile = file;
    reportAutosave({});
}

void CProjectSafety::reportAutosave(const QString& problem) {
    // Listeners are told only when the problem text changes; an empty text clears it.
    if (problem == m_autosaveProblem)
        return; // told once
    m_autosaveProblem = problem;
    if (m_listener)
        m_listener->OnSafetyChanged();
}

const char16_t* CProjectSafety::AutosaveProblem() {
    if (m_autosaveProblem.isEmpty())
        return nullptr;
    // Same lifetime as UndoName: valid until the next call.
    m_problemText = m_autosaveProblem.toStdU16String();
    return m_problemText.c_str();
}

void CProjectSafety::removeAutosave() {
    // Only the automatic save this editor writes (or recovered): one the user put off stays.
    if (!m_autosaveFile.isEmpty()) {
        QFile::remove(m_autosaveFile);
        removeOwnLock(LockFilePath(m_autosaveFile));
    }
    m_autosaveFile.clear();
    m_autosavedText.clear();
    m_autosaveProblem.clear();
}

HRESULT CProjectSafety::GetAutosavePath(char16_t* path) {
    if (!path)
        return E_POINTER;
    // The buffer receives an empty string when there is no automatic save, when its file is gone,
    // or when the path is too long.
    path[0] = 0;
    if (m_autosaveFile.isEmpty() || !QFileInfo::exists(m_autosaveFile))
        return S_OK;
    const std::u16string s = m_autosaveFile.toStdU16String();
    // Copies only when s.size() < 1024, so at most 1024 units are written including the NUL.
    if (s.size() >= 1024)
        return S_OK;
    std::copy(s.begin(), s.end(), path);
    path[s.size()] = 0;
    return S_OK;
}

HRESULT CProjectSafety::RecoverAutosave(const char16_t* autosavePathText) {
    if (!autosavePathText)
        return E_POINTER;
    const QString file = QFileInfo(QString::fromUtf16(autosavePathText)).absoluteFilePath();
    // Only files directly inside the autosave folder are accepted, before any check reads them.
    if (QFileInfo(file).absolutePath() != QDir(autosaveFolder()).absolutePath())
        return E_INVALIDARG;
    QString project;
    // The folder must be made private and the file must pass trustedAutosave.
    if (privateAutosaveFolder().isEmpty() || !trustedAutosave(file, &project))
        return E_ACCESSDENIED; // planted, or in a folder others may write
    if (heldByOther(LockFilePath(file)))
        return TAVOUI_E_PROJECT_LOCKED; // a running editor's own automatic save
    const HRESULT hr = m_ctrl.OpenProjectAs(autosavePathText, CPictavoCtrl::OpenMode::Recovered);
    // On success the automatic save is locked and adopted, so later automatic saves overwrite it
    // instead of creating another file.
    if (SUCCEEDED(hr) && takeLock(LockFilePath(file)))
        m_autosaveFile = file; // kept up to date, and removed with a clean save or close
    return hr;
}

// ---------------- missing media ----------------

void CProjectSafety::scanMissing() {
    // The list keeps first-seen project order; the set serves lookups.
    m_missing.clear();
    m_missingSet.clear();
    QSet<QString> seen;
    // seen makes each file checked once even when several objects name it.
    forEachObject(m_project, [&](uint32_t cls, IPtDataPropertyBag* bag, int32_t, int32_t, void*) {
        if (!bag)
            return;
        for (const QString& f : filesOf(cls, bag)) {
            if (seen.contains(f))
                continue;
            seen.insert(f);
            // A path that is not an existing regular file counts as missing, including a
            // directory.
            if (!QFileInfo(f).isFile()) {
                m_missing << f;
                m_missingSet.insert(f);
            }
        }
    });
}

HRESULT CProjectSafety::GetMissingMedia(char16_t* paths, int32_t size, int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<int32_t>(m_missing.size());
    // count is set before the copy, so a too-small buffer still reports how many paths there are.
    return writePathList(m_missing, paths, size);
}

HRESULT CProjectSafety::RelinkMedia(const char16_t* oldPath, const char16_t* newPath, int32_t* relinked) {
    if (!oldPath || !newPath)
        return E_POINTER;
    if (relinked)
        *relinked = 0;
    const QFileInfo found(QString::fromUtf16(newPath));
    // The replacement must be an existing, readable regular file; otherwise nothing changes.
    if (!m_project || !found.isFile() || !found.isReadable())
        return E_FAIL;
    // A pending step is committed first, so the relink becomes a step of its own.
    CommitPending();
    // The file the user found, and every other missing file that sits in the same new folder.
    QHash<QString, QString> moves;
    // The found file replaces oldPath even when oldPath is not in the missing list.
    moves.insert(QString::fromUtf16(oldPath), found.absoluteFilePath());
    const QDir folder = found.absoluteDir();
    for (const QString& missing : m_missing) {
        if (moves.contains(missing))
            continue;
        // Relinking /a/x.mp4 to /b/x.mp4 with /a/y.wav also missing moves y.wav to /b/y.wav when
        // that file exists and is readable.
        const QFileInfo candidate(folder.filePath(QFileInfo(missing).fileName()));
        if (candidate.isFile() && candidate.isReadable())
            moves.insert(missing, candidate.absoluteFilePath());
    }
    struct Change {
        uint32_t classCode;
        void* object;
    };
    std::vector<Change> changes;
    QSet<QString> done;
    forEachObject(m_project, [&](uint32_t cls, IPtDataPropertyBag* bag, int32_t, int32_t, void* object) {
        if (!bag)
            return;
        for (const QString& file : filesOf(cls, bag)) {
            const auto it = moves.constFind(file);
            if (it == moves.constEnd())
                continue;
            // A caption's texture is the caption's own value; a clip's source only the data
            // library may rewrite (below, for all clips at once).
            if (cls == kTavoKindTextClip &&
                FAILED(bag->SetString(pt::settings::path(Key::ForegroundTexture), u16(*it))))
                continue;
            // done keeps the old paths some object actually uses, and only those are rewritten
            // below. A caption whose SetString failed counts for neither list.
            done.insert(it.key());
            changes.push_back({cls, object});
        }
    });
    for (auto it = moves.constBegin(); it != moves.constEnd(); ++it)
        if (done.contains(it.key()))
            RelinkTavoMedia(m_project, u16(it.key()), u16(it.value()), nullptr);
    // No object used any of the old paths, so nothing is recorded.
    if (changes.empty())
        return S_OK;
    // The step is opened and named before the views are told. It is then named again and unmerged,
    // so the commit records one Relink Media step whatever the notifications did to it.
    m_pending = true;
    m_sawAdd = m_sawRemove = false;
    m_pendingStep = {};
    m_pendingStep.name = QStringLiteral("Relink Media");
    for (const Change& c : changes)
        m_ctrl.Notify(nullptr, c.classCode, SyncPropertyChanged, c.object);
    m_pendingStep.name = QStringLiteral("Relink Media");
    m_pendingStep.mergeKey.clear();
    CommitPending();
    scanMissing();
    if (relinked)
        *relinked = static_cast<int32_t>(done.size());
    changed();
    return S_OK;
}

// ---------------- the exports ----------------

PT_EXTERN_C HRESULT GetTavoUISafety(IPictavoCtrl* ctrl, ITavoUISafety** safety) {
    if (!ctrl || !safety)
        return E_POINTER;
    // When the control cannot be resolved to a CPictavoCtrl, *safety is cleared and E_NOINTERFACE
    // is returned.
    auto* ours = CPictavoCtrl::FromInterface(ctrl);
    if (!ours) {
        *safety = nullptr;
        return E_NOINTERFACE;
    }
    *safety = &ours->Safety();
    return S_OK;
}

PT_EXTERN_C HRESULT ListTavoUIAutosaves(TavoAutosaveInfo* list, int32_t capacity, int32_t* count) {
    // A null list is allowed only with capacity 0, the count-only query.
    if (!count || (!list && capacity > 0))
        return E_POINTER;
    struct Found {
        QString autosave, project;
        qint64 at;
    };
    std::vector<Found> found;
    *count = 0;
    if (privateAutosaveFolder().isEmpty())
        return E_ACCESSDENIED; // a link, another user's folder, or one others may write
    // What editors killed while writing left behind goes now.
    pt::files::removeStaleTemporaries(local8(autosaveFolder()));
    // A second pass removes leftovers marked with the .locking- prefix.
    pt::files::removeStaleTemporaries(local8(autosaveFolder()), ".locking-");
    const QDir dir(autosaveFolder());
    // Newest files come first by modification time, and hidden files are listed too.
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.ptprj")}, QDir::Files | QDir::Hidden, QDir::Time)) {
        QString project;
        if (!trustedAutosave(f.absoluteFilePath(), &project))
            continue; // another user's file, a link, or one naming something that is no project
        const qint64 at = f.lastModified().toSecsSinceEpoch();
        if (!project.isEmpty()) {
            const QFileInfo own(project);
            // Compared in whole seconds; a project modified in the same second as its autosave
            // keeps the autosave listed.
            if (own.exists() && own.lastModified().toSecsSinceEpoch() > at)
                continue; // the project was saved after its autosave
            if (own.exists() && heldByOther(LockFilePath(own.absoluteFilePath())))
                continue; // open in a running editor, which keeps its own autosave
        }
        if (heldByOther(LockFilePath(f.absoluteFilePath())))
            continue; // a running editor's own automatic save
        found.push_back({f.absoluteFilePath(), project, at});
    }
    // Ordered newest first; the stable sort keeps directory order for entries in the same second.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at > b.at; });
    *count = static_cast<int32_t>(found.size());
    // Copies at most units - 1 characters plus a NUL, so a field of 64 units holds at most 63
    // characters.
    const auto put = [](char16_t* out, size_t units, const QString& text) {
        const std::u16string s = text.left(static_cast<qsizetype>(units) - 1).toStdU16String();
        std::copy(s.begin(), s.end(), out);
        out[s.size()] = 0;
    };
    // *count holds every candidate even when capacity is smaller; only the first capacity entries
    // are filled.
    for (int32_t i = 0; i < capacity && i < *count; ++i) {
        const Found& f = found[static_cast<size_t>(i)];
        TavoAutosaveInfo& info = list[i];
        put(info.autosavePath, std::size(info.autosavePath), f.autosave);
        put(info.projectPath, std::size(info.projectPath), f.project);
        put(info.projectName, std::size(info.projectName),
            f.project.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(f.project).completeBaseName());
        info.savedAt = f.at;
    }
    return S_OK;
}

PT_EXTERN_C HRESULT DiscardTavoUIAutosave(const char16_t* autosavePathText) {
    if (!autosavePathText)
        return E_INVALIDARG;
    const QFileInfo f(QString::fromUtf16(autosavePathText));
    // Only .ptprj files directly in the autosave folder qualify.
    if (f.absolutePath() != QDir(autosaveFolder()).absolutePath() || f.suffix() != QLatin1String("ptprj"))
        return E_INVALIDARG;
    const QString lock = LockFilePath(f.absoluteFilePath());
    // A dangling link still passes here, so it reaches the ownership check and is refused.
    if (!f.exists() && !f.isSymLink())
        return S_FALSE;
    QString project;
    if (privateAutosaveFolder().isEmpty() || !trustedAutosave(f.absoluteFilePath(), &project))
        return E_ACCESSDENIED; // not this user's own automatic save
    if (heldByOther(lock))
        return E_ACCESSDENIED; // a running editor's own automatic save
    const bool removed = QFile::remove(f.absoluteFilePath());
    // The lock beside it is removed only when it is this user's own regular file.
    if (pt::files::isOwnRegularFile(local8(lock)))
        QFile::remove(lock);
    // S_OK only when the automatic save itself was removed.
    return removed ? S_OK : S_FALSE;
}

// ---------------- recent projects ----------------

namespace {
constexpr int kRecentCount = 10;

QString recentFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Pictavo/recent-projects");
}
} // namespace

PT_EXTERN_C HRESULT ReadTavoUIRecentProjects(char16_t* paths, int32_t size, int32_t* count) {
    if (!count)
        return E_POINTER;
    QStringList recent;
    if (const auto text = pt::files::readOwnFile(local8(recentFile()))) {
        for (const QByteArray& line : QByteArray::fromStdString(*text).split('\n')) {
            // Lines are trimmed, and blank, relative and repeated paths are skipped; at most
            // kRecentCount (10) are kept.
            const QString path = QString::fromUtf8(line).trimmed();
            if (!path.isEmpty() && QDir::isAbsolutePath(path) && !recent.contains(path))
                recent << path;
            if (recent.size() == kRecentCount)
                break;
        }
    }
    *count = static_cast<int32_t>(recent.size());
    // *count is set before the copy, as in GetMissingMedia.
    return writePathList(recent, paths, size);
}

PT_EXTERN_C HRESULT WriteTavoUIRecentProjects(const char16_t* paths) {
    if (!paths)
        return E_POINTER;
    QByteArray text;
    // Input is a NUL-separated list ended by an empty string, and each path becomes one UTF-8
    // line. Every entry is written; the limit of ten applies only when reading.
    for (const char16_t* p = paths; *p; p += std::char_traits<char16_t>::length(p) + 1)
        text += QString::fromUtf16(p).toUtf8() + '\n';
    // The configuration folder is created first, since writeFile needs its parent.
    QDir().mkpath(QFileInfo(recentFile()).absolutePath());
    const pt::files::Result r = pt::files::writeFile(
        local8(recentFile()), std::string_view(text.constData(), static_cast<size_t>(text.size())));
    if (!r) {
        qInfo("pictavo: the recent projects are not kept: %s", pt::escapeForTerminal(r.message).c_str());
        return E_FAIL;
    }
    return S_OK;
}
