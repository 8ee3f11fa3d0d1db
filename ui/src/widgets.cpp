/*
 * Implements the skinned controls: one shared floating tip window, a picture button with normal,
 * hover and disabled looks, and a slider with a track, a fill and a draggable thumb. Both controls
 * copy their configuration, load its pictures once when built and place themselves at the
 * configured position in the parent. They show the shared tip on the first mouse move after
 * entering and hide it on leave or press. The button reports a click through Command, and the
 * slider reports a new value through Scrolled.
 */
#include "widgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tavoui {

// pt::Rect has right and bottom exclusive, so its width and height map straight onto QRect's
// origin-and-size form.
QRect ToQRect(const pt::Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

namespace {

QPixmap load(const QString& path) {
    QPixmap p;
    // An empty path leaves a null pixmap, which the paint code skips; a file that fails to load
    // does the same.
    if (!path.isEmpty())
        p.load(path);
    return p;
}

QColor colorOf(uint32_t value, const QColor& fallback) {
    // 0xFF000000 alone selects the fallback colour. Any other value keeps only its low 24 bits, so
    // the top byte is dropped and the colour is opaque.
    return value == 0xFF000000u ? fallback : QColor::fromRgb(value & 0xFFFFFFu);
}

// Where a widget's tip appears: a small rectangle 20 pixels below the cursor.
QRect tipRect(const QPoint& at) {
    // The nonzero size matters because ShowTip refuses an empty rectangle; only the top-left
    // corner is used for placement.
    return QRect(at.x(), at.y() + 20, 10, 20);
}

} // namespace
} // namespace tavoui

using tavoui::ToQRect;

// ---- tool tip ----

CPtToolTip::CPtToolTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("PtToolTip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(m_label);
    // Showing the tip does not take focus from the window under the mouse.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CPtToolTip& CPtToolTip::Instance() {
    // Created on first use, and created again if something deleted it; it has no parent.
    static QPointer<CPtToolTip> tip;
    if (!tip)
        tip = new CPtToolTip(); // lives until the application ends
    return *tip;
}

void CPtToolTip::ShowTip(QWidget* owner, const QRect& rect, const QString& text, uint32_t background,
                         uint32_t foreground, bool force) {
    // A visible tip is never replaced; a second request is dropped until HideTip runs.
    if (rect.isEmpty() || text.isEmpty() || isVisible() || !owner)
        return;
    // Without force, a tip shows only while the application has a focus widget or an active
    // window.
    if (!force && !QApplication::focusWidget() && !QApplication::activeWindow())
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tavoui::colorOf(background, QColor(0x2B, 0x30, 0x3A)));
    pal.setColor(QPalette::WindowText, tavoui::colorOf(foreground, QColor(0xEE, 0xF1, 0xF5)));
    setPalette(pal);
    setAutoFillBackground(true);
    m_label->setPalette(pal);
    m_label->setFont(owner->font());
    // The text is padded with a space on each side; text() trims them off again.
    m_label->setText(u' ' + text + u' ');
    adjustSize();
    // rect is in owner coordinates and is mapped to the screen.
    move(owner->mapToGlobal(rect.topLeft()));
    show();
}

void CPtToolTip::HideTip() {
    hide();
}

QString CPtToolTip::text() const {
    return m_label->text().trimmed();
}

void CPtToolTip::mousePressEvent(QMouseEvent*) {
    hide();
}

// ---- three-state button ----

CPtTriStateButton::CPtTriStateButton(const CPtButtonCfg& config, uint32_t id, QWidget* parent)
    : QWidget(parent), m_config(config), m_id(id), m_normal(tavoui::load(config.normal)),
      m_active(tavoui::load(config.active)), m_disable(tavoui::load(config.disable)) {
    setGeometry(ToQRect(config.position));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void CPtTriStateButton::SetDisabled(bool disabled) {
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    update();
}

void CPtTriStateButton::SetTransparent(bool transparent) {
    m_transparent = transparent;
    update();
}

const QPixmap* CPtTriStateButton::current() const {
    // The choice follows the configured paths, not the loaded pictures: disabled beats hover,
    // hover beats normal, and a state without a path falls through to the next. With no normal
    // path nothing is chosen and the button draws nothing.
    if (m_disabled && !m_config.disable.isEmpty())
        return &m_disable;
    if (m_hover && !m_config.active.isEmpty())
        return &m_active;
    if (!m_config.normal.isEmpty())
        return &m_normal;
    return nullptr;
}

QString CPtTriStateButton::CurrentState() const {
    const QPixmap* p = current();
    // Names the picture that paint would use; empty when none is configured.
    return p == &m_disable  ? QStringLiteral("disable")
           : p == &m_active ? QStringLiteral("active")
           : p == &m_normal ? QStringLiteral("normal")
                            : QString();
}

void CPtTriStateButton::paintEvent(QPaintEvent*) {
    const QPixmap* p = current();
    if (!p || p->isNull())
        return;
    QPainter painter(this);
    if (!m_transparent)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), *p);
}

void CPtTriStateButton::enterEvent(QEnterEvent*) {
    if (!m_hover) {
        m_hover = true;
        update();
    }
}

void CPtTriStateButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_hover) {
        m_hover = true;
        update();
    }
    // The tip shows once per hover, and not while the button is pressed; m_tipShown resets only on
    // leave.
    if (!m_pressed && !m_tipShown) {
        CPtToolTip::Instance().ShowTip(this, tavoui::tipRect(event->position().toPoint()), m_config.toolTip);
        m_tipShown = true;
    }
}

void CPtTriStateButton::leaveEvent(QEvent*) {
    CPtToolTip::Instance().HideTip();
    m_hover = false;
    m_tipShown = false;
    update();
}

void CPtTriStateButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    CPtToolTip::Instance().HideTip();
    // A disabled button still hides the tip but never arms, so its release emits nothing.
    if (!m_disabled)
        m_pressed = true;
}

void CPtTriStateButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // Releasing outside the button cancels the click.
    if (rect().contains(event->position().toPoint())) {
        QPointer<CPtTriStateButton> self(this);
        // Command is emitted from the event loop after this handler returns, so a receiver may
        // delete the button; the guard drops the signal if the button is gone before the call
        // runs.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    emit self->Command(self->m_id, self);
            },
            Qt::QueuedConnection);
    }
}

// ---- slider ----

CPtProgressBar::CPtProgressBar(const CPtSliderCfg& config, uint32_t id, QWidget* parent)
    : QWidget(parent), m_config(config), m_id(id), m_blank(tavoui::load(config.blank)),
      m_full(tavoui::load(config.full)), m_thumbNormal(tavoui::load(config.thumb.normal)),
      m_thumbActive(tavoui::load(config.thumb.active)) {
    // The thumb keeps its configured size and vertical place; only its left edge moves with the
    // value.
    m_thumb = ToQRect(config.thumb.position);
    setGeometry(ToQRect(config.position));
    setMouseTracking(true);
    placeThumb();
}

int32_t CPtProgressBar::ValueToPixel(int32_t value) const {
    // The thumb's center travels from half a thumb in from the left to half a thumb in from the
    // right. With width 200, thumb 10 and range 0..100, value 50 gives 190 * 0.5 + 5 = 100.
    const int half = m_thumb.width() / 2;
    const double left = half, width = std::max(0, this->width() - 2 * half);
    // An empty range pins the thumb at the left.
    if (m_max == m_min)
        return static_cast<int32_t>(left);
    return static_cast<int32_t>(width * (double(value) - m_min) / (double(m_max) - m_min) + left);
}

int32_t CPtProgressBar::PixelToValue(int32_t x) const {
    const int half = m_thumb.width() / 2;
    // Inverse of ValueToPixel; the width floor of 1 avoids dividing by zero. In the example, x =
    // 100 gives 95 / 190 * 100 = 50. Fractions are truncated toward zero before clamping.
    const double left = half, width = std::max(1, this->width() - 2 * half);
    const double v = (x - left) / width * (double(m_max) - m_min) + m_min;
    // Taking min and max allows a reversed range.
    return std::clamp(static_cast<int32_t>(v), std::min(m_min, m_max), std::max(m_min, m_max));
}

void CPtProgressBar::placeThumb() {
    m_thumb.moveLeft(ValueToPixel(m_pos) - m_thumb.width() / 2);
}

void CPtProgressBar::SetRange(int32_t minimum, int32_t maximum) {
    m_min = minimum;
    m_max = maximum;
    // A narrowed range pulls the current value inside it without emitting Scrolled.
    m_pos = std::clamp(m_pos, std::min(m_min, m_max), std::max(m_min, m_max));
    placeThumb();
    update();
}

void CPtProgressBar::SetPos(int32_t value, bool notify) {
    value = std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    // An unchanged value neither repaints nor emits, so a drag across pixels that map to one value
    // notifies once.
    if (value == m_pos)
        return;
    m_pos = value;
    placeThumb();
    update();
    // setFromPixel passes true, so clicks and drags notify.
    if (notify)
        emit Scrolled(m_id, 4, value);
}

void CPtProgressBar::SetDisabled(bool disabled) {
    m_disabled = disabled;
    // Disabling mid-drag ends the drag, so later moves leave the value alone.
    if (disabled)
        m_dragging = false;
    update();
}

void CPtProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect track = ToQRect(m_config.progress);
    if (!m_blank.isNull())
        painter.drawPixmap(track, m_blank);
    if (!m_full.isNull()) {
        painter.save();
        // The fill is drawn only up to the thumb's center, so the filled part follows the value.
        painter.setClipRect(
            QRect(track.left(), track.top(), m_thumb.center().x() - track.left(), track.height()));
        painter.drawPixmap(track, m_full);
        painter.restore();
    }
    const QPixmap& thumb = m_thumbHover && !m_thumbActive.isNull() ? m_thumbActive : m_thumbNormal;
    // A disabled slider hides its thumb but still draws its track.
    if (!thumb.isNull() && !m_disabled)
        painter.drawPixmap(m_thumb, thumb);
}

void CPtProgressBar::resizeEvent(QResizeEvent*) {
    // The thumb is placed again from the value because the pixel mapping depends on the width.
    placeThumb();
}

void CPtProgressBar::setFromPixel(int32_t x) {
    SetPos(PixelToValue(x), true);
}

void CPtProgressBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_disabled)
        return;
    CPtToolTip::Instance().HideTip();
    const QPoint at = event->position().toPoint();
    // Pressing on the thumb starts a drag; pressing elsewhere on the bar jumps to that point at
    // once and notifies if the value changes.
    if (m_thumb.contains(at))
        m_dragging = true;
    else
        setFromPixel(at.x());
}

void CPtProgressBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // While dragging, every move sets the value, and the hover and tip handling are skipped.
    if (m_dragging) {
        setFromPixel(at.x());
        return;
    }
    const bool hover = m_thumb.contains(at);
    if (hover != m_thumbHover) {
        m_thumbHover = hover;
        update();
    }
    if (!m_tipShown) {
        CPtToolTip::Instance().ShowTip(this, tavoui::tipRect(at), m_config.toolTip);
        m_tipShown = true;
    }
}

void CPtProgressBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // The release point sets the final value even outside the bar, where PixelToValue clamps it to
    // an end.
    setFromPixel(event->position().toPoint().x());
}

void CPtProgressBar::leaveEvent(QEvent*) {
    CPtToolTip::Instance().HideTip();
    m_tipShown = false;
    if (m_thumbHover) {
        m_thumbHover = false;
        update();
    }
}
