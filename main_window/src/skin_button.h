// Small skinned widgets of the main window: an image button painted from the MainUI skin pictures
// and a picture panel. A picture that cannot be read is not drawn: the widget then paints a plain
// flat face in the skin's colours, so a missing skin file never hides a control.
//
// Threads: the user-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

// The skin's palette, shared by the main window's own painting.
namespace mainui {
inline const QColor kFrame(0x4C, 0x5B, 0x6E);   // frame panels (blue-grey)
inline const QColor kToolbar(0x25, 0x2A, 0x32); // the tool row
inline const QColor kTabPanel(0xEC, 0xEC, 0xEC);
inline const QColor kPreviewArea(0xF3, 0xF3, 0xF3);
inline const QColor kText(0xE8, 0xEC, 0xF2);
inline const QColor kAccent(0x3D, 0xA3, 0xE8);
// A picture of the skin folder (dataFolder + "Skins/MainUI/" + name); null when unreadable.
QPixmap picture(const QString& name);
// Sets the skin folder the pictures are read from.
void setSkinFolder(const QString& folder);
} // namespace mainui

// An image button with a normal picture and a "selected" picture (the "-1" picture of a mode, tab
// or view button, shown while checked). Hover brightens and pressing darkens the picture; a
// disabled button is drawn faded. An optional text is drawn beside the picture (icon buttons of
// the strips).
class SkinButton : public QAbstractButton {
    Q_OBJECT
public:
    // normal/selected: picture names in the skin folder (selected may be empty).
    SkinButton(const QString& normal, const QString& selected, QWidget* parent, const QString& text = {});
    void setPictures(const QString& normal, const QString& selected);
    // The picture drawn now, for tests: "normal" or "selected".
    QString face() const {
        return isChecked() && !m_selected.isNull() ? QStringLiteral("selected") : QStringLiteral("normal");
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap m_normal, m_selected;
    QString m_normalName;
    bool m_hover = false;
};

// A panel filled with a colour and, when given, a picture (stretched or centred).
class SkinPanel : public QWidget {
    Q_OBJECT
public:
    SkinPanel(const QColor& color, QWidget* parent, const QString& objectName);
    void setPicture(const QString& name, bool stretch);
    void setPixmap(const QPixmap& pixmap, bool stretch);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color;
    QPixmap m_picture;
    bool m_stretch = true;
};
