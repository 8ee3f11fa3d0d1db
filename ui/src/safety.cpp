#include "safety.h"

#include "component/text.h"
#include "data/tavo_data.h"
#include "pictavo_ctrl.h"
#include "settings/keys.h"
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

const char16_t* u16(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

QString hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QStringLiteral("localhost");
    return QString::fromLocal8Bit(name);
}

// Whether a process of this host is alive (a process of another user counts as alive).
bool processAlive(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The holder a lock file names: process id and host; false when it cannot be read.
bool readLock(const QString& file, qint64* pid, QString* host) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QStringList parts = QString::fromUtf8(f.read(4096)).split(u'\n', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    bool ok = false;
    *pid = parts[0].trimmed().toLongLong(&ok);
    *host = parts[1].trimmed();
    return ok;
}

bool heldByOther(const QString& lockFile) {
    qint64 pid = 0;
    QString host;
    if (!QFileInfo::exists(lockFile) || !readLock(lockFile, &pid, &host))
        return false; // an unreadable lock is no lock
    if (host != hostName())
        return true; // another computer: its process cannot be checked
    return pid != QCoreApplication::applicationPid() && processAlive(pid);
}

// Writes a lock naming this process: to a new file first, renamed over a stale lock, so that a
// reader never sees half of it. False when the folder cannot hold it.
bool writeLock(const QString& lock) {
    QSaveFile f(lock);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' + hostName().toUtf8() + '\n');
    return f.commit();
}

// Removes a lock when it is this process's own (another editor may have taken over a lock we lost).
void removeOwnLock(const QString& lock) {
    qint64 pid = 0;
    QString host;
    if (readLock(lock, &pid, &host) && pid == QCoreApplication::applicationPid() && host == hostName())
        QFile::remove(lock);
}

// Every clip of the project (and transition), in project order.
using ClipVisitor = std::function<void(uint32_t classCode, IPtDataPropertyBag* bag, int32_t level, int32_t index,
                                       void* object)>;

void forEachObject(ITavoProject* project, const ClipVisitor& visit) {
    if (!project)
        return;
    ITavoVideoGroup* video = nullptr;
    if (SUCCEEDED(project->GetVideoGroup(&video)) && video) {
        video->ResetTrackEnum();
        for (ITavoVideoTrack* t = nullptr; video->NextTrack(&t) == S_OK && t;) {
            const auto level = static_cast<int32_t>(t->GetLevel());
            for (int32_t i = 0, n = t->GetClipCount(); i < n; ++i) {
                ITavoVideoClip* c = nullptr;
                if (SUCCEEDED(t->GetClipAt(i, &c)) && c) {
                    visit(kTavoKindVideoClip, c->GetPropertyBag(), level, i, c);
                    ITavoVideoTrans* tr = nullptr;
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
    Track* track = nullptr;
    if (SUCCEEDED(object->GetTrack(&track)) && track)
        *level = static_cast<int32_t>(track->GetLevel());
    *index = object->GetIndex();
}

// The media files an object names (source and caption texture), as the bag holds them.
QStringList filesOf(uint32_t classCode, IPtDataPropertyBag* bag) {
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
    case Key::SourceFile: return QStringLiteral("Relink Media");
    case Key::Count: return QStringLiteral("Change Property");
    default: break;
    }
    return classCode == kTavoKindTextClip ? QStringLiteral("Change Caption Style") : QStringLiteral("Change Effect");
}

QString autosaveFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Pictavo/autosave");
}

// The project's location (its file) written in an autosave, read without loading the project.
QString locationInFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&f);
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

} // namespace


QString LockFilePath(const QString& projectPath) {
    const QFileInfo info(projectPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

} // namespace tavoui

using namespace tavoui;

CProjectSafety::CProjectSafety(CPictavoCtrl& ctrl) : m_ctrl(ctrl) {
    m_autosaveTimer.setInterval(60'000);
    QObject::connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveNow(); });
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

void CProjectSafety::resetHistory() {
    m_states.clear();
    m_steps.clear();
    m_pos = 0;
    m_clean = 0;
    m_bytes = 0;
    m_pending = false;
    m_sawAdd = m_sawRemove = false;
    m_currentText = projectText();
    if (m_project) {
        m_states.push_back(qCompress(m_currentText));
        m_bytes = m_states.back().size();
    }
}

bool CProjectSafety::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        m_mouseDown = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        if (!m_mouseDown && m_pending)
            scheduleCommit();
    }
    return false;
}

void CProjectSafety::NoteChange(uint32_t classCode, uint32_t event, void* object) {
    const std::u16string path = std::exchange(m_editedPath, std::u16string());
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
        default: return;
        }
    }
    const QString noun = classCode == kTavoKindTextClip    ? QStringLiteral("Caption")
                         : classCode == kTavoKindAudioClip ? QStringLiteral("Sound Clip")
                                                           : QStringLiteral("Clip");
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
    if (m_sawAdd && m_sawRemove) {
        s.name = QStringLiteral("Move ") + noun;
        s.mergeKey.clear();
    } else if (event == SyncAdded) {
        s.name = QStringLiteral("Add ") + noun;
    } else if (event == SyncRemoving || event == SyncRemoved) {
        if (s.name.isEmpty() || !m_sawAdd)
            s.name = QStringLiteral("Delete ") + noun;
    } else if (s.name.isEmpty()) {
        s.name = nameOfEdit(classCode, path);
        if (!path.empty())
            s.mergeKey = QString::number(classCode) + u'/' + QString::number(place.level) + u'/' +
                         QString::number(place.index) + QString::fromStdU16String(path);
    } else if (!s.mergeKey.isEmpty() && !s.mergeKey.endsWith(QString::fromStdU16String(path))) {
        s.mergeKey.clear(); // several properties: no merging
    }
    if (object && event != SyncRemoving && (s.place.classCode == 0 || event == SyncAdded))
        s.place = place;
    else if (s.place.classCode == 0 && event == SyncRemoving)
        s.place = place;
    scheduleCommit();
}

void CProjectSafety::scheduleCommit() {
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
    m_pending = false;
    QByteArray text = projectText();
    if (text == m_currentText)
        return;
    Step step = m_pendingStep;
    step.at = QDateTime::currentMSecsSinceEpoch();
    const bool merge = !step.mergeKey.isEmpty() && m_pos == m_steps.size() && !m_steps.empty() &&
                       m_steps.back().mergeKey == step.mergeKey && step.at - m_steps.back().at < kMergeMs &&
                       m_clean != static_cast<ptrdiff_t>(m_pos);
    QByteArray packed = qCompress(text);
    if (merge) {
        m_bytes += packed.size() - m_states[m_pos].size();
        m_states[m_pos] = std::move(packed);
        m_steps.back().at = step.at;
    } else {
        // A new step drops what could have been redone.
        for (size_t i = m_pos + 1; i < m_states.size(); ++i)
            m_bytes -= m_states[i].size();
        m_states.resize(m_pos + 1);
        m_steps.resize(m_pos);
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
    while (m_steps.size() > 1 && (m_steps.size() > kMaxSteps || m_bytes > kMaxBytes)) {
        m_bytes -= m_states.front().size();
        m_states.erase(m_states.begin());
        m_steps.erase(m_steps.begin());
        --m_pos;
        m_clean = m_clean > 0 ? m_clean - 1 : -1;
    }
}

HRESULT CProjectSafety::moveTo(size_t index, const Place& select) {
    const QByteArray text = qUncompress(m_states[index]);
    if (text.isEmpty())
        return E_FAIL;
    ++m_restoring;
    const HRESULT hr = m_ctrl.RestoreProjectText(text, select.classCode, select.level, select.index);
    --m_restoring;
    m_project = m_ctrl.CurrentProject();
    if (FAILED(hr))
        return hr;
    m_pos = index;
    m_currentText = projectText();
    scanMissing();
    changed();
    return S_OK;
}

HRESULT CProjectSafety::Undo() {
    if (!m_project || m_ctrl.Busy())
        return E_FAIL;
    m_ctrl.CommitPendingEdits();
    CommitPending();
    if (m_pos == 0)
        return S_FALSE;
    return moveTo(m_pos - 1, m_steps[m_pos - 1].place);
}

HRESULT CProjectSafety::Redo() {
    if (!m_project || m_ctrl.Busy())
        return E_FAIL;
    m_ctrl.CommitPendingEdits();
    CommitPending();
    if (m_pos + 1 >= m_states.size())
        return S_FALSE;
    return moveTo(m_pos + 1, m_steps[m_pos].place);
}

const char16_t* CProjectSafety::UndoName() {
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
    return m_pending || m_clean != static_cast<ptrdiff_t>(m_pos) ? 1 : 0;
}

HRESULT CProjectSafety::SetListener(ITavoUISafetyListener* listener) {
    m_listener = listener;
    return S_OK;
}

void CProjectSafety::changed() {
    if (IsModified() && !m_autosaveTimer.isActive())
        m_autosaveTimer.start();
    if (m_listener)
        m_listener->OnSafetyChanged();
}

// ---------------- the project's life ----------------

HRESULT CProjectSafety::BeforeOpen(const QString& path, bool readOnly) {
    m_readOnlyPath.clear();
    if (path.isEmpty())
        return S_OK;
    const QString canonical = QFileInfo(path).absoluteFilePath();
    const QString lock = LockFilePath(canonical);
    if (heldByOther(lock) && !readOnly)
        return TAVOUI_E_PROJECT_LOCKED;
    if (readOnly) {
        m_readOnlyPath = canonical;
        return S_OK;
    }
    // A folder that cannot hold the lock (read-only media) does not stop the open.
    if (writeLock(lock))
        m_lockFile = lock;
    return S_OK;
}

void CProjectSafety::ProjectOpened(ITavoProject* project, bool modified) {
    m_project = project;
    m_autosavedText.clear();
    m_autosaveFile.clear();
    resetHistory();
    if (modified)
        m_clean = -1;
    scanMissing();
    m_autosaveTimer.stop();
    changed();
}

void CProjectSafety::ProjectClosing() {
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

bool CProjectSafety::SaveRefused(const QString& path) const {
    const QString canonical = QFileInfo(path).absoluteFilePath();
    if (!m_readOnlyPath.isEmpty() && canonical == m_readOnlyPath)
        return true;
    // Never over a project another running editor has open.
    const QString lock = LockFilePath(canonical);
    return lock != m_lockFile && heldByOther(lock);
}

void CProjectSafety::ProjectSaved(const QString& path, HRESULT result) {
    if (FAILED(result))
        return;
    CommitPending();
    m_currentText = projectText(); // the name and location may have changed
    m_clean = static_cast<ptrdiff_t>(m_pos);
    removeAutosave();
    const QString canonical = QFileInfo(path).absoluteFilePath();
    if (LockFilePath(canonical) != m_lockFile) {
        releaseLock();
        m_readOnlyPath.clear();
        BeforeOpen(canonical, false); // the new file is ours now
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
    return autosaveFolder() + u'/' + SafeFileNamePart(QString::fromUtf16(m_project->GetID())) + u'-' +
           QString::fromLatin1(where.toHex().left(8)) + QStringLiteral(".ptprj");
}

HRESULT CProjectSafety::SetAutosaveInterval(int32_t milliseconds) {
    if (milliseconds < 100)
        return E_INVALIDARG;
    m_autosaveTimer.setInterval(milliseconds);
    return S_OK;
}

void CProjectSafety::autosaveNow() {
    if (!m_project || m_ctrl.Busy())
        return;
    if (!IsModified()) {
        m_autosaveTimer.stop();
        return;
    }
    // A drag in progress stays one step: its state so far is saved without ending it.
    if (!m_mouseDown)
        CommitPending();
    const QByteArray text = m_pending ? projectText() : m_currentText;
    if (text == m_autosavedText)
        return;
    const QString file = m_autosaveFile.isEmpty() ? autosavePath() : m_autosaveFile;
    if (!QDir().mkpath(autosaveFolder()))
        return;
    QFile::setPermissions(autosaveFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The lock tells other editors the automatic save belongs to a live one (not to offer it).
    if (m_autosaveFile.isEmpty() && !writeLock(LockFilePath(file)))
        return;
    if (SaveTavoProjectCopy(m_project, u16(file)) == S_OK)
        m_autosavedText = text;
    m_autosaveFile = file;
}

void CProjectSafety::removeAutosave() {
    // Only the automatic save this editor writes (or recovered): one the user put off stays.
    if (!m_autosaveFile.isEmpty()) {
        QFile::remove(m_autosaveFile);
        removeOwnLock(LockFilePath(m_autosaveFile));
    }
    m_autosaveFile.clear();
    m_autosavedText.clear();
}

HRESULT CProjectSafety::GetAutosavePath(char16_t* path) {
    if (!path)
        return E_POINTER;
    path[0] = 0;
    if (m_autosaveFile.isEmpty() || !QFileInfo::exists(m_autosaveFile))
        return S_OK;
    const std::u16string s = m_autosaveFile.toStdU16String();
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
    if (QFileInfo(file).absolutePath() != QDir(autosaveFolder()).absolutePath())
        return E_INVALIDARG;
    if (heldByOther(LockFilePath(file)))
        return TAVOUI_E_PROJECT_LOCKED; // a running editor's own automatic save
    const HRESULT hr = m_ctrl.OpenProjectAs(autosavePathText, CPictavoCtrl::OpenMode::Recovered);
    if (SUCCEEDED(hr) && writeLock(LockFilePath(file)))
        m_autosaveFile = file; // kept up to date, and removed with a clean save or close
    return hr;
}

// ---------------- missing media ----------------

void CProjectSafety::scanMissing() {
    m_missing.clear();
    m_missingSet.clear();
    QSet<QString> seen;
    forEachObject(m_project, [&](uint32_t cls, IPtDataPropertyBag* bag, int32_t, int32_t, void*) {
        if (!bag)
            return;
        for (const QString& f : filesOf(cls, bag)) {
            if (seen.contains(f))
                continue;
            seen.insert(f);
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
    qsizetype need = 1;
    for (const QString& f : m_missing)
        need += f.size() + 1;
    if (!paths)
        return size == 0 ? TAVOUI_E_BUFFER_TOO_SMALL : E_POINTER;
    if (need > size)
        return TAVOUI_E_BUFFER_TOO_SMALL;
    char16_t* out = paths;
    for (const QString& f : m_missing) {
        std::memcpy(out, f.utf16(), sizeof(char16_t) * f.size());
        out += f.size();
        *out++ = 0;
    }
    *out = 0;
    return S_OK;
}

HRESULT CProjectSafety::RelinkMedia(const char16_t* oldPath, const char16_t* newPath, int32_t* relinked) {
    if (!oldPath || !newPath)
        return E_POINTER;
    if (relinked)
        *relinked = 0;
    const QFileInfo found(QString::fromUtf16(newPath));
    if (!m_project || !found.isFile() || !found.isReadable())
        return E_FAIL;
    CommitPending();
    // The file the user found, and every other missing file that sits in the same new folder.
    QHash<QString, QString> moves;
    moves.insert(QString::fromUtf16(oldPath), found.absoluteFilePath());
    const QDir folder = found.absoluteDir();
    for (const QString& missing : m_missing) {
        if (moves.contains(missing))
            continue;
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
            done.insert(it.key());
            changes.push_back({cls, object});
        }
    });
    for (auto it = moves.constBegin(); it != moves.constEnd(); ++it)
        if (done.contains(it.key()))
            RelinkTavoMedia(m_project, u16(it.key()), u16(it.value()), nullptr);
    if (changes.empty())
        return S_OK;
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
    auto* ours = CPictavoCtrl::FromInterface(ctrl);
    if (!ours) {
        *safety = nullptr;
        return E_NOINTERFACE;
    }
    *safety = &ours->Safety();
    return S_OK;
}

PT_EXTERN_C HRESULT ListTavoUIAutosaves(TavoAutosaveInfo* list, int32_t capacity, int32_t* count) {
    if (!count || (!list && capacity > 0))
        return E_POINTER;
    struct Found {
        QString autosave, project;
        qint64 at;
    };
    std::vector<Found> found;
    const QDir dir(autosaveFolder());
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.ptprj")}, QDir::Files, QDir::Time)) {
        const QString project = locationInFile(f.absoluteFilePath());
        const qint64 at = f.lastModified().toSecsSinceEpoch();
        if (!project.isEmpty()) {
            const QFileInfo own(project);
            if (own.exists() && own.lastModified().toSecsSinceEpoch() > at)
                continue; // the project was saved after its autosave
            if (own.exists() && heldByOther(LockFilePath(own.absoluteFilePath())))
                continue; // open in a running editor, which keeps its own autosave
        }
        if (heldByOther(LockFilePath(f.absoluteFilePath())))
            continue; // a running editor's own automatic save
        found.push_back({f.absoluteFilePath(), project, at});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at > b.at; });
    *count = static_cast<int32_t>(found.size());
    const auto put = [](char16_t* out, size_t units, const QString& text) {
        const std::u16string s = text.left(static_cast<qsizetype>(units) - 1).toStdU16String();
        std::copy(s.begin(), s.end(), out);
        out[s.size()] = 0;
    };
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
    if (f.absolutePath() != QDir(autosaveFolder()).absolutePath() || f.suffix() != QLatin1String("ptprj"))
        return E_INVALIDARG;
    const QString lock = LockFilePath(f.absoluteFilePath());
    if (heldByOther(lock))
        return E_ACCESSDENIED; // a running editor's own automatic save
    const bool removed = QFile::remove(f.absoluteFilePath());
    QFile::remove(lock);
    return removed ? S_OK : S_FALSE;
}
