/*
 * Drives the preview window. It creates a playback engine for each use (project playback, a clip
 * or transition preview, or a paused frame at a position), and endEngineUse closes any earlier
 * engine before a new one starts. Sync notifications from the control, handled in OnSyncNotify,
 * set the playing and full-screen flags and pass each event to the current item and the two
 * neighbour slots; the bits they return decide whether the window is laid out again or repainted.
 * Two timers poll the engine, one for project playback and one for clip or transition previews.
 * Panel buttons, keys caught by an application-wide filter, mouse clicks and drops all lead into
 * OnPanelCommand, HandleKey or the control.
 */
#include "preview_wnd.h"

#include "board_common.h"
#include "drag_payload.h"
#include "engine/engine_poll.h"
#include "pictavo_ctrl.h"
#include "trim_edit.h"
#include "ui/qt_text.h"
#include "ui_config.h"
#include "ui_util.h"
#include "video_wnd.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The polling period of both the play timer and the clip timer.
constexpr int kTimerMs = 500;
// The value Reset writes to the panel's speed; Update keeps the slow and fast buttons disabled, so
// nothing in this window changes the speed afterwards.
constexpr int32_t kSpeedIndex = 4;
// The MIME formats of material drags. OnDragEnter accepts only these two, and OnDrop checks for
// the video one first when both are present.
const char* const kMaterialVideo = "application/x-pictavo-ptmvideo";
const char* const kMaterialAudio = "application/x-pictavo-ptmaudio";

// The record every engine of the preview window gets: the engine's defaults ("wmv", "wmv3_dmo",
// 25 fps, 200 kb/s, "wmapro_dmo", 48 kHz stereo at 64 kb/s) at 480 × 360.
MediaFormat previewFormat() {
    MediaFormat f = DefaultMediaFormat();
    f.width = 480;
    f.height = 360;
    // Elements 2 and 3 of the tail repeat the frame width and height; SetAspectRatio and SetShape
    // keep them equal to width and height.
    const int32_t tail[5] = {0, 1, 480, 360, 0};
    std::copy(std::begin(tail), std::end(tail), f.tail);
    return f;
}

using tavoui::TimeText;

// The files of a material drag ("PtMVideo", "PtMAudio"); nothing for a payload of another process
// or one that does not parse.
QStringList materialFiles(const QByteArray& bytes) {
    QStringList files;
    // A payload that does not decode adds nothing, so the list stays empty.
    if (const auto items = tavoui::DecodeMaterialPayload(bytes))
        for (const tavoui::MaterialItem& item : *items)
            files << item.file;
    return files;
}

// Whether a key typed into this widget belongs to its text.
bool isTextInput(const QWidget* w) {
    // Only an editable combo box counts as text; with a plain combo box focused inside the window,
    // Space can still reach the preview.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->isEditable());
}

// Space and Escape for the preview window while it or a view has the focus (and no text field).
class PreviewKeys final : public QObject {
public:
    // Holds the window by reference; OnCreate parents the filter to the window's widget so it does
    // not outlive it.
    PreviewKeys(CPtPreviewWnd& owner) : m_owner(owner) {}

protected:
    // Installed on the application, this filter sees key presses for every object, so each test
    // below narrows that down.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        // Only bare first presses of Space or Escape are handled; a held key or one with Shift,
        // Ctrl and the like passes on untouched.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::NoModifier || key->isAutoRepeat() ||
            (key->key() != Qt::Key_Space && key->key() != Qt::Key_Escape))
            return false;
        QWidget* focus = QApplication::focusWidget();
        // A press is delivered to more than one object, so acting only where the watched object is
        // the focus widget handles it once; text inputs keep their own Space and Escape.
        if (watched != focus || !focus || isTextInput(focus))
            return false;
        QWidget* mine = m_owner.GetHwnd();
        // Space counts only when the focus is a CTavoUIWidget or lies inside this window; Escape
        // counts only while in full screen, wherever the focus is.
        const bool inView = qobject_cast<CTavoUIWidget*>(focus) || (mine && mine->isAncestorOf(focus));
        if (key->key() == Qt::Key_Escape ? !m_owner.FullScreen() : !inView)
            return false;
        // The result of HandleKey decides whether the event is consumed here or goes on to the
        // focus widget.
        return m_owner.HandleKey(key->key());
    }

private:
    CPtPreviewWnd& m_owner;
};

} // namespace

// ---- control panel ----

CPtPrvwCtrlPanel::CPtPrvwCtrlPanel(CPtPreviewWnd& owner, QWidget* parent)
    : QWidget(parent), m_owner(owner), m_background(TavoUIConfig().preview.ctrlPanel.background) {
    // Each button's id is its position in this table plus one, which is the index Button(id) reads
    // back, so the order here must match the panel's id constants.
    const auto& cfg = TavoUIConfig().preview.ctrlPanel;
    const CPtButtonCfg* buttons[] = {&cfg.fullScreen, &cfg.stop,  &cfg.slow,      &cfg.fast,
                                     &cfg.play,       &cfg.pause, &cfg.speakerOn, &cfg.speakerOff};
    for (uint32_t i = 0; i < m_buttons.size(); ++i) {
        auto* b = new CPtTriStateButton(*buttons[i], i + 1, this);
        b->SetTransparent(true);
        connect(b, &CPtTriStateButton::Command, this,
                [this](uint32_t id, QWidget*) { m_owner.OnPanelCommand(id); });
        m_buttons[i] = b;
    }
    // Pause and speaker-off start hidden; Update then shows one button of each pair according to
    // the state.
    Button(kPause)->hide();
    Button(kSpeakerOff)->hide();
    m_volume = new CPtProgressBar(cfg.volume, kVolume, this);
    m_volume->SetTransparent(true);
    m_volume->SetRange(0, 100);
    // volume is the panel's own field; OnVolumeMoved keeps it equal to the bar's position.
    m_volume->SetPos(volume);
    connect(m_volume, &CPtProgressBar::Scrolled, this,
            [this](uint32_t, int, int32_t value) { m_owner.OnVolumeMoved(value); });
    resize(cfg.size);
}

CPtTriStateButton* CPtPrvwCtrlPanel::Button(uint32_t id) const {
    // Ids start at 1; an id of 0 or past the last button gives null.
    return id >= 1 && id <= m_buttons.size() ? m_buttons[id - 1] : nullptr;
}

void CPtPrvwCtrlPanel::Reset() {
    // Only the speed is reset; soundOn and volume keep their values across control changes.
    speed = kSpeedIndex;
    Update();
}

void CPtPrvwCtrlPanel::Update() {
    // Everything is read from the owner on each call. Playing enables full screen, stop, pause and
    // both speaker buttons, play is always enabled, and the volume bar needs both playing and
    // sound on.
    const bool playing = m_owner.Playing();
    const bool running = m_owner.Engine() && m_owner.EngineState() == kPlayRunning;
    for (uint32_t id : {kFullScreen, kStop, kPause, kSpeakerOn, kSpeakerOff})
        Button(id)->SetDisabled(!playing);
    Button(kSlow)->SetDisabled(true);
    Button(kFast)->SetDisabled(true);
    Button(kPlay)->SetDisabled(false);
    m_volume->SetDisabled(!(playing && soundOn));
    // Play and pause swap only on a running engine, so a paused engine or one showing a position
    // frame shows the play button.
    Button(kPlay)->setVisible(!running);
    Button(kPause)->setVisible(running);
    Button(kSpeakerOn)->setVisible(soundOn);
    Button(kSpeakerOff)->setVisible(!soundOn);
    update();
}

void CPtPrvwCtrlPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    // The play time, between the full-screen and the stop button, while the project plays.
    if (!m_owner.Playing() || !m_owner.Engine())
        return;
    // When the engine cannot report a position, only the background is drawn.
    int64_t current = 0, length = 0;
    if (FAILED(m_owner.Engine()->GetPosition(&current, &length)))
        return;
    const auto& cfg = TavoUIConfig().preview.ctrlPanel;
    // The text box runs from 8 px right of the full-screen button to 8 px left of the stop button.
    // For example, a right edge of 40 and a left edge of 200 give x 48 and width 144.
    const QRect text(cfg.fullScreen.position.right + 8, 0,
                     cfg.stop.position.left - cfg.fullScreen.position.right - 16, height());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(0xC8, 0xCE, 0xD8));
    p.drawText(text, Qt::AlignCenter, TimeText(current) + QStringLiteral(" / ") + TimeText(length));
}

// ---- neighbour slots ----

const CPtItemCfg& CPtPrvwSideItem::config() const {
    return m_next ? TavoUIConfig().preview.nextItem : TavoUIConfig().preview.prevItem;
}

// Returns 1 when the slot needs a repaint and 0 otherwise; the owner ORs this into its layout and
// repaint mask.
int CPtPrvwSideItem::OnSyncNotify(uint32_t classCode, uint32_t event, void* object) {
    if (classCode == kTavoKindProject) {
        // Any project event other than play-started counts as not playing, so stopped, opened and
        // closing all clear the flag. The picture is reloaded only when the flag changes.
        const bool playing = event == SyncPlayStarted;
        if (playing != m_playing) {
            m_playing = playing;
            loadPicture();
        }
        return 1;
    }
    // Events for other kinds, transitions included, leave the slot as it is.
    if (classCode != kTavoKindVideoClip && classCode != kTavoKindTextClip && classCode != kTavoKindAudioClip)
        return 0;
    // The selected clip's previous or next clip of the same kind becomes this slot's target. With
    // no neighbour the class drops to 0, so Click does nothing.
    if (event == SyncSelected && object) {
        void* neighbour = nullptr;
        switch (classCode) {
        case kTavoKindVideoClip: {
            ITavoVideoClip* c = nullptr;
            auto* clip = static_cast<ITavoVideoClip*>(object);
            (m_next ? clip->GetNextClip(&c) : clip->GetPrevClip(&c));
            neighbour = c;
            break;
        }
        case kTavoKindTextClip: {
            ITavoTextClip* c = nullptr;
            auto* clip = static_cast<ITavoTextClip*>(object);
            (m_next ? clip->GetNextClip(&c) : clip->GetPrevClip(&c));
            neighbour = c;
            break;
        }
        default: {
            ITavoAudioClip* c = nullptr;
            auto* clip = static_cast<ITavoAudioClip*>(object);
            (m_next ? clip->GetNextClip(&c) : clip->GetPrevClip(&c));
            neighbour = c;
            break;
        }
        }
        m_neighbour = neighbour;
        m_class = neighbour ? classCode : 0;
    } else if (event == SyncDeselected) {
        m_neighbour = nullptr;
        m_class = 0;
    } else {
        // Other events for clip kinds change nothing and ask for no repaint.
        return 0;
    }
    loadPicture();
    return 1;
}

void CPtPrvwSideItem::loadPicture() {
    // Decoded once per neighbour, brought to the slot's size (a picture clip's thumbnail is its own
    // file, which may be a large photo), never in the paint step.
    QString path;
    // Only a video clip gets a thumbnail, and only while not playing; other kinds, an empty slot
    // and playback all show the configured default image.
    if (!m_playing && m_class == kTavoKindVideoClip && m_neighbour)
        tavoui::ClipThumbnailPath(static_cast<ITavoVideoClip*>(m_neighbour), &path);
    QImage picture;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // The decode is capped near twice the slot's paint size, and only when both sides exceed
        // it. For example, a 4000×3000 photo for a 100×80 slot, with a target of 200×160, is read
        // at 213×160, which covers the target while keeping its shape.
        const QSize want = tavoui::ToQRect(config().paintRect).size() * 2;
        if (size.isValid() && want.isValid() && size.width() > want.width() && size.height() > want.height())
            reader.setScaledSize(size.scaled(want, Qt::KeepAspectRatioByExpanding));
        picture = reader.read();
    }
    // A missing or unreadable file also falls back to the default image.
    if (picture.isNull())
        picture = QImage(config().defaultImg);
    m_picture = QPixmap::fromImage(picture);
}

// Scales the configured clip polygon from background-image coordinates to the client size; for
// example, an 800×600 background in a 400×300 client halves every point. An empty background size
// gives an empty polygon, which no point lies in.
QPolygon CPtPrvwSideItem::Region(QSize client) const {
    const QSize bg = TavoUIConfig().preview.backgroundSize;
    QPolygon polygon;
    if (bg.isEmpty())
        return polygon;
    const double sx = double(client.width()) / bg.width(), sy = double(client.height()) / bg.height();
    for (const QPoint& p : config().clipRgn)
        polygon << QPoint(int(p.x() * sx), int(p.y() * sy));
    return polygon;
}

void CPtPrvwSideItem::Paint(QPainter& painter, QSize client) {
    // Layout empties the paint rect in full screen, so the slots draw nothing there.
    if (m_paintRect.isEmpty() || m_picture.isNull())
        return;
    painter.save();
    QPainterPath clip;
    clip.addPolygon(Region(client));
    clip.closeSubpath();
    // The picture is clipped to the slot's polygon, and save and restore keep that clip from
    // leaking into the window's later painting.
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(m_paintRect.adjusted(0, 0, 1, 1), m_picture);
    painter.restore();
}

bool CPtPrvwSideItem::Click(const QPoint& point, QSize client) {
    // The point must lie both in the rect and inside the polygon under the odd-even rule.
    if (!m_paintRect.contains(point) || !Region(client).containsPoint(point, Qt::OddEvenFill))
        return false;
    if (!m_neighbour || !m_class || !m_owner.Ctrl())
        return false;
    // Selecting the neighbour goes through the control's Notify with SyncSelected, the same event
    // this slot handles in OnSyncNotify.
    m_owner.Ctrl()->Notify(nullptr, m_class, SyncSelected, m_neighbour);
    return true;
}

// ---- the preview window ----

CPtPreviewWnd::CPtPreviewWnd()
    : m_format(previewFormat()), m_curItem(*this), m_prevItem(*this), m_nextItem(*this) {
    // Both polling timers share one period. The position timer is a zero-delay single shot, so
    // ShowPosition runs after the current event returns, and several requests within one pass lead
    // to a single call.
    m_playTimer.setInterval(kTimerMs);
    m_clipTimer.setInterval(kTimerMs);
    QObject::connect(&m_playTimer, &QTimer::timeout, [this] { onPlayTimer(); });
    QObject::connect(&m_clipTimer, &QTimer::timeout, [this] { onClipTimer(); });
    m_positionTimer.setSingleShot(true);
    m_positionTimer.setInterval(0);
    QObject::connect(&m_positionTimer, &QTimer::timeout, [this] { ShowPosition(); });
}

CPtPreviewWnd::~CPtPreviewWnd() {
    // Playback ends as it always does (the views hear that it stopped, full screen is left), so
    // nothing keeps the screen covered or believes the project still plays.
    DetachPictavoCtrl();
    m_curItem.DetachObject();
    WndDestroy();
}

// There is no reference count: the object deletes itself, so the caller's pointer is dead after
// this returns.
HRESULT CPtPreviewWnd::Release() {
    delete this;
    return S_OK;
}

HRESULT CPtPreviewWnd::SetPictavoCtrl(IPictavoCtrl* ctrl) {
    if (!ctrl)
        return E_POINTER;
    // The window unregisters from any earlier control first. If the new registration fails, no
    // control is kept at all, since the old one is already gone.
    if (m_ctrl)
        m_ctrl->RemoveSyncView(this);
    if (ctrl->AddSyncView(this) != S_OK) {
        m_ctrl = nullptr;
        return E_FAIL;
    }
    m_ctrl = ctrl;
    // Cleared so that m_project holds only what the new control reports.
    m_project = nullptr;
    m_ctrl->GetProject(&m_project);
    // Before OnCreate there is no panel yet; OnCreate enables the panel according to whether a
    // control is present.
    if (m_panel) {
        m_panel->Reset();
        m_panel->setEnabled(true);
    }
    repaint();
    return S_OK;
}

HRESULT CPtPreviewWnd::DetachPictavoCtrl() {
    if (m_ctrl) {
        // Playback is stopped while m_ctrl is still set, because StopPlayback returns early
        // without a control and sends its notices through it.
        if (m_playing)
            StopPlayback();
        if (m_fullScreen)
            m_ctrl->Notify(nullptr, 0, SyncFullScreenOff, nullptr);
        m_ctrl->RemoveSyncView(this);
    }
    m_ctrl = nullptr;
    m_project = nullptr;
    // The engine and its timer go with the control: nothing keeps playing unseen.
    m_playTimer.stop();
    m_clipTimer.stop();
    // The flags are cleared here directly, because once unregistered the window hears no
    // SyncPlayStopped.
    m_playing = m_started = m_clipPreview = false;
    closeEngine();
    m_curItem.DetachObject();
    if (m_panel)
        m_panel->Update();
    Layout();
    repaint();
    return S_OK;
}

HRESULT CPtPreviewWnd::PreviewTransition(const char16_t* transitionId, ITavoDataParams* params) {
    // A transition can be previewed only while it is the current item. The new id and params are
    // stored on the item first, because StartTransitionPreview reads them from there.
    if (!transitionId || !params)
        return E_POINTER;
    if (m_curItem.CurrentClass() != kTavoKindTransition || !m_curItem.Current())
        return E_FAIL;
    m_curItem.SetTransition(transitionId, params);
    StartTransitionPreview();
    return S_OK;
}

HRESULT CPtPreviewWnd::SetAspectRatio(int32_t mode) {
    if (m_video)
        m_video->SetAspectMode(mode);
    // Mode 1 gives 640×360 frames and any other mode 480×360; like SetShape, this changes only the
    // format handed to the next engine.
    m_format.width = m_format.tail[2] = mode == 1 ? 640 : 480;
    m_format.height = m_format.tail[3] = 360;
    return S_OK;
}

HRESULT CPtPreviewWnd::SetShape(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    if (m_video)
        m_video->SetShape(width, height);
    // The preview's frames: 360 rows of the movie's shape (an even width).
    const int32_t w = std::max<int32_t>(2, int32_t(std::lround(360.0 * width / height / 2.0)) * 2);
    // For example, 1920×1080 gives 360·1920/1080/2 = 320, so w = 640, and 1440×1080 gives w = 480.
    // A very narrow shape rounds to 0, and the floor of 2 applies. A running engine keeps its
    // format; the new one is used at the next SetMediaFormat.
    m_format.width = m_format.tail[2] = w;
    m_format.height = m_format.tail[3] = 360;
    return S_OK;
}

int32_t CPtPreviewWnd::GetAspectRatio() {
    // Without a video window, that is before OnCreate, the mode reads as 0.
    return m_video ? m_video->AspectMode() : 0;
}

int64_t CPtPreviewWnd::ProjectDuration() const {
    // The project is asked for anew each time, so with no control or no project the duration is 0
    // and Play starts nothing.
    ITavoProject* project = nullptr;
    if (m_ctrl)
        m_ctrl->GetProject(&project);
    return project ? project->GetRenderDuration() : 0;
}

int32_t CPtPreviewWnd::EngineState() const {
    int32_t state = 0;
    // With no engine or a failed query this gives 0, the same as a reported state of 0.
    if (!m_engine || FAILED(m_engine->GetState(&state)))
        return 0;
    return state;
}

bool CPtPreviewWnd::createEngine() {
    // Each new engine may report a failure once more, since reportFailure shows only one per
    // engine.
    m_failureTold = false;
    // A success that leaves the pointer null is treated as a failure too.
    if (FAILED(CreatePictavoEngine(&m_engine)) || !m_engine) {
        m_engine = nullptr;
        reportFailure(QStringLiteral("The preview engine cannot be started."));
        return false;
    }
    return true;
}

void CPtPreviewWnd::closeEngine() {
    // The paused position frame belongs to the engine, so that mode ends with it; the video window
    // lets go of the engine before it is closed.
    m_showingPosition = false;
    m_positionTimer.stop();
    if (m_video)
        m_video->DetachEngine();
    StopAndClosePictavoEngine(m_engine);
}

HRESULT CPtPreviewWnd::buildIntoVideo() {
    if (!m_video)
        return E_FAIL;
    // The engine is built into the video window's whole client area, and the window takes the
    // engine only after a successful build. Without a video window this fails.
    const pt::Rect client{0, 0, m_video->width(), m_video->height()};
    const HRESULT hr = m_engine->Build(m_video, nullptr, &client);
    if (SUCCEEDED(hr))
        m_video->AttachEngine(m_engine);
    return hr;
}

void CPtPreviewWnd::reportFailure(const QString& fallback) {
    if (m_failureTold)
        return;
    m_failureTold = true;
    const char16_t* message = nullptr;
    QString text = fallback;
    if (m_engine && FAILED(m_engine->GetLastError(&message)) && message && *message)
        text = QString::fromUtf16(message);
    // The text is kept in m_lastFailure even when no window exists to show it.
    m_lastFailure = text;
    if (!GetHwnd())
        return;
    // One box at a time: a newer failure replaces the text of one still open.
    if (!m_failureBox) {
        // The box deletes itself when closed, and it is parented to the window's widget.
        m_failureBox =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Pictavo"),
                            QStringLiteral("The preview cannot be played."), QMessageBox::Ok, GetHwnd());
        m_failureBox->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_failureBox->setInformativeText(text);
    m_failureBox->open(); // not modal to the application: the window stays usable
}

HRESULT CPtPreviewWnd::StartPlayback() {
    if (!m_ctrl)
        return E_FAIL;
    // Pending edits are committed first, so the engine reads the current state of the project.
    if (CPictavoCtrl* ctrl = CPictavoCtrl::FromInterface(m_ctrl))
        ctrl->CommitPendingEdits(); // the engine reads the project as it is now
    // Any clip preview, earlier playback or position frame is closed before the new engine is
    // made.
    endEngineUse();
    if (!createEngine())
        return E_FAIL;
    ITavoProject* project = nullptr;
    m_ctrl->GetProject(&project);
    if (!project) {
        closeEngine();
        return E_FAIL;
    }
    HRESULT hr = m_engine->SetMediaFormat(&m_format);
    if (SUCCEEDED(hr))
        hr = m_engine->SetProject(project);
    if (FAILED(hr)) {
        reportFailure(QStringLiteral("The project cannot be played."));
        closeEngine();
        return hr;
    }
    // This window's own OnSyncNotify handles SyncPlayStarted by setting m_playing, clearing
    // m_started and starting the play timer.
    m_ctrl->Notify(nullptr, kTavoKindProject, SyncPlayStarted, project);
    if (!m_engine || !m_ctrl)
        return E_FAIL; // a view ended everything while it was told
    hr = buildIntoVideo();
    if (FAILED(hr)) {
        // Told once, and the window goes back to its normal state: no playing flag, no timer and
        // no engine stay behind a build that failed.
        reportFailure(QStringLiteral("The project cannot be played."));
        StopPlayback();
        return hr;
    }
    // A nonzero start position from the control is sought to, and the result of that seek becomes
    // the return value.
    if (const int64_t start = m_ctrl->GetStartPosition(); start != 0)
        hr = m_engine->Seek(start);
    if (m_panel)
        m_panel->Update();
    return hr;
}

HRESULT CPtPreviewWnd::StopPlayback() {
    if (!m_ctrl)
        return E_FAIL;
    // S_FALSE means no engine is open, so there was nothing to stop.
    if (!m_engine)
        return S_FALSE;
    // When only a clip or transition preview is open, StopClipPreview ends it; no play-stopped
    // notice is sent.
    if (m_clipPreview && !m_playing) {
        StopClipPreview();
        return S_OK;
    }
    if (m_fullScreen)
        m_ctrl->Notify(nullptr, 0, SyncFullScreenOff, nullptr);
    if (m_video)
        m_video->DetachEngine();
    if (m_engine) {
        m_engine->Stop();
        const HRESULT hr = m_engine->ClearSource();
        // If ClearSource fails, its result is returned before the views are told and before the
        // engine is closed.
        if (FAILED(hr))
            return hr;
    }
    // Views hear play-stopped only when a playback was under way, either flagged or still polled
    // by its timer.
    if (m_playTimer.isActive() || m_playing) {
        ITavoProject* project = nullptr;
        m_ctrl->GetProject(&project);
        m_ctrl->Notify(nullptr, kTavoKindProject, SyncPlayStopped, project);
    }
    closeEngine();
    if (m_panel)
        m_panel->Update();
    return S_OK;
}

HRESULT CPtPreviewWnd::StartClipPreview() {
    endEngineUse();
    const uint32_t cls = m_curItem.CurrentClass();
    void* clip = m_curItem.Current();
    // Only video and audio clips can be previewed. For text clips and other kinds this returns
    // E_FAIL, after any earlier engine use has already been ended.
    if (!clip || (cls != kTavoKindVideoClip && cls != kTavoKindAudioClip))
        return E_FAIL;
    if (!createEngine())
        return E_FAIL;
    const pt::settings::SettingsPtr settings =
        cls == kTavoKindVideoClip ? pt::settings::readVideoClip(static_cast<ITavoVideoClip*>(clip))
                                  : pt::settings::readAudioClip(static_cast<ITavoAudioClip*>(clip));
    const QString file =
        settings ? QString::fromStdU16String(settings->text(pt::settings::Key::SourceFile)) : QString();
    const QString fallback = QStringLiteral("The clip '%1' cannot be previewed.").arg(file);
    HRESULT hr = m_engine->SetMediaFormat(&m_format);
    if (SUCCEEDED(hr))
        hr = cls == kTavoKindVideoClip ? m_engine->SetVideoClip(static_cast<ITavoVideoClip*>(clip))
                                       : m_engine->SetAudioClip(static_cast<ITavoAudioClip*>(clip));
    return finishPreviewBuild(hr, fallback);
}

HRESULT CPtPreviewWnd::StartTransitionPreview() {
    endEngineUse();
    if (m_curItem.CurrentClass() != kTavoKindTransition || !m_curItem.Current())
        return E_FAIL;
    auto* transition = static_cast<ITavoVideoTrans*>(m_curItem.Current());
    ITavoVideoClip* before = nullptr;
    ITavoVideoClip* after = nullptr;
    transition->GetPrevClip(&before);
    transition->GetNextClip(&after);
    // Without a clip on both sides no engine is made: S_FALSE is returned and the video window
    // repaints its still picture.
    if (!before || !after) {
        if (m_video)
            m_video->update(); // the still picture of the clip before
        return S_FALSE;
    }
    if (!createEngine())
        return E_FAIL;
    QString first, second;
    // The engine is given the two clips' thumbnail files rather than the clips themselves.
    tavoui::ClipThumbnailPath(before, &first);
    tavoui::ClipThumbnailPath(after, &second);
    HRESULT hr = m_engine->SetMediaFormat(&m_format);
    if (SUCCEEDED(hr))
        hr = m_engine->SetTransitionPreview(transition, first.toStdU16String().c_str(),
                                            second.toStdU16String().c_str(), m_curItem.TransitionId().c_str(),
                                            m_curItem.TransitionParams());
    return finishPreviewBuild(hr, QStringLiteral("The transition cannot be previewed."));
}

HRESULT CPtPreviewWnd::ShowPosition() {
    m_positionTimer.stop();
    int64_t position = 0, duration = 0;
    // Nothing is shown during playback, without a control, or when the control reports no positive
    // duration.
    if (!m_ctrl || m_playing || FAILED(m_ctrl->GetPlayPosition(&position, &duration)) || duration <= 0)
        return S_FALSE;
    ITavoProject* project = nullptr;
    m_ctrl->GetProject(&project);
    if (!project)
        return S_FALSE;
    // The first request builds a silent engine for the project. Later requests reuse it and only
    // seek, for as long as m_showingPosition holds; any other sync event or the Play button closes
    // it.
    if (!m_showingPosition || !m_engine) {
        endEngineUse();
        if (!createEngine())
            return E_FAIL;
        HRESULT hr = m_engine->SetMediaFormat(&m_format);
        if (SUCCEEDED(hr))
            hr = m_engine->SetProject(project);
        if (SUCCEEDED(hr))
            hr = buildIntoVideo();
        if (FAILED(hr)) {
            reportFailure(QStringLiteral("The project cannot be shown at this position."));
            closeEngine();
            return hr;
        }
        m_showingPosition = true;
        m_engine->SetVolume(0); // a picture, not a sound
        // If the new engine is already running, it is paused at once so that it holds a single
        // frame.
        if (EngineState() == kPlayRunning)
            m_engine->PlayPause();
    }
    // Paused on the frame at the position: the seek, then one frame let through.
    HRESULT hr = m_engine->Seek(position);
    if (SUCCEEDED(hr))
        m_engine->StepFrame();
    if (m_trim)
        m_trim->Refresh();
    if (m_panel)
        m_panel->Update();
    return hr;
}

void CPtPreviewWnd::endEngineUse() {
    // Teardown runs in order: the clip preview first, then a playback, then any engine still left,
    // such as one showing a position.
    if (m_engine && m_clipPreview)
        StopClipPreview();
    if (m_engine) {
        if (m_playing)
            StopPlayback();
        closeEngine();
    }
}

HRESULT CPtPreviewWnd::finishPreviewBuild(HRESULT hr, const QString& fallback) {
    // A failure from an earlier step passes straight through without a build. On failure the
    // engine is closed and m_clipPreview stays false.
    if (SUCCEEDED(hr))
        hr = buildIntoVideo();
    if (FAILED(hr)) {
        reportFailure(fallback);
        closeEngine();
    } else {
        m_clipPreview = true;
        startClipTimer();
    }
    if (m_trim)
        m_trim->Refresh();
    return hr;
}

void CPtPreviewWnd::startClipTimer() {
    // m_started is cleared only when the timer starts anew; a rebuild while it is already running
    // keeps the earlier value.
    if (!m_clipTimer.isActive()) {
        m_started = false;
        m_clipTimer.start();
    }
}

void CPtPreviewWnd::StopClipPreview() {
    // A project playback is not a clip preview: its engine is left to StopPlayback.
    if (m_playing) {
        // During a project playback only the clip mode is dropped; the engine and its timer stay
        // for StopPlayback.
        m_clipPreview = false;
        m_clipTimer.stop();
        return;
    }
    if (m_video)
        m_video->DetachEngine();
    m_clipPreview = false;
    closeEngine();
    m_clipTimer.stop();
    m_started = false;
    if (m_video)
        m_video->update();
    if (m_trim)
        m_trim->Refresh();
    repaint();
}

int32_t CPtPreviewWnd::pollEngine(int64_t* current) {
    const PictavoEnginePoll p = PollPictavoEngine(m_engine, m_started);
    *current = p.current;
    return p.state;
}

void CPtPreviewWnd::onPlayTimer() {
    if (!m_engine)
        return;
    int64_t current = 0;
    const int32_t state = pollEngine(&current);
    // Each tick reports the position to the control; the panel's Update below repaints it, and its
    // paint step draws the time.
    if (m_ctrl)
        m_ctrl->SetPlayPosition(current);
    // A clip that cannot be played is told once; the rest of the project plays on.
    if (m_engine && FAILED(m_engine->GetLastError(nullptr)))
        reportFailure(QStringLiteral("A clip of the project cannot be played."));
    // A stopped state ends playback only once m_started is set, so a stop reported before the
    // engine has started does not end it.
    if (m_started && state == kPlayStopped)
        StopPlayback();
    if (m_panel)
        m_panel->Update();
}

void CPtPreviewWnd::onClipTimer() {
    if (!m_engine)
        return;
    int64_t current = 0;
    const int32_t state = pollEngine(&current);
    // A failure ends the preview on the same tick; the stopped check below is then skipped.
    if (FAILED(m_engine->GetLastError(nullptr))) {
        // What the preview shows would be black or silent: say so and close it.
        reportFailure(QStringLiteral("The clip cannot be previewed."));
        StopClipPreview();
        return;
    }
    if (m_started && state == kPlayStopped) {
        StopClipPreview();
        return;
    }
    if (m_trim)
        m_trim->Refresh();
}

void CPtPreviewWnd::RequestFullScreen(bool on) {
    // This only asks the control. m_fullScreen changes only in OnSyncNotify, on SyncFullScreenOn
    // or SyncFullScreenOff.
    if (on != m_fullScreen && m_ctrl)
        m_ctrl->Notify(nullptr, 0, on ? SyncFullScreenOn : SyncFullScreenOff, nullptr);
}

void CPtPreviewWnd::OnPanelCommand(uint32_t id) {
    if (!m_panel)
        return;
    switch (id) {
    case CPtPrvwCtrlPanel::kFullScreen:
        RequestFullScreen(true);
        break;
    case CPtPrvwCtrlPanel::kStop:
        StopPlayback();
        break;
    case CPtPrvwCtrlPanel::kPlay:
        if (m_showingPosition)
            closeEngine(); // playback starts at the position shown
        if (m_clipPreview)
            StopClipPreview();
        // A paused engine resumes. With no engine and a non-empty project, a playback starts at
        // the panel's volume, or at 0 when muted. An engine in any other state, for example a
        // running one, is left alone.
        if (m_engine && EngineState() == kPlayPaused) {
            m_engine->PlayPause();
        } else if (!m_engine && ProjectDuration() != 0) {
            if (SUCCEEDED(StartPlayback()) && m_engine)
                m_engine->SetVolume(m_panel->soundOn ? m_panel->volume : 0);
        }
        break;
    case CPtPrvwCtrlPanel::kPause:
        if (m_engine && EngineState() == kPlayRunning)
            m_engine->PlayPause();
        break;
    // kSpeakerOn is the button shown while sound is on, so pressing it mutes; kSpeakerOff restores
    // the panel's volume.
    case CPtPrvwCtrlPanel::kSpeakerOn:
        if (m_engine)
            m_engine->SetVolume(0);
        m_panel->soundOn = false;
        break;
    case CPtPrvwCtrlPanel::kSpeakerOff:
        if (m_engine)
            m_engine->SetVolume(m_panel->volume);
        m_panel->soundOn = true;
        break;
    default:
        break;
    }
    // The panel is refreshed after every command, including ids this switch ignores.
    if (m_panel)
        m_panel->Update();
}

void CPtPreviewWnd::OnVolumeMoved(int32_t value) {
    if (!m_panel)
        return;
    m_panel->volume = value;
    // The volume is stored even without an engine, so the next playback starts at it.
    if (m_engine)
        m_engine->SetVolume(value);
}

void CPtPreviewWnd::OnVideoCommand(int code) {
    // A double click toggles full screen only while the project plays.
    if (code == kVideoDoubleClick && m_playing)
        RequestFullScreen(!m_fullScreen);
}

bool CPtPreviewWnd::HandleKey(int key) {
    if (key == Qt::Key_Escape) {
        if (!m_fullScreen)
            return false;
        RequestFullScreen(false);
        return true;
    }
    if (key != Qt::Key_Space)
        return false;
    // Space pauses or resumes an open engine directly. With no engine, or with only a position
    // frame, it acts like the Play button, which closes that frame and starts a playback.
    if (m_engine && !m_showingPosition) {
        m_engine->PlayPause();
        if (m_panel)
            m_panel->Update();
        if (m_trim)
            m_trim->Refresh();
    } else {
        OnPanelCommand(CPtPrvwCtrlPanel::kPlay);
    }
    // Space is always consumed, even when Play starts nothing.
    return true;
}

HRESULT CPtPreviewWnd::OnSyncNotify(ITavoUISyncView*, uint32_t classCode, uint32_t event, void* object) {
    // These four events return early, so they reach neither the item nor the slots.
    if (event == SyncCtrlReleasing) {
        DetachPictavoCtrl();
        return S_OK;
    }
    if (event == SyncCommitPending) {
        if (m_video)
            m_video->WritePendingCaption();
        return S_OK;
    }
    if (event == SyncEditCaption) {
        if (m_video && object && object == m_curItem.Current())
            m_video->BeginCaptionEdit();
        return S_OK;
    }
    if (event == SyncShowPosition) {
        if (!m_playing)
            m_positionTimer.start(); // shown once the sender is done with this pass
        return S_OK;
    }
    // The project's picture at a position stays until the person selects, edits or plays.
    if (m_showingPosition && event != SyncReset && event != SyncFullScreenOn && event != SyncFullScreenOff)
        closeEngine();
    // Mask bit 1 asks for a repaint and bit 2 for a new layout; the items' OnSyncNotify results
    // add to it.
    int mask = 0;
    if (classCode == kTavoKindProject) {
        switch (event) {
        case SyncPlayStarted:
            if (!m_playTimer.isActive())
                m_playTimer.start();
            m_playing = true;
            m_started = false;
            if (m_panel)
                m_panel->Update();
            mask |= 2;
            break;
        case SyncPlayStopped:
            m_playTimer.stop();
            m_playing = m_started = false;
            if (m_panel)
                m_panel->Update();
            mask |= 2;
            break;
        case SyncProjectOpened:
            // The project is taken from the event's object rather than asked of the control.
            m_project = static_cast<ITavoProject*>(object);
            if (m_panel)
                m_panel->setEnabled(true);
            break;
        case SyncProjectClosing:
            // The engine plays from the project: it goes before the project does.
            if (m_playing)
                StopPlayback();
            m_clipTimer.stop();
            m_clipPreview = false;
            closeEngine();
            m_project = nullptr;
            if (m_panel) {
                m_panel->Update();
                m_panel->setEnabled(false);
            }
            mask |= 3;
            break;
        default:
            break;
        }
    } else if (classCode != kTavoKindVideoGroup && classCode != kTavoKindVideoTrack &&
               classCode != kTavoKindVideoBackground && classCode != kTavoKindVideoClip &&
               classCode != kTavoKindTransition) {
        if (event == SyncFullScreenOn) {
            m_fullScreen = true;
            // Entering or leaving full screen changes the layout, so both bits are set.
            mask |= 3;
        } else if (event == SyncFullScreenOff) {
            m_fullScreen = false;
            mask |= 3;
        }
    }
    // Every event reaching this point also goes to the current item and both slots, whatever was
    // handled above.
    mask |= m_curItem.OnSyncNotify(classCode, event, object);
    mask |= m_prevItem.OnSyncNotify(classCode, event, object);
    mask |= m_nextItem.OnSyncNotify(classCode, event, object);
    if (mask & 2)
        Layout();
    if (mask & 1)
        repaint();
    return S_OK;
}

QSize CPtPreviewWnd::client() const {
    QWidget* w = const_cast<CPtPreviewWnd*>(this)->GetHwnd();
    // Without a window this gives an invalid size, and Layout then does nothing.
    return w ? w->size() : QSize();
}

void CPtPreviewWnd::repaint() {
    if (QWidget* w = GetHwnd())
        w->update();
}

void CPtPreviewWnd::Layout() {
    const QSize c = client();
    const auto& cfg = TavoUIConfig().preview;
    // Config rects are in background-image coordinates. Nothing is placed until both the window
    // size and the background size are known.
    if (!c.isValid() || cfg.backgroundSize.isEmpty())
        return;
    const double sx = double(c.width()) / cfg.backgroundSize.width();
    const double sy = double(c.height()) / cfg.backgroundSize.height();
    // map scales each corner and subtracts one from right and bottom for QRect's inclusive
    // corners. For example, a scale of 0.5 makes left 100 and right 300 into x 50 to 149.
    const auto map = [&](const pt::Rect& r) {
        return QRect(QPoint(int(r.left * sx), int(r.top * sy)),
                     QPoint(int(r.right * sx) - 1, int(r.bottom * sy) - 1));
    };
    if (!m_fullScreen) {
        pt::Rect video = cfg.curItem.videoRect;
        // The video rect's right and bottom are widened by one first, so after map the video area
        // reaches the configured corner itself.
        ++video.right;
        ++video.bottom;
        m_curItem.SetArea(map(video));
        m_prevItem.SetPaintRect(map(cfg.prevItem.paintRect));
        m_nextItem.SetPaintRect(map(cfg.nextItem.paintRect));
        if (m_panel) {
            const QSize size = cfg.ctrlPanel.size;
            // The panel keeps its configured size, centred along the bottom edge of the window.
            m_panel->setGeometry((c.width() - size.width()) / 2, c.height() - size.height(), size.width(),
                                 size.height());
            m_panel->show();
        }
    } else {
        // In full screen the video area fills the window, the slots get empty rects and the panel
        // is hidden.
        m_curItem.SetArea(QRect(QPoint(0, 0), c));
        m_prevItem.SetPaintRect(QRect());
        m_nextItem.SetPaintRect(QRect());
        if (m_panel) {
            m_panel->setGeometry(QRect());
            m_panel->hide();
        }
    }
}

void CPtPreviewWnd::OnCreate() {
    // The children need the window's widget, so they are made here and not in the constructor.
    QWidget* w = GetHwnd();
    m_background = QPixmap(TavoUIConfig().preview.background);
    m_panel = new CPtPrvwCtrlPanel(*this, w);
    m_video = new CPtPrvwVideoWnd(m_curItem, w);
    m_grabBar = new CPtTriStateButton(TavoUIConfig().preview.grabBar, kGrabBarId, w);
    m_grabBar->hide();
    QObject::connect(m_grabBar, &CPtTriStateButton::Command, m_grabBar,
                     [this](uint32_t, QWidget*) { m_curItem.OnGrabBar(); });
    m_trim = new CPtXClipTrimEdit(m_curItem, w);
    m_trim->hide();
    // The video window, the grab bar and the trim editor are handed to the current item, which
    // controls them from then on.
    m_curItem.SetChildren(m_video, m_grabBar, m_trim);
    // The panel stays disabled until a control is attached; SetPictavoCtrl enables it.
    m_panel->setEnabled(m_ctrl != nullptr);
    m_panel->Reset();
    auto* keys = new PreviewKeys(*this);
    keys->setParent(w); // goes with the window
    // The filter is installed on the application so that Space and Escape work while a child view
    // has the focus.
    qApp->installEventFilter(keys);
    Layout();
}

void CPtPreviewWnd::OnPaint(QPainter& painter, const QRect&) {
    const QSize c = client();
    // Without a background picture the window is filled black; the slots are drawn over either.
    if (!m_background.isNull())
        painter.drawPixmap(QRect(QPoint(0, 0), c), m_background);
    else
        painter.fillRect(QRect(QPoint(0, 0), c), Qt::black);
    m_prevItem.Paint(painter, c);
    m_nextItem.Paint(painter, c);
}

void CPtPreviewWnd::OnResize(const QSize&) {
    Layout();
}

void CPtPreviewWnd::OnMousePress(QMouseEvent* event) {
    // Clicks are ignored during playback.
    if (event->button() != Qt::LeftButton || m_playing)
        return;
    if (QWidget* w = GetHwnd())
        w->setFocus();
    // An open caption edit is committed before a slot click can change the selection.
    if (m_video)
        m_video->CommitCaptionEdit();
    const QPoint at = event->position().toPoint();
    // The next slot is tried only when the previous slot did not take the click.
    if (!m_prevItem.Click(at, client()))
        m_nextItem.Click(at, client());
}

void CPtPreviewWnd::OnKeyPress(QKeyEvent* event) {
    // Keys HandleKey does not use are ignored, so they go on to the parent widget.
    if (!HandleKey(event->key()))
        event->ignore();
}

Qt::DropAction CPtPreviewWnd::OnDragEnter(const QMimeData* mime, Qt::DropActions, const QPoint&) {
    // Only material drags are accepted, always as a copy; a drop of plain files takes another
    // route, OnDropFiles.
    return mime && (mime->hasFormat(QLatin1String(kMaterialVideo)) ||
                    mime->hasFormat(QLatin1String(kMaterialAudio)))
               ? Qt::CopyAction
               : Qt::IgnoreAction;
}

Qt::DropAction CPtPreviewWnd::OnDragOver(const QMimeData* mime, Qt::DropActions actions, const QPoint& at) {
    // The same test is applied on every move, whatever the position.
    return OnDragEnter(mime, actions, at);
}

void CPtPreviewWnd::OnDragLeave() {
    repaint();
}

bool CPtPreviewWnd::OnDrop(const QMimeData* mime, Qt::DropAction, const QPoint&) {
    // Drops are refused without a control or during playback.
    if (!mime || !m_ctrl || m_playing)
        return false;
    const bool video = mime->hasFormat(QLatin1String(kMaterialVideo));
    if (!video && !mime->hasFormat(QLatin1String(kMaterialAudio)))
        return false;
    // When both formats are present, only the video payload is read; the fourth argument to
    // AddFilesInOrder is true for an audio drag.
    const QStringList files =
        materialFiles(mime->data(QLatin1String(video ? kMaterialVideo : kMaterialAudio)));
    // Materials are in the library already; what cannot be added is told in one message.
    return tavoui::AddFilesInOrder(m_ctrl, 0, -1, files, !video, false, GetHwnd()) > 0;
}

void CPtPreviewWnd::OnDropFiles(const QStringList& files, const QPoint&) {
    // As with material drops, nothing is added without a control or during playback.
    if (!m_ctrl || m_playing)
        return;
    QStringList visual, audio;
    // The files are split by kind and added in two batches, visual first; the sixth argument is
    // true here but false for material drags.
    tavoui::SplitByKind(files, &visual, &audio);
    tavoui::AddFilesInOrder(m_ctrl, 0, -1, visual, false, true, GetHwnd());
    tavoui::AddFilesInOrder(m_ctrl, 0, -1, audio, true, true, GetHwnd());
}
