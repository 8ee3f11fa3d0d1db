/*
 * Skinned widgets of the main window. A skin folder set once at start-up is shared by every
 * picture lookup, and each picture is marked as drawn at twice its logical size. SkinButton shows
 * its normal picture, or its selected picture while checked, with a hover or pressed overlay,
 * faded when disabled and with optional text beside it. SkinPanel fills a colour and draws a
 * picture stretched or fitted and centred.
 */
#include "skin_button.h"

#include <QPaintEvent>
#include <QPainter>

namespace mainui {

namespace {
QString& skinFolder() {
    static QString folder;
    return folder;
}
} // namespace

void setSkinFolder(const QString& folder) {
    // A trailing slash is ensured, so "Skins" and "Skins/" both give "Skins/".
    skinFolder() = folder.endsWith(u'/') ? folder : folder + u'/';
}

QPixmap picture(const QString& name) {
    // Before setSkinFolder runs, every picture is null and the widgets draw their flat fallback.
    if (name.isEmpty() || skinFolder().isEmpty())
        return {};
    QPixmap pixmap(skinFolder() + name);
    // The painter draws pictures at twice their size; the widgets show them at their logical size.
    if (!pixmap.isNull())
        pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

} // namespace mainui

SkinButton::SkinButton(const QString& normal, const QString& selected, QWidget* parent, const QString& text)
    : QAbstractButton(parent) {
    setText(text);
    setPictures(normal, selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SkinButton::setPictures(const QString& normal, const QString& selected) {
    m_normalName = normal;
    m_normal = mainui::picture(normal);
    m_selected = mainui::picture(selected);
    update();
}

QSize SkinButton::sizeHint() const {
    // Without a picture the hint is 24×24; text adds its width plus 10 (4 left margin and 6 gap),
    // so 24 plus 50 pixels of text gives 84.
    QSize s = m_normal.isNull() ? QSize(24, 24) : m_normal.deviceIndependentSize().toSize();
    if (!text().isEmpty())
        s.setWidth(s.width() + fontMetrics().horizontalAdvance(text()) + 10);
    return s;
}

void SkinButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The selected picture is used only while checked and only when it loaded.
    const QPixmap& pix = isChecked() && !m_selected.isNull() ? m_selected : m_normal;
    if (!isEnabled())
        p.setOpacity(0.4);
    QRect iconRect = rect();
    if (!text().isEmpty() && !pix.isNull()) {
        const QSize s = pix.deviceIndependentSize().toSize();
        // With text, the picture sits at its logical size 4 pixels from the left and vertically
        // centred; without text it fills the whole button.
        iconRect = QRect(4, (height() - s.height()) / 2, s.width(), s.height());
    }
    if (isEnabled() && (m_hover || isDown())) {
        p.setPen(Qt::NoPen);
        // Pressed darkens and hover lightens with a translucent rounded overlay, drawn before the
        // picture; disabled buttons get neither.
        p.setBrush(isDown() ? QColor(0, 0, 0, 60) : QColor(255, 255, 255, 28));
        p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 4, 4);
    }
    if (!pix.isNull()) {
        p.drawPixmap(iconRect, pix);
    } else if (text().isEmpty()) {
        // No picture: a flat face with the button's name, so the control stays usable.
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? mainui::kAccent : QColor(0x38, 0x3F, 0x4B));
        p.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 4, 4);
        p.setPen(mainui::kText);
        p.drawText(rect(), Qt::AlignCenter, toolTip().isEmpty() ? m_normalName : toolTip());
    }
    if (!text().isEmpty()) {
        p.setPen(mainui::kText);
        // Text starts 6 pixels after the picture, or 6 from the left edge when there is none.
        const int left = pix.isNull() ? 6 : iconRect.right() + 6;
        p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

SkinPanel::SkinPanel(const QColor& color, QWidget* parent, const QString& objectName)
    : QWidget(parent), m_color(color) {
    setObjectName(objectName);
    // A transparent panel (a separator picture) lets its parent show through.
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
}

void SkinPanel::setPicture(const QString& name, bool stretch) {
    setPixmap(mainui::picture(name), stretch);
}

void SkinPanel::setPixmap(const QPixmap& pixmap, bool stretch) {
    m_picture = pixmap;
    m_stretch = stretch;
    update();
}

void SkinPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // A fully transparent colour skips the fill, letting the parent show through.
    if (m_color.alpha() > 0)
        p.fillRect(event->rect(), m_color);
    if (m_picture.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_stretch) {
        p.drawPixmap(rect(), m_picture);
    } else {
        // Fitted to the panel keeping its aspect ratio but never enlarged past its logical size: a
        // 100×50 picture in a 60×60 panel becomes 60×30, centred at (0, 15).
        const QSize s = m_picture.deviceIndependentSize()
                            .toSize()
                            .scaled(size(), Qt::KeepAspectRatio)
                            .boundedTo(m_picture.deviceIndependentSize().toSize());
        p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_picture);
    }
}
