// The preview window, the third view of the editing controls: the selected object of the project
// shown and edited in place (a clip's still picture with its crop frame, a caption with its layout
// frame, a transition played between the pictures of its clips, the trim editor of video and audio
// clips), project playback through the engine with a control panel of skinned buttons, full screen
// on request, and small pictures of the clips before and after the selected one.
//
// Classes: CPtPreviewWnd (the view object, its engine and its two timers), CPtPrvwCtrlPanel (the
// control panel), CPtPrvwCurItem (the controller of the current item: it watches the current
// object's property bag and lays out the video window, the grab bar and the trim editor),
// CPtPrvwPrevItem and CPtPrvwNextItem (the neighbour slots). The video window is in video_wnd.h,
// the trim editor in trim_edit.h.
//
// Engine: at most one engine exists; it serves either project playback (timer 1) or one clip or
// transition preview (timer 2). Starting either ends the other; an engine is always closed before
// another is made, and closing the window, detaching the control or selecting something else
// closes it with its timer. An engine failure (a missing or unreadable file) is told to the user
// once per engine, in one message naming the file; a failed clip preview is closed.
//
// Ownership: the host owns the view (CreateTavoUIPreviewWndCtrl, ended by Release); the view owns
// its widget and the widget its children; the project control and the project are borrowed.
// Threads: the user-interface thread only.
#pragma once

#include "data/media_format.h"
#include "engine/pictavo_engine.h"
#include "prop_monitors.h"
#include "trim_edit.h"
#include "ui_wnd.h"
#include "video_wnd.h"
#include "widgets.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class CPtPreviewWnd;
class QMessageBox;

// The control panel: eight skinned buttons and the volume slider, and the play time while the
// project plays.
class CPtPrvwCtrlPanel final : public QWidget {
    Q_OBJECT
public:
    enum Id : uint32_t {
        kFullScreen = 1,
        kStop = 2,
        kSlow = 3,
        kFast = 4,
        kPlay = 5,
        kPause = 6,
        kSpeakerOn = 7,
        kSpeakerOff = 8,
        kVolume = 9
    };
    CPtPrvwCtrlPanel(CPtPreviewWnd& owner, QWidget* parent);

    // Speed index 4, then Update.
    void Reset();
    // The buttons' states from the preview window's engine and flags (see the rules in the .cpp).
    void Update();
    CPtTriStateButton* Button(uint32_t id) const;
    CPtProgressBar* Volume() const { return m_volume; }
    int32_t volume = 100;
    bool soundOn = true;
    int32_t speed = 4;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CPtPreviewWnd& m_owner;
    std::array<CPtTriStateButton*, 8> m_buttons{};
    CPtProgressBar* m_volume = nullptr;
    QPixmap m_background;
};

// The controller of the current item: what is selected, which children show, and the reactions to
// changes of its property bag (it observes the bag as a monitor that never refuses).
class CPtPrvwCurItem final : public CPtXClipPropMon {
public:
    explicit CPtPrvwCurItem(CPtPreviewWnd& owner);
    ~CPtPrvwCurItem() override;

    void SetChildren(CPtPrvwVideoWnd* video, CPtTriStateButton* grabBar, CPtXClipTrimEdit* trim);
    // The current-item area in the preview window's coordinates; lays out when it changes.
    void SetArea(const QRect& area);
    QRect Area() const { return m_area; }
    // Places the video window, grab bar and trim editor inside the area; shows the control panel
    // exactly when the trim editor is closed.
    void Layout();
    // A notification; returns the preview window's mask (1 repaint, 2 lay out).
    int OnSyncNotify(uint32_t classCode, uint32_t event, void* object);
    // The grab bar was clicked: the trim editor opens or closes.
    void OnGrabBar();

    void* Current() const { return m_current; }
    uint32_t CurrentClass() const { return m_class; }
    // The current clip's bag (video, picture, text or audio clip), or null.
    IPtDataPropertyBag* CurrentBag() const;
    // The current video clip's media kind (0 for other objects).
    uint32_t CurrentKind() const;
    bool GrabBarShown() const { return m_grabBar; }
    bool TrimOpen() const { return m_trimOpen; }
    const std::u16string& TransitionId() const { return m_transId; }
    // The effect and parameters the next transition preview plays (the parameters are copied).
    void SetTransition(const char16_t* id, ITavoDataParams* params);
    ITavoDataParams* TransitionParams() const { return m_params; }
    CPtPreviewWnd& Owner() const { return m_owner; }
    CPtPrvwVideoWnd* VideoWnd() const { return m_video; }
    CPtXClipTrimEdit* TrimEdit() const { return m_trim; }

    HRESULT OnPropertyChanged(const char16_t* path) override;

private:
    void select(uint32_t classCode, void* object);
    void deselect();

    CPtPreviewWnd& m_owner;
    QRect m_area;
    QPointer<CPtPrvwVideoWnd> m_video;
    QPointer<CPtTriStateButton> m_grabBarWnd;
    QPointer<CPtXClipTrimEdit> m_trim;
    void* m_current = nullptr;
    uint32_t m_class = 0;
    bool m_grabBar = false;
    bool m_trimOpen = false;
    std::u16string m_transId;
    ITavoDataParams* m_params = nullptr;
};

// A neighbour slot: the small picture of the clip before or after the selected one; a click selects
// that clip.
class CPtPrvwSideItem {
public:
    CPtPrvwSideItem(CPtPreviewWnd& owner, bool next) : m_owner(owner), m_next(next) {}
    virtual ~CPtPrvwSideItem() = default;

    int OnSyncNotify(uint32_t classCode, uint32_t event, void* object);
    void SetPaintRect(const QRect& rect) { m_paintRect = rect; }
    QRect PaintRect() const { return m_paintRect; }
    // The configured polygon mapped by the client size over the background size.
    QPolygon Region(QSize client) const;
    void Paint(QPainter& painter, QSize client);
    // Selects the neighbour when point lies inside the slot; true when it did.
    bool Click(const QPoint& point, QSize client);
    void* Neighbour() const { return m_neighbour; }
    uint32_t NeighbourClass() const { return m_class; }

private:
    const CPtItemCfg& config() const;
    void loadPicture();

    CPtPreviewWnd& m_owner;
    bool m_next;
    QRect m_paintRect;
    void* m_neighbour = nullptr;
    uint32_t m_class = 0;
    bool m_playing = false;
    QPixmap m_picture; // the neighbour's thumbnail, or the default picture
};

class CPtPrvwPrevItem final : public CPtPrvwSideItem {
public:
    explicit CPtPrvwPrevItem(CPtPreviewWnd& owner) : CPtPrvwSideItem(owner, false) {}
};
class CPtPrvwNextItem final : public CPtPrvwSideItem {
public:
    explicit CPtPrvwNextItem(CPtPreviewWnd& owner) : CPtPrvwSideItem(owner, true) {}
};

class CPtPreviewWnd final : public CTavoUIWndT<IPtPreviewCtrl>, public ITavoUISyncView {
public:
    // Child control ids.
    enum ChildId : uint32_t { kCtrlPanelId = 1, kVideoWndId = 2, kGrabBarId = 3, kTrimEditId = 4 };
    // Notification code of the video window's double click while an engine is attached.
    static constexpr int kVideoDoubleClick = 5;

    CPtPreviewWnd();
    ~CPtPreviewWnd() override;

    // IPtPreviewCtrl
    HRESULT Release() override;
    HRESULT SetPictavoCtrl(IPictavoCtrl* ctrl) override;
    HRESULT DetachPictavoCtrl() override;
    HRESULT PreviewTransition(const char16_t* transitionId, ITavoDataParams* params) override;
    HRESULT SetAspectRatio(int32_t mode) override;
    // The movie's frame shape (SetTavoPreviewShape): the picture area takes it, and the preview's
    // frames are 360 rows of it. E_INVALIDARG for sizes that are not positive.
    HRESULT SetShape(int32_t width, int32_t height);
    int32_t GetAspectRatio() override;
    HRESULT StartPlayback() override;
    HRESULT StopPlayback() override;

    // ITavoUISyncView
    HRESULT OnSyncNotify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) override;
    HRESULT OnLanguageChanged() override { return S_OK; }

    // The engine road, for the controller, the video window and the trim editor.
    HRESULT StartClipPreview();
    void StopClipPreview();
    HRESULT StartTransitionPreview();
    // The project's picture at the control's play position: a project engine paused on that
    // frame, kept until something is selected, edited or played (SyncShowPosition). Several
    // requests in one pass of the event loop (a thumb drag) are shown once. S_FALSE when nothing
    // is shown (no project, an empty one, or the project plays).
    HRESULT ShowPosition();
    bool ShowingPosition() const { return m_showingPosition; }
    IPictavoEngine* Engine() const { return m_engine; }
    // The engine's state (0 without one).
    int32_t EngineState() const;
    // The engine of a clip or transition preview or of playback (null while only the project's
    // picture at a position is shown), and its state: what the trim editor and the keys act on.
    IPictavoEngine* PlayingEngine() const { return m_showingPosition ? nullptr : m_engine; }
    int32_t PlayingEngineState() const { return m_showingPosition ? 0 : EngineState(); }
    bool Playing() const { return m_playing; }
    bool ClipPreviewing() const { return m_clipPreview; }
    bool FullScreen() const { return m_fullScreen; }
    IPictavoCtrl* Ctrl() const { return m_ctrl; }
    ITavoProject* Project() const { return m_project; }
    int64_t ProjectDuration() const;
    // Asks the host for full screen or the normal window (only the returning notification changes
    // the flag).
    void RequestFullScreen(bool on);
    // A command from the control panel or from the video window (id, notification code).
    void OnPanelCommand(uint32_t id);
    void OnVolumeMoved(int32_t value);
    void OnVideoCommand(int code);
    // Space toggles play and pause, Escape leaves full screen. True when the key was used.
    bool HandleKey(int key);

    // Children and state, for the controller and for tests.
    CPtPrvwCtrlPanel* CtrlPanel() const { return m_panel; }
    CPtPrvwVideoWnd* VideoWnd() const { return m_video; }
    CPtTriStateButton* GrabBar() const { return m_grabBar; }
    CPtXClipTrimEdit* TrimEdit() const { return m_trim; }
    CPtPrvwCurItem& CurItem() { return m_curItem; }
    CPtPrvwSideItem& PrevItem() { return m_prevItem; }
    CPtPrvwSideItem& NextItem() { return m_nextItem; }
    const MediaFormat& Format() const { return m_format; }
    bool PlayTimerActive() const { return m_playTimer.isActive(); }
    bool ClipTimerActive() const { return m_clipTimer.isActive(); }
    // The text of the last engine failure told to the user (empty when none was).
    QString LastFailure() const { return m_lastFailure; }
    // Lays the window out again (mask bit 2).
    void Layout();

    // CTavoUIWnd hooks
    void OnCreate() override;
    void OnPaint(QPainter& painter, const QRect& dirty) override;
    void OnResize(const QSize& size) override;
    void OnMousePress(QMouseEvent* event) override;
    void OnKeyPress(QKeyEvent* event) override;
    // Nothing is added while the project plays (as in the storyboard and the timeline).
    bool AcceptsDrops() const override { return !m_playing; }
    Qt::DropAction OnDragEnter(const QMimeData* mime, Qt::DropActions actions, const QPoint& at) override;
    Qt::DropAction OnDragOver(const QMimeData* mime, Qt::DropActions actions, const QPoint& at) override;
    void OnDragLeave() override;
    bool OnDrop(const QMimeData* mime, Qt::DropAction action, const QPoint& at) override;
    void OnDropFiles(const QStringList& files, const QPoint& at) override;

private:
    // Ends a running preview or playback and closes its engine, before another starts.
    void endEngineUse();
    // Builds a prepared clip or transition preview (hr: the result of preparing it) and starts
    // timer 2; a failure is told and the engine closed. The result of the first failing step.
    HRESULT finishPreviewBuild(HRESULT hr, const QString& fallback);
    // Stop, clear and close the engine (the video window lets go of it first).
    void closeEngine();
    // Creates an engine with the format; false (and a message) when none can be made.
    bool createEngine();
    // Builds the engine's graph into the video window and attaches it; the Build result.
    HRESULT buildIntoVideo();
    void startClipTimer();
    void onPlayTimer();
    void onClipTimer();
    // Position and state of the engine for both timers (the started rule applied); the state.
    int32_t pollEngine(int64_t* current);
    // Tells the user once per engine what failed (the engine's message, else fallback).
    void reportFailure(const QString& fallback);
    void repaint();
    QSize client() const;

    IPictavoCtrl* m_ctrl = nullptr;
    ITavoProject* m_project = nullptr;
    bool m_fullScreen = false;
    IPictavoEngine* m_engine = nullptr;
    MediaFormat m_format{};
    QTimer m_playTimer; // timer 1
    QTimer m_clipTimer; // timer 2
    bool m_playing = false;
    bool m_started = false;
    bool m_clipPreview = false;
    bool m_showingPosition = false; // the engine shows the project's picture at the play position
    QTimer m_positionTimer;         // coalesces the position requests of one pass
    bool m_failureTold = false; // for the current engine
    QString m_lastFailure;
    QPointer<QMessageBox> m_failureBox;

    QPointer<CPtPrvwCtrlPanel> m_panel;
    QPointer<CPtPrvwVideoWnd> m_video;
    QPointer<CPtTriStateButton> m_grabBar;
    QPointer<CPtXClipTrimEdit> m_trim;
    CPtPrvwCurItem m_curItem;
    CPtPrvwPrevItem m_prevItem;
    CPtPrvwNextItem m_nextItem;
    QPixmap m_background;
};
