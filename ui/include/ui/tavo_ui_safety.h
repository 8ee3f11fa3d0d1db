// What keeps a user's work safe in the project control: the edit history (undo and redo), the
// automatic save with its recovery, the lock that keeps a second editor off an open project, and
// the repair of media files that moved. Reached through the project control made by
// CreateTavoUIPictavoCtrl (GetTavoUISafety); the views learn of every change through the usual
// notifications and need nothing of this.
//
// Threads: the user-interface thread only, like the control.
#pragma once

#include "ui/tavo_ui.h"

// Told after the history, the modified state or the missing media of the project changed (to
// update menus, the window title, the marks of missing clips). Borrowed; set it to null before the
// listener goes away.
class ITavoUISafetyListener {
public:
    virtual void OnSafetyChanged() = 0;

protected:
    ~ITavoUISafetyListener() = default;
};

class ITavoUISafety {
public:
    // 1.-2. Undo or redo one step: the project returns to the state before (after) the step, the
    //    views are shown it as a project that was opened again, and the object the step changed is
    //    selected. S_FALSE when there is nothing to undo (redo), E_FAIL while files are being added
    //    or without a project.
    virtual HRESULT Undo() = 0;
    virtual HRESULT Redo() = 0;
    // 3.-4. The name of the step Undo (Redo) would take back ("Move Clip"), or null when none.
    //    Valid until the next change of the history.
    virtual const char16_t* UndoName() = 0;
    virtual const char16_t* RedoName() = 0;
    // 5. 1 when the project differs from the file it was opened from or last saved to (a new or
    //    recovered project counts as changed once anything was done to it), else 0.
    virtual int32_t IsModified() = 0;
    // 6. The listener, or null. S_OK.
    virtual HRESULT SetListener(ITavoUISafetyListener* listener) = 0;

    // 7. Milliseconds between automatic saves (60000 at start; at least 100). S_OK, E_INVALIDARG.
    virtual HRESULT SetAutosaveInterval(int32_t milliseconds) = 0;
    // 8. The automatic save of the open project (under $XDG_DATA_HOME/Pictavo/autosave/) into
    //    path (1024 units), "" when it has none on disk. E_POINTER, S_OK.
    virtual HRESULT GetAutosavePath(char16_t* path) = 0;
    // 9. Opens an automatic save (listed by ListTavoUIAutosaves) in place of its project: the
    //    project shows the saved state, keeps its own file name and location, and counts as
    //    changed; the user's file is untouched until they save. OpenProject's results;
    //    TAVOUI_E_PROJECT_LOCKED for the automatic save of a running editor; E_ACCESSDENIED for
    //    one ListTavoUIAutosaves would not list (another user's file, a shared folder, a location
    //    that is no project file).
    virtual HRESULT RecoverAutosave(const char16_t* autosavePath) = 0;

    // 10. OpenProject without taking the project's lock: for a project another editor holds. The
    //    project cannot be saved over its own file (SaveProject to that path gives E_ACCESSDENIED);
    //    it can be saved elsewhere. OpenProject's results.
    virtual HRESULT OpenProjectReadOnly(const char16_t* path) = 0;
    // 11. 1 when the open project was opened read-only.
    virtual int32_t IsReadOnly() = 0;

    // 12. The media files the project names that are not there (each path once, in project
    //    order), written one after the other into paths, each ended by a NUL, the list ended by a
    //    second NUL; *count receives their number. size: units paths can hold. E_POINTER;
    //    TAVOUI_E_BUFFER_TOO_SMALL (with *count set) when paths is too small; S_OK.
    virtual HRESULT GetMissingMedia(char16_t* paths, int32_t size, int32_t* count) = 0;
    // 13. The user found the missing file oldPath at newPath: every clip naming oldPath now names
    //    newPath, and every other missing file whose name is found in newPath's folder is relinked
    //    to it as well. One undoable step; the views are told as for a property change of each
    //    clip. *relinked (may be null) receives the number of files relinked. E_POINTER; E_FAIL
    //    without a project or when newPath is not a readable file; S_OK.
    virtual HRESULT RelinkMedia(const char16_t* oldPath, const char16_t* newPath, int32_t* relinked) = 0;

    // 14. Why the last automatic save failed (a full disk, a folder that is not the user's own),
    //    or null when it worked. The listener hears of it once when it appears; the automatic save
    //    is tried again at the next interval. Valid until the next change.
    virtual const char16_t* AutosaveProblem() = 0;

protected:
    ~ITavoUISafety() = default;
};

// OpenProject and OpenProjectReadOnly: the project is held by another running editor (its lock
// file names a live process or another computer). The project is not opened; the open project
// stays as it was.
inline constexpr HRESULT TAVOUI_E_PROJECT_LOCKED = static_cast<HRESULT>(0x80070020); // sharing violation
// GetMissingMedia: the list does not fit into the buffer.
inline constexpr HRESULT TAVOUI_E_BUFFER_TOO_SMALL = static_cast<HRESULT>(0x8007007A);

// The safety part of a project control made by CreateTavoUIPictavoCtrl (borrowed: it lives as
// long as the control). E_POINTER for null arguments, E_NOINTERFACE for a control of another
// library.
PT_EXTERN_C HRESULT GetTavoUISafety(IPictavoCtrl* ctrl, ITavoUISafety** safety);

// Whether the control is adding files now (its progress loop runs below the caller, and workers
// read the files): 1, else 0 (also for a null control or one of another library). With stop, the
// batch ends as soon as the file in hand is done: the files added so far stay, the rest are left
// out. A host that closes its window while files are added stops them and closes once this says 0,
// so nothing is torn down under the workers.
PT_EXTERN_C int32_t TavoUIAddingFiles(IPictavoCtrl* ctrl, int32_t stop);

// One automatic save found on disk.
struct TavoAutosaveInfo {
    char16_t autosavePath[1024]; // the automatic save
    char16_t projectPath[1024];  // the project file it belongs to, "" for a project never saved
    char16_t projectName[256];   // the project's name as the user knows it ("Untitled" when never saved)
    int64_t savedAt;             // seconds since 1970 of the automatic save
};
// The automatic saves worth offering: those newer than their project file, or of a project never
// saved, whose project is not open in another running editor; newest first. Only this user's own
// files in this user's own private folder, for a project location that is a ".ptprj" file, are
// ever listed. At most capacity are written to list; *count receives how many there are.
// E_POINTER, S_OK; E_ACCESSDENIED (count 0) when the folder is a link, another user's or cannot
// be made private.
PT_EXTERN_C HRESULT ListTavoUIAutosaves(TavoAutosaveInfo* list, int32_t capacity, int32_t* count);
// Removes an automatic save the user discarded (only files inside the autosave folder). S_OK,
// S_FALSE when there was none, E_INVALIDARG for any other path, E_ACCESSDENIED for the automatic
// save of a running editor.
PT_EXTERN_C HRESULT DiscardTavoUIAutosave(const char16_t* autosavePath);

// The recent projects ($XDG_CONFIG_HOME/Pictavo/recent-projects, one absolute path a line, at most
// ten are read). Read: the paths one after the other into paths, each ended by a NUL, the list by a
// second NUL; *count receives their number; only the user's own file is read, never through a
// link. E_POINTER; TAVOUI_E_BUFFER_TOO_SMALL (with *count set); S_OK (count 0 without a file).
PT_EXTERN_C HRESULT ReadTavoUIRecentProjects(char16_t* paths, int32_t size, int32_t* count);
// Write: replaces the list with paths (the same form) through pt::files: never through a link or
// over another user's file at that name, atomically. E_POINTER; E_FAIL when it cannot be written
// (the reason goes to standard error); S_OK.
PT_EXTERN_C HRESULT WriteTavoUIRecentProjects(const char16_t* paths);
