#include "about_box.h"

#include "mui_context.h"
#include "skin_button.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

QLabel* label(const QString& text, QWidget* parent, int x, int y, int pointSize, bool bold,
              const QColor& color, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->move(x, y);
    l->adjustSize();
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

TAboutForm::TAboutForm(const MuiContext& context, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(tr("About %1").arg(context.productTitle));
    setFixedSize(463, 292);
    auto* frame = new SkinPanel(QColor(0xF3, 0xF3, 0xF3), this, QStringLiteral("ptSkinForm1"));
    frame->setPicture(QStringLiteral("about.png"), true);
    frame->setGeometry(0, 0, 463, 292);

    const QColor link(0x42, 0x86, 0x01);
    const QColor dark(0x25, 0x2A, 0x32);
    label(tr("Home Page:"), frame, 29, 201, 8, false, dark);
    label(tr("Support:"), frame, 29, 219, 8, false, dark);
    const auto makeLink = [&](const QString& address, int x, int y, const char* name) {
        QLabel* l = label(
            QStringLiteral("<a href=\"%1\" style=\"color:#428601;\">%1</a>").arg(address.toHtmlEscaped()),
            frame, x, y, 8, false, link, name);
        l->setTextFormat(Qt::RichText);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        l->setCursor(Qt::PointingHandCursor);
        l->adjustSize();
        // The dialog stays open; the address opens in the user's browser.
        connect(l, &QLabel::linkActivated, l,
                [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
        return l;
    };
    makeLink(context.homePage, 98, 201, "lblHome");
    makeLink(context.support, 98, 219, "lblSupport");
    label(tr("Version"), frame, 330, 216, 10, true, link);
    label(context.version, frame, 394, 216, 10, true, link, "lblVersion");
    QLabel* notice = label(context.legalNotice, frame, 29, 245, 8, false, dark, "lblNotice");
    notice->setFixedWidth(300);
    notice->setWordWrap(true);
    notice->adjustSize();

    auto* ok = new SkinButton(QStringLiteral("ok.png"), {}, frame);
    ok->setObjectName(QStringLiteral("ptSBOk"));
    ok->setToolTip(tr("OK"));
    ok->setGeometry(350, 249, 88, 27);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
}
