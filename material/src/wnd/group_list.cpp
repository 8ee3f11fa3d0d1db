#include "group_list.h"

#include "material/i_tavo_material_wnd.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace material::wnd {
namespace {

constexpr int kCellWidth = 104;
constexpr int kCellHeight = 120;
constexpr int kHeaderHeight = 20;
constexpr int kIndent = 20;
constexpr int kContentPad = 40; // from the group's top to the first row; also the bottom margin total
constexpr QRgb kBlue = 0xFF0000FF;
constexpr int kScrollStep = 40;
constexpr int kDragScrollInset = 16;

QString foldAscii(const QString& s) {
    QString out = s;
    for (QChar& ch : out)
        if (ch.unicode() >= 'A' && ch.unicode() <= 'Z')
            ch = QChar(ch.unicode() + 32);
    return out;
}

QFont arial9() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    return f;
}

} // namespace

int columnsFor(int width) {
    return std::max(1, (width - kIndent) / kCellWidth);
}

int groupHeight(int visibleCells, int columns, bool expanded) {
    if (!expanded || visibleCells <= 0)
        return kHeaderHeight;
    const int rows = (visibleCells + columns - 1) / columns;
    return kHeaderHeight + rows * kCellHeight + kContentPad;
}

CGroupListCtrl::CGroupListCtrl(IGLCEventListener* listener, QWidget* parent)
    : QAbstractScrollArea(parent), m_listener(listener) {
    setObjectName(QStringLiteral("GroupList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    setFocusPolicy(Qt::ClickFocus);
    verticalScrollBar()->setSingleStep(kScrollStep);
    m_posterTimer.setSingleShot(true);
    m_posterTimer.setInterval(0);
    connect(&m_posterTimer, &QTimer::timeout, this, [this] { loadPendingPosters(); });
}

bool CGroupListCtrl::setGlyphs(const QPixmap& expanded, const QPixmap& collapsed) {
    if (expanded.isNull() || collapsed.isNull())
        return false;
    m_expanded = expanded;
    m_collapsed = collapsed;
    viewport()->update();
    return true;
}

void CGroupListCtrl::clear() {
    finishRename(false);
    m_groups.clear();
    m_dropGroup = -1;
    relayout();
}

int CGroupListCtrl::addGroup(const QString& caption, int32_t id) {
    ListGroup g;
    g.caption = caption;
    g.id = id;
    m_groups.push_back(std::move(g));
    return int(m_groups.size()) - 1;
}

void CGroupListCtrl::addCell(int group, GroupCell cell) {
    if (group < 0 || group >= int(m_groups.size()))
        return;
    if (!m_filter.isEmpty())
        cell.visible = foldAscii(cell.name).contains(m_filter);
    m_groups[group].cells.push_back(std::move(cell));
}

int CGroupListCtrl::indexOfGroup(int32_t id) const {
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].id == id)
            return int(i);
    return -1;
}

QPoint CGroupListCtrl::toContent(QPoint p) const {
    return p + QPoint(0, verticalScrollBar()->value());
}

int CGroupListCtrl::groupAt(QPoint viewportPos) const {
    const QPoint p = toContent(viewportPos);
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].rect.contains(p))
            return int(i);
    return -1;
}

std::pair<int, int> CGroupListCtrl::cellAt(QPoint viewportPos) const {
    const int gi = groupAt(viewportPos);
    if (gi < 0 || !m_groups[gi].expanded)
        return {-1, -1};
    const QPoint p = toContent(viewportPos);
    const auto& cells = m_groups[gi].cells;
    for (size_t k = 0; k < cells.size(); ++k) {
        if (!cells[k].visible)
            continue;
        if (cells[k].rect.adjusted(4, 4, -4, 0).contains(p))
            return {gi, int(k)};
    }
    return {-1, -1};
}

int CGroupListCtrl::selectedGroup() const {
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].selected)
            return int(i);
    return -1;
}

void CGroupListCtrl::selectGroup(int group) {
    for (size_t i = 0; i < m_groups.size(); ++i)
        m_groups[i].selected = int(i) == group;
    clearCellSelection();
    viewport()->update();
}

void CGroupListCtrl::clearCellSelection() {
    for (ListGroup& g : m_groups)
        for (GroupCell& c : g.cells)
            c.selected = false;
    viewport()->update();
}

std::vector<std::pair<int, int>> CGroupListCtrl::selectedCells() const {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < m_groups.size(); ++i)
        for (size_t k = 0; k < m_groups[i].cells.size(); ++k)
            if (m_groups[i].cells[k].selected && m_groups[i].cells[k].visible && m_groups[i].expanded)
                out.emplace_back(int(i), int(k));
    return out;
}

bool CGroupListCtrl::setFilter(const QString& text) {
    m_filter = foldAscii(text.trimmed());
    bool changed = false;
    for (ListGroup& g : m_groups)
        for (GroupCell& c : g.cells) {
            const bool visible = m_filter.isEmpty() || foldAscii(c.name).contains(m_filter);
            changed = changed || visible != c.visible;
            c.visible = visible;
            c.selected = c.selected && visible; // Delete and drags act on what is seen only
        }
    if (changed)
        relayout();
    return changed;
}

void CGroupListCtrl::relayout() {
    const int columns = columnsFor(viewport()->width());
    int top = 0;
    for (ListGroup& g : m_groups) {
        int k = 0;
        for (GroupCell& c : g.cells) {
            if (!c.visible) {
                c.rect = QRect();
                continue;
            }
            c.rect = QRect(kIndent + (k % columns) * kCellWidth,
                           top + kContentPad + (k / columns) * kCellHeight, kCellWidth, kCellHeight);
            ++k;
        }
        g.rect = QRect(0, top, columns * kCellWidth + kIndent, groupHeight(k, columns, g.expanded));
        top += g.rect.height();
    }
    m_contentHeight = top;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    viewport()->update();
}

void CGroupListCtrl::scrollToBottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CGroupListCtrl::setDropGroup(int group) {
    if (group == m_dropGroup)
        return;
    m_dropGroup = group;
    viewport()->update();
}

void CGroupListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void CGroupListCtrl::scrollContentsBy(int, int) {
    if (m_editor && m_editGroup >= 0)
        m_editor->move(kIndent, m_groups[m_editGroup].rect.top() - verticalScrollBar()->value());
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------------
// Painting

void CGroupListCtrl::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const int offset = verticalScrollBar()->value();
    p.translate(0, -offset);
    const QRect visible = event->rect().translated(0, offset);
    for (const ListGroup& g : m_groups) {
        if (g.rect.bottom() < visible.top())
            continue;
        if (g.rect.top() > visible.bottom())
            break;
        paintGroup(p, g, visible);
    }
    if (!m_pending.isEmpty() && !m_posterTimer.isActive())
        m_posterTimer.start();
}

void CGroupListCtrl::paintGroup(QPainter& p, const ListGroup& g, const QRect& visible) {
    const QRect header(g.rect.left(), g.rect.top(), g.rect.width(), kHeaderHeight);
    const bool selected = g.selected || &g - m_groups.data() == m_dropGroup;
    const QPixmap& glyph = g.expanded ? m_expanded : m_collapsed;
    if (!glyph.isNull())
        p.drawPixmap(QRect(header.left() + 5, header.top() + 4, 10, 12), glyph);
    p.setFont(arial9());
    const QFontMetrics fm(p.font());
    const QRect text(header.left() + kIndent, header.top() + 2, fm.horizontalAdvance(g.caption) + 4,
                     fm.height());
    if (selected) {
        p.fillRect(text, QColor::fromRgba(kBlue));
        p.setPen(Qt::white);
    } else {
        p.setPen(Qt::black);
    }
    p.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, g.caption);
    QLinearGradient line(header.left() + kIndent, 0, g.rect.right(), 0);
    line.setColorAt(0, QColor::fromRgba(kBlue));
    line.setColorAt(1, Qt::white);
    p.fillRect(QRect(header.left() + kIndent, header.top() + kHeaderHeight, g.rect.width() - kIndent, 1),
               line);

    if (!g.expanded)
        return;
    // Only the rows in view: the first visible cell of the row at the top of the exposed area.
    const int columns = columnsFor(viewport()->width());
    const int firstRow = std::max(0, (visible.top() - g.rect.top() - kContentPad) / kCellHeight);
    const int lastRow = (visible.bottom() - g.rect.top() - kContentPad) / kCellHeight;
    auto& cells = const_cast<ListGroup&>(g).cells;
    if (m_filter.isEmpty()) {
        const size_t from = size_t(firstRow) * columns;
        const size_t to = std::min(cells.size(), size_t(lastRow + 1) * columns);
        for (size_t k = from; k < to; ++k)
            paintCell(p, cells[k]);
        return;
    }
    for (GroupCell& c : cells)
        if (c.visible && c.rect.intersects(visible))
            paintCell(p, c);
}

const QPixmap* CGroupListCtrl::poster(GroupCell& c) {
    auto it = m_posters.constFind(c.poster);
    if (it != m_posters.constEnd())
        return &it.value();
    if (!m_missing.contains(c.poster))
        m_pending.insert(c.id);
    return nullptr;
}

void CGroupListCtrl::paintCell(QPainter& p, GroupCell& c) {
    const QRect r = c.rect;
    if (c.selected) {
        p.setPen(QPen(QColor::fromRgba(kBlue), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
    const QRect posterRect(r.left() + 4, r.top() + 4, 96, 96);
    if (const QPixmap* pm = poster(c))
        p.drawPixmap(posterRect, *pm);
    else
        p.fillRect(posterRect, QColor(0xE8, 0xEB, 0xEF));
    p.setPen(Qt::black);
    p.setFont(arial9());
    const QRect nameRect(r.left(), r.top() + 100, kCellWidth, 20);
    const QString shown = QFontMetrics(p.font()).elidedText(c.name, Qt::ElideRight, kCellWidth - 4);
    p.drawText(nameRect, Qt::AlignCenter, shown);
}

void CGroupListCtrl::loadPendingPosters() {
    const QSet<int32_t> wanted = std::exchange(m_pending, {});
    bool any = false;
    for (ListGroup& g : m_groups)
        for (GroupCell& c : g.cells) {
            if (!wanted.contains(c.id) || m_posters.contains(c.poster))
                continue;
            if (!QFileInfo::exists(c.poster) && m_posterMaker) {
                // A cleared cache: the poster is made again from the material's file.
                const QString made = m_posterMaker(c.id);
                if (!made.isEmpty())
                    c.poster = made;
            }
            QImageReader reader(c.poster);
            reader.setScaledSize(QSize(96, 96));
            const QImage img = reader.read();
            if (img.isNull()) {
                m_missing.insert(c.poster);
                continue;
            }
            m_posters.insert(c.poster, QPixmap::fromImage(img));
            ++m_postersLoaded;
            any = true;
        }
    if (any)
        viewport()->update();
}

// ---------------------------------------------------------------------------------------------------
// Mouse and keys

uint32_t CGroupListCtrl::keyState(Qt::KeyboardModifiers m) const {
    uint32_t state = 0x1; // the left button
    if (m & Qt::ControlModifier)
        state |= 0x8;
    if (m & Qt::ShiftModifier)
        state |= 0x4;
    return state;
}

void CGroupListCtrl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    finishRename(true);
    const QPoint pos = event->position().toPoint();
    m_pressPos = pos;
    m_pressCell = cellAt(pos);
    m_selectOnRelease = m_deselectOnRelease = m_dragStarted = false;
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (m_pressCell.first >= 0) {
        ListGroup& g = m_groups[m_pressCell.first];
        GroupCell& c = g.cells[m_pressCell.second];
        if (control) {
            if (c.selected)
                m_deselectOnRelease = true;
            else
                c.selected = true;
        } else if (c.selected) {
            m_selectOnRelease = true;
        } else {
            clearCellSelection();
            c.selected = true;
        }
        for (ListGroup& other : m_groups)
            other.selected = false;
        viewport()->update();
        return;
    }
    const int gi = groupAt(pos);
    const QPoint content = toContent(pos);
    if (gi >= 0 && content.y() < m_groups[gi].rect.top() + kHeaderHeight) {
        selectGroup(gi);
        const QRect glyph(m_groups[gi].rect.left() + 5, m_groups[gi].rect.top() + 4, 10, 12);
        if (glyph.contains(content)) {
            m_groups[gi].expanded = !m_groups[gi].expanded;
            if (!m_groups[gi].expanded)
                for (GroupCell& c : m_groups[gi].cells)
                    c.selected = false; // a collapsed group's cells are not seen: not acted on
            relayout();
        }
        return;
    }
    selectGroup(-1);
}

void CGroupListCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) && m_pressCell.first >= 0 && !m_dragStarted &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragStarted = true;
        m_selectOnRelease = m_deselectOnRelease = false;
        if (!selectedCells().empty())
            m_listener->OnBeginDrag();
    }
}

void CGroupListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const auto cell = cellAt(event->position().toPoint());
    if (!m_dragStarted && cell == m_pressCell && cell.first >= 0) {
        GroupCell& c = m_groups[cell.first].cells[cell.second];
        if (m_selectOnRelease) {
            clearCellSelection();
            c.selected = true;
        } else if (m_deselectOnRelease) {
            c.selected = false;
        }
        viewport()->update();
    }
    m_pressCell = {-1, -1};
    m_selectOnRelease = m_deselectOnRelease = false;
}

void CGroupListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position().toPoint());
    if (cell.first >= 0) {
        m_listener->OnItemDoubleClick(m_groups[cell.first].cells[cell.second].id);
        return;
    }
    const int gi = groupAt(event->position().toPoint());
    if (gi >= 0 && toContent(event->position().toPoint()).y() < m_groups[gi].rect.top() + kHeaderHeight)
        startRename(gi);
}

void CGroupListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        m_listener->OnDeleteKey();
        return;
    }
    if (event->key() == Qt::Key_F2 && selectedGroup() >= 0) {
        startRename(selectedGroup());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CGroupListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto cell = cellAt(help->pos());
        if (cell.first < 0) {
            QToolTip::hideText();
            return true;
        }
        const GroupCell& c = m_groups[cell.first].cells[cell.second];
        QString tip = m_tipTranslator ? m_tipTranslator(c.description) : c.description;
        // A name too long for its cell is shown whole above the description.
        if (QFontMetrics(arial9()).horizontalAdvance(c.name) > kCellWidth - 4)
            tip = c.name + QLatin1Char('\n') + tip;
        QToolTip::showText(help->globalPos(), tip, viewport(),
                           c.rect.translated(0, -verticalScrollBar()->value()));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---------------------------------------------------------------------------------------------------
// Renaming

void CGroupListCtrl::startRename(int group) {
    if (group < 0 || group >= int(m_groups.size()))
        return;
    finishRename(false);
    m_editGroup = group;
    m_editor = new QLineEdit(m_groups[group].caption, viewport());
    m_editor->setObjectName(QStringLiteral("GroupNameEdit"));
    m_editor->setFont(arial9());
    m_editor->setGeometry(kIndent, m_groups[group].rect.top() - verticalScrollBar()->value(), 200,
                          kHeaderHeight);
    m_editor->selectAll();
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { finishRename(true); });
    connect(m_editor, &QLineEdit::editingFinished, this, [this] { finishRename(true); });
    m_editor->show();
    m_editor->setFocus();
}

void CGroupListCtrl::finishRename(bool accept) {
    if (!m_editor)
        return;
    QLineEdit* editor = std::exchange(m_editor, nullptr);
    const int group = std::exchange(m_editGroup, -1);
    const QString name = editor->text().trimmed();
    editor->hide();
    editor->deleteLater();
    if (!accept || group < 0 || group >= int(m_groups.size()) || name.isEmpty() ||
        name == m_groups[group].caption)
        return;
    if (m_listener->OnGroupRenamed(m_groups[group].id, reinterpret_cast<const char16_t*>(name.utf16())))
        m_groups[group].caption = name;
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------------
// Drops

void CGroupListCtrl::dragScroll(QPoint pos) {
    if (pos.y() < kDragScrollInset)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - kScrollStep / 2);
    else if (pos.y() > viewport()->height() - kDragScrollInset)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + kScrollStep / 2);
}

void CGroupListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    const QPoint pos = event->position().toPoint();
    const uint32_t effect =
        m_listener->OnDragEnter(event->mimeData(), keyState(event->modifiers()), pos.x(), pos.y());
    if (!effect) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::DropAction(effect));
    event->accept();
}

void CGroupListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    dragScroll(pos);
    const uint32_t effect =
        m_listener->OnDragOver(event->mimeData(), keyState(event->modifiers()), pos.x(), pos.y());
    if (!effect) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::DropAction(effect));
    event->accept();
}

void CGroupListCtrl::dragLeaveEvent(QDragLeaveEvent*) {
    m_listener->OnDragLeave();
}

void CGroupListCtrl::dropEvent(QDropEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The action was settled by the last drag-move; modifiers at the drop decide again.
    const Qt::DropAction action =
        event->mimeData()->hasUrls() &&
                !event->mimeData()->hasFormat(QString::fromLatin1(kMaterialVideoMime)) &&
                !event->mimeData()->hasFormat(QString::fromLatin1(kMaterialAudioMime))
            ? Qt::CopyAction
            : ((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    if (m_listener->OnDrop(event->mimeData(), uint32_t(action), pos.x(), pos.y())) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace material::wnd
