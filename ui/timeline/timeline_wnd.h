// The timeline view (IPtTimelineCtrl): against a time scale, the first video track (clips, their
// transitions and the sound of video clips), the first three text tracks and the first audio track
// as bands of items; a seeking thumb with its sync line; edge trimming, moving and copying by drag
// and drop, drops of material items and files, double clicks that add media or a caption.
//
// The view shows what the project control reports (ITavoUISyncView); edits go through the control
// (structure) or into the selected object's bag (times), where the control's property monitor checks
// them, normalises the track and reports the change back. Times and pixels meet in one place,
// CPtTLScaleUnits (time_scale.h).
//
// Ownership: made by CreateTavoUITimelineWndCtrl, ended by Release; owns its window, scroll bar and
// playback timer; borrows the control and the project's objects. Threads: the user-interface thread.
#pragma once

#include "time_scale.h"
#include "view_base.h"

#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QTimer>
#include <vector>

// One item of a line track: a clip or a transition with its render span.
struct CPtTLTrackItem {
    void* object = nullptr;
    uint32_t classCode = 0; // kTavoKindVideoClip, kTavoKindTransition, kTavoKindTextClip, kTavoKindAudioClip
    uint32_t mediaKind = 0;
    int64_t start = 0, end = 0;
};

// A horizontal band of items, in track order.
struct CPtTLLineTrack {
    int top = 0, bottom = 0; // window rows [top, bottom)
    uint32_t level = 0;
    std::vector<CPtTLTrackItem> items;
};

// A line (video, text or audio): its rows, its tracks, its selected and hovered (drop target) item.
struct CPtTLGroupLine {
    int top = 0, bottom = 0;
    std::vector<CPtTLLineTrack> tracks;
    void* selected = nullptr;
    void* hovered = nullptr;
    int removedTrack = -1; // the track whose item was removed last (until SyncRemoved)
    bool contains(int y) const { return y >= top && y < bottom; }
};

class CPtTimelineWnd final : public CPtViewT<IPtTimelineCtrl> {
public:
    CPtTimelineWnd();

    // IPtTimelineCtrl (the control operations come with CPtViewT)
    HRESULT SetZoom(double factor) override;
    double GetZoom() override { return m_units.Zoom(); }
    HRESULT ZoomToFit() override;
    // ITavoUISyncView
    HRESULT OnSyncNotify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) override;
    HRESULT OnLanguageChanged() override;
    ~CPtTimelineWnd() override;

    // For tests, the benchmark and the snapshot tool.
    const CPtTLScaleUnits& units() const { return m_units; }
    const CPtTLGroupLine& videoLine() const { return m_video; }
    const CPtTLGroupLine& textLine() const { return m_text; }
    const CPtTLGroupLine& audioLine() const { return m_audio; }
    QScrollBar* scrollBar() const { return m_scroll; }
    int64_t seekPosition() const { return m_seek; }
    int offset() const { return m_hs.offset; }
    int scrollPos() const { return m_hs.position; }
    int scrollUnits() const { return m_hs.count; }
    int visibleUnits() const { return m_hs.visible; }
    bool playing() const { return m_timer.isActive(); }
    // Window x of a time, and the time of a window x.
    int xOf(int64_t time) const;
    int64_t timeAt(int x) const;
    QRect timeScaleRect() const { return m_scaleRect; }
    QRect thumbRect() const;
    QRect itemRect(const CPtTLLineTrack& track, const CPtTLTrackItem& item) const;
    // Sets the seek position (scrolling it into view) and repaints.
    void SetSeekPosition(int64_t time);
    // Selects the first clip at time t (video, then audio, then text). False when there is none.
    bool SelectByTime(int64_t time);
    // A seek by hand (scale press, thumb drag): selects by time and, when that succeeded, moves the
    // seek and play positions there and asks the preview to show the project's picture there.
    void SeekByHand(int64_t time);
    void scrollTo(int position);

private:
    enum class Edge { None, VideoRight, AudioRight, AudioLeft, TextLeft, TextRight };

    void OnCreate() override;
    void OnPaint(QPainter& painter, const QRect& dirty) override;
    void OnResize(const QSize& size) override;
    void OnMousePress(QMouseEvent* event) override;
    void OnMouseRelease(QMouseEvent* event) override;
    void OnMouseDoubleClick(QMouseEvent* event) override;
    void OnMouseMove(QMouseEvent* event) override;
    void OnWheel(QWheelEvent* event) override;
    void OnKeyPress(QKeyEvent* event) override;
    Qt::DropAction OnDragEnter(const QMimeData* mime, Qt::DropActions actions, const QPoint& at) override;
    Qt::DropAction OnDragOver(const QMimeData* mime, Qt::DropActions actions, const QPoint& at) override;
    void OnDragLeave() override;
    Qt::DropAction OnDropEx(const QMimeData* mime, Qt::DropAction action, const QPoint& at) override;
    void OnDropFiles(const QStringList& files, const QPoint& at) override;
    void OnHScroll(int code) override;

    void ShowProject(ITavoProject* project) override;
    void RepaintView() override { repaint(); }
    void clearLines();
    void layout();
    void repaint();
    void apply(uint32_t mask);
    void recompute(CPtTLLineTrack& track, size_t from = 0);
    void recomputeAll();
    uint32_t onVideo(uint32_t classCode, uint32_t event, void* object);
    // The text and the audio line: level and index of the clip (-1 when unknown or not shown).
    uint32_t onLinear(CPtTLGroupLine& line, uint32_t classCode, int level, int index, uint32_t event,
                      void* object);
    // Selected, Deselected and Reset, alike on every line; 0 for other events.
    uint32_t onSelection(CPtTLGroupLine& line, uint32_t event, void* object);
    void followSelection(const CPtTLTrackItem* item);
    const CPtTLTrackItem* find(const CPtTLGroupLine& line, void* object,
                               const CPtTLLineTrack** track = nullptr) const;

    // Hit tests (window points).
    bool hit(const CPtTLLineTrack& track, const CPtTLTrackItem& item, const QPoint& at) const;
    bool hitLeftEdge(const CPtTLLineTrack& track, const CPtTLTrackItem& item, const QPoint& at) const;
    bool hitRightEdge(const CPtTLLineTrack& track, const CPtTLTrackItem& item, const QPoint& at) const;
    int itemAt(const CPtTLLineTrack& track, const QPoint& at) const;        // exact, or -1
    int itemAtOrAfter(const CPtTLLineTrack& track, const QPoint& at) const; // or -1
    int textTrackAt(int y) const;                                           // band index or -1

    bool pressLine(CPtTLGroupLine& line, const QPoint& at);
    void beginEdge(Edge edge, void* object, uint32_t classCode);
    void applyEdge(int x);
    int64_t snap(int64_t t) const;
    void endEdge();
    void startItemDrag();
    void selectNeighbour(int step);
    void onTimer();
    void zoomAround(double factor, int x);

    CPtTLScaleUnits m_units;
    CPtTLGroupLine m_video, m_text, m_audio;
    QRect m_scaleRect, m_thumbArea;
    int m_labelWidth = 0, m_left = 0;
    int64_t m_seek = 0;
    int64_t m_lastPlayPos = -1, m_lastPlayDuration = -1;
    tavoui::CPtUnitScroll m_hs; // in major ticks
    QPointer<QScrollBar> m_scroll;
    QTimer m_timer;
    bool m_thumbDrag = false;
    Edge m_edge = Edge::None;
    void* m_edgeObject = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
};
