// The widgets of the conversion run: the skinned progress bar and the shut-down countdown dialog.
//
// Threads: the user-interface thread only.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

// A progress bar drawn from two skin pictures: the empty bar and its fill. The fill starts at the
// range start and is percent × length / 100 pixels wide, truncated toward zero.
class ConvertProgress : public QWidget {
    Q_OBJECT
public:
    explicit ConvertProgress(QWidget* parent);
    // The fill picture (file in the skin folder).
    void SetImage2(const QString& picture);
    // Where the fill lies: from start (pixels from the left), length pixels for 100 %.
    void SetExtRange(int start, int length);
    void Setprocess(double percent);
    double Getprocess() const { return m_percent; }
    // The fill's width in pixels now.
    int fillWidth() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override;
    // The range's length follows the width (the range ends at the right edge).
    void resizeEvent(QResizeEvent*) override;

private:
    QPixmap m_background, m_fillPicture;
    int m_start = 0, m_length = 0, m_fill = 0;
    double m_percent = 0;
};

// "Auto Shutdown": counts 20 seconds down and then asks for a power-off; Cancel closes it without
// one. While it stays open, each later second asks again (a refused request shows nothing).
class TAutoShutDownForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSeconds = 20;
    TAutoShutDownForm(std::function<void()> powerOff, QWidget* parent);
    // The time label's text now.
    QString timeText() const;
    int ticks() const { return m_ticks; }
    // One second of the countdown (the timer's tick).
    Q_INVOKABLE void Tick();

private:
    std::function<void()> m_powerOff;
    QTimer m_timer;
    QProgressBar* m_bar;
    QLabel* m_time;
    int m_ticks = 0;
    bool m_requested = false; // the power-off is asked for once
};

// Asks the system for a normal power-off: logind's PowerOff over the system bus, which lets other
// applications delay it to save their work (no forced close). A refusal is silent.
void requestSystemPowerOff();
