// TavoUI, the editing-control library (build/app/dll/libTavoUI.so): its exported entry points, the
// window interface of its views, the listener interface of the views and the project control, the
// hub that owns the open project and keeps every view in step.
//
// Binary contract: interfaces are abstract classes whose operations are in slot order; separately
// built modules call through them. Texts are NUL-terminated UTF-16; paths are absolute and use '/'.
// Times are signed 64-bit counts of 100-ns units. Project objects handed out (project, clips,
// transitions) are borrowed from the project control and stay valid until they are removed or the
// project is closed.
//
// Threads: everything here is called on the user-interface thread (the thread of the
// QApplication). Nothing locks. Notifications are delivered synchronously before Notify returns.
#pragma once

#include "component/export.h"
#include "component/hresult.h"
#include "data/project.h"
#include "graph/media_type.h" // pt::Rect

#include <cstdint>

class QWidget;
class ITavoMaterialCtrl;

// Events of ITavoUISyncView::OnSyncNotify and IPictavoCtrl::Notify.
enum TavoSyncEvent : uint32_t {
    SyncReset = 1,
    SyncAdded = 2,
    SyncRemoving = 3,
    SyncRemoved = 4,
    SyncSelected = 5,
    SyncDeselected = 6,
    SyncTimeChanged = 7,
    SyncPropertyChanged = 8,
    // Sent by the control (sender and object null) before a command runs: a view or panel with an
    // in-place editor writes the text it holds now (CommitTavoUIPendingEdits).
    SyncCommitPending = 9,
    // A view asks for a caption (class text clip, the clip as object) to be opened for typing: the
    // preview window opens its caption editor when that caption is the one it shows.
    SyncEditCaption = 10,
    // The control is being released (class 0, object the control): a view or panel forgets it
    // now and calls it no more (it may still unregister during this call).
    SyncCtrlReleasing = 11,
    // The play position was moved by hand (the timeline's scale or seeking thumb; class project,
    // object the project): the preview window shows the project's picture at the control's play
    // position until something is selected, edited or played.
    SyncShowPosition = 12,
    SyncPlayStarted = 256,
    SyncPlayStopped = 512,
    SyncFullScreenOn = 768,
    SyncFullScreenOff = 1024,
    SyncProjectOpened = 0xF0000000u,
    SyncProjectClosing = 0xFFFFFFFFu,
};

// The result of an addition refused because the project plays (the engine reads it then); the
// caller may say so and try again once playback stopped.
constexpr HRESULT TAVOUI_E_PLAYING = static_cast<HRESULT>(0x80040227);

// Media kinds by file extension (GetMediaKind); not the clip kinds of the project data.
enum TavoFileKind : int32_t { TavoFileNone = 0, TavoFilePicture = 1, TavoFileVideo = 2, TavoFileAudio = 3 };

// The listener of a view (and of the host). Registered with IPictavoCtrl::AddSyncView; not owned by
// the control: a view unregisters before it goes away.
class ITavoUISyncView {
public:
    // 1. A change to show. sender: the view that caused it, or null. object: the project model's
    //    object of that class code (ITavoProject*, ITavoVideoClip*, ITavoVideoTrans*,
    //    ITavoTextClip*, ITavoAudioClip*), or null. The result is not used.
    virtual HRESULT OnSyncNotify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event,
                                 void* object) = 0;
    // 2. Texts were reloaded from the configuration (UpdateTavoUILanguage).
    virtual HRESULT OnLanguageChanged() = 0;

protected:
    ~ITavoUISyncView() = default;
};

// The window of a view. Create makes a child QWidget of parent at rect (parent coordinates, right
// and bottom exclusive); of the style only the visible bit 0x10000000 is honoured. GetHwnd returns
// that widget (owned by the view) or null.
class ITavoUIWnd {
public:
    // 1. S_FALSE when the window exists, E_FAIL without a parent or when creation fails, else S_OK.
    virtual HRESULT Create(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id) = 0;
    // 2. E_FAIL without a window, else destroys it and S_OK.
    virtual HRESULT Destroy() = 0;
    // 3. The window, or null.
    virtual QWidget* GetHwnd() = 0;
    // 4. E_FAIL without a window, else repaints the whole window and S_OK.
    virtual HRESULT Refresh() = 0;
    // 5. Moves and sizes the window (insertAfter: raise above that sibling when not null; flags:
    //    0x1 keep the size, 0x2 keep the place, 0x4 keep the stacking, 0x80 hide, 0x40 show).
    //    E_FAIL without a window, else S_OK.
    virtual HRESULT SetWindowPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                 uint32_t flags) = 0;

protected:
    ~ITavoUIWnd() = default;
};

// The project control. Made by CreateTavoUIPictavoCtrl; ended by Release (never deleted directly).
// It owns the open project (null until NewProject or OpenProject), the view registrations (not the
// views), the selection and the property monitor of the selected object. Operations that need a
// project return E_FAIL without one. track: a track level inside its group; index: a place inside
// the track, negative to append.
class IPictavoCtrl {
public:
    // 1. Closes the project (as CloseProject) and deletes the control. S_OK.
    virtual HRESULT Release() = 0;
    // 2. OnLanguageChanged on every registered view. S_FALSE.
    virtual HRESULT UpdateLanguage() = 0;
    // 3. The material control (borrowed, may be null); it is told which control it serves. S_OK.
    virtual HRESULT SetMaterialCtrl(ITavoMaterialCtrl* material) = 0;
    // 4. Closes the open project and opens the configuration's project template as OpenProject.
    virtual HRESULT NewProject() = 0;
    // 5. Closes the open project, loads path, creates the project's cache folder, then sends
    //    SyncProjectOpened. The first failing step's code; a project that failed to load stays
    //    attached (empty) until the next open, new or close, and nothing is sent.
    virtual HRESULT OpenProject(const char16_t* path) = 0;
    // 6. SaveTavoProject's result; E_POINTER, E_FAIL without a project.
    virtual HRESULT SaveProject(const char16_t* path) = 0;
    // 7. S_FALSE without a project; else SyncProjectClosing to every view, then the project is closed.
    virtual HRESULT CloseProject() = 0;
    // 8. The project (borrowed, maybe null). E_POINTER for a null out pointer.
    virtual HRESULT GetProject(ITavoProject** project) = 0;
    // 9. E_POINTER, S_FALSE when already registered, S_OK.
    virtual HRESULT AddSyncView(ITavoUISyncView* view) = 0;
    // 10. E_POINTER, S_FALSE when not registered, S_OK.
    virtual HRESULT RemoveSyncView(ITavoUISyncView* view) = 0;
    // 11. Relays a change to the views and keeps the selection (see ui/README.md).
    virtual HRESULT Notify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) = 0;
    // 12. File dialog for pictures and videos; every chosen file is added at (track, index) with a
    //     cancellable progress dialog; files that cannot be added are listed in one message. S_OK.
    virtual HRESULT BrowseAddVisual(int32_t track, int32_t index) = 0;
    // 13. AddText with the configuration's sample text. S_OK.
    virtual HRESULT AddSampleText(int32_t track, int32_t index) = 0;
    // 14. As BrowseAddVisual, for audio (and the sound of video files). S_OK.
    virtual HRESULT BrowseAddAudio(int32_t track, int32_t index) = 0;
    // 15. Pictures and videos to AddVisualFile, audio to AddAudioFile; E_FAIL for other files.
    virtual HRESULT AddFile(int32_t track, int32_t index, const char16_t* path, int32_t addToLibrary) = 0;
    // 16. Adds a picture (5 s) or video clip with the next transition preset, its thumbnail and its
    //     200 × 150 poster, then SyncAdded and SyncSelected. E_POINTER, E_FAIL (no project, missing
    //     or unreadable file, a video of duration 0) with nothing added; TAVOUI_E_PLAYING while the
    //     project plays. addToLibrary: the file also goes to the material library's "My Video".
    virtual HRESULT AddVisualFile(int32_t track, int32_t index, const char16_t* path,
                                  int32_t addToLibrary) = 0;
    // 17. Adds a 5-second caption with the default look, then SyncAdded and SyncSelected.
    virtual HRESULT AddText(int32_t track, int32_t index, const char16_t* caption) = 0;
    // 18. Adds the audio of an audio or video file, then SyncAdded and SyncSelected. Failures as
    //     AddVisualFile; addToLibrary puts the file into "My Audio".
    virtual HRESULT AddAudioFile(int32_t track, int32_t index, const char16_t* path,
                                 int32_t addToLibrary) = 0;
    // 19.-21. Inserts a copy of source (a video clip with its transition) and sends SyncAdded and
    //     SyncSelected for the copy. S_OK.
    virtual HRESULT InsertVideoCopy(int32_t track, int32_t index, ITavoVideoClip* source) = 0;
    virtual HRESULT InsertTextCopy(int32_t track, int32_t index, ITavoTextClip* source) = 0;
    virtual HRESULT InsertAudioCopy(int32_t track, int32_t index, ITavoAudioClip* source) = 0;
    // 22.-24. Removes the clip at the place: SyncRemoving (object valid), then SyncRemoved (null).
    //     S_OK, also when there is no such clip.
    virtual HRESULT RemoveVideoClip(int32_t track, int32_t index) = 0;
    virtual HRESULT RemoveTextClip(int32_t track, int32_t index) = 0;
    virtual HRESULT RemoveAudioClip(int32_t track, int32_t index) = 0;
    // 25. Where playback begins.
    virtual int64_t GetStartPosition() = 0;
    // 26. S_FALSE without a project or when its duration is 0, E_FAIL outside 0 … duration, S_OK.
    virtual HRESULT SetStartPosition(int64_t time) = 0;
    // 27. The play position and the project's duration. E_POINTER for a null pointer.
    virtual HRESULT GetPlayPosition(int64_t* position, int64_t* duration) = 0;
    // 28. As SetStartPosition, for the play position.
    virtual HRESULT SetPlayPosition(int64_t time) = 0;

protected:
    ~IPictavoCtrl() = default;
};

// The views (storyboard, timeline, preview window). Each is made by its create export, owns its
// window (ITavoUIWnd::Create) and is ended by Release, which destroys the window first. A view
// registers itself with the control given to SetPictavoCtrl and follows its notifications; it never
// owns the control. Everything runs on the user-interface thread.
class IPtStoryboardCtrl : public ITavoUIWnd {
public:
    // 6. Destroys the view object (after the window, if any). S_OK.
    virtual HRESULT Release() = 0;
    // 7. E_POINTER for null; unregisters from the previous control and registers with this one
    //    (shows its project); S_OK, or E_FAIL when the registration is refused.
    virtual HRESULT SetPictavoCtrl(IPictavoCtrl* ctrl) = 0;
    // 8. Unregisters, forgets the control and shows nothing. S_OK.
    virtual HRESULT DetachPictavoCtrl() = 0;

protected:
    ~IPtStoryboardCtrl() = default;
};

class IPtTimelineCtrl : public ITavoUIWnd {
public:
    // 6.-8. As IPtStoryboardCtrl.
    virtual HRESULT Release() = 0;
    virtual HRESULT SetPictavoCtrl(IPictavoCtrl* ctrl) = 0;
    virtual HRESULT DetachPictavoCtrl() = 0;
    // 9. Milliseconds per major tick become the configured value times factor (kept within the
    //    limits that keep the scale readable); the lines are laid out again. S_OK; E_INVALIDARG
    //    for a factor that is not a positive number (nothing changes).
    virtual HRESULT SetZoom(double factor) = 0;
    // 10. The factor in effect (after the limits; Ctrl+wheel changes it too).
    virtual double GetZoom() = 0;
    // 11. The factor at which the whole project fits the visible width (within the limits), set
    //     and scrolled to the start. S_OK; S_FALSE for an empty project (nothing changes).
    virtual HRESULT ZoomToFit() = 0;

protected:
    ~IPtTimelineCtrl() = default;
};

class IPtPreviewCtrl : public ITavoUIWnd {
public:
    // 6.-8. As IPtStoryboardCtrl; DetachPictavoCtrl also closes a running engine.
    virtual HRESULT Release() = 0;
    virtual HRESULT SetPictavoCtrl(IPictavoCtrl* ctrl) = 0;
    virtual HRESULT DetachPictavoCtrl() = 0;
    // 9. Plays the selected transition with another effect: transitionId is the effect's class id
    //    text, params its parameters (copied). E_POINTER for null, E_FAIL unless a transition is
    //    selected, else S_OK.
    virtual HRESULT PreviewTransition(const char16_t* transitionId, ITavoDataParams* params) = 0;
    // 10. 0 for 4:3, 1 for 16:9: the picture area and the preview's frame size follow. S_OK.
    virtual HRESULT SetAspectRatio(int32_t mode) = 0;
    // 11. The aspect mode.
    virtual int32_t GetAspectRatio() = 0;
    // 12. Plays the whole project from the control's start position.
    virtual HRESULT StartPlayback() = 0;
    // 13. Stops playback (E_FAIL without a control, S_FALSE when nothing plays).
    virtual HRESULT StopPlayback() = 0;

protected:
    ~IPtPreviewCtrl() = default;
};

// Library start-up and shut-down. S_OK; a second Init while started does nothing.
PT_EXTERN_C HRESULT InitTavoUILib();
PT_EXTERN_C HRESULT UninitTavoUILib();
// Reads the editing controls' configuration (skin geometry, pictures, texts) from configFile and
// keeps workFolder as the parent of the per-project cache folders; then loads the property schemas
// named by the configuration. E_POINTER for null arguments; the reader's failure (0x80070002 for a
// file that cannot be read, E_FAIL for a document that does not parse or lacks a section or
// sub-section; values read before it stay set, the schemas are not loaded); otherwise the schema
// loader's result. An empty workFolder means $XDG_CACHE_HOME/Pictavo/Projects/.
PT_EXTERN_C HRESULT LoadTavoUIConfig(const char16_t* configFile, const char16_t* workFolder);
// Reads the whole configuration again (another language's file); the schemas are not reloaded.
// Results as LoadTavoUIConfig's reader.
PT_EXTERN_C HRESULT UpdateTavoUILanguage(const char16_t* configFile, const char16_t* workFolder);
// Unloads the property schemas; the configuration stays. S_OK.
PT_EXTERN_C HRESULT UnloadTavoUIConfig();
// The project control. E_POINTER for a null out pointer, E_OUTOFMEMORY; the caller owns the object
// and ends it with Release.
PT_EXTERN_C HRESULT CreateTavoUIPictavoCtrl(IPictavoCtrl** ctrl);
// The views. E_POINTER for a null out pointer, E_OUTOFMEMORY; the caller owns the view and ends it
// with Release. The window is made afterwards with ITavoUIWnd::Create.
PT_EXTERN_C HRESULT CreateTavoUIStoryboardWndCtrl(IPtStoryboardCtrl** view);
PT_EXTERN_C HRESULT CreateTavoUITimelineWndCtrl(IPtTimelineCtrl** view);
PT_EXTERN_C HRESULT CreateTavoUIPreviewWndCtrl(IPtPreviewCtrl** view);

// Time text: "hh:mm:ss[.mmm]", or "mm:ss[.mmm]" when dropZeroHours is set and the hours are 0.
// text must hold 256 units. E_POINTER for null text, else S_OK.
PT_EXTERN_C HRESULT FormatTimeText(int64_t time, int32_t withMilliseconds, int32_t dropZeroHours,
                                   char16_t* text);
// TavoFileKind of a path by its extension (letter case ignored); 0 for null or unknown.
PT_EXTERN_C int32_t GetMediaKind(const char16_t* path);
// Writes the next entry of the transition catalogue (action text and parameters) into description
// and params; successive calls cycle through the 21 entries process-wide. E_POINTER, else S_OK.
PT_EXTERN_C HRESULT MakeTransitionPreset(TavoTransDesc* description, ITavoDataParams* params);
// The icon picture of a transition from the configuration into path (1024 units). E_POINTER for a
// null argument; the bag's failure when the action cannot be read; S_OK, with path unchanged for an
// action that is not in the catalogue.
PT_EXTERN_C HRESULT GetTransitionIcon(ITavoVideoTrans* transition, char16_t* path);

// The limits the property monitors (the project control's checks of every write) apply to a path of
// an object kind: classCode 0x2000000 (with mediaKind 1 video, 2 picture), 0x3000000, 0x4000000 or
// 0x5000000. S_OK with both ends (included) for a checked range; S_FALSE when the path has no range
// of its own (only its value type limits it); E_POINTER for null arguments. Any thread.
PT_EXTERN_C HRESULT GetPropertyRange(uint32_t classCode, uint32_t mediaKind, const char16_t* path, double* min,
                                     double* max);

// Edit requests for the panels (the views inside the library use ui/src/clip_edits.h). Each request
// is checked as a whole against the rules of the object's kind and applied as one batch (one
// notification through the control that holds the object's project, one undo step) or not at all.
// S_OK applied, S_FALSE nothing to change, E_FAIL refused (nothing changed), E_INVALIDARG a path the
// object's schema lacks or a value of another type, E_POINTER. User-interface thread.
//
// One value: type is the path's value type (TavoValueType); integers in integer, doubles in number,
// texts in text. Timing values go through the same rules as the views' edits.
PT_EXTERN_C HRESULT RequestTavoClipValue(uint32_t classCode, void* object, const char16_t* path, uint32_t type,
                                         int64_t integer, double number, const char16_t* text);
// A transition's length, effect (action, may be null to keep it) and parameter set (may be null).
PT_EXTERN_C HRESULT RequestTavoTransitionEdit(ITavoVideoTrans* transition, int64_t duration,
                                              const char16_t* action, ITavoDataParams* params);
// Tells every view and panel of the control to write the text its in-place editor holds (see
// SyncCommitPending). The control's own commands do this themselves; the host calls it before its
// own (play, mode switch). E_POINTER for a control not of this library.
PT_EXTERN_C HRESULT CommitTavoUIPendingEdits(IPictavoCtrl* ctrl);
