// The storyboard view (IPtStoryboardCtrl): the clips of the project's first video track as a strip
// of equal cells, each followed by its transition, above a report list of the first audio track.
//
// The view shows what the project control reports: every change, its own included, reaches it as a
// notification (ITavoUISyncView) and only then changes what it shows. User actions go through the
// control (selection, adding, copying, removing) or into the selected object's bag (the duration
// edit), where the control's property monitor checks them.
//
// Ownership: made by CreateTavoUIStoryboardWndCtrl, ended by Release; it owns its window and the
// children (duration edit, audio list, scroll bar); it borrows the control and the project's objects.
// Threads: the user-interface thread only.
#pragma once

#include "view_base.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTreeWidget>
#include <vector>

class CPtStoryboardWnd;

// One clip cell or transition cell of the video board.
struct CPtSBVCell {
    void* object = nullptr; // ITavoVideoClip* or ITavoVideoTrans*
};

// The upper part: the strip of clip and transition cells.
class CPtSBVideoBoard {
public:
    explicit CPtSBVideoBoard(CPtStoryboardWnd& wnd) : m_wnd(wnd) {}

    void Rebuild(ITavoProject* project);
    void Clear();
    uint32_t OnSync(uint32_t classCode, uint32_t event, void* object);

    ITavoVideoTrack* track() const { return m_track; }
    int clipCount() const { return static_cast<int>(m_clips.size()); }
    ITavoVideoClip* clip(int i) const { return static_cast<ITavoVideoClip*>(m_clips[size_t(i)].object); }
    ITavoVideoTrans* transition(int i) const {
        return static_cast<ITavoVideoTrans*>(m_trans[size_t(i)].object);
    }
    int selectedClip() const { return m_selClip; }   // cell index or -1
    int selectedTrans() const { return m_selTrans; } // cell index or -1
    int dropMark() const { return m_dropMark; }      // -2 none, -1 after the last clip, or the cell
    void setDropMark(int mark);

private:
    friend class CPtStoryboardWnd;
    int indexOf(const std::vector<CPtSBVCell>& cells, void* object) const;

    CPtStoryboardWnd& m_wnd;
    ITavoVideoTrack* m_track = nullptr;
    std::vector<CPtSBVCell> m_clips, m_trans;
    int m_selClip = -1, m_selTrans = -1;
    int m_dropMark = -2;
};

// The list of the audio board: report style, full-row selection, its own drags and drops.
class CPtSBAudioListCtrl final : public QTreeWidget {
    Q_OBJECT
public:
    CPtSBAudioListCtrl(CPtStoryboardWnd& wnd, QWidget* parent);
    // Drags the selected row ("PtBAudio"); a move removes it once its copy was inserted.
    void StartRowDrag();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CPtStoryboardWnd& m_wnd;
};

// The lower part: one row per clip of the first audio track.
class CPtSBAudioBoard {
public:
    explicit CPtSBAudioBoard(CPtStoryboardWnd& wnd) : m_wnd(wnd) {}

    void Rebuild(ITavoProject* project);
    void Clear();
    uint32_t OnSync(uint32_t classCode, uint32_t event, void* object);
    void RefreshRows();
    void SetHeadings();

    CPtSBAudioListCtrl* list() const { return m_list; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    ITavoAudioClip* row(int i) const { return m_rows[size_t(i)]; }
    int rowOf(void* clip) const;
    int dropRow() const { return m_dropRow; }
    void setDropRow(int row);

private:
    friend class CPtStoryboardWnd;
    friend class CPtSBAudioListCtrl;
    void fillRow(int i);

    CPtStoryboardWnd& m_wnd;
    ITavoAudioTrack* m_track = nullptr;
    std::vector<ITavoAudioClip*> m_rows;
    QPointer<CPtSBAudioListCtrl> m_list;
    int m_dropRow = -1;
};

class CPtStoryboardWnd final : public CPtViewT<IPtStoryboardCtrl> {
public:
    CPtStoryboardWnd() = default;

    // ITavoUISyncView
    HRESULT OnSyncNotify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) override;
    HRESULT OnLanguageChanged() override;

    // For the host's tests and the snapshot tool.
    CPtSBVideoBoard& videoBoard() { return m_video; }
    CPtSBAudioBoard& audioBoard() { return m_audio; }
    QLineEdit* durationEdit() const { return m_edit; }
    QScrollBar* scrollBar() const { return m_scroll; }
    int pitch() const;
    int boardHeight() const;
    int cellCount() const { return m_hs.count; }
    int visibleCells() const { return m_hs.visible; }
    // The scroll range as cells: minimum 0, maximum cell count - 1, page = visible cells.
    int scrollMax() const { return m_hs.count - 1; }
    int scrollPos() const { return m_hs.position; }
    int offset() const { return m_hs.offset; }
    bool editing() const { return m_editing; }
    // Window rectangles of a clip's cell, picture and duration (after scrolling).
    QRect clipCellRect(int i) const;
    QRect clipPosterRect(int i) const;
    QRect clipDurationRect(int i) const;
    QRect transCellRect(int i) const;
    QRect transPosterRect(int i) const;
    // The duration text a cell shows.
    QString clipDurationText(int i) const;
    QString transDurationText(int i) const;
    // The clip index of the unit under a window point, or -1.
    int unitAt(const QPoint& at) const;
    void scrollTo(int position);

private:
    friend class CPtSBVideoBoard;
    friend class CPtSBAudioBoard;
    friend class CPtSBAudioListCtrl;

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
    void layout();
    void repaint();
    void apply(uint32_t mask);
    void press(const QPoint& at);
    void beginEdit();
    void commitEdit();
    void cancelEdit();
    void startVideoDrag();
    void startAudioDrag(int row);
    // Accepted action of a drag at a point of the board or of the audio list.
    Qt::DropAction acceptVideo(const QMimeData* mime, Qt::DropActions actions) const;
    Qt::DropAction acceptAudio(const QMimeData* mime, Qt::DropActions actions) const;
    Qt::DropAction dropOnAudio(const QMimeData* mime, Qt::DropAction action, int row);
    void dropFilesOnAudio(const QStringList& files, int row);
    void selectNeighbour(int step);
    // Scrolls the cell of clip i (and its transition) into view.
    void showCell(int i);
    void updateToolTip(const QPoint& at);

    CPtSBVideoBoard m_video{*this};
    CPtSBAudioBoard m_audio{*this};
    QPointer<QLineEdit> m_edit;
    QPointer<QScrollBar> m_scroll;
    tavoui::CPtUnitScroll m_hs; // in cells
    bool m_editing = false;
    void* m_editObject = nullptr;
    uint32_t m_editClass = 0;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_playing = false;
};
