// CGroupListCtrl: the scrolling list of a material window. Collapsible groups stacked top to bottom,
// each a grid of material cells (poster and name), with selection, in-place renaming of groups, the
// search filter, tool tips, drags out and drops in (handed to the window through IGLCEventListener).
//
// Layout (list width W): columns c = max(1, (W - 20) / 104); a header of 20; an expanded group with
// n > 0 visible cells adds ceil(n / c) * 120 + 40; cell k sits at (20 + (k mod c) * 104,
// 40 + (k div c) * 120) from its group's top left, 104 x 120. Only the rows in view are painted; a
// poster is read from its file after the paint that first needs it (never inside paintEvent) and kept.
//
// Ownership: a QWidget owned by its parent window; the listener is borrowed. Threads: GUI only.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

class IGLCEventListener;
class QLineEdit;

namespace material::wnd {

struct GroupCell {
    int32_t id = -1; // material id
    QString name;
    QString poster; // usable path
    QString description;
    bool selected = false;
    bool hover = false;
    bool visible = true; // the search filter
    QRect rect;          // list coordinates (content, unscrolled)
};

struct ListGroup {
    QString caption;
    int32_t id = -1; // catalogue group id
    bool expanded = true;
    bool selected = false;
    std::vector<GroupCell> cells;
    QRect rect;
};

// The layout rule, as pure functions (shared by the list and its tests).
int columnsFor(int width);
int groupHeight(int visibleCells, int columns, bool expanded);

class CGroupListCtrl final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CGroupListCtrl(IGLCEventListener* listener, QWidget* parent);

    // Glyphs of the header's expand and collapse mark; false when either is null.
    bool setGlyphs(const QPixmap& expanded, const QPixmap& collapsed);
    // Asked for a new poster path when a cell's poster file is missing (empty: none could be made).
    void setPosterMaker(std::function<QString(int32_t materialId)> maker) {
        m_posterMaker = std::move(maker);
    }
    // Replaces labels in descriptions before they are shown as tips.
    void setTipTranslator(std::function<QString(const QString&)> t) { m_tipTranslator = std::move(t); }

    std::vector<ListGroup>& groups() { return m_groups; }
    const std::vector<ListGroup>& groups() const { return m_groups; }
    void clear();
    // Appends a group (expanded) and returns its index.
    int addGroup(const QString& caption, int32_t id);
    void addCell(int group, GroupCell cell);
    int indexOfGroup(int32_t id) const;
    // The group under a point in viewport coordinates, or -1.
    int groupAt(QPoint viewportPos) const;
    // (group, cell) of the cell hit at a viewport point (its rectangle less 4 pixels left, top and
    // right), or (-1, -1).
    std::pair<int, int> cellAt(QPoint viewportPos) const;
    int selectedGroup() const;
    void selectGroup(int group); // -1: none; also clears the cell selection
    void clearCellSelection();
    // The selected cells as (group, cell) in list order.
    std::vector<std::pair<int, int>> selectedCells() const;

    // Lower-cased, trimmed text; cells whose lower-cased name contains it stay visible. True when a
    // visibility changed (the list was laid out again then).
    bool setFilter(const QString& text);
    void relayout();
    void scrollToBottom();
    // Starts the in-place edit of a group's caption.
    void startRename(int group);
    // The group painted as the drop target (-1: none).
    void setDropGroup(int group);

    // The number of posters read so far (for tests and the benchmark).
    int postersLoaded() const { return m_postersLoaded; }
    // Reads the posters that painting asked for (normally from a zero timer).
    void loadPendingPosters();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPoint toContent(QPoint viewportPos) const;
    void paintGroup(QPainter& p, const ListGroup& g, const QRect& visible);
    void paintCell(QPainter& p, GroupCell& c);
    const QPixmap* poster(GroupCell& c);
    void finishRename(bool accept);
    uint32_t keyState(Qt::KeyboardModifiers m) const;
    void dragScroll(QPoint viewportPos);

    IGLCEventListener* m_listener;
    std::vector<ListGroup> m_groups;
    QString m_filter;
    QPixmap m_expanded, m_collapsed;
    int m_contentHeight = 0;
    int m_dropGroup = -1;

    // Mouse state of the left button.
    QPoint m_pressPos;
    std::pair<int, int> m_pressCell{-1, -1};
    bool m_selectOnRelease = false;   // a selected cell pressed without Control
    bool m_deselectOnRelease = false; // a selected cell pressed with Control
    bool m_dragStarted = false;

    QLineEdit* m_editor = nullptr;
    int m_editGroup = -1;

    QHash<QString, QPixmap> m_posters;
    QSet<int32_t> m_pending; // material ids whose poster painting asked for
    QSet<QString> m_missing; // poster files that could not be read nor made again
    QTimer m_posterTimer;
    int m_postersLoaded = 0;
    std::function<QString(int32_t)> m_posterMaker;
    std::function<QString(const QString&)> m_tipTranslator;
};

} // namespace material::wnd
