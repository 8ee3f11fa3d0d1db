/*
 * Implements the widget that forwards Qt events to its CTavoUIWnd, and the window operations over
 * that widget. Drags take one of two paths: the widget itself answers local-file drags with the
 * copy action and hands them to OnDropFiles, and it offers everything else to OnDragEnter,
 * OnDragOver, OnDropEx and OnDrop. The widget also runs the edge auto-scroll timer, whose ticks
 * reach OnDragScroll and from there OnHScroll and OnVScroll. The widget holds a reference to its
 * owner, and the owner holds a guarded pointer to the widget.
 */
#include "ui_wnd.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {
// Only this bit of the style passed to WndCreate is read; it decides whether the widget starts
// shown.
constexpr uint32_t kVisibleStyle = 0x10000000;
// WndSetPos flag bits; every other bit is ignored.
constexpr uint32_t kNoSize = 0x1, kNoMove = 0x2, kNoZOrder = 0x4, kShowWindow = 0x40, kHideWindow = 0x80;
} // namespace

CTavoUIWidget::CTavoUIWidget(CTavoUIWnd& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The timer repeats: each start waits kScrollDelayMs, and the first tick switches it to
    // kScrollIntervalMs for the ticks after.
    m_scrollTimer.setSingleShot(false);
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] {
        m_scrollTimer.setInterval(CTavoUIWnd::kScrollIntervalMs);
        if (m_scrollEdges)
            m_owner.OnDragScroll(m_scrollEdges);
    });
}

void CTavoUIWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    m_owner.OnPaint(painter, event->rect());
}
void CTavoUIWidget::resizeEvent(QResizeEvent* event) {
    m_owner.OnResize(event->size());
}
void CTavoUIWidget::mousePressEvent(QMouseEvent* event) {
    m_owner.OnMousePress(event);
}
void CTavoUIWidget::mouseReleaseEvent(QMouseEvent* event) {
    m_owner.OnMouseRelease(event);
}
void CTavoUIWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    m_owner.OnMouseDoubleClick(event);
}
void CTavoUIWidget::mouseMoveEvent(QMouseEvent* event) {
    m_owner.OnMouseMove(event);
}
void CTavoUIWidget::leaveEvent(QEvent*) {
    m_owner.OnMouseLeave();
}
void CTavoUIWidget::wheelEvent(QWheelEvent* event) {
    m_owner.OnWheel(event);
}
void CTavoUIWidget::keyPressEvent(QKeyEvent* event) {
    m_owner.OnKeyPress(event);
}

void CTavoUIWidget::updateAutoScroll(const QPoint& at) {
    // With kScrollInset 11 and a width of 200, x 0..10 scrolls left and x 189..199 scrolls right;
    // a corner point sets one horizontal and one vertical bit.
    const int inset = CTavoUIWnd::kScrollInset;
    int edges = 0;
    if (at.x() < inset)
        edges |= CTavoUIWnd::kScrollLeft;
    else if (at.x() >= width() - inset)
        edges |= CTavoUIWnd::kScrollRight;
    if (at.y() < inset)
        edges |= CTavoUIWnd::kScrollUp;
    else if (at.y() >= height() - inset)
        edges |= CTavoUIWnd::kScrollDown;
    // The timer restarts only when the set of edges changes. A drag moving along one edge keeps
    // its cadence, while sliding from the left edge into the top-left corner starts a new delay.
    if (edges == m_scrollEdges)
        return;
    m_scrollEdges = edges;
    if (edges)
        m_scrollTimer.start(CTavoUIWnd::kScrollDelayMs);
    else
        m_scrollTimer.stop();
}

void CTavoUIWidget::dragEnterEvent(QDragEnterEvent* event) {
    const QPoint at = event->position().toPoint();
    // Decided once on entry and kept for the rest of the drag, so the move, leave and drop
    // handling stay on the same path.
    m_fileDrag = !CTavoUIWnd::LocalFiles(event->mimeData()).isEmpty();
    // File drags never reach OnDragEnter. A refused enter means Qt sends this widget no further
    // move or drop events for that drag.
    const Qt::DropAction action = !m_owner.AcceptsDrops() ? Qt::IgnoreAction
                                  : m_fileDrag
                                      ? Qt::CopyAction
                                      : m_owner.OnDragEnter(event->mimeData(), event->possibleActions(), at);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    // Auto-scroll starts only for an accepted drag. In dragMoveEvent it runs before the hooks are
    // asked, so the view scrolls even where OnDragOver refuses.
    updateAutoScroll(at);
}

void CTavoUIWidget::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint at = event->position().toPoint();
    updateAutoScroll(at);
    const Qt::DropAction action = !m_owner.AcceptsDrops() ? Qt::IgnoreAction
                                  : m_fileDrag
                                      ? Qt::CopyAction
                                      : m_owner.OnDragOver(event->mimeData(), event->possibleActions(), at);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CTavoUIWidget::dragLeaveEvent(QDragLeaveEvent*) {
    m_scrollEdges = 0;
    m_scrollTimer.stop();
    // File drags never told the hooks they entered, so they get no OnDragLeave either.
    if (!m_fileDrag)
        m_owner.OnDragLeave();
    m_fileDrag = false;
}

void CTavoUIWidget::dropEvent(QDropEvent* event) {
    m_scrollEdges = 0;
    m_scrollTimer.stop();
    const QPoint at = event->position().toPoint();
    // The list is decoded again from the dropped data rather than taken from m_fileDrag.
    const QStringList files = CTavoUIWnd::LocalFiles(event->mimeData());
    m_fileDrag = false;
    if (!m_owner.AcceptsDrops()) {
        event->ignore();
        return;
    }
    if (!files.isEmpty()) {
        // The drop is accepted before the hook runs, so the drag source sees the copy action
        // whatever OnDropFiles does.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        m_owner.OnDropFiles(files, at);
        return;
    }
    Qt::DropAction action = m_owner.OnDropEx(event->mimeData(), event->dropAction(), at);
    // OnDropEx wins when it returns an action. Otherwise OnDrop returning true accepts with the
    // action Qt proposed, and false refuses the drop.
    if (action == Qt::IgnoreAction && m_owner.OnDrop(event->mimeData(), event->dropAction(), at))
        action = event->dropAction();
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

CTavoUIWnd::~CTavoUIWnd() {
    // QPointer yields null when Qt's parent already deleted the widget, and deleting null does
    // nothing.
    delete m_widget.data();
}

HRESULT CTavoUIWnd::WndCreate(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id) {
    // A second create keeps the existing widget and reports S_FALSE; after WndDestroy the guarded
    // pointer is null and creation works again.
    if (m_widget)
        return S_FALSE;
    if (!parent || !rect)
        return E_FAIL;
    m_widget = new CTavoUIWidget(*this, parent); // owned by this object (and by Qt's parent)
    m_id = id;
    m_widget->setGeometry(rect->left, rect->top, rect->width(), rect->height());
    // OnCreate runs after the geometry is set and before visibility is applied, so a view can lay
    // out children from its final size.
    OnCreate();
    m_widget->setVisible((style & kVisibleStyle) != 0);
    return S_OK;
}

HRESULT CTavoUIWnd::WndDestroy() {
    if (!m_widget)
        return E_FAIL;
    delete m_widget.data();
    return S_OK;
}

HRESULT CTavoUIWnd::WndRefresh() {
    if (!m_widget)
        return E_FAIL;
    m_widget->update();
    return S_OK;
}

HRESULT CTavoUIWnd::WndSetPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                              uint32_t flags) {
    if (!m_widget)
        return E_FAIL;
    if (!(flags & kNoMove))
        m_widget->move(x, y);
    if (!(flags & kNoSize))
        m_widget->resize(std::max(0, cx), std::max(0, cy));
    // Restacking happens only among siblings, and places the widget just under insertAfter.
    if (!(flags & kNoZOrder) && insertAfter && insertAfter->parentWidget() == m_widget->parentWidget())
        m_widget->stackUnder(insertAfter);
    if (flags & kShowWindow)
        m_widget->show();
    // Hide is applied after show, so with both flags the widget ends hidden.
    if (flags & kHideWindow)
        m_widget->hide();
    return S_OK;
}

void CTavoUIWnd::OnDragScroll(int edges) {
    // Each edge bit is handled on its own, so a corner tick scrolls both ways once.
    if (edges & kScrollLeft)
        OnHScroll(kLineUp);
    if (edges & kScrollRight)
        OnHScroll(kLineDown);
    if (edges & kScrollUp)
        OnVScroll(kLineUp);
    if (edges & kScrollDown)
        OnVScroll(kLineDown);
}

QStringList CTavoUIWnd::LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        // One non-local URL empties the whole list, so a mixed drag goes to the drag hooks rather
        // than to OnDropFiles.
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}
