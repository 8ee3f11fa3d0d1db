// CProjectSafety: the part of the project control that keeps the user's work safe (ITavoUISafety).
//
// History: the project's state after every step is kept as the compressed text of its file (the
// data library writes and reads it); a step is one user action: every change the control hears of
// (added, removed, timing and property changes) until the event loop is idle with no mouse button
// held, so a drag that writes many values is one step, and the edits of one property of one object
// within two seconds merge into one (typing in a field). Undo and redo load the kept text into a
// fresh project, which the views are shown as a project opened again. Memory stays bounded: at
// most kMaxSteps steps and kMaxBytes of compressed text (a 1,000-clip project's text compresses to
// about 100 KB), the oldest steps going first.
//
// Autosave: every interval while the project has changes not yet autosaved, a copy goes to
// $XDG_DATA_HOME/Pictavo/autosave/<project id>-<digest of its file>.ptprj, one per project file
// (copies of a project share an identifier). The folder must be this user's own and private (made
// 0700; a link or another user's folder is refused), the files are 0600 and written through
// pt::files (never through a link), with a lock beside each so that other editors leave it alone
// while this one lives. The project's location written into it is the file the project was opened
// from or saved to, never what a file claims. A clean save and closing remove it (only the one
// this editor wrote or recovered: an automatic save the user put off stays). A failed automatic
// save is reported once (AutosaveProblem) and retried at the next interval. Saving over a project
// another live editor holds is refused.
//
// Lock: a project opened from a file is held by a lock file beside the file it names
// (".<file name>.lock", naming its holder by process, start time, boot and host: pt::files); a
// second editor is refused while the holder lives, and takes over (with a note) a lock whose
// holder is not proven alive on this host.
//
// Owned by CPictavoCtrl; the user-interface thread only.
#pragma once

#include "ui/tavo_ui_safety.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <vector>

class CPictavoCtrl;

namespace tavoui {

// The lock file of a project file (beside the file a symbolic link leads to).
QString LockFilePath(const QString& projectPath);

// Whether a file looks like a project before it is loaded: its document element is "Pictavo".
bool LooksLikeProject(const QString& path);

} // namespace tavoui

class CProjectSafety final : public QObject, public ITavoUISafety {
public:
    static constexpr size_t kMaxSteps = 500;
    static constexpr qint64 kMaxBytes = 64ll << 20;
    static constexpr qint64 kMergeMs = 2000;

    explicit CProjectSafety(CPictavoCtrl& ctrl);
    ~CProjectSafety() override;

    // ITavoUISafety
    HRESULT Undo() override;
    HRESULT Redo() override;
    const char16_t* UndoName() override;
    const char16_t* RedoName() override;
    int32_t IsModified() override;
    HRESULT SetListener(ITavoUISafetyListener* listener) override;
    HRESULT SetAutosaveInterval(int32_t milliseconds) override;
    HRESULT GetAutosavePath(char16_t* path) override;
    HRESULT RecoverAutosave(const char16_t* autosavePath) override;
    HRESULT OpenProjectReadOnly(const char16_t* path) override;
    int32_t IsReadOnly() override;
    HRESULT GetMissingMedia(char16_t* paths, int32_t size, int32_t* count) override;
    HRESULT RelinkMedia(const char16_t* oldPath, const char16_t* newPath, int32_t* relinked) override;

    const char16_t* AutosaveProblem() override;

    // Calls from the control. Opening is: ClaimLock for the new file (the open project and its
    // lock stay as they are), load; on failure DropClaim, on success close the old project
    // (ProjectClosing) and ProjectOpened with the claim.
    struct Claim {
        QString lock;         // the lock taken for the new file, empty when none
        QString readOnlyPath; // the file of a project opened read-only
    };
    // Takes the lock of the project file at path (readOnly: leaves it alone) and removes the
    // temporaries killed editors left beside it. S_OK, or TAVOUI_E_PROJECT_LOCKED.
    HRESULT ClaimLock(const QString& path, bool readOnly, Claim* claim);
    // Gives back a claim whose open failed (not the lock of the project that stays open).
    void DropClaim(const Claim& claim);
    // After a project was opened, with the claim of its file.
    void ProjectOpened(ITavoProject* project, bool modified, const Claim& claim);
    // Before the project is closed: removes the autosave, releases the lock, forgets the history.
    void ProjectClosing();
    // A save to path succeeded or failed: the project is clean when it succeeded; the lock moves
    // to a new file.
    void ProjectSaved(const QString& path, HRESULT result);
    // Whether a save to path must be refused (a read-only project over its own file).
    bool SaveRefused(const QString& path) const;
    // A change the views are told of.
    void NoteChange(uint32_t classCode, uint32_t event, void* object);
    // The property path of the change the control reports next; the history names the step after
    // it (and merges the edits of one property of one object). Set just before the notification.
    void NoteEditedPath(const char16_t* path) { m_editedPath = path ? path : u""; }
    // Ends the step in progress now (before undo, redo, save).
    void CommitPending();
    bool Restoring() const { return m_restoring > 0; }
    // Whether the project names this file and it was missing when last looked at.
    bool IsMissing(const QString& path) const { return !path.isEmpty() && m_missingSet.contains(path); }

private:
    struct Place {
        uint32_t classCode = 0;
        int32_t level = -1, index = -1;
    };
    struct Step {
        QString name;
        QString mergeKey; // object and property of a property edit, else empty
        qint64 at = 0;    // ms since the epoch of the last change merged in
        Place place;      // the object the step changed
    };

    QByteArray projectText() const;
    void resetHistory();
    void scheduleCommit();
    void trim();
    HRESULT moveTo(size_t index, const Place& select);
    void changed();
    void autosaveNow();
    void removeAutosave();
    QString autosavePath() const;
    void releaseLock();
    void reportAutosave(const QString& problem);
    void scanMissing();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CPictavoCtrl& m_ctrl;
    ITavoProject* m_project = nullptr;
    ITavoUISafetyListener* m_listener = nullptr;

    // History: m_states[0] is where it starts, m_states[i + 1] the state after m_steps[i].
    std::vector<QByteArray> m_states; // compressed texts
    std::vector<Step> m_steps;
    size_t m_pos = 0;        // the state the project is in
    ptrdiff_t m_clean = 0;   // the state that was saved or opened, -1 when none is kept
    QByteArray m_currentText;
    qint64 m_bytes = 0;
    bool m_pending = false;
    bool m_commitScheduled = false;
    bool m_mouseDown = false;
    Step m_pendingStep;
    bool m_sawAdd = false, m_sawRemove = false;
    int m_restoring = 0;
    std::u16string m_undoName, m_redoName;
    std::u16string m_editedPath;

    // Autosave.
    QTimer m_autosaveTimer;
    QByteArray m_autosavedText; // what the autosave on disk holds
    QString m_autosaveFile;     // the file written, empty when none
    QString m_autosaveProblem;  // why the last automatic save failed, empty when it worked
    std::u16string m_problemText;

    // Lock and read-only.
    QString m_lockFile;     // the lock this editor holds, empty when none
    QString m_readOnlyPath; // the file a read-only project came from

    // Missing media, in project order, and as a set for the views' painting.
    QStringList m_missing;
    QSet<QString> m_missingSet;
};
