// The skinned widgets of the editing controls, painted from the skin's pictures: the three-state
// image button, the image slider and the small text tip. Each copies its configuration entry when it
// is made (a later language reload does not change it) and loads its pictures once; a picture path
// that names no readable file is simply not drawn.
//
// Notifications to the owner are Qt signals: a button's click is delivered queued (after the mouse
// release has been handled), a slider's moves directly. Threads: the user-interface thread only.
#pragma once

#include "ui_config.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class QLabel;

// The pop-up tip shown near the cursor ("PtToolTip"): frameless, above everything, made on first
// use and shared by all widgets. A click on it hides it.
class CPtToolTip : public QWidget {
    Q_OBJECT
public:
    // The shared tip.
    static CPtToolTip& Instance();
    // Shows " text " at rect (owner coordinates) below the cursor. Nothing happens for an empty rect,
    // an empty text, while the tip is visible or while no window of the application has the focus
    // (unless force is set, for tests and snapshots). Colours 0xFF000000 mean the defaults.
    void ShowTip(QWidget* owner, const QRect& rect, const QString& text, uint32_t background = 0xFF000000,
                 uint32_t foreground = 0xFF000000, bool force = false);
    void HideTip();
    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CPtToolTip();
    QLabel* m_label;
};

// Three-state image button: "Normal" when idle, "Active" under the mouse, "Disable" when disabled.
class CPtTriStateButton : public QWidget {
    Q_OBJECT
public:
    // A child of parent at the configuration's position with the control id.
    CPtTriStateButton(const CPtButtonCfg& config, uint32_t id, QWidget* parent);

    void SetDisabled(bool disabled);
    bool IsDisabled() const { return m_disabled; }
    // Transparent buttons let the parent's picture show through; opaque ones replace their pixels.
    void SetTransparent(bool transparent);
    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    uint32_t id() const { return m_id; }
    // The picture drawn now (for tests): "normal", "active", "disable" or "" for none.
    QString CurrentState() const;

signals:
    // The button was clicked (pressed and released inside). Delivered queued.
    void Command(uint32_t id, QWidget* button);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QPixmap* current() const;

    CPtButtonCfg m_config;
    uint32_t m_id;
    QPixmap m_normal, m_active, m_disable;
    bool m_hover = false, m_pressed = false, m_disabled = false, m_transparent = false, m_tipShown = false;
};

// Image slider: an empty track, the filled part left of the thumb, and the thumb.
class CPtProgressBar : public QWidget {
    Q_OBJECT
public:
    CPtProgressBar(const CPtSliderCfg& config, uint32_t id, QWidget* parent);

    void SetRange(int32_t minimum, int32_t maximum);
    int32_t Minimum() const { return m_min; }
    int32_t Maximum() const { return m_max; }
    int32_t Pos() const { return m_pos; }
    // Moves the thumb to value (clamped); nothing happens when it is unchanged. With notify the
    // Scrolled signal follows.
    void SetPos(int32_t value, bool notify = false);
    void SetDisabled(bool disabled);
    void SetTransparent(bool transparent) { m_transparent = transparent; }
    bool IsDragging() const { return m_dragging; }
    bool IsThumbHover() const { return m_thumbHover; }
    QRect ThumbRect() const { return m_thumb; }

    // The rule between values and pixels: the client width narrowed by half the thumb on both sides.
    int32_t ValueToPixel(int32_t value) const;
    int32_t PixelToValue(int32_t x) const;

signals:
    // code 4 (thumb position) and the new value, sent while the user moves the thumb.
    void Scrolled(uint32_t id, int code, int32_t value);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    void placeThumb();
    void setFromPixel(int32_t x);

    CPtSliderCfg m_config;
    uint32_t m_id;
    QPixmap m_blank, m_full, m_thumbNormal, m_thumbActive;
    int32_t m_min = 0, m_max = 100, m_pos = 0;
    QRect m_thumb;
    bool m_thumbHover = false, m_dragging = false, m_disabled = false, m_transparent = false,
         m_tipShown = false;
};

namespace tavoui {
QRect ToQRect(const pt::Rect& r);
} // namespace tavoui
