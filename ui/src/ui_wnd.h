// CTavoUIWnd, the window base of the three views: the five window operations of ITavoUIWnd over a
// child QWidget it creates on demand, and the drop plumbing. The widget forwards painting, mouse,
// key, size and drag events to virtual hooks that the views override; the base hooks do nothing.
//
// Drops: a drag of local files (text/uri-list from a file manager) is accepted with the copy action
// and delivered to OnDropFiles with decoded paths (any characters, new lines and quotes included);
// every other drag goes to the drag hooks. While a drag rests within kScrollInset pixels of an edge,
// OnDragScroll is called after kScrollDelayMs and then every kScrollIntervalMs; the base turns that
// into OnHScroll / OnVScroll.
//
// Ownership: the view object owns its widget (destroyed by Destroy or with the view); Qt's parent
// may also delete it first, which the view notices. Threads: the user-interface thread only.
#pragma once

#include "ui/tavo_ui.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>

class QMimeData;
class CTavoUIWnd;

// The widget of a CTavoUIWnd.
class CTavoUIWidget final : public QWidget {
    Q_OBJECT
public:
    CTavoUIWidget(CTavoUIWnd& owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateAutoScroll(const QPoint& at);

    CTavoUIWnd& m_owner;
    bool m_fileDrag = false;
    QTimer m_scrollTimer;
    int m_scrollEdges = 0; // kScrollLeft | kScrollRight | …
};

class CTavoUIWnd {
public:
    static constexpr int kScrollInset = 11;
    static constexpr int kScrollDelayMs = 50;
    static constexpr int kScrollIntervalMs = 50;
    enum ScrollEdge { kScrollLeft = 1, kScrollRight = 2, kScrollUp = 4, kScrollDown = 8 };
    // Scroll codes of OnHScroll / OnVScroll.
    enum ScrollCode { kLineUp = 0, kLineDown = 1 };

    CTavoUIWnd() = default;
    CTavoUIWnd(const CTavoUIWnd&) = delete;
    CTavoUIWnd& operator=(const CTavoUIWnd&) = delete;
    virtual ~CTavoUIWnd();

    // The five window operations (ITavoUIWnd).
    HRESULT WndCreate(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id);
    HRESULT WndDestroy();
    QWidget* WndHandle() const { return m_widget; }
    HRESULT WndRefresh();
    HRESULT WndSetPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
    uint32_t ControlId() const { return m_id; }

    // Hooks; the base does nothing. Drag hooks return the action they accept (Qt::IgnoreAction to
    // refuse).
    virtual void OnCreate() {}
    virtual void OnPaint(QPainter&, const QRect&) {}
    virtual void OnResize(const QSize&) {}
    virtual void OnMousePress(QMouseEvent*) {}
    virtual void OnMouseRelease(QMouseEvent*) {}
    virtual void OnMouseDoubleClick(QMouseEvent*) {}
    virtual void OnMouseMove(QMouseEvent*) {}
    virtual void OnMouseLeave() {}
    virtual void OnWheel(QWheelEvent*) {}
    virtual void OnKeyPress(QKeyEvent*) {}
    // Whether the window takes drops now; when false every drag is refused (the cursor says so)
    // before the hooks below are asked.
    virtual bool AcceptsDrops() const { return true; }
    virtual Qt::DropAction OnDragEnter(const QMimeData*, Qt::DropActions, const QPoint&) {
        return Qt::IgnoreAction;
    }
    virtual Qt::DropAction OnDragOver(const QMimeData*, Qt::DropActions, const QPoint&) {
        return Qt::IgnoreAction;
    }
    virtual void OnDragLeave() {}
    virtual bool OnDrop(const QMimeData*, Qt::DropAction, const QPoint&) { return false; }
    // Called before OnDrop; a result other than Qt::IgnoreAction ends the drop with that action.
    virtual Qt::DropAction OnDropEx(const QMimeData*, Qt::DropAction, const QPoint&) {
        return Qt::IgnoreAction;
    }
    // Files dropped from the file manager, as local paths at the drop point. The base ignores them.
    virtual void OnDropFiles(const QStringList&, const QPoint&) {}
    // A drag rests near the given edges (ScrollEdge bits).
    virtual void OnDragScroll(int edges);
    virtual void OnHScroll(int) {}
    virtual void OnVScroll(int) {}

    // The local files of a drag, or an empty list when it carries anything else.
    static QStringList LocalFiles(const QMimeData* mime);

private:
    QPointer<CTavoUIWidget> m_widget;
    uint32_t m_id = 0;
};

// The five ITavoUIWnd slots of a view's interface, implemented by CTavoUIWnd. Interface is
// ITavoUIWnd or a view interface whose first five slots are ITavoUIWnd's.
template <class Interface> class CTavoUIWndT : public Interface, public CTavoUIWnd {
public:
    HRESULT Create(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id) override {
        return WndCreate(style, rect, parent, id);
    }
    HRESULT Destroy() override { return WndDestroy(); }
    QWidget* GetHwnd() override { return WndHandle(); }
    HRESULT Refresh() override { return WndRefresh(); }
    HRESULT SetWindowPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                         uint32_t flags) override {
        return WndSetPos(insertAfter, x, y, cx, cy, flags);
    }
};
