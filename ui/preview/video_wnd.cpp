/*
 * Shows the preview's central picture and lets the user edit the current object in place. While an
 * engine is attached, painting goes to the engine and frame drags are refused. Otherwise
 * paintEvent draws a still picture from m_composer inside m_area and, when the frame is on, shades
 * around it and draws its outline and handles. The frame is kept as fractions in m_frame: a press
 * picks an edge, corner or the inside through HitTest, and each move and the release run dragStep,
 * which sends one frame request; m_frame changes only when a Reload call reads the stored values
 * back. A caption is typed in a CPtCaptionEdit laid over m_area and written by CommitCaptionEdit
 * or WritePendingCaption.
 */
#include "video_wnd.h"

#include "clip_edits.h"
#include "preview_wnd.h"
#include "settings/keys.h"
#include "ui_config.h"
#include "ui_util.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using pt::settings::Key;

namespace {

// Pixels either side of an edge that still count as on it, so each grip is 7 pixels wide.
constexpr int kTolerance = 3;
// Side in pixels of each square handle; the right and bottom handles are also inset by it so they
// stay inside the outline.
constexpr int kHandle = 5;

// Example: near(10, 13) is true, near(10, 14) is false.
bool near(int a, int b) {
    return std::abs(a - b) <= kTolerance;
}

// The engine's rectangle holds edges, not a size: QRect(10, 20, 100, 50) becomes {10, 20, 110,
// 70}.
pt::Rect toRect(const QRect& r) {
    return pt::Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

// Lines are not wrapped and scroll sideways instead; the box stays hidden until BeginCaptionEdit
// places and shows it.
CPtCaptionEdit::CPtCaptionEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::Box);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The picture stays visible under the text being typed.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(16, 19, 24, 170); color: white; "
                                 "border: 1px solid #4A90D9; font-family: Arial; font-size: 18px; }"));
    hide();
}

// Only Ctrl with Return or keypad Enter ends the edit, and that key is swallowed; a plain Return
// reaches the base class and starts a new line, so a caption can span lines.
void CPtCaptionEdit::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        emit Finished();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// m_default is the placeholder picture from the UI configuration, painted when no clip, transition
// or caption is current.
CPtPrvwVideoWnd::CPtPrvwVideoWnd(CPtPrvwCurItem& curItem, QWidget* parent)
    : QWidget(parent), m_cur(curItem), m_default(TavoUIConfig().preview.curItem.defaultImg) {
    // Moves without a button pressed must reach mouseMoveEvent so the cursor can change over the
    // frame's edges.
    setMouseTracking(true);
    // Every paint fills the whole widget first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_editor = new CPtCaptionEdit(this);
    // Finishing from the keyboard writes the caption the same way a click elsewhere does.
    connect(m_editor, &CPtCaptionEdit::Finished, this, [this] { CommitCaptionEdit(); });
}

// Clearing m_hit ends any drag begun before the engine came; while attached, presses start no drag
// and the engine paints.
void CPtPrvwVideoWnd::AttachEngine(IPictavoEngine* engine) {
    m_engine = engine;
    m_hit = kHitNone;
}

// Repaints so the still picture takes the engine's place.
void CPtPrvwVideoWnd::DetachEngine() {
    m_engine = nullptr;
    update();
}

// Mode 2 fills the client, 1 gives 16:9, and any other value, 0 included, gives 4:3.
QRect CPtPrvwVideoWnd::AreaOf(QSize client, int32_t mode) {
    if (mode == 2)
        return QRect(QPoint(0, 0), client);
    return AreaOfShape(client, mode == 1 ? 16.0 / 9.0 : 4.0 / 3.0);
}

// Fits by width first, then by height if that is too tall. A client of 800x600 at 16/9 gives h =
// 450, so (0, 75, 800, 450); 800x400 gives h = 450 > 400, so h = 400, w = 711 and (44, 0, 711,
// 400).
QRect CPtPrvwVideoWnd::AreaOfShape(QSize client, double shape) {
    // Also catches NaN; the area is then the whole client.
    if (!(shape > 0))
        return QRect(QPoint(0, 0), client);
    int w = client.width();
    int h = static_cast<int>(w / shape);
    if (client.height() < h) {
        h = client.height();
        w = static_cast<int>(h * shape);
    }
    return QRect((client.width() - w) / 2, (client.height() - h) / 2, w, h);
}

// A movie shape, when set, takes the place of the aspect mode; SetShape only stores positive
// sizes, so the division is safe.
void CPtPrvwVideoWnd::recomputeArea() {
    m_area = m_shape.isEmpty() ? AreaOf(size(), m_aspect)
                               : AreaOfShape(size(), double(m_shape.width()) / m_shape.height());
}

void CPtPrvwVideoWnd::SetShape(int32_t width, int32_t height) {
    // The previous shape and area stay as they were.
    if (width <= 0 || height <= 0)
        return;
    m_shape = QSize(width, height);
    applyArea();
}

void CPtPrvwVideoWnd::SetAspectMode(int32_t mode) {
    m_aspect = mode;
    // Clearing the shape lets the mode decide the area again.
    m_shape = QSize();
    applyArea();
}

// Places the engine's video in the new area and repaints, so the still picture and the frame
// follow as well.
void CPtPrvwVideoWnd::applyArea() {
    recomputeArea();
    if (m_engine) {
        const pt::Rect area = toRect(m_area);
        m_engine->SetVideoPosition(nullptr, &area);
    }
    update();
}

// A video-track clip counts only when its media is video or a picture; other media on such a clip
// get no crop frame.
bool CPtPrvwVideoWnd::currentIsVisualClip() const {
    const uint32_t kind = m_cur.CurrentKind();
    return m_cur.CurrentClass() == kTavoKindVideoClip &&
           (kind == kTavoMediaVideo || kind == kTavoMediaPicture);
}

bool CPtPrvwVideoWnd::currentIsText() const {
    return m_cur.Current() && m_cur.CurrentClass() == kTavoKindTextClip;
}

// Row 0 of keys is the layout, row 1 the crop. Each value starts at the whole picture (0, 0, 1,
// 1), so a value GetDouble does not write keeps that default.
void CPtPrvwVideoWnd::readFrame(bool crop) {
    IPtDataPropertyBag* bag = m_cur.CurrentBag();
    // Without a bag m_frame keeps its last value.
    if (!bag)
        return;
    const Key keys[2][4] = {{Key::LayoutLeft, Key::LayoutTop, Key::LayoutWidth, Key::LayoutHeight},
                            {Key::CropLeft, Key::CropTop, Key::CropWidth, Key::CropHeight}};
    double v[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        bag->GetDouble(pt::settings::path(keys[crop ? 1 : 0][i]), &v[i]);
    m_frame = QRectF(v[0], v[1], v[2], v[3]);
}

// Any other kind of object leaves m_frameOn and m_frame as they were; the widget repaints either
// way.
void CPtPrvwVideoWnd::LoadEditFrame() {
    if (currentIsVisualClip()) {
        readFrame(true);
        m_frameOn = true;
    } else if (currentIsText()) {
        readFrame(false);
        m_frameOn = true;
    }
    update();
}

void CPtPrvwVideoWnd::ClearEditFrame() {
    // Done first so typed text is written before the frame goes; m_hit is cleared too, ending any
    // drag.
    CommitCaptionEdit();
    m_frameOn = false;
    m_frame = QRectF();
    m_hit = kHitNone;
    update();
}

void CPtPrvwVideoWnd::ReloadCropFrame() {
    if (!currentIsVisualClip())
        return;
    readFrame(true);
    update();
}

void CPtPrvwVideoWnd::ReloadLayoutFrame() {
    if (!currentIsText())
        return;
    readFrame(false);
    update();
}

// The editor's text is replaced only when it differs, so an echo of what was typed keeps the
// cursor and selection that setPlainText would reset.
void CPtPrvwVideoWnd::RefreshCaption() {
    if (m_editing && currentIsText()) {
        const char16_t* caption = nullptr;
        if (SUCCEEDED(m_cur.CurrentBag()->GetString(pt::settings::path(Key::Caption), &caption)) && caption &&
            m_editor->toPlainText() != QString::fromUtf16(caption))
            m_editor->setPlainText(QString::fromUtf16(caption));
    }
    if (currentIsText())
        update();
}

void CPtPrvwVideoWnd::RepaintClip() {
    if (currentIsVisualClip())
        update();
}

void CPtPrvwVideoWnd::CommitCaptionEdit() {
    // A no-op when no editor is open, so presses, resizes and ClearEditFrame can call it freely.
    if (!m_editing)
        return;
    // Cleared first: the write below comes back through the controller, which must not put the
    // old text into the editor again.
    m_editing = false;
    const QString text = m_editor->toPlainText();
    // If the current object is no longer a text clip, the typed text is dropped, though the editor
    // is still cleared and hidden.
    if (currentIsText())
        tavoui::edits::RequestCaption(static_cast<ITavoTextClip*>(m_cur.Current()), text.toStdU16String());
    m_editor->clear();
    m_editor->hide();
    update();
}

void CPtPrvwVideoWnd::BeginCaptionEdit() {
    // Refused while an engine plays; a second call only refocuses, keeping what has been typed.
    if (!currentIsText() || m_engine)
        return;
    if (m_editing) {
        m_editor->setFocus();
        return;
    }
    const char16_t* caption = nullptr;
    m_cur.CurrentBag()->GetString(pt::settings::path(Key::Caption), &caption);
    // The editor covers the picture area and is not moved afterwards, which is why resizeEvent
    // commits the edit.
    m_editor->setGeometry(m_area);
    m_editor->setPlainText(caption ? QString::fromUtf16(caption) : QString());
    m_editor->show();
    // All selected, so the first key typed replaces the stored caption.
    m_editor->selectAll();
    m_editor->setFocus();
    m_editing = true;
}

// Sends nothing when the typed text equals the stored caption, so repeated calls cost no request.
void CPtPrvwVideoWnd::WritePendingCaption() {
    if (!m_editing || !currentIsText())
        return;
    const std::u16string text = m_editor->toPlainText().toStdU16String();
    const char16_t* stored = nullptr;
    if (SUCCEEDED(m_cur.CurrentBag()->GetString(pt::settings::path(Key::Caption), &stored)) && stored &&
        text == stored)
        return;
    tavoui::edits::RequestCaption(static_cast<ITavoTextClip*>(m_cur.Current()), text);
}

QRect CPtPrvwVideoWnd::frameBase() const {
    // A crop frame is measured on the picture, which a fitted clip shows in only part of the
    // area (or, filling it, beyond it); a caption's layout on the whole area.
    if (!currentIsVisualClip())
        return m_area;
    // A stretched picture covers the area; a fitted one lies where the still picture last put it
    // (the area too until it has been drawn).
    const pt::settings::SettingsPtr settings =
        pt::settings::readVideoClip(static_cast<ITavoVideoClip*>(m_cur.Current()));
    // The rectangle is relative to the area's top-left, hence the offset below.
    const QRectF r = m_composer.LastPictureRect();
    if (!settings || settings->fit() == pt::settings::FitMode::Stretch || r.isEmpty())
        return m_area;
    return QRect(m_area.left() + qRound(r.x()), m_area.top() + qRound(r.y()), qRound(r.width()),
                 qRound(r.height()));
}

// Fractions are scaled and truncated: an area (100, 50, 400, 300) and frame (0.25, 0.1, 0.5, 0.5)
// give left 200, top 80, right 400, bottom 230, so QRect from (200, 80) to (399, 229), 200x150.
QRect CPtPrvwVideoWnd::FrameRect() const {
    const QRect area = frameBase();
    const int left = area.left() + static_cast<int>(area.width() * m_frame.x());
    const int top = area.top() + static_cast<int>(area.height() * m_frame.y());
    const int right = left + static_cast<int>(area.width() * m_frame.width());
    const int bottom = top + static_cast<int>(area.height() * m_frame.height());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Corners are tested before edges and edges before the inside, so near a corner both edges are
// grabbed. Top and left edges exclude their ends, bottom and right include them, and the inside
// includes the border.
int CPtPrvwVideoWnd::HitTest(const QPoint& p) const {
    if (!m_frameOn)
        return kHitNone;
    const QRect f = FrameRect();
    // right and bottom are one past the last pixel, as paintEvent draws them.
    const int left = f.left(), top = f.top(), right = f.left() + f.width(), bottom = f.top() + f.height();
    const int x = p.x(), y = p.y();
    if (near(x, left) && near(y, top))
        return kHitLeft | kHitTop;
    if (near(x, left) && near(y, bottom))
        return kHitLeft | kHitBottom;
    if (near(x, right) && near(y, top))
        return kHitRight | kHitTop;
    if (near(x, right) && near(y, bottom))
        return kHitRight | kHitBottom;
    if (x > left && x < right && near(y, top))
        return kHitTop;
    if (y > top && y < bottom && near(x, left))
        return kHitLeft;
    if (x >= left && x <= right && near(y, bottom))
        return kHitBottom;
    if (y >= top && y <= bottom && near(x, right))
        return kHitRight;
    if (x >= left && x <= right && y >= top && y <= bottom)
        return kHitInside;
    return kHitNone;
}

// kHitInside equals all four edge bits, so it is its own case; any other combination, such as left
// with right, gets the arrow.
Qt::CursorShape CPtPrvwVideoWnd::CursorOf(int hit) {
    switch (hit) {
    case kHitLeft:
    case kHitRight:
        return Qt::SizeHorCursor;
    case kHitTop:
    case kHitBottom:
        return Qt::SizeVerCursor;
    case kHitLeft | kHitTop:
    case kHitRight | kHitBottom:
        return Qt::SizeFDiagCursor;
    case kHitRight | kHitTop:
    case kHitLeft | kHitBottom:
        return Qt::SizeBDiagCursor;
    case kHitInside:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Works in thousandths of frameBase. L, T, W, H are the stored frame and fx, fy turn a window x or
// y into the same scale. Dragging the inside moves the frame by the pointer's travel since m_last;
// an edge follows the pointer while the opposite edge stays, never leaving less than the minimum
// size.
void CPtPrvwVideoWnd::dragStep(const QPoint& point) {
    IPtDataPropertyBag* bag = m_cur.CurrentBag();
    // An empty area would make fx and fy divide by zero.
    if (!bag || m_area.isEmpty() || m_hit == kHitNone)
        return;
    const bool crop = currentIsVisualClip();
    if (!crop && !currentIsText())
        return;
    const QRect area = frameBase();
    const int aw = area.width(), ah = area.height();
    const int areaRight = area.left() + aw, areaBottom = area.top() + ah;
    // With the area's left at 100 and width 400, x = 300 gives 500.
    const auto fx = [&](int x) { return static_cast<int>((x - area.left()) / double(aw) * 1000); };
    const auto fy = [&](int y) { return static_cast<int>((y - area.top()) / double(ah) * 1000); };
    // Truncated: 0.25 gives 250.
    const int L = static_cast<int>(m_frame.x() * 1000), T = static_cast<int>(m_frame.y() * 1000);
    const int W = static_cast<int>(m_frame.width() * 1000), H = static_cast<int>(m_frame.height() * 1000);
    const int R = L + W, Bt = T + H;
    const QRect f = FrameRect();
    const int fLeft = f.left(), fTop = f.top(), fRight = f.left() + f.width(), fBottom = f.top() + f.height();
    // Every edge keeps the frame at least this wide and high (thousandths of the picture).
    const int minimum = static_cast<int>(std::lround(
        (crop ? tavoui::edits::kMinCropSize : tavoui::edits::kMinLayoutSize) * 1000));
    int nl = L, nt = T, nw = W, nh = H;
    if (m_hit == kHitInside) {
        if (point.x() != m_last.x())
            nl = std::clamp(L + static_cast<int>((point.x() - m_last.x()) / double(aw) * 1000), 0,
                            std::max(0, 1000 - W));
        if (point.y() != m_last.y())
            nt = std::clamp(T + static_cast<int>((point.y() - m_last.y()) / double(ah) * 1000), 0,
                            std::max(0, 1000 - H));
        m_last = point;
    } else {
        if (m_hit & kHitLeft) {
            // The pointer is held between the area's left and the frame's right, and nl at most R
            // - minimum: with R = 750 and a minimum of 50, nl stops at 700.
            const int x = std::clamp(point.x(), area.left(), std::max(area.left(), fRight));
            // A pointer still on the current edge pixel sends nothing.
            if (x != fLeft) {
                nl = std::min(std::max(0, fx(x)), R - minimum);
                nw = R - nl;
            }
        }
        if (m_hit & kHitTop) {
            const int y = std::clamp(point.y(), area.top(), std::max(area.top(), fBottom));
            if (y != fTop) {
                nt = std::min(std::max(0, fy(y)), Bt - minimum);
                nh = Bt - nt;
            }
        }
        if (m_hit & kHitRight) {
            // The width runs from L to the pointer, at least the minimum and at most up to 1000.
            const int x = std::clamp(point.x(), std::min(fLeft, areaRight), areaRight);
            if (x != fRight)
                nw = std::clamp(fx(x) - L, minimum, 1000 - L);
        }
        if (m_hit & kHitBottom) {
            const int y = std::clamp(point.y(), std::min(fTop, areaBottom), areaBottom);
            if (y != fBottom)
                nh = std::clamp(fy(y) - T, minimum, 1000 - T);
        }
    }
    // Unchanged values send no request, so small moves do not flood the controller.
    if (nl == L && nt == T && nw == W && nh == H)
        return;
    // The four values are one request: the frame moves whole or not at all.
    tavoui::edits::RequestFrame(m_cur.CurrentClass(), m_cur.Current(),
                                {nl / 1000.0, nt / 1000.0, nw / 1000.0, nh / 1000.0});
}

void CPtPrvwVideoWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Any left press closes an open caption edit, even where no drag can start.
    CommitCaptionEdit();
    if (!m_frameOn || m_engine)
        return;
    const QPoint at = event->position().toPoint();
    const int hit = HitTest(at);
    if (hit == kHitNone)
        return;
    m_hit = hit;
    // m_last anchors the first move of the inside.
    m_last = at;
    setCursor(CursorOf(hit));
}

void CPtPrvwVideoWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!m_frameOn || m_engine) {
        unsetCursor();
        return;
    }
    const QPoint at = event->position().toPoint();
    // No drag in progress: the cursor shows what a press here would grab.
    if (m_hit == kHitNone) {
        setCursor(CursorOf(HitTest(at)));
        return;
    }
    dragStep(at);
}

void CPtPrvwVideoWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (m_hit == kHitNone || m_engine)
        return;
    // A last step at the release point, then the drag ends; the cursor shows the arrow until the
    // next move.
    dragStep(event->position().toPoint());
    m_hit = kHitNone;
    setCursor(Qt::ArrowCursor);
}

void CPtPrvwVideoWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    CommitCaptionEdit();
    // Runs after this event returns, so the preview window handles the command outside the mouse
    // handler.
    if (m_engine) {
        // Posted, as a command to the parent: the preview window acts on it while the project plays.
        CPtPreviewWnd* owner = &m_cur.Owner();
        QMetaObject::invokeMethod(
            this, [owner] { owner->OnVideoCommand(CPtPreviewWnd::kVideoDoubleClick); }, Qt::QueuedConnection);
        return;
    }
    if (currentIsText()) {
        BeginCaptionEdit();
        return;
    }
    // Only while the notice is up, the project is empty and a controller exists; the notice is
    // cleared before browsing, and nothing here sets it again.
    if (m_notice && m_cur.Owner().ProjectDuration() == 0 && m_cur.Owner().Ctrl()) {
        m_notice = false;
        update();
        m_cur.Owner().Ctrl()->BrowseAddVisual(0, -1);
    }
}

void CPtPrvwVideoWnd::keyPressEvent(QKeyEvent* event) {
    // The preview window gets the key first; unhandled keys go to QWidget.
    if (!m_cur.Owner().HandleKey(event->key()))
        QWidget::keyPressEvent(event);
}

void CPtPrvwVideoWnd::resizeEvent(QResizeEvent*) {
    // The editor's geometry would no longer match the new area, so the edit is written first.
    CommitCaptionEdit();
    recomputeArea();
    if (m_engine) {
        const pt::Rect area = toRect(m_area);
        m_engine->SetVideoPosition(nullptr, &area);
    }
}

// Only the level-0 video track is searched, and GetClipAtTime must return exactly S_OK; the clip's
// picture is composed at the area's size with its effects and fit.
QImage CPtPrvwVideoWnd::pictureUnder(int64_t time) {
    ITavoProject* project = m_cur.Owner().Project();
    ITavoVideoGroup* group = nullptr;
    ITavoVideoTrack* track = nullptr;
    ITavoVideoClip* clip = nullptr;
    if (!project || FAILED(project->GetVideoGroup(&group)) || !group || FAILED(group->GetTrackByLevel(0, &track)) ||
        !track || track->GetClipAtTime(time, &clip) != S_OK || !clip)
        return {};
    QString file;
    tavoui::ClipThumbnailPath(clip, &file);
    const pt::settings::SettingsPtr settings = pt::settings::readVideoClip(clip);
    if (!settings)
        return {};
    const pt::settings::VisualEffects effects = settings->effects();
    return m_composer.Picture(file, m_area.size(), &effects, settings->fit());
}

QImage CPtPrvwVideoWnd::StillPicture() {
    void* object = m_cur.Current();
    if (!object || m_area.isEmpty())
        return {};
    // A video clip shows its picture with effects, a transition its previous clip's picture
    // without effects, and a text clip its caption over the picture under it at renderStart.
    switch (m_cur.CurrentClass()) {
    case kTavoKindVideoClip: {
        auto* clip = static_cast<ITavoVideoClip*>(object);
        QString file;
        tavoui::ClipThumbnailPath(clip, &file);
        const pt::settings::SettingsPtr settings = pt::settings::readVideoClip(clip);
        const pt::settings::VisualEffects effects =
            settings ? settings->effects() : pt::settings::VisualEffects{};
        return m_composer.Picture(file, m_area.size(), &effects,
                                  settings ? settings->fit() : pt::settings::FitMode::Stretch);
    }
    case kTavoKindTransition: {
        ITavoVideoClip* before = nullptr;
        QString file;
        if (static_cast<ITavoVideoTrans*>(object)->GetPrevClip(&before) == S_OK && before)
            tavoui::ClipThumbnailPath(before, &file);
        const pt::settings::SettingsPtr settings = pt::settings::readVideoClip(before);
        return m_composer.Picture(file, m_area.size(), nullptr,
                                  settings ? settings->fit() : pt::settings::FitMode::Stretch);
    }
    case kTavoKindTextClip: {
        const pt::settings::SettingsPtr settings =
            pt::settings::readTextClip(static_cast<ITavoTextClip*>(object));
        return settings ? tavoui::CPtStillComposer::Caption(settings->caption(), m_area.size(),
                                                            pictureUnder(settings->timing().renderStart), m_shape)
                        : QImage();
    }
    default:
        return {};
    }
}

void CPtPrvwVideoWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_engine) {
        p.fillRect(rect(), Qt::black);
        m_engine->RepaintVideo(this, &p);
        return;
    }
    // With nothing current the class is 0, which takes the placeholder branch.
    const uint32_t cls = m_cur.Current() ? m_cur.CurrentClass() : 0;
    if (cls != kTavoKindVideoClip && cls != kTavoKindTransition && cls != kTavoKindTextClip) {
        p.fillRect(rect(), Qt::black);
        if (!m_default.isNull())
            p.drawPixmap(rect().adjusted(0, 0, 1, 1), m_default);
        // The notice shows only while the project is empty.
        if (m_notice && m_cur.Owner().ProjectDuration() == 0) {
            QFont font(QStringLiteral("Arial"));
            font.setPointSize(36);
            p.setFont(font);
            p.setPen(QColor(0, 255, 0, 255));
            p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, TavoUIConfig().preview.curItem.notice);
        }
        return;
    }
    p.fillRect(rect(), Qt::black);
    const QImage still = StillPicture();
    // The still picture is composed at the area's size; outside the area the black fill stays as
    // bars.
    if (!still.isNull())
        p.drawImage(m_area.topLeft(), still);
    if (!m_frameOn)
        return;
    const QRect f = FrameRect();
    const int left = f.left(), top = f.top(), w = f.width(), h = f.height();
    const int right = left + w, bottom = top + h;
    p.save();
    // The shading and outline are clipped to the picture area.
    p.setClipRect(m_area);
    QRegion outside(frameBase().intersected(m_area)); // the picture around the frame, not the bars
    // What remains is the picture around the frame, which gets the light veil.
    outside -= QRegion(QRect(left, top, w, h));
    for (const QRect& r : outside)
        p.fillRect(r, QColor(255, 255, 255, 127));
    QPen pen(Qt::white);
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(left, top, w, h));
    // Eight handles: the four corners and the four edge midpoints; the midpoints are moved back by
    // 3 so a 5-pixel handle sits about centred.
    const QPoint handles[] = {{left, top},
                              {left, top + h / 2 - 3},
                              {left, bottom - kHandle},
                              {left + w / 2 - 3, top},
                              {left + w / 2 - 3, bottom - kHandle},
                              {right - kHandle, top},
                              {right - kHandle, top + h / 2 - 3},
                              {right - kHandle, bottom - kHandle}};
    for (const QPoint& at : handles)
        p.drawRect(QRect(at, QSize(kHandle, kHandle)));
    p.restore();
}
