/*
 * Shows a strip for previewing a video or audio clip and setting its trim marks in whole seconds.
 * It has a position slider, a two-handle trim bar, seven buttons and two time texts. Reload reads
 * the clip's duration and marks from its property bag, converts them from 100-ns counts to seconds
 * and pushes them into the slider and bar. Dragging a handle goes through dragTo and
 * SetMarks(writeBack) to the editor's storeMark, which requests the mark and reads back what was
 * kept. Refresh polls the engine for the button states and position, and ends section play at the
 * mark-out. The bar starts with a minimum above its maximum, so no handles are painted until
 * SetRange gives a real range.
 */
#include "trim_edit.h"

#include "clip_edits.h"
#include "preview_wnd.h"
#include "settings/keys.h"
#include "ui_config.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

using pt::settings::Key;

namespace {

// 100-ns ticks per second; conversions to seconds divide and truncate, so 25'000'000 becomes 2.
constexpr int64_t kSecond = 10'000'000;

QString clock(int32_t seconds) {
    // For 3725 this gives h=1, m=2, s=5, which prints "01:02:05"; 125 has no hours and prints
    // "02:05".
    const int32_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h != 0 ? QString::asprintf("%02d:%02d:%02d", h, m, s) : QString::asprintf("%02d:%02d", m, s);
}

bool isTrimmable(uint32_t classCode) {
    // Only these two kinds get a duration and marks in Reload; for any other kind storeMark
    // returns -1.
    return classCode == kTavoKindVideoClip || classCode == kTavoKindAudioClip;
}

} // namespace

// ---- trim bar ----

CPtTrimBar::CPtTrimBar(CPtXClipTrimEdit& editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    const auto& cfg = TavoUIConfig().preview.trimEdit;
    m_background = QPixmap(cfg.trimBarBackground);
    m_inNormal = QPixmap(cfg.trimStart.normal);
    m_inActive = QPixmap(cfg.trimStart.active);
    m_outNormal = QPixmap(cfg.trimEnd.normal);
    m_outActive = QPixmap(cfg.trimEnd.active);
    m_inTip = cfg.trimStart.toolTip;
    m_outTip = cfg.trimEnd.toolTip;
    // Mouse tracking is needed so mouseMoveEvent arrives without a pressed button and hover and
    // tooltips work.
    setMouseTracking(true);
    placeHandles();
}

QRect CPtTrimBar::track() const {
    const int hw = TavoUIConfig().preview.trimEdit.trimStart.position.width();
    // The track is inset by one handle width on each side, because the in handle is drawn left of
    // its mark pixel and the out handle right of it. A width of 300 with hw 10 gives a track from
    // 10 to 290 that is 280 wide.
    return QRect(hw, 0, std::max(0, width() - 2 * hw), height());
}

int32_t CPtTrimBar::ValueToPixel(int32_t value) const {
    const QRect t = track();
    if (m_max <= m_min)
        return t.left();
    // Linear map: with range 0..100, track left 10 and width 280, value 25 gives 10 + 0.25·280 =
    // 80. An empty or inverted range puts every value at the left edge.
    return t.left() + static_cast<int32_t>(double(value - m_min) / double(m_max - m_min) * t.width());
}

int32_t CPtTrimBar::PixelToValue(int32_t x) const {
    const QRect t = track();
    if (t.width() <= 0 || m_max <= m_min)
        return m_min;
    // This inverts ValueToPixel: x=80 gives 70/280·100 = 25. The cast truncates, and the clamp
    // keeps pixels outside the track inside the range.
    const auto v = static_cast<int32_t>(double(x - t.left()) / t.width() * double(m_max - m_min) + m_min);
    return std::clamp(v, m_min, m_max);
}

void CPtTrimBar::placeHandles() {
    const auto& cfg = TavoUIConfig().preview.trimEdit;
    const pt::Rect in = cfg.trimStart.position, out = cfg.trimEnd.position;
    // The in handle's right edge and the out handle's left edge sit on their mark pixels, so equal
    // marks put the handles side by side rather than on top of each other.
    m_inRect = QRect(ValueToPixel(m_in) - in.width(), in.top, in.width(), in.height());
    m_outRect = QRect(ValueToPixel(m_out), out.top, out.width(), out.height());
}

void CPtTrimBar::SetRange(int32_t minimum, int32_t maximum) {
    if (minimum == m_min && maximum == m_max)
        return;
    m_min = minimum;
    m_max = maximum;
    placeHandles();
    update();
}

void CPtTrimBar::SetMarks(int32_t markIn, int32_t markOut, bool writeBack) {
    // −1 or an unchanged value skips that side, so no redundant store is made. With writeBack, a
    // negative answer (no trimmable clip or a failed read) keeps the old mark.
    if (markIn != -1 && markIn != m_in) {
        if (writeBack) {
            const int32_t stored = m_editor.StoreMarkIn(markIn);
            if (stored >= 0) {
                m_in = stored;
                m_editor.Refresh();
            }
        } else {
            m_in = markIn;
        }
    }
    if (markOut != -1 && markOut != m_out) {
        if (writeBack) {
            const int32_t stored = m_editor.StoreMarkOut(markOut);
            if (stored >= 0) {
                m_out = stored;
                m_editor.Refresh();
            }
        } else {
            m_out = markOut;
        }
    }
    // Handles are repositioned and repainted even when neither mark changed.
    placeHandles();
    update();
}

void CPtTrimBar::resizeEvent(QResizeEvent*) {
    // The track width follows the widget width, so the handle pixels must be recomputed.
    placeHandles();
}

void CPtTrimBar::dragTo(int32_t x) {
    // The in mark is capped at out − distance and the out mark kept at least in + distance. With
    // distance 1 and out at 40, dragging in to 60 stores 39. Reload sets the distance to 0, which
    // lets the marks meet.
    const int32_t v = PixelToValue(x);
    if (m_dragIn)
        SetMarks(std::min(v, m_out - m_distance), -1, true);
    else if (m_dragOut)
        SetMarks(-1, std::max(v, m_in + m_distance), true);
}

void CPtTrimBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    CPtToolTip::Instance().HideTip();
    const QPoint at = event->position().toPoint();
    // If the handles overlap, the in handle wins the press.
    m_dragIn = m_inRect.contains(at);
    m_dragOut = !m_dragIn && m_outRect.contains(at);
}

void CPtTrimBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // While dragging, every move stores a mark through writeBack.
    if (m_dragIn || m_dragOut) {
        dragTo(at.x());
        return;
    }
    const bool in = m_inRect.contains(at), out = !in && m_outRect.contains(at);
    // Hover state, the repaint and the tooltip change only on a transition, so the tip is not
    // re-shown on every move.
    if (in != m_inHover || out != m_outHover) {
        m_inHover = in;
        m_outHover = out;
        update();
        if (in || out)
            CPtToolTip::Instance().ShowTip(this, QRect(at.x(), at.y() + 20, 10, 20), in ? m_inTip : m_outTip);
        else
            CPtToolTip::Instance().HideTip();
    }
}

void CPtTrimBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragIn && !m_dragOut)
        return;
    // The release position is stored before the drag ends.
    dragTo(event->position().toPoint().x());
    m_dragIn = m_dragOut = false;
}

void CPtTrimBar::leaveEvent(QEvent*) {
    // During a drag the hover flags stay set, so the active pixmap remains after the cursor
    // leaves.
    if (m_dragIn || m_dragOut)
        return;
    m_inHover = m_outHover = false;
    CPtToolTip::Instance().HideTip();
    update();
}

void CPtTrimBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    if (m_max <= m_min)
        return; // nothing loaded yet, or a clip shorter than a second
    // A handle uses its active image while hovered or dragged.
    const QPixmap& in = m_inHover || m_dragIn ? m_inActive : m_inNormal;
    const QPixmap& out = m_outHover || m_dragOut ? m_outActive : m_outNormal;
    if (!in.isNull())
        p.drawPixmap(m_inRect, in);
    if (!out.isNull())
        p.drawPixmap(m_outRect, out);
}

// ---- trim editor ----

CPtXClipTrimEdit::CPtXClipTrimEdit(CPtPrvwCurItem& curItem, QWidget* parent)
    : QWidget(parent), m_cur(curItem) {
    const auto& cfg = TavoUIConfig().preview.trimEdit;
    m_background = QPixmap(cfg.background);
    m_slider = new CPtProgressBar(cfg.progressBar, kProgress, this);
    m_slider->SetTransparent(true);
    // The range stays 0..0 until Reload. A scroll seeks the engine to value·kSecond, and does
    // nothing without a playing engine.
    m_slider->SetRange(0, 0);
    connect(m_slider, &CPtProgressBar::Scrolled, this, [this](uint32_t, int, int32_t value) {
        if (IPictavoEngine* engine = m_cur.Owner().PlayingEngine())
            engine->Seek(int64_t(value) * kSecond);
    });
    m_bar = new CPtTrimBar(*this, this);
    m_bar->setGeometry(tavoui::ToQRect(cfg.trimBar));
    // The order must follow the ids kPlay..kStop, since button i gets id kPlay+i and Button
    // indexes by id − kPlay.
    const CPtButtonCfg* buttons[] = {&cfg.play,    &cfg.pause,       &cfg.nextFrame, &cfg.markIn,
                                     &cfg.markOut, &cfg.playSection, &cfg.stop};
    for (uint32_t i = 0; i < m_buttons.size(); ++i) {
        auto* b = new CPtTriStateButton(*buttons[i], kPlay + i, this);
        b->SetTransparent(true);
        connect(b, &CPtTriStateButton::Command, this, [this](uint32_t id, QWidget*) { OnCommand(id); });
        m_buttons[i] = b;
    }
    m_trimTime = tavoui::ToQRect(cfg.trimTime);
    m_curTotal = tavoui::ToQRect(cfg.curTotal);
    resize(cfg.size);
    // Sets the initial button visibility and disabled states.
    Refresh();
}

CPtTriStateButton* CPtXClipTrimEdit::Button(uint32_t id) const {
    // Ids outside kPlay..kStop give nullptr; Refresh dereferences it only with ids inside that
    // range.
    return id >= kPlay && id <= kStop ? m_buttons[id - kPlay] : nullptr;
}

void CPtXClipTrimEdit::resizeEvent(QResizeEvent* event) {
    const auto& cfg = TavoUIConfig().preview.trimEdit;
    const int cx = event->size().width();
    const int h = cfg.trimStart.position.width();
    const int x = cfg.trimBar.left;
    const int t = cfg.progressBar.thumb.position.width();
    // Centres the slider thumb over the trim bar's track start. Trim bar left x=6, handle width
    // h=10 and thumb width t=12 give an inset of 10.
    const int inset = h + x - t / 2;
    const QRect slider = tavoui::ToQRect(cfg.progressBar.position);
    m_slider->setGeometry(inset, slider.top(), std::max(0, cx - 2 * inset), slider.height());
    m_bar->setGeometry(x, slider.top() + slider.height(), std::max(0, cx - 2 * x), cfg.trimBar.height());
    const QRect curTotal = tavoui::ToQRect(cfg.curTotal), trimTime = tavoui::ToQRect(cfg.trimTime);
    // The position/total text is right-aligned to the editor, and the trim text sits just left of
    // it.
    m_curTotal = QRect(cx - curTotal.width(), curTotal.top(), curTotal.width(), curTotal.height());
    m_trimTime =
        QRect(m_curTotal.left() - trimTime.width(), trimTime.top(), trimTime.width(), trimTime.height());
    // In a narrow editor the texts would run under the buttons: they start after the last one.
    int buttons = 0;
    for (const CPtTriStateButton* b : m_buttons)
        buttons = std::max(buttons, b->geometry().right() + 1);
    if (m_trimTime.left() < buttons + 8)
        m_trimTime.moveLeft(buttons + 8);
    // After the trim text is pushed right, the position/total text moves after it, even past the
    // right edge.
    if (m_curTotal.left() < m_trimTime.right() + 1)
        m_curTotal.moveLeft(m_trimTime.right() + 1);
}

void CPtXClipTrimEdit::Reload() {
    void* object = m_cur.Current();
    // Without a current object nothing changes, so the widgets keep the previous clip's values.
    if (!object)
        return;
    int32_t total = 0, in = 0, out = 0;
    if (isTrimmable(m_cur.CurrentClass())) {
        IPtDataPropertyBag* bag = m_cur.CurrentBag();
        int64_t d = 0, s = 0, e = 0;
        bag->GetInt64(pt::settings::path(Key::SourceDuration), &d);
        bag->GetInt64(pt::settings::path(Key::TrimStart), &s);
        bag->GetInt64(pt::settings::path(Key::TrimEnd), &e);
        // Zero-initialised locals leave 0 when a read fails; a 12.9 s duration truncates to 12.
        total = static_cast<int32_t>(d / kSecond);
        in = static_cast<int32_t>(s / kSecond);
        out = static_cast<int32_t>(e / kSecond);
    }
    m_playSection = false;
    m_slider->SetRange(0, total);
    m_slider->SetPos(0);
    m_bar->SetRange(0, total);
    // writeBack is false, so loading never writes the marks back to the clip.
    m_bar->SetMarks(in, out, false);
    m_bar->SetDistance(0);
    Refresh();
}

void CPtXClipTrimEdit::Refresh() {
    CPtPreviewWnd& owner = m_cur.Owner();
    IPictavoEngine* engine = owner.PlayingEngine();
    const int32_t s = owner.PlayingEngineState();
    // Play and Pause swap: exactly one of them is visible for any state.
    Button(kPlay)->setVisible(s != kPlayRunning);
    Button(kPause)->setVisible(s == kPlayRunning);
    Button(kNextFrame)
        ->SetDisabled(!(m_cur.CurrentClass() == kTavoKindVideoClip && owner.ClipPreviewing() && s != 0));
    for (uint32_t id : {kMarkIn, kMarkOut, kStop})
        Button(id)->SetDisabled(s == kPlayStopped);
    Button(kPlaySection)->SetDisabled(false);
    if (engine && s != kPlayStopped) {
        int64_t current = 0, length = 0;
        if (SUCCEEDED(engine->GetPosition(&current, &length))) {
            const auto position = static_cast<int32_t>(current / kSecond);
            m_slider->SetPos(position);
            // Section play stops only when Refresh runs; a running engine is paused once the
            // position reaches the bar's mark-out.
            if (m_playSection && position >= m_bar->MarkOut()) {
                m_playSection = false;
                if (s == kPlayRunning)
                    engine->PlayPause();
            }
        }
    }
    // Only the two text areas are repainted.
    update(m_trimTime);
    update(m_curTotal);
}

int32_t CPtXClipTrimEdit::storeMark(bool in, int32_t seconds) {
    if (!m_cur.Current() || !isTrimmable(m_cur.CurrentClass()))
        return -1;
    IPtDataPropertyBag* bag = m_cur.CurrentBag();
    const char16_t* path = pt::settings::path(in ? Key::TrimStart : Key::TrimEnd);
    // The request may refuse the mark; the stored one is answered then.
    tavoui::edits::RequestMark(m_cur.CurrentClass(), m_cur.Current(),
                               in ? tavoui::edits::Edge::Left : tavoui::edits::Edge::Right,
                               int64_t(seconds) * kSecond);
    int64_t stored = 0;
    if (FAILED(bag->GetInt64(path, &stored)))
        return -1;
    // Requesting 7 s sends 70'000'000; a kept 65'000'000 comes back as 6.
    return static_cast<int32_t>(stored / kSecond);
}

int32_t CPtXClipTrimEdit::StoreMarkIn(int32_t seconds) {
    return storeMark(true, seconds);
}

int32_t CPtXClipTrimEdit::StoreMarkOut(int32_t seconds) {
    return storeMark(false, seconds);
}

void CPtXClipTrimEdit::SetMarkInFrom(int64_t time) {
    // Truncated to seconds and not written back; a value equal to the current mark is skipped by
    // SetMarks.
    m_bar->SetMarks(static_cast<int32_t>(time / kSecond), -1, false);
    update(m_trimTime);
}

void CPtXClipTrimEdit::SetMarkOutFrom(int64_t time) {
    m_bar->SetMarks(-1, static_cast<int32_t>(time / kSecond), false);
    update(m_trimTime);
}

void CPtXClipTrimEdit::OnCommand(uint32_t id) {
    CPtPreviewWnd& owner = m_cur.Owner();
    const bool trimmable = m_cur.Current() && isTrimmable(m_cur.CurrentClass());
    switch (id) {
    case kPlay:
        // Play starts a preview only for a trimmable clip when there is no engine, and resumes a
        // paused engine; a running engine is left alone.
        if (!owner.PlayingEngine()) {
            if (trimmable)
                owner.StartClipPreview();
        } else if (owner.PlayingEngineState() == kPlayPaused) {
            owner.PlayingEngine()->PlayPause();
        }
        break;
    case kPause:
        if (owner.PlayingEngine() && owner.PlayingEngineState() == kPlayRunning)
            owner.PlayingEngine()->PlayPause();
        break;
    case kNextFrame:
        if (owner.PlayingEngine())
            owner.PlayingEngine()->StepFrame();
        break;
    case kMarkIn:
    case kMarkOut: {
        // The marks take the slider's current position; the stored answer, not the request, is
        // shown on the bar.
        const int32_t stored = storeMark(id == kMarkIn, m_slider->Pos());
        if (stored >= 0)
            m_bar->SetMarks(id == kMarkIn ? stored : -1, id == kMarkOut ? stored : -1, false);
        break;
    }
    case kPlaySection:
        if (!owner.PlayingEngine()) {
            if (trimmable)
                owner.StartClipPreview();
        } else if (owner.PlayingEngineState() == kPlayPaused) {
            owner.PlayingEngine()->PlayPause();
        }
        if (owner.PlayingEngine())
            owner.PlayingEngine()->Seek(int64_t(m_bar->MarkIn()) * kSecond);
        // Section play is armed only when an engine exists after the start-or-resume and the seek
        // to mark-in.
        m_playSection = owner.PlayingEngine() != nullptr;
        break;
    case kStop:
        owner.StopClipPreview();
        break;
    default:
        break;
    }
    // Every command ends with Refresh so the buttons and position match the engine.
    Refresh();
}

QString CPtXClipTrimEdit::TrimTimeText() const {
    // Negative values are shown as 00:00.
    return clock(std::max(0, m_bar->MarkIn())) + u'/' + clock(std::max(0, m_bar->MarkOut()));
}

QString CPtXClipTrimEdit::CurTotalText() const {
    return clock(std::max(0, m_slider->Pos())) + u'/' + clock(std::max(0, m_slider->Maximum()));
}

void CPtXClipTrimEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    // Both texts are drawn top-left in white 10-point Arial inside the rectangles that resizeEvent
    // computes.
    p.drawText(m_trimTime, Qt::AlignLeft | Qt::AlignTop, TrimTimeText());
    p.drawText(m_curTotal, Qt::AlignLeft | Qt::AlignTop, CurTotalText());
}
