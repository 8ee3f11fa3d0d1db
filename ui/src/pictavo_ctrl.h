// The project control (IPictavoCtrl): owns the open project, adds and removes clips, keeps the
// selection with its property monitor and relays every change to the registered views. The
// notification rules are written down in ui/README.md.
//
// Adding files: each file is inspected and its thumbnail and poster are written on worker threads
// (PrepareMedia) while the user-interface thread keeps running; the clips are inserted on the
// user-interface thread in the order of the files. Several files show a cancellable progress
// dialog, and the files that could not be added are listed once at the end (AddFiles).
//
// Ownership: made by CreateTavoUIPictavoCtrl, ended by Release. Views and the material control are
// borrowed. Threads: the user-interface thread only.
#pragma once

#include "media_add.h"
#include "prop_monitors.h"
#include "safety.h"
#include "ui/tavo_ui.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThreadPool;
class QWidget;

class CPictavoCtrl final : public IPictavoCtrl {
public:
    CPictavoCtrl();

    HRESULT Release() override;
    HRESULT UpdateLanguage() override;
    HRESULT SetMaterialCtrl(ITavoMaterialCtrl* material) override;
    HRESULT NewProject() override;
    HRESULT OpenProject(const char16_t* path) override;
    HRESULT SaveProject(const char16_t* path) override;
    HRESULT CloseProject() override;
    HRESULT GetProject(ITavoProject** project) override;
    HRESULT AddSyncView(ITavoUISyncView* view) override;
    HRESULT RemoveSyncView(ITavoUISyncView* view) override;
    HRESULT Notify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) override;
    HRESULT BrowseAddVisual(int32_t track, int32_t index) override;
    HRESULT AddSampleText(int32_t track, int32_t index) override;
    HRESULT BrowseAddAudio(int32_t track, int32_t index) override;
    HRESULT AddFile(int32_t track, int32_t index, const char16_t* path, int32_t addToLibrary) override;
    HRESULT AddVisualFile(int32_t track, int32_t index, const char16_t* path, int32_t addToLibrary) override;
    HRESULT AddText(int32_t track, int32_t index, const char16_t* caption) override;
    HRESULT AddAudioFile(int32_t track, int32_t index, const char16_t* path, int32_t addToLibrary) override;
    HRESULT InsertVideoCopy(int32_t track, int32_t index, ITavoVideoClip* source) override;
    HRESULT InsertTextCopy(int32_t track, int32_t index, ITavoTextClip* source) override;
    HRESULT InsertAudioCopy(int32_t track, int32_t index, ITavoAudioClip* source) override;
    HRESULT RemoveVideoClip(int32_t track, int32_t index) override;
    HRESULT RemoveTextClip(int32_t track, int32_t index) override;
    HRESULT RemoveAudioClip(int32_t track, int32_t index) override;
    int64_t GetStartPosition() override;
    HRESULT SetStartPosition(int64_t time) override;
    HRESULT GetPlayPosition(int64_t* position, int64_t* duration) override;
    HRESULT SetPlayPosition(int64_t time) override;
    virtual ~CPictavoCtrl();

    // What AddFiles should do with each file.
    enum class FileRole {
        Any,    // by extension: pictures and videos to the video group, audio files to the audio group
        Visual, // pictures and videos only
        Audio,  // the sound of audio and video files
    };
    struct AddReport {
        int added = 0;
        bool cancelled = false;
        QStringList failures;      // "file: why", one per file not added
        HRESULT lastResult = S_OK; // of the last file tried
    };
    // Adds files at (track, index): the k-th file added goes to index + k (or is appended for a
    // negative index). With showProgress, a cancellable progress dialog appears when the work takes
    // more than a moment, and the failures are shown in one message at the end (parent: the
    // dialogs' parent, may be null). The user-interface thread keeps handling events meanwhile.
    // Used by the file dialogs and by the views' file drops. With addToLibrary, every file added
    // to the project is also handed to the material window of its kind ("My Video" for pictures
    // and videos, "My Audio" for sounds), when a material control is known. When the control is
    // released while the files are being added, the release completes before AddFiles returns:
    // callers use only the returned report afterwards.
    // Cancel answers at once: a file still being inspected then is left to its worker, which
    // drops what it made (its pictures too) when it ends; the control waits for such workers only
    // when it goes.
    AddReport AddFiles(int32_t track, int32_t index, const QStringList& paths, FileRole role,
                       bool showProgress, QWidget* parent = nullptr, bool addToLibrary = false);
    // Waits until the workers of cancelled files have ended (the destructor; tests).
    void WaitForCancelledFiles();

    // How a project file is opened: as the user's project (its lock taken), read-only (another
    // editor holds it), from an automatic save (the project keeps the location written in it and
    // counts as changed), or as the template of a new project (no lock).
    enum class OpenMode { Normal, ReadOnly, Recovered, Template };
    HRESULT OpenProjectAs(const char16_t* path, OpenMode mode);
    // Replaces the project with one read from text (an earlier state of the same project): the
    // views hear SyncProjectClosing and SyncProjectOpened, the project keeps its name and location,
    // and the object at (classCode, level, index) is selected when there is one. E_FAIL when the
    // text cannot be read (the project stays as it was).
    HRESULT RestoreProjectText(const QByteArray& text, uint32_t classCode, int32_t level, int32_t index);
    ITavoProject* CurrentProject() const { return m_project; }
    // Files are being added (a local event loop runs below).
    bool Busy() const { return m_busy > 0; }
    // Ends the running batches of AddFiles as soon as the file in hand is done.
    void StopAddingFiles();
    // The project plays (between SyncPlayStarted and SyncPlayStopped): files are not added then.
    bool Playing() const { return m_playing; }
    CProjectSafety& Safety() { return *m_safety; }
    // The control behind an interface, when it is one of this library's; else null.
    static CPictavoCtrl* FromInterface(IPictavoCtrl* ctrl);
    // The live control whose open project is this one; else null.
    static CPictavoCtrl* OwnerOf(ITavoProject* project);

    // While an edit request (clip_edits.h) writes its checked batch, the selected object's monitor
    // neither checks nor reports each value; the request reports the batch once. Nests.
    class EditBatch {
    public:
        explicit EditBatch(CPictavoCtrl* ctrl) : m_ctrl(ctrl) {
            if (m_ctrl)
                ++m_ctrl->m_editBatch;
        }
        ~EditBatch() {
            if (m_ctrl)
                --m_ctrl->m_editBatch;
        }
        EditBatch(const EditBatch&) = delete;
        EditBatch& operator=(const EditBatch&) = delete;

    private:
        CPictavoCtrl* m_ctrl;
    };
    bool InEditBatch() const { return m_editBatch > 0; }

    // Every in-place editor of the views and panels (caption editor, duration box, property
    // fields) writes the text it holds, as one request each, before anything else happens: the
    // views hear SyncCommitPending. Save, close, new, open, undo, redo, play and selection changes
    // call it first; the host calls it (CommitTavoUIPendingEdits) before it asks about unsaved
    // changes or switches modes.
    void CommitPendingEdits();

    // The file-dialog filters of the picture and video dialog and of the audio dialog, in Qt's
    // "Name (patterns);;…" form.
    static QString VisualFilter();
    static QString AudioFilter();

private:
    struct Selection {
        uint32_t classCode = 0;
        uint32_t event = 0;
        void* object = nullptr;
    };

    void relay(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object);
    void clearSelection();
    // Stores time in position when it lies inside the project (the position setters' rules).
    HRESULT setPosition(int64_t& position, int64_t time);
    // Keeps the start and play positions inside the project as it is now.
    void clampPositions();
    // Makes the posters and thumbnails of the open project's clips that the cache lacks, on a
    // worker thread; each is moved into place and the views repaint as it arrives.
    void remakeMissingPictures();
    // SyncAdded, then SyncSelected for a new clip.
    void announce(uint32_t classCode, void* clip);
    HRESULT commit(int32_t track, int32_t index, tavoui::PreparedMedia& media, tavoui::MediaRole role);
    HRESULT addOne(int32_t track, int32_t index, const char16_t* path, tavoui::MediaRole role,
                   bool addToLibrary);
    // Hands a file just added to the project to the material window of its role.
    void addToLibrary(const QString& path, tavoui::MediaRole role);
    QStringList browse(bool visual);
    bool inCommand() const { return m_busy > 0; }

    ITavoMaterialCtrl* m_material = nullptr;
    ITavoProject* m_project = nullptr;
    std::vector<ITavoUISyncView*> m_views;
    Selection m_selection;
    std::unique_ptr<CPtXClipPropMon> m_monitor;
    int64_t m_startPosition = 0;
    int64_t m_playPosition = 0;
    int m_busy = 0;              // files being added (a local event loop runs)
    bool m_playing = false;      // the project plays
    std::vector<std::function<void()>> m_stopBatches; // one per AddFiles on the stack
    int m_editBatch = 0;         // an edit request is writing its batch
    bool m_committing = false;   // CommitPendingEdits runs
    uint64_t m_projectEpoch = 0; // changes whenever the project is closed
    bool m_releasePending = false;
    std::unique_ptr<CProjectSafety> m_safety;
    std::unique_ptr<QObject> m_pictureContext; // receives the remade pictures; goes with the control
    std::unique_ptr<QThreadPool> m_picturePool;
    std::unique_ptr<QThreadPool> m_addPool; // inspects added files; a cancelled file may still be in it
};
