/*
 * Shows a storyboard: a horizontal strip of video clip cells, with the transition after each clip,
 * painted by hand on the window, and above a tree list of audio clips. CPtSBVideoBoard and
 * CPtSBAudioBoard mirror track 0 of the project's video and audio groups. Each is rebuilt from the
 * project and then kept current by sync notifications; the video board's OnSync returns a
 * kRepaint/kLayout mask that the window applies. Clicks, keys and drops do not change the boards
 * directly: they become Notify, insert or remove calls on the control, whose notifications come
 * back through OnSyncNotify. A double click opens a duration edit over a picture clip or a
 * transition, and most window input commits it first.
 */
#include "storyboard_wnd.h"

#include "board_common.h"
#include "clip_edits.h"
#include "drag_payload.h"
#include "settings/values.h"
#include "ui/qt_text.h"
#include "ui_config.h"
#include "ui_util.h"
#include "widgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

using pt::settings::Key;
using namespace tavoui;

namespace {

// Bits of the mask that the boards' OnSync return and apply takes: kLayout recomputes the scroll
// state and the list geometry, kRepaint invalidates the board strip.
constexpr uint32_t kRepaint = 1, kLayout = 2;
// Opaque blue, used for the 3-pixel selection frame and for the drop marker.
constexpr QRgb kSelectionBlue = 0xFF0000FF;
// Values stored in the "controlId" property of the duration edit, the audio list and the scroll
// bar.
constexpr int kEditId = 1, kAudioListId = 2, kScrollId = 3;
// The PtM formats carry material file lists, read through MaterialFiles. The PtB formats carry one
// clip dragged out of this window's strip or list, written by dragClip and read back by
// ResolveClip.
constexpr const char* kPtMVideo = "PtMVideo";
constexpr const char* kPtMAudio = "PtMAudio";
constexpr const char* kPtBVideo = "PtBVideo";
constexpr const char* kPtBAudio = "PtBAudio";

// Read again on every call, so each geometry function uses the storyboard entry as the
// configuration holds it at that moment.
const CPtStoryboardWndCfg& cfg() {
    return TavoUIConfig().storyboard;
}

// The number a duration text starts with, read as "%d" reads it; nullopt when it has none.
std::optional<int64_t> leadingNumber(const QString& text) {
    // No whitespace is skipped, because commitEdit trims the text first. An optional sign is
    // taken, then digits: "+12s" gives 12, "-5" gives -5, "s12" and "-" give nullopt.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    const qsizetype first = i;
    // isDigit also accepts digits of other scripts, so the unicode() < 128 test keeps only ASCII
    // 0-9. The loop stops at the first other character, so a trailing unit such as "s" is ignored.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The check runs after each digit, so the int64 never overflows. Any magnitude above
        // INT32_MAX, such as "3000000000", rejects the whole text instead of wrapping.
        if (value > INT32_MAX)
            return std::nullopt;
        ++i;
    }
    if (i == first)
        return std::nullopt;
    return negative ? -value : value;
}

using tavoui::TimeText;

// The duration edit: Return commits (through editingFinished), Escape drops the text.
class CPtDurationEdit final : public QLineEdit {
public:
    // Escape calls cancel and is not passed to QLineEdit, so it neither commits nor reaches the
    // window.
    CPtDurationEdit(QWidget* parent, std::function<void()> cancel)
        : QLineEdit(parent), m_cancel(std::move(cancel)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            m_cancel();
            return;
        }
        // Return reaches QLineEdit, which emits editingFinished; OnCreate connects that signal to
        // commitEdit.
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> m_cancel;
};

} // namespace

// ---- video board ----

int CPtSBVideoBoard::indexOf(const std::vector<CPtSBVCell>& cells, void* object) const {
    // Linear search by pointer. Callers read -1 as "not on this board".
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].object == object)
            return static_cast<int>(i);
    return -1;
}

void CPtSBVideoBoard::Clear() {
    m_track = nullptr;
    m_clips.clear();
    m_trans.clear();
    m_selClip = m_selTrans = -1;
    // -2 means no drop marker; -1 means a marker after the last clip (see OnPaint).
    m_dropMark = -2;
}

void CPtSBVideoBoard::Rebuild(ITavoProject* project) {
    // With no project or no track, the board stays empty and m_track stays null.
    Clear();
    m_track = TrackOf<ITavoVideoGroup, ITavoVideoTrack>(project, &ITavoProject::GetVideoGroup, 0);
    if (!m_track)
        return;
    const int32_t count = m_track->GetClipCount();
    // The track may report a negative count; max keeps reserve from receiving a huge size_t.
    m_clips.reserve(size_t(std::max(count, 0)));
    m_trans.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        ITavoVideoClip* clip = nullptr;
        ITavoVideoTrans* trans = nullptr;
        // A failed or empty lookup ends the walk, so the board holds the clips up to the first
        // gap. m_clips and m_trans always grow together: m_trans[i] is the transition after clip
        // i, or null.
        if (FAILED(m_track->GetClipAt(i, &clip)) || !clip)
            break;
        // The result is not checked: trans stays null when the clip has no next transition.
        clip->GetNextTransition(&trans);
        m_clips.push_back({clip});
        m_trans.push_back({trans});
    }
}

void CPtSBVideoBoard::setDropMark(int mark) {
    // An unchanged mark paints nothing, so drag moves within one unit cost no repaint.
    if (mark == m_dropMark)
        return;
    m_dropMark = mark;
    // The window's repaint, limited to the board strip.
    m_wnd.repaint();
}

uint32_t CPtSBVideoBoard::OnSync(uint32_t classCode, uint32_t event, void* object) {
    // Transitions are handled here; every other class is treated as a video clip. OnSyncNotify
    // routes only video clips and transitions to this method.
    if (classCode == kTavoKindTransition) {
        const int i = indexOf(m_trans, object);
        switch (event) {
        case SyncSelected:
            // The transition after the last clip is never shown, so it cannot be selected here.
            m_selClip = -1;
            // Selecting a transition ends the clip selection. An unknown transition (-1) or the
            // last one leaves none selected: with 3 clips, transitions 0 and 1 can be selected, 2
            // cannot.
            m_selTrans = i >= 0 && i + 1 < int(m_trans.size()) ? i : -1;
            return kRepaint;
        case SyncDeselected:
            if (i >= 0 && i == m_selTrans)
                m_selTrans = -1;
            return kRepaint;
        case SyncReset:
            m_selClip = m_selTrans = -1;
            return kRepaint;
        default:
            return kRepaint;
        }
    }
    auto* clip = static_cast<ITavoVideoClip*>(object);
    switch (event) {
    case SyncAdded: {
        ITavoVideoTrack* track = nullptr;
        // Only clips of the mirrored track are inserted; any other clip returns 0 and changes
        // nothing.
        if (!m_track || !clip || FAILED(clip->GetTrack(&track)) || track != m_track)
            return 0;
        // The clip's own index places it. The clamp keeps any index inside [0, count] so insert
        // stays valid: index 7 on a 3-clip board appends at 3.
        const int at = std::clamp(clip->GetIndex(), 0, clipCount());
        ITavoVideoTrans* trans = nullptr;
        clip->GetNextTransition(&trans);
        m_clips.insert(m_clips.begin() + at, {clip});
        m_trans.insert(m_trans.begin() + at, {trans});
        // Selections at or after the insertion point move right, so they keep naming the same clip
        // and transition.
        if (m_selClip >= at)
            ++m_selClip;
        if (m_selTrans >= at)
            ++m_selTrans;
        return kRepaint | kLayout;
    }
    case SyncRemoving: {
        // Removing comes while the object still exists: its cells go now and 0 is returned, and
        // the repaint and layout wait for SyncRemoved.
        const int i = indexOf(m_clips, object);
        if (i < 0)
            return 0;
        // m_selTrans == i is the transition after this clip, so removing a clip ends its
        // transition's selection too.
        if (m_selClip == i || m_selTrans == i)
            m_selClip = m_selTrans = -1;
        m_clips.erase(m_clips.begin() + i);
        m_trans.erase(m_trans.begin() + i);
        // Later selections move left: removing clip 1 while clip 3 is selected leaves clip 2
        // selected, which is the same clip.
        if (m_selClip > i)
            --m_selClip;
        if (m_selTrans > i)
            --m_selTrans;
        // The transition now last is never shown: it cannot stay selected.
        if (m_selTrans >= 0 && m_selTrans + 1 >= int(m_trans.size()))
            m_selTrans = -1;
        return 0;
    }
    case SyncRemoved:
        return kRepaint | kLayout;
    case SyncSelected: {
        // An unknown clip leaves the selection as it is, but still repaints.
        const int i = indexOf(m_clips, object);
        if (i >= 0) {
            m_selClip = i;
            m_selTrans = -1;
        }
        return kRepaint;
    }
    case SyncDeselected:
        if (m_selClip >= 0 && indexOf(m_clips, object) == m_selClip)
            m_selClip = -1;
        return kRepaint;
    case SyncReset:
        m_selClip = m_selTrans = -1;
        return kRepaint;
    default:
        return kRepaint;
    }
}

// ---- audio board ----

CPtSBAudioListCtrl::CPtSBAudioListCtrl(CPtStoryboardWnd& wnd, QWidget* parent)
    : QTreeWidget(parent), m_wnd(wnd) {
    // Four columns, filled by fillRow: track level, clip index, file and duration in whole
    // seconds. The drop indicator is off because setDropRow highlights the target row instead.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setColumnCount(4);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    header()->setStretchLastSection(false);
    setTextElideMode(Qt::ElideMiddle);
    ApplySkinPalette(this);
    ApplySkinPalette(header());
    // Initial column widths in pixels, in column order.
    const int widths[] = {60, 60, 240, 80};
    for (int c = 0; c < 4; ++c)
        setColumnWidth(c, widths[c]);
}

void CPtSBAudioListCtrl::mousePressEvent(QMouseEvent* event) {
    // Any open duration edit is committed before the click acts.
    m_wnd.commitEdit();
    if (event->button() == Qt::LeftButton && m_wnd.m_ctrl) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // A row click asks the control to select that clip; the returning SyncSelected selects the
        // row through CPtSBAudioBoard::OnSync. The rowCount check keeps m_audio.row inside the
        // board when the tree has more rows than the board.
        if (index.isValid() && index.row() < m_wnd.m_audio.rowCount()) {
            m_wnd.m_ctrl->Notify(nullptr, kTavoKindAudioClip, SyncSelected, m_wnd.m_audio.row(index.row()));
        } else {
            // A click on empty space deselects the current clip through the control, then sends a
            // reset.
            const QList<QTreeWidgetItem*> selected = selectedItems();
            if (!selected.isEmpty()) {
                const int row = indexOfTopLevelItem(selected.front());
                if (row >= 0 && row < m_wnd.m_audio.rowCount())
                    m_wnd.m_ctrl->Notify(nullptr, kTavoKindAudioClip, SyncDeselected, m_wnd.m_audio.row(row));
            }
            m_wnd.m_ctrl->Notify(nullptr, kTavoKindAudioClip, SyncReset, nullptr);
        }
    }
    // The base handler still runs, so Qt's drag start (startDrag) works from this press.
    QTreeWidget::mousePressEvent(event);
}

void CPtSBAudioListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler is never called for double clicks.
    if (event->button() != Qt::LeftButton || !m_wnd.m_ctrl)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Browses to add audio at the clicked row, or with -1 when the click is below the rows.
    m_wnd.m_ctrl->BrowseAddAudio(0, index.isValid() ? index.row() : -1);
}

void CPtSBAudioListCtrl::keyPressEvent(QKeyEvent* event) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    const int row = selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
    // Delete removes the selected row's clip from track 0 through the control; the row disappears
    // when its SyncRemoving arrives.
    if (event->key() == Qt::Key_Delete && row >= 0 && m_wnd.m_ctrl) {
        m_wnd.m_ctrl->RemoveAudioClip(0, row);
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && m_wnd.m_ctrl) {
        // Up and Down select through the control, not through the view, so the board sees the
        // change as a notification. With nothing selected both keys pick row 0, and moves past
        // either end are swallowed.
        const int next = row < 0 ? 0 : row + (event->key() == Qt::Key_Down ? 1 : -1);
        if (next >= 0 && next < m_wnd.m_audio.rowCount())
            m_wnd.m_ctrl->Notify(nullptr, kTavoKindAudioClip, SyncSelected, m_wnd.m_audio.row(next));
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// Qt's item drag is replaced by a clip drag carrying the PtBAudio payload.
void CPtSBAudioListCtrl::startDrag(Qt::DropActions) {
    StartRowDrag();
}

void CPtSBAudioListCtrl::StartRowDrag() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    const int row = selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
    if (row >= 0 && row < m_wnd.m_audio.rowCount())
        m_wnd.startAudioDrag(row);
}

void CPtSBAudioListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    // Enter shares the move logic, so the first position is accepted and highlighted at once.
    dragMoveEvent(event);
}

void CPtSBAudioListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = m_wnd.acceptAudio(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        m_wnd.m_audio.setDropRow(-1);
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // Below the last row the index is invalid and -1 (append) is highlighted, which clears any
    // highlight.
    m_wnd.m_audio.setDropRow(index.isValid() ? index.row() : -1);
    event->setDropAction(action);
    event->accept();
}

void CPtSBAudioListCtrl::dragLeaveEvent(QDragLeaveEvent*) {
    m_wnd.m_audio.setDropRow(-1);
}

void CPtSBAudioListCtrl::dropEvent(QDropEvent* event) {
    // The highlight is cleared before either kind of drop is handled.
    m_wnd.m_audio.setDropRow(-1);
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const QStringList files = CTavoUIWnd::LocalFiles(event->mimeData());
    // Local files take precedence: they are split by kind and added with a copy action, so no
    // board payload is read.
    if (!files.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        m_wnd.dropFilesOnAudio(files, row);
        return;
    }
    const Qt::DropAction action = m_wnd.dropOnAudio(event->mimeData(), event->dropAction(), row);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CPtSBAudioBoard::Clear() {
    m_track = nullptr;
    m_rows.clear();
    m_dropRow = -1;
    // QTreeWidget::clear deletes the items it owns.
    if (m_list)
        m_list->clear();
}

void CPtSBAudioBoard::Rebuild(ITavoProject* project) {
    Clear();
    m_track = TrackOf<ITavoAudioGroup, ITavoAudioTrack>(project, &ITavoProject::GetAudioGroup, 0);
    if (!m_track)
        return;
    // GetClipCount is read again on every pass, and a failed or empty lookup ends the walk.
    for (int32_t i = 0; i < m_track->GetClipCount(); ++i) {
        ITavoAudioClip* clip = nullptr;
        if (FAILED(m_track->GetClipAt(i, &clip)) || !clip)
            break;
        m_rows.push_back(clip);
    }
    if (!m_list)
        return;
    // Rows are added blank, then RefreshRows fills their text.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_list->addTopLevelItem(new QTreeWidgetItem()); // owned by the list
    RefreshRows();
}

int CPtSBAudioBoard::rowOf(void* clip) const {
    const auto it = std::find(m_rows.begin(), m_rows.end(), clip);
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

void CPtSBAudioBoard::fillRow(int i) {
    // Precondition: i < rowCount(), since m_rows is indexed without a check. A missing tree item
    // returns before that.
    QTreeWidgetItem* item = m_list ? m_list->topLevelItem(i) : nullptr;
    if (!item)
        return;
    ITavoAudioClip* clip = m_rows[size_t(i)];
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    const QString file = qs(pt::settings::getText(bag, Key::SourceFile));
    item->setText(0, QString::number(m_track ? m_track->GetLevel() : 0u));
    // A negative index from the clip is shown as 0.
    item->setText(1, QString::number(std::max(clip->GetIndex(), 0)));
    item->setText(2, file);
    // The integer division truncates the source duration to whole seconds. The tip on the file
    // column shows the render duration through TimeText instead.
    item->setText(3, QString::number(pt::settings::getInt64(bag, Key::SourceDuration) / kTavoOneSecond));
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setToolTip(2, QStringLiteral("%1\n%2").arg(
                            DisplayName(file), TimeText(pt::settings::getInt64(bag, Key::RenderDuration))));
}

void CPtSBAudioBoard::RefreshRows() {
    // Every row is refilled, because inserting or removing a clip changes the index column of the
    // rows after it.
    for (int i = 0; i < rowCount(); ++i)
        fillRow(i);
}

// Called at creation and on each language change. An empty configured heading falls back to the
// English text.
void CPtSBAudioBoard::SetHeadings() {
    if (!m_list)
        return;
    const auto& c = cfg();
    const auto pick = [](const QString& text, const char* fallback) {
        return text.isEmpty() ? QString::fromLatin1(fallback) : text;
    };
    m_list->setHeaderLabels({pick(c.columnTrack, "Track"), pick(c.columnIndex, "Index"),
                             pick(c.columnFile, "File"), pick(c.columnDuration, "Duration")});
}

void CPtSBAudioBoard::setDropRow(int row) {
    // Asking for the current row again does nothing.
    if (row == m_dropRow || !m_list)
        return;
    const auto paint = [this](int r, const QBrush& brush) {
        if (QTreeWidgetItem* item = m_list->topLevelItem(r))
            for (int c = 0; c < 4; ++c)
                item->setBackground(c, brush);
    };
    // At most one row is highlighted: the old row gets the default brush back before the new one
    // is painted, and -1 only clears.
    if (m_dropRow >= 0)
        paint(m_dropRow, QBrush());
    m_dropRow = row;
    if (row >= 0)
        paint(row, QColor(0x3D, 0x7E, 0xE8, 110));
}

uint32_t CPtSBAudioBoard::OnSync(uint32_t classCode, uint32_t event, void* object) {
    // Always returns 0: the tree repaints itself, so the window has no mask to apply.
    if (classCode != kTavoKindAudioClip || !m_list)
        return 0;
    auto* clip = static_cast<ITavoAudioClip*>(object);
    // Looked up before the switch, so for SyncAdded it is -1 because the clip is not yet in
    // m_rows.
    const int row = rowOf(object);
    switch (event) {
    case SyncReset:
        m_list->clearSelection();
        break;
    case SyncAdded: {
        ITavoAudioTrack* track = nullptr;
        if (!m_track || !clip || FAILED(clip->GetTrack(&track)) || track != m_track)
            break;
        // Clamped like the video board's insert, so any index keeps insertTopLevelItem and the
        // vector insert valid.
        const int at = std::clamp(clip->GetIndex(), 0, rowCount());
        m_rows.insert(m_rows.begin() + at, clip);
        m_list->insertTopLevelItem(at, new QTreeWidgetItem()); // owned by the list
        RefreshRows();
        break;
    }
    case SyncRemoving:
        // The row and its item go while the clip still exists. The index column of the rows after
        // it is refreshed at SyncRemoved.
        if (row >= 0) {
            if (row == m_dropRow)
                m_dropRow = -1;
            m_rows.erase(m_rows.begin() + row);
            delete m_list->takeTopLevelItem(row);
        }
        break;
    case SyncRemoved:
        RefreshRows();
        break;
    case SyncSelected:
        if (row >= 0) {
            QTreeWidgetItem* item = m_list->topLevelItem(row);
            // Single selection: clear first, then select. NoUpdate moves the current item without
            // another selection change.
            m_list->clearSelection();
            item->setSelected(true);
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            m_list->scrollToItem(item);
            // Focus is taken only when the list is visible.
            if (m_list->isVisible())
                m_list->setFocus();
        }
        break;
    case SyncDeselected:
        // Deselecting any clip of this board clears the whole selection, which holds at most one
        // row.
        if (row >= 0)
            m_list->clearSelection();
        break;
    case SyncTimeChanged:
    case SyncPropertyChanged:
        if (row >= 0)
            fillRow(row);
        break;
    default:
        break;
    }
    return 0;
}

// ---- the window ----

void CPtStoryboardWnd::ShowProject(ITavoProject* p) {
    // An open edit is dropped, not committed, before the boards let go of the objects it may point
    // at.
    cancelEdit();
    m_video.Rebuild(p);
    m_audio.Rebuild(p);
    // Undo and redo show another state of the same project: the person's place stays.
    if (!tavoui::RestoringState(m_ctrl)) {
        // Any other project change scrolls the strip back to its start.
        m_hs.position = 0;
        m_hs.offset = 0;
    }
    apply(kRepaint | kLayout);
}

HRESULT CPtStoryboardWnd::OnSyncNotify(ITavoUISyncView*, uint32_t classCode, uint32_t event, void* object) {
    // Release detaches from the control before anything else, and the event goes nowhere else.
    if (event == SyncCtrlReleasing) {
        DetachPictavoCtrl();
        return S_OK;
    }
    uint32_t mask = 0;
    if (event == SyncCommitPending) {
        commitEdit();
        return S_OK;
    }
    // Every other event reaches noteChange before the boards see it.
    noteChange(event, object);
    // The edit ends before the boards forget its object: a deselected object commits its text, an
    // object being removed drops it.
    if (m_editing && object == m_editObject) {
        if (event == SyncDeselected)
            commitEdit(); // the monitor still watches the object: the edit is checked as usual
        else if (event == SyncRemoving)
            cancelEdit();
    }
    switch (classCode) {
    case kTavoKindProject:
        switch (event) {
        case SyncProjectOpened:
            ShowProject(project());
            return S_OK;
        case SyncProjectClosing:
            ShowProject(nullptr);
            return S_OK;
        case SyncPlayStarted:
            commitEdit();
            // While playing, the whole window is disabled and m_playing makes every accept and
            // drop method refuse.
            m_playing = true;
            if (QWidget* w = WndHandle())
                w->setEnabled(false);
            return S_OK;
        case SyncPlayStopped:
            m_playing = false;
            if (QWidget* w = WndHandle())
                w->setEnabled(true);
            return S_OK;
        default:
            return S_OK;
        }
    case kTavoKindVideoClip:
    case kTavoKindTransition:
        mask = m_video.OnSync(classCode, event, object);
        // The mask is applied first so the layout includes the change, then showCell scrolls to
        // the selected cell. max picks whichever index is set, since the other is -1.
        if (event == SyncSelected) { // a clip selected elsewhere comes into view
            apply(mask);
            mask = 0;
            showCell(std::max(m_video.selectedClip(), m_video.selectedTrans()));
        }
        break;
    case kTavoKindAudioClip:
        mask = m_audio.OnSync(classCode, event, object);
        break;
    default:
        break;
    }
    apply(mask);
    return S_OK;
}

HRESULT CPtStoryboardWnd::OnLanguageChanged() {
    // Of this window's text, only the audio headings come from the language.
    m_audio.SetHeadings();
    return S_OK;
}

void CPtStoryboardWnd::apply(uint32_t mask) {
    // layout ends with its own repaint; the repeated update calls are merged by Qt into one paint.
    if (mask & kLayout)
        layout();
    if (mask & kRepaint)
        repaint();
}

void CPtStoryboardWnd::repaint() {
    // Only the board strip is invalidated; the audio list and scroll bar are child widgets that
    // paint themselves.
    if (QWidget* w = WndHandle())
        w->update(QRect(0, 0, w->width(), boardHeight()));
}

int CPtStoryboardWnd::pitch() const {
    // One cell unit holds a clip and the transition after it. The unit is at least 1 pixel, so the
    // divisions by it never divide by zero.
    return std::max(1, cfg().videoboardSize.width());
}

int CPtStoryboardWnd::boardHeight() const {
    // A negative configured height counts as 0.
    return std::max(0, cfg().videoboardSize.height());
}

void CPtStoryboardWnd::OnCreate() {
    QWidget* w = WndHandle();
    // Loaded into the cache before the first paint, so OnPaint finds the background.
    CPtPictureCache::Instance().Load(cfg().videoboardBackground,
                                     cfg().videoboardSize);    // before the first paint
    // The edit stays hidden with no size until beginEdit places it over a cell.
    m_edit = new CPtDurationEdit(w, [this] { cancelEdit(); }); // children of the window
    m_edit->setObjectName(QStringLiteral("durationEdit"));
    m_edit->setProperty("controlId", kEditId);
    m_edit->setGeometry(0, 0, 0, 0);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->hide();
    // editingFinished also fires when the edit loses focus, so leaving the edit commits it too.
    QObject::connect(m_edit, &QLineEdit::editingFinished, w, [this] { commitEdit(); });
    // A null point means the file drag ended or left; -2 then removes the marker.
    WatchFileDrags(w, [this](const QPoint* at) { m_video.setDropMark(at ? unitAt(*at) : -2); });
    m_audio.m_list = new CPtSBAudioListCtrl(*this, w);
    m_audio.m_list->setProperty("controlId", kAudioListId);
    m_audio.SetHeadings();
    m_scroll = new QScrollBar(Qt::Horizontal, w);
    m_scroll->setProperty("controlId", kScrollId);
    ApplySkinPalette(m_scroll);
    m_scroll->hide();
    QObject::connect(m_scroll, &QScrollBar::valueChanged, w, [this](int v) { scrollTo(v); });
    // m_list exists only from here on, so this is the first Rebuild that fills the tree.
    m_audio.Rebuild(project());
    layout();
}

void CPtStoryboardWnd::OnResize(const QSize&) {
    commitEdit();
    layout();
}

void CPtStoryboardWnd::layout() {
    // The extra empty cell lets the strip scroll one unit past the last clip, to where the end
    // drop marker is drawn.
    m_hs.count = m_video.clipCount() + 1; // one empty cell at the end
    QWidget* w = WndHandle();
    if (!w)
        return;
    const int width = w->width(), height = w->height();
    // Whole units that fit: width 500 with pitch 120 gives 4.
    m_hs.visible = width / pitch();
    // Settled again with the current position after count and visible may have changed.
    m_hs.settle(m_hs.position, pitch());
    const int barHeight = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect bar(0, height - barHeight, width, barHeight);
    m_hs.syncBar(m_scroll, &bar);
    if (m_audio.m_list) {
        // The audio list fills from the board's bottom down to the scroll bar when the strip
        // scrolls, otherwise down to the window's bottom.
        const int bottom = m_hs.scrolls() ? bar.top() : height;
        m_audio.m_list->setGeometry(0, boardHeight(), width, std::max(bottom - boardHeight(), 0));
    }
    repaint();
}

void CPtStoryboardWnd::scrollTo(int position) {
    // The edit's geometry is fixed when it opens and does not move with the strip, so scrolling
    // commits it first.
    commitEdit();
    m_hs.settle(position, pitch());
    m_hs.syncBar(m_scroll);
    repaint();
}

void CPtStoryboardWnd::OnHScroll(int code) {
    // kLineUp moves back one unit; every other code moves forward one.
    scrollTo(m_hs.position + (code == kLineUp ? -1 : 1));
}

// ---- geometry ----

QRect CPtStoryboardWnd::clipCellRect(int i) const {
    // Unit i starts at i × pitch plus the scroll offset, and the configured rectangles are
    // relative to it. With pitch 120 and offset -240, clip 3's cell starts at x = 120.
    return ToQRect(cfg().videoClip.position).translated(i * pitch() + m_hs.offset, 0);
}
QRect CPtStoryboardWnd::clipPosterRect(int i) const {
    return ToQRect(cfg().videoClip.poster).translated(clipCellRect(i).topLeft());
}
QRect CPtStoryboardWnd::clipDurationRect(int i) const {
    return ToQRect(cfg().videoClip.renderEdit).translated(clipCellRect(i).topLeft());
}
QRect CPtStoryboardWnd::transCellRect(int i) const {
    return ToQRect(cfg().videoTrans.position).translated(i * pitch() + m_hs.offset, 0);
}
QRect CPtStoryboardWnd::transPosterRect(int i) const {
    return ToQRect(cfg().videoTrans.poster).translated(transCellRect(i).topLeft());
}

int CPtStoryboardWnd::unitAt(const QPoint& at) const {
    // Outside the strip's height, left of cell 0, or over the empty end cell the result is -1. A
    // drop marker of -1 is drawn after the last clip.
    if (at.y() < 0 || at.y() >= boardHeight())
        return -1;
    const int x = at.x() - m_hs.offset;
    if (x < 0)
        return -1;
    // x = 250 with pitch 120 gives unit 2.
    const int unit = x / pitch();
    return unit < m_video.clipCount() ? unit : -1;
}

QString CPtStoryboardWnd::clipDurationText(int i) const {
    return TimeText(pt::settings::getInt64(m_video.clip(i)->GetPropertyBag(), Key::RenderDuration));
}

QString CPtStoryboardWnd::transDurationText(int i) const {
    ITavoVideoTrans* t = m_video.transition(i);
    // Empty when clip i has no transition after it.
    return t ? TimeText(pt::settings::getInt64(t->GetPropertyBag(), Key::RenderDuration)) : QString();
}

// ---- painting ----

void CPtStoryboardWnd::OnPaint(QPainter& p, const QRect&) {
    QWidget* w = WndHandle();
    // Paint calls WndHandle's result without a null check.
    const QRect board(0, 0, w->width(), boardHeight());
    const auto& c = cfg();
    CPtPictureCache& cache = CPtPictureCache::Instance();
    if (const QPixmap* tile = cache.Load(c.videoboardBackground, c.videoboardSize))
        p.drawTiledPixmap(board, *tile, QPoint(-m_hs.offset % tile->width(), 0));
    else
        p.fillRect(board, QColor(0x25, 0x2A, 0x32));

    const int count = m_video.clipCount();
    // The visible units plus one spare on each side. With offset -250, pitch 120 and width 500,
    // first is 250/120 - 1 = 1 and last is min(count - 1, 750/120 + 1 = 7).
    const int first = std::max(0, -m_hs.offset / pitch() - 1);
    const int last = std::min(count - 1, (w->width() - m_hs.offset) / pitch() + 1);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    p.setFont(font);
    const QPen selection(QColor::fromRgba(kSelectionBlue), 3);
    for (int i = first; i <= last; ++i) {
        ITavoVideoClip* clip = m_video.clip(i);
        const QRect cell = clipCellRect(i);
        // The frame is drawn before the poster, so the poster covers any part of it that overlaps.
        if (i == m_video.selectedClip()) {
            p.setPen(selection);
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell);
        }
        const QRect poster = clipPosterRect(i);
        QString posterPath;
        ClipPosterPath(clip, &posterPath);
        // A poster not found in the cache is replaced by a dark box showing the file's display
        // name, elided to about two lines of the poster's width.
        if (const QPixmap* pixmap = cache.Find(posterPath, poster.size())) {
            p.drawPixmap(poster, *pixmap);
        } else {
            p.fillRect(poster, QColor(0x14, 0x17, 0x1C));
            p.setPen(QColor(0x8A, 0x93, 0xA0));
            const QString name =
                DisplayName(qs(pt::settings::getText(clip->GetPropertyBag(), Key::SourceFile)));
            p.drawText(poster.adjusted(3, 3, -3, -3), Qt::AlignCenter | Qt::TextWrapAnywhere,
                       p.fontMetrics().elidedText(name, Qt::ElideMiddle, poster.width() * 2 - 12));
        }
        // The missing-media mark is drawn over the poster or the placeholder.
        if (ClipMediaMissing(m_ctrl, clip->GetPropertyBag()))
            PaintMissingMark(p, poster);
        p.setPen(SkinTextColor());
        p.drawText(clipDurationRect(i), Qt::AlignCenter, clipDurationText(i));

        // The transition after the last clip is never shown.
        ITavoVideoTrans* trans = m_video.transition(i);
        if (i + 1 >= count || !trans)
            continue;
        const QRect tcell = transCellRect(i);
        if (i == m_video.selectedTrans()) {
            p.setPen(selection);
            p.setBrush(Qt::NoBrush);
            p.drawRect(tcell);
        }
        char16_t icon[1024] = {};
        // The zero-filled buffer ends empty unless the call writes a path. The icon is drawn only
        // on S_OK with a non-empty path that the cache holds.
        if (GetTransitionIcon(trans, icon) == S_OK && icon[0]) {
            const QRect picture = transPosterRect(i);
            if (const QPixmap* pixmap = cache.Find(QString::fromUtf16(icon), picture.size()))
                p.drawPixmap(picture, *pixmap);
        }
        p.setPen(SkinTextColor());
        p.drawText(ToQRect(c.videoTrans.renderEdit).translated(tcell.topLeft()), Qt::AlignCenter,
                   transDurationText(i));
    }
    if (m_video.dropMark() != -2) {
        // -1 puts the marker after the last clip. Otherwise it is a 3-pixel bar at the left edge
        // of unit index, from the top down to the clip cell's bottom.
        const int index = m_video.dropMark() == -1 ? count : m_video.dropMark();
        const QRect clipRect = ToQRect(c.videoClip.position);
        p.fillRect(QRect(index * pitch() + m_hs.offset, 0, 3, clipRect.bottom() + 1),
                   QColor::fromRgba(kSelectionBlue));
    }
}

// ---- mouse and keys ----

void CPtStoryboardWnd::press(const QPoint& at) {
    if (QWidget* w = WndHandle())
        w->setFocus();
    if (!m_ctrl || at.y() < 0 || at.y() >= boardHeight())
        return;
    // Clip cells are tested before transition cells, so where they overlap the clip wins. Clicking
    // the already selected cell sends nothing.
    for (int i = 0; i < m_video.clipCount(); ++i)
        if (clipCellRect(i).contains(at)) {
            if (i != m_video.selectedClip())
                m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, m_video.clip(i));
            return;
        }
    // Only transitions before the last clip have cells.
    for (int i = 0; i + 1 < m_video.clipCount(); ++i)
        if (transCellRect(i).contains(at)) {
            if (i != m_video.selectedTrans() && m_video.transition(i))
                m_ctrl->Notify(nullptr, kTavoKindTransition, SyncSelected, m_video.transition(i));
            return;
        }
    // Outside every cell: the selection of this board ends. Its deselection goes through the
    // control so that the control's selection (and monitor) end too and the same clip can be
    // selected again with a click.
    if (m_video.selectedClip() >= 0)
        m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncDeselected, m_video.clip(m_video.selectedClip()));
    else if (m_video.selectedTrans() >= 0)
        m_ctrl->Notify(nullptr, kTavoKindTransition, SyncDeselected,
                       m_video.transition(m_video.selectedTrans()));
    // The reset always ends a click outside every cell, whether or not a deselection was sent.
    m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncReset, nullptr);
}

void CPtStoryboardWnd::OnMousePress(QMouseEvent* event) {
    commitEdit();
    if (event->button() != Qt::LeftButton)
        return;
    // The press point is kept so a later move can measure the drag distance from it.
    m_pressAt = event->position().toPoint();
    press(m_pressAt);
    m_pressed = true;
}

void CPtStoryboardWnd::OnMouseRelease(QMouseEvent*) {
    m_pressed = false;
}

void CPtStoryboardWnd::OnMouseMove(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // With no left button down the press state is dropped and only the tooltip follows the mouse.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_pressed = false;
        updateToolTip(at);
        return;
    }
    const int sel = m_video.selectedClip();
    // A drag starts only when the press began inside the selected clip's cell and the mouse has
    // moved at least startDragDistance (Manhattan). Clearing m_pressed stops a second drag in the
    // same press.
    if (m_pressed && sel >= 0 && clipCellRect(sel).contains(m_pressAt) &&
        (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressed = false;
        startVideoDrag();
    }
}

void CPtStoryboardWnd::OnMouseDoubleClick(QMouseEvent* event) {
    commitEdit();
    if (event->button() != Qt::LeftButton || !m_ctrl)
        return;
    const QPoint at = event->position().toPoint();
    if (at.y() < 0 || at.y() >= boardHeight())
        return;
    // The selection read next is whatever m_video holds after this press.
    press(at);
    m_pressed = false;
    const int sel = m_video.selectedClip();
    if (sel >= 0) {
        // Only picture clips get a duration edit; a double click on any other clip does nothing
        // more.
        if (m_video.clip(sel)->GetMediaKind() == kTavoMediaPicture) {
            m_editObject = m_video.clip(sel);
            m_editClass = kTavoKindVideoClip;
            beginEdit();
        }
        return;
    }
    if (m_video.selectedTrans() >= 0) {
        m_editObject = m_video.transition(m_video.selectedTrans());
        m_editClass = kTavoKindTransition;
        beginEdit();
        return;
    }
    // On no cell, browsing adds visual material at the clicked unit, or with -1 past the last
    // clip.
    m_ctrl->BrowseAddVisual(0, unitAt(at));
}

void CPtStoryboardWnd::beginEdit() {
    // Precondition: m_editObject and m_editClass are set, and the matching selection index names
    // the edited cell.
    if (!m_edit || !m_editObject)
        return;
    QRect rect;
    IPtDataPropertyBag* bag = nullptr;
    if (m_editClass == kTavoKindVideoClip) {
        rect = clipDurationRect(m_video.selectedClip());
        bag = static_cast<ITavoVideoClip*>(m_editObject)->GetPropertyBag();
    } else {
        const int i = m_video.selectedTrans();
        rect = ToQRect(cfg().videoTrans.renderEdit).translated(transCellRect(i).topLeft());
        bag = static_cast<ITavoVideoTrans*>(m_editObject)->GetPropertyBag();
    }
    m_editing = true;
    m_edit->setGeometry(rect);
    // Shown in whole seconds; the division truncates any fraction.
    m_edit->setText(QString::number(pt::settings::getInt64(bag, Key::RenderDuration) / kTavoOneSecond));
    m_edit->show();
    m_edit->selectAll();
    m_edit->setFocus();
}

void CPtStoryboardWnd::commitEdit() {
    if (!m_editing)
        return;
    // Hiding the edit can emit editingFinished again; with m_editing already false that call
    // returns at once.
    m_editing = false; // first: hiding the edit ends its editing once more
    // Copied before clearing, since the members are reset before the request.
    void* object = m_editObject;
    const uint32_t cls = m_editClass;
    m_editObject = nullptr;
    const QString text = m_edit ? m_edit->text().trimmed() : QString();
    if (m_edit) {
        m_edit->hide();
        m_edit->clear();
    }
    // Text such as "7 s" requests 7 × kTavoOneSecond. Text without a leading number, or a lost
    // object, requests nothing.
    const std::optional<int64_t> seconds = leadingNumber(text);
    if (!seconds || !object)
        return;
    // A refused value leaves the stored one, which the board shows.
    tavoui::edits::RequestLength(cls, object, *seconds * kTavoOneSecond);
    repaint();
}

void CPtStoryboardWnd::cancelEdit() {
    // Cleared before hide, so an editingFinished caused by hiding commits nothing.
    m_editing = false;
    m_editObject = nullptr;
    if (m_edit) {
        m_edit->hide();
        m_edit->clear();
    }
}

void CPtStoryboardWnd::OnKeyPress(QKeyEvent* event) {
    if (!m_ctrl)
        return;
    switch (event->key()) {
    case Qt::Key_Delete: {
        const int sel = m_video.selectedClip();
        // Removes the selected clip by its track's level and the clip's own index.
        if (sel >= 0 && m_video.track())
            m_ctrl->RemoveVideoClip(static_cast<int32_t>(m_video.track()->GetLevel()),
                                    m_video.clip(sel)->GetIndex());
        break;
    }
    case Qt::Key_Left:
        selectNeighbour(-1);
        break;
    case Qt::Key_Right:
        selectNeighbour(1);
        break;
    case Qt::Key_Home:
        if (m_video.clipCount() > 0)
            m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, m_video.clip(0));
        // Home and End also scroll to the matching end of the strip.
        scrollTo(0);
        break;
    case Qt::Key_End:
        if (m_video.clipCount() > 0)
            m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, m_video.clip(m_video.clipCount() - 1));
        // count includes the empty end cell, so this asks for a position past the end and leaves
        // the limit to settle.
        scrollTo(m_hs.count);
        break;
    default:
        break;
    }
}

void CPtStoryboardWnd::showCell(int i) {
    // Scrolls only as far as needed. With visible 4 and position 2, cell 8 scrolls to 5, which
    // makes 8 the last visible cell, and cell 0 scrolls to 0.
    if (i >= 0 && m_hs.visible > 0 && (i < m_hs.position || i >= m_hs.position + m_hs.visible))
        scrollTo(i < m_hs.position ? i : i - m_hs.visible + 1);
}

// Left and Right walk clip, transition, clip … along the strip.
void CPtStoryboardWnd::selectNeighbour(int step) {
    const int count = m_video.clipCount();
    if (count == 0)
        return;
    // Position on the strip: clip i at 2i, its transition at 2i + 1.
    int at = -1;
    if (m_video.selectedClip() >= 0)
        at = 2 * m_video.selectedClip();
    else if (m_video.selectedTrans() >= 0)
        at = 2 * m_video.selectedTrans() + 1;
    // With nothing selected, Right picks clip 0 and Left picks the last clip. Moves past either
    // end clamp to the same position and send nothing.
    const int next = at < 0 ? (step > 0 ? 0 : 2 * (count - 1)) : std::clamp(at + step, 0, 2 * (count - 1));
    if (next == at)
        return;
    const int i = next / 2;
    if (next % 2 == 0)
        m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, m_video.clip(i));
    else if (m_video.transition(i))
        m_ctrl->Notify(nullptr, kTavoKindTransition, SyncSelected, m_video.transition(i));
}

void CPtStoryboardWnd::OnWheel(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // One unit per 120 of delta, one wheel notch, on the larger axis. Wheeling forward moves left:
    // y = 240 gives position - 2, and deltas under 120 give 0.
    const int steps = (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 120;
    if (steps != 0)
        scrollTo(m_hs.position - steps);
    // Accepted even when the strip does not move.
    event->accept();
}

void CPtStoryboardWnd::updateToolTip(const QPoint& at) {
    QWidget* w = WndHandle();
    if (!w)
        return;
    QString tip;
    // The loop ends at the first cell hit, and a unit's clip cell is tested before its transition
    // cell.
    for (int i = 0; i < m_video.clipCount() && tip.isEmpty(); ++i) {
        if (clipCellRect(i).contains(at)) {
            IPtDataPropertyBag* bag = m_video.clip(i)->GetPropertyBag();
            tip = QStringLiteral("%1\n%2").arg(DisplayName(qs(pt::settings::getText(bag, Key::SourceFile))),
                                               clipDurationText(i));
        } else if (i + 1 < m_video.clipCount() && transCellRect(i).contains(at) && m_video.transition(i)) {
            tip = QStringLiteral("%1\n%2").arg(TransitionName(m_video.transition(i)), transDurationText(i));
        }
    }
    // Set only when the text changes, so moves within the same cell leave the tip as it is.
    if (w->toolTip() != tip)
        w->setToolTip(tip);
}

// ---- drags ----

void CPtStoryboardWnd::startVideoDrag() {
    const int sel = m_video.selectedClip();
    if (sel < 0 || !m_ctrl)
        return;
    ITavoVideoClip* clip = m_video.clip(sel);
    QString posterPath;
    ClipPosterPath(clip, &posterPath);
    // The poster in the cache at the cell's size becomes the drag picture; it is null when it is
    // not cached.
    dragClip(WndHandle(), kPtBVideo, kTavoKindVideoClip, clip,
             CPtPictureCache::Instance().Find(posterPath, clipPosterRect(sel).size()));
}

void CPtStoryboardWnd::startAudioDrag(int row) {
    if (!m_ctrl)
        return;
    dragClip(m_audio.list(), kPtBAudio, kTavoKindAudioClip, m_audio.row(row));
}

Qt::DropAction CPtStoryboardWnd::acceptVideo(const QMimeData* mime, Qt::DropActions actions) const {
    if (!m_ctrl || m_playing)
        return Qt::IgnoreAction;
    // Material of either kind is always copied; a strip clip moves or copies as MoveOrCopy picks,
    // and an audio clip from this list is refused.
    if (HasFormat(mime, kPtMVideo) || HasFormat(mime, kPtMAudio))
        return Qt::CopyAction;
    if (HasFormat(mime, kPtBVideo))
        return MoveOrCopy(actions);
    return Qt::IgnoreAction;
}

Qt::DropAction CPtStoryboardWnd::acceptAudio(const QMimeData* mime, Qt::DropActions actions) const {
    if (!m_ctrl || m_playing)
        return Qt::IgnoreAction;
    // Also takes local files, which dropEvent handles before any payload.
    if (!CTavoUIWnd::LocalFiles(mime).isEmpty() || HasFormat(mime, kPtMVideo) || HasFormat(mime, kPtMAudio))
        return Qt::CopyAction;
    if (HasFormat(mime, kPtBAudio))
        return MoveOrCopy(actions);
    return Qt::IgnoreAction;
}

Qt::DropAction CPtStoryboardWnd::OnDragEnter(const QMimeData* mime, Qt::DropActions actions,
                                             const QPoint& at) {
    // A drag entering the window commits any open edit, then acts as a move.
    commitEdit();
    return OnDragOver(mime, actions, at);
}

Qt::DropAction CPtStoryboardWnd::OnDragOver(const QMimeData* mime, Qt::DropActions actions,
                                            const QPoint& at) {
    const Qt::DropAction action = acceptVideo(mime, actions);
    // A refused drag removes the marker; an accepted one marks the unit under the mouse.
    m_video.setDropMark(action == Qt::IgnoreAction ? -2 : unitAt(at));
    return action;
}

void CPtStoryboardWnd::OnDragLeave() {
    m_video.setDropMark(-2);
}

Qt::DropAction CPtStoryboardWnd::OnDropEx(const QMimeData* mime, Qt::DropAction action, const QPoint& at) {
    m_video.setDropMark(-2);
    if (!m_ctrl || m_playing)
        return Qt::IgnoreAction;
    const int target = unitAt(at);
    // Material video is inserted at the target unit; material audio is always appended to the
    // audio track.
    if (HasFormat(mime, kPtMVideo)) {
        const QStringList files = MaterialFiles(mime, kPtMVideo);
        return AddFilesInOrder(m_ctrl, 0, target, files, false, false, WndHandle()) > 0 ? Qt::CopyAction
                                                                                        : Qt::IgnoreAction;
    }
    if (HasFormat(mime, kPtMAudio)) {
        const QStringList files = MaterialFiles(mime, kPtMAudio);
        return AddFilesInOrder(m_ctrl, 0, -1, files, true, false, WndHandle()) > 0 ? Qt::CopyAction
                                                                                   : Qt::IgnoreAction;
    }
    auto* clip = static_cast<ITavoVideoClip*>(ResolveClip(project(), mime, kPtBVideo, kTavoKindVideoClip));
    if (!clip || (action != Qt::MoveAction && action != Qt::CopyAction))
        return Qt::IgnoreAction;
    ITavoVideoTrack* track = nullptr;
    // Only clips of the mirrored video track are moved or copied here.
    if (FAILED(clip->GetTrack(&track)) || track != m_video.track())
        return Qt::IgnoreAction;
    // A drop that leaves the clip where it is does nothing and reports nothing.
    if (LandsInPlace(action, clip->GetIndex(), m_video.clipCount(), target))
        return Qt::IgnoreAction; // nothing to do, nothing to remove
    // Cleared before the insert and read after it, so the action is reported only when something
    // set m_lastAdded during the call.
    m_lastAdded = nullptr;
    m_ctrl->InsertVideoCopy(0, target, clip);
    return m_lastAdded ? action : Qt::IgnoreAction;
}

void CPtStoryboardWnd::OnDropFiles(const QStringList& files, const QPoint& at) {
    m_video.setDropMark(-2);
    if (!m_ctrl || m_playing)
        return;
    QStringList visual, audio;
    // Visual files go to the strip at the unit; audio files are appended to the audio track.
    SplitByKind(files, &visual, &audio);
    const int target = unitAt(at);
    AddFilesInOrder(m_ctrl, 0, target, visual, false, true, WndHandle());
    AddFilesInOrder(m_ctrl, 0, -1, audio, true, true, WndHandle());
}

Qt::DropAction CPtStoryboardWnd::dropOnAudio(const QMimeData* mime, Qt::DropAction action, int row) {
    if (!m_ctrl || m_playing)
        return Qt::IgnoreAction;
    // Mirrors OnDropEx: material video is appended to the strip, material audio is inserted at the
    // row.
    if (HasFormat(mime, kPtMVideo))
        return AddFilesInOrder(m_ctrl, 0, -1, MaterialFiles(mime, kPtMVideo), false, false, WndHandle()) > 0
                   ? Qt::CopyAction
                   : Qt::IgnoreAction;
    if (HasFormat(mime, kPtMAudio))
        return AddFilesInOrder(m_ctrl, 0, row, MaterialFiles(mime, kPtMAudio), true, false, WndHandle()) > 0
                   ? Qt::CopyAction
                   : Qt::IgnoreAction;
    auto* clip = static_cast<ITavoAudioClip*>(ResolveClip(project(), mime, kPtBAudio, kTavoKindAudioClip));
    // The clip must be a row of this board.
    if (!clip || m_audio.rowOf(clip) < 0 || (action != Qt::MoveAction && action != Qt::CopyAction))
        return Qt::IgnoreAction;
    if (LandsInPlace(action, clip->GetIndex(), m_audio.rowCount(), row))
        return Qt::IgnoreAction;
    // As in OnDropEx, success is known only from m_lastAdded being set during the insert.
    m_lastAdded = nullptr;
    m_ctrl->InsertAudioCopy(0, row, clip);
    return m_lastAdded ? action : Qt::IgnoreAction;
}

void CPtStoryboardWnd::dropFilesOnAudio(const QStringList& files, int row) {
    if (!m_ctrl || m_playing)
        return;
    QStringList visual, audio;
    SplitByKind(files, &visual, &audio);
    // Visual files are appended to the strip; audio files go in at the row.
    AddFilesInOrder(m_ctrl, 0, -1, visual, false, true, WndHandle());
    AddFilesInOrder(m_ctrl, 0, row, audio, true, true, WndHandle());
}

// ---- export ----

PT_EXTERN_C HRESULT CreateTavoUIStoryboardWndCtrl(IPtStoryboardCtrl** view) {
    // The exported factory that makes a storyboard window through CreateView.
    return CreateView<CPtStoryboardWnd>(view);
}
