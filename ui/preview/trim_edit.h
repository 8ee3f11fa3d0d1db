// The trim editor of the preview window: a strip below the video window that opens for video and
// audio clips. It previews the clip through the preview window's engine, shows the play position
// on a slider and sets the clip's mark-in ("/Time/Trim/Start") and mark-out ("/Time/Trim/End")
// with two buttons and the two handles of the trim bar. Marks are whole seconds here and 100-ns
// counts in the project; every mark written is read back, so a value the clip's property monitor
// refuses does not move the mark.
//
// Ownership: child widgets of the preview window's widget; the controller is the preview window's.
// Threads: the user-interface thread only.
#pragma once

#include "widgets.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>

class CPtPrvwCurItem;
class CPtXClipTrimEdit;

// The two-handle trim bar. Values are whole seconds.
class CPtTrimBar final : public QWidget {
    Q_OBJECT
public:
    CPtTrimBar(CPtXClipTrimEdit& editor, QWidget* parent);

    void SetRange(int32_t minimum, int32_t maximum);
    // Marks (−1: unchanged); with writeBack the editor's setters store them and their results are
    // taken instead.
    void SetMarks(int32_t markIn, int32_t markOut, bool writeBack);
    void SetDistance(int32_t distance) { m_distance = distance; }
    int32_t Minimum() const { return m_min; }
    int32_t Maximum() const { return m_max; }
    int32_t MarkIn() const { return m_in; }
    int32_t MarkOut() const { return m_out; }
    QRect InHandle() const { return m_inRect; }
    QRect OutHandle() const { return m_outRect; }
    int32_t ValueToPixel(int32_t value) const;
    int32_t PixelToValue(int32_t x) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    void placeHandles();
    void dragTo(int32_t x);
    QRect track() const;

    CPtXClipTrimEdit& m_editor;
    int32_t m_min = 100, m_max = 0, m_in = 100, m_out = 0, m_distance = 1;
    QRect m_inRect, m_outRect;
    bool m_inHover = false, m_outHover = false, m_dragIn = false, m_dragOut = false;
    QPixmap m_background, m_inNormal, m_inActive, m_outNormal, m_outActive;
    QString m_inTip, m_outTip;
};

class CPtXClipTrimEdit final : public QWidget {
    Q_OBJECT
public:
    enum Id : uint32_t {
        kProgress = 1,
        kTrimBar = 2,
        kPlay = 3,
        kPause = 4,
        kNextFrame = 5,
        kMarkIn = 6,
        kMarkOut = 7,
        kPlaySection = 8,
        kStop = 9
    };
    CPtXClipTrimEdit(CPtPrvwCurItem& curItem, QWidget* parent);

    // Reads total, mark-in and mark-out of the current clip and shows them; then Refresh.
    void Reload();
    // Buttons and slider from the engine's state and position; pauses at the mark-out of a section.
    void Refresh();
    // A mark from a 100-ns value, not written back.
    void SetMarkInFrom(int64_t time);
    void SetMarkOutFrom(int64_t time);
    // Writes a mark (seconds) and returns what was stored, read back (seconds); −1 without a
    // current video or audio clip.
    int32_t StoreMarkIn(int32_t seconds);
    int32_t StoreMarkOut(int32_t seconds);
    // A button's command (ids above).
    void OnCommand(uint32_t id);

    CPtProgressBar* Slider() const { return m_slider; }
    CPtTrimBar* TrimBar() const { return m_bar; }
    CPtTriStateButton* Button(uint32_t id) const;
    bool PlaySection() const { return m_playSection; }
    // The two texts as painted: "in/out" and "position/total".
    QString TrimTimeText() const;
    QString CurTotalText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int32_t storeMark(bool in, int32_t seconds);

    CPtPrvwCurItem& m_cur;
    CPtProgressBar* m_slider = nullptr;
    CPtTrimBar* m_bar = nullptr;
    std::array<CPtTriStateButton*, 7> m_buttons{};
    QRect m_trimTime, m_curTotal;
    bool m_playSection = false;
    QPixmap m_background;
};
