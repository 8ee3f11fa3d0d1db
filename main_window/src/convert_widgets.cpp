#include "convert_widgets.h"

#include <utility>

#include "skin_button.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ConvertProgress::ConvertProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SkinProcessConverting"));
    m_background = mainui::picture(QStringLiteral("progress_bg.png"));
}

void ConvertProgress::SetImage2(const QString& picture) {
    m_fillPicture = mainui::picture(picture);
    update();
}

void ConvertProgress::SetExtRange(int start, int length) {
    m_start = start;
    m_length = length;
    m_fill = 0;
    update();
}

void ConvertProgress::Setprocess(double percent) {
    m_percent = percent;
    m_fill = static_cast<int>(percent * m_length * 0.01);
    update();
}

void ConvertProgress::resizeEvent(QResizeEvent*) {
    m_length = std::max(0, width() - m_start);
    Setprocess(m_percent);
}

void ConvertProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull()) {
        p.drawPixmap(rect(), m_background);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x34, 0x3E));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }
    if (m_fill <= 0)
        return;
    const QRect fill(m_start, 0, std::min(m_fill, width() - m_start), height());
    if (!m_fillPicture.isNull()) {
        p.drawPixmap(fill, m_fillPicture);
    } else {
        p.setBrush(mainui::kAccent);
        p.drawRoundedRect(fill, height() / 2.0, height() / 2.0);
    }
}

TAutoShutDownForm::TAutoShutDownForm(std::function<void()> powerOff, QWidget* parent)
    : QDialog(parent), m_powerOff(std::move(powerOff)) {
    setObjectName(QStringLiteral("TAutoShutDown_Form1"));
    setWindowTitle(tr("Auto Shutdown"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Shutting down ..."), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(new QLabel(tr("Time Left"), this));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("TimeLabel"));
    layout->addWidget(m_time);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    setMinimumWidth(320);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TAutoShutDownForm::Tick);
    m_timer.start();
}

QString TAutoShutDownForm::timeText() const {
    return m_time->text();
}

void TAutoShutDownForm::Tick() {
    m_bar->setValue(std::min(100, m_bar->value() + 100 / kSeconds));
    if (m_bar->value() < 100) {
        const int left = kSeconds - m_ticks;
        m_time->setText(QStringLiteral("%1: %2: %3")
                            .arg(left / 3600, 2, 10, QChar(u'0'))
                            .arg(left / 60 % 60, 2, 10, QChar(u'0'))
                            .arg(left % 60, 2, 10, QChar(u'0')));
    } else {
        m_time->setText(QStringLiteral("00:00:00"));
        m_bar->setValue(100);
        // Once: the countdown is over, and a request sent again every second would keep asking.
        m_timer.stop();
        if (m_powerOff && !std::exchange(m_requested, true))
            m_powerOff();
    }
    ++m_ticks;
}

void requestSystemPowerOff() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // interactive = true: the user may be asked for permission; inhibitors held by other
    // applications are honoured, so they can save their work first.
    call << true;
    QDBusConnection::systemBus().asyncCall(call);
}
