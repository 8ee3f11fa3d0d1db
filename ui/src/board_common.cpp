/*
 * Shared helpers for the board widgets: names for transitions and files, a process-wide picture
 * cache, scroll bookkeeping, adding and removing clips through the controller, drag plumbing, and
 * the dark skin palette. The cache keys each picture by path and target size. Find only reports
 * what is loaded and queues misses; a zero-delay timer runs loadPending, which reads them with
 * Load, trims least recently used entries down to m_limit bytes, then calls every subscriber's
 * repaint, so a subscribed widget repaints once its pictures arrive. Drags go through RunDrag,
 * which SetDragRunner can replace.
 */
#include "board_common.h"

#include "drag_payload.h"
#include "pictavo_ctrl.h"
#include "settings/values.h"
#include "transition_catalog.h"
#include "ui/qt_text.h"
#include "ui_util.h"
#include "ui_wnd.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace tavoui {

// A null or uncatalogued transition gets the generic name; catalog names are read as Latin-1.
QString TransitionName(ITavoVideoTrans* transition) {
    int32_t result = S_OK;
    const int entry = transition ? CatalogIndexOf(transition, &result) : -1;
    return entry >= 0 ? QString::fromLatin1(TransitionCatalog()[size_t(entry)].name)
                      : QStringLiteral("Transition");
}

// Only the last component of the path, with its extension.
QString DisplayName(const QString& path) {
    return QFileInfo(path).fileName();
}

// ---- pictures ----

namespace {
// Keys look like "clip.png|160x90"; Forget matches on the path and bar, and loadPending splits at
// the last bar, so a bar inside the path still parses.
QString keyOf(const QString& path, const QSize& size) {
    return path + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height());
}
} // namespace

namespace {
// Four bytes a pixel, so 160x90 counts 57600; a missing entry's null pixmap counts 0.
qint64 bytesOf(const QPixmap& p) {
    return qint64(p.width()) * p.height() * 4;
}
} // namespace

// False when there is no controller, its project cannot be got, or no CPictavoCtrl owns that
// project.
bool RestoringState(IPictavoCtrl* ctrl) {
    // By the project, so that a control handed on through another interface is found too.
    ITavoProject* project = nullptr;
    if (!ctrl || FAILED(ctrl->GetProject(&project)))
        return false;
    CPictavoCtrl* c = CPictavoCtrl::OwnerOf(project);
    return c && c->Safety().Restoring();
}

CPtPictureCache& CPtPictureCache::Instance() {
    // The lambda runs once; if no application object exists yet, no clearing is connected.
    static CPtPictureCache* cache = [] {
        static CPtPictureCache instance;
        // Pictures are let go with the application object, not after it.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, [] {
                instance.m_entries.clear();
                instance.m_bytes = 0;
            });
        return &instance;
    }();
    return *cache;
}

// Never reads a file here. A hit stamps the entry as newest; a file remembered as missing returns
// null without being queued again; a new miss is queued, and m_scheduled keeps it to one pending
// timer.
const QPixmap* CPtPictureCache::Find(const QString& path, const QSize& size) {
    if (path.isEmpty() || size.isEmpty())
        return nullptr;
    const QString key = keyOf(path, size);
    const auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        it->used = ++m_clock;
        return it->missing ? nullptr : &it->pixmap;
    }
    m_pending.insert(key);
    if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, [this] { loadPending(); });
    }
    return nullptr;
}

// Reads synchronously at no more than the requested size, keeping the aspect: 1920x1080 into
// 160x160 reads 160x90. A failed read is kept as missing so it is not retried until Forget. This
// call does not trim.
const QPixmap* CPtPictureCache::Load(const QString& path, const QSize& size) {
    if (path.isEmpty() || size.isEmpty())
        return nullptr;
    const QString key = keyOf(path, size);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        Entry entry;
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // When the source size is unknown the picture is read at full size.
        const QSize source = reader.size();
        if (source.isValid())
            reader.setScaledSize(source.scaled(size, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        entry.missing = image.isNull();
        if (!entry.missing)
            entry.pixmap = QPixmap::fromImage(image);
        m_bytes += bytesOf(entry.pixmap);
        it = m_entries.insert(key, entry);
        m_pending.remove(key);
    }
    it->used = ++m_clock;
    return it->missing ? nullptr : &it->pixmap;
}

// Pairs sort by their use stamp, oldest first, and entries go in that order until the total fits
// the limit.
void CPtPictureCache::trim() {
    if (m_bytes <= m_limit)
        return;
    std::vector<std::pair<quint64, QString>> byAge;
    byAge.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        byAge.emplace_back(it->used, it.key());
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [used, key] : byAge) {
        if (m_bytes <= m_limit)
            break;
        const auto it = m_entries.find(key);
        m_bytes -= bytesOf(it->pixmap);
        m_entries.erase(it);
    }
}

void CPtPictureCache::loadPending() {
    m_scheduled = false;
    // Swapped out first, and m_scheduled cleared above, so a Find made during a load or a repaint
    // queues into a fresh set and schedules another timer.
    const QSet<QString> pending = std::exchange(m_pending, {});
    for (const QString& key : pending) {
        const qsizetype bar = key.lastIndexOf(u'|');
        const QStringList wh = key.mid(bar + 1).split(u'x');
        // "x.png|160x90" gives path "x.png" and size 160x90.
        Load(key.left(bar), QSize(wh.value(0).toInt(), wh.value(1).toInt()));
    }
    // Nothing was queued, so there is no trim and no repaint.
    if (pending.isEmpty())
        return;
    // Between paints: nobody holds a picture of the cache now.
    trim();
    const auto subscribers = m_subscribers; // a callback may unsubscribe
    for (const auto& repaint : subscribers)
        repaint();
}

// Callbacks run later from the timer, so an owner should unsubscribe before it is destroyed.
void CPtPictureCache::Subscribe(const void* owner, std::function<void()> repaint) {
    m_subscribers.insert(owner, std::move(repaint));
}

void CPtPictureCache::Unsubscribe(const void* owner) {
    m_subscribers.remove(owner);
}

void CPtPictureCache::RepaintSubscribers() {
    const auto subscribers = m_subscribers; // a callback may unsubscribe
    for (const auto& repaint : subscribers)
        repaint();
}

// Drops every size of the path, missing marks too, so the next Find reads the file again. The bar
// in the prefix keeps "a.png" from matching "a.png2".
void CPtPictureCache::Forget(const QString& path) {
    const QString prefix = path + u'|';
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().startsWith(prefix)) {
            m_bytes -= bytesOf(it->pixmap);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- scrolling ----

void CPtUnitScroll::settle(int to, int unit) {
    // Without scrolling the position returns to 0; otherwise it is clamped to 0 through last().
    position = scrolls() ? std::clamp(to, 0, last()) : 0;
    // A pixel offset: position 3 with a 40-pixel unit gives -120.
    offset = -position * unit;
}

void CPtUnitScroll::syncBar(QScrollBar* bar, const QRect* geometry) const {
    if (!bar)
        return;
    // Setting range and value would otherwise emit valueChanged back into the scrolling code.
    const QSignalBlocker block(bar);
    bar->setRange(0, last());
    bar->setPageStep(std::max(visible, 1));
    bar->setSingleStep(1);
    bar->setValue(position);
    // Only with a geometry is the bar moved, and it is then shown only when there is something to
    // scroll.
    if (geometry) {
        bar->setGeometry(*geometry);
        bar->setVisible(scrolls());
    }
}

// ---- files ----

int AddFilesInOrder(IPictavoCtrl* ctrl, int32_t track, int32_t index, const QStringList& files, bool audio,
                    bool addToLibrary, QWidget* parent) {
    // The package's own controller adds the files as one batch. Any other adds them one by one,
    // each after the last one added: from index 2 they go to 2, 3, ...; a failed file does not
    // advance the index, and -1 appends. The count is of S_OK results.
    if (!ctrl || files.isEmpty())
        return 0;
    if (auto* ours = dynamic_cast<CPictavoCtrl*>(ctrl))
        return ours
            ->AddFiles(track, index, files,
                       audio ? CPictavoCtrl::FileRole::Audio : CPictavoCtrl::FileRole::Visual, true, parent,
                       addToLibrary)
            .added;
    int added = 0;
    for (const QString& file : files) {
        const std::u16string path = file.toStdU16String();
        const int32_t at = index < 0 ? -1 : index + added;
        const int32_t flag = addToLibrary ? 1 : 0;
        const HRESULT hr = audio ? ctrl->AddAudioFile(track, at, path.c_str(), flag)
                                 : ctrl->AddVisualFile(track, at, path.c_str(), flag);
        if (hr == S_OK)
            ++added;
    }
    return added;
}

// Appends to the lists without clearing them; files of other kinds are dropped.
void SplitByKind(const QStringList& files, QStringList* visual, QStringList* audio) {
    for (const QString& file : files) {
        const int32_t kind = MediaKindOf(file);
        if (kind == TavoFilePicture || kind == TavoFileVideo)
            visual->append(file);
        else if (kind == TavoFileAudio)
            audio->append(file);
    }
}

namespace {
DragRunner& runner() {
    static DragRunner r;
    return r;
}
} // namespace

void SetDragRunner(DragRunner r) {
    runner() = std::move(r);
}

// A runner, when set, replaces QDrag::exec and its nested event loop.
Qt::DropAction RunDrag(QDrag* drag, Qt::DropActions allowed, Qt::DropAction preferred) {
    if (runner())
        return runner()(drag, allowed, preferred);
    return drag->exec(allowed, preferred);
}

// Sets the active and inactive groups; disabled text is darkened. autoFillBackground makes the
// Window colour actually paint.
void ApplySkinPalette(QWidget* widget) {
    QPalette palette = widget->palette();
    const QColor window(0x25, 0x2A, 0x32), base(0x1D, 0x21, 0x28), text(0xC8, 0xCE, 0xD8);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, QColor(0x3D, 0x7E, 0xE8));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, text.darker(160));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, text.darker(160));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QColor SkinTextColor() {
    return QColor(0xC8, 0xCE, 0xD8);
}

// With no payload no drag starts. Move is preferred; the target may still pick copy.
Qt::DropAction DragClip(QWidget* source, ITavoProject* project, const char* format, uint32_t classCode,
                        void* clip, const QPixmap* pixmap) {
    const auto payload = MakeClipPayload(project, classCode, clip);
    if (!payload)
        return Qt::IgnoreAction;
    auto* mime = new QMimeData(); // owned by the drag
    mime->setData(DragMimeType(format), EncodeClipPayload(*payload));
    QDrag drag(source);
    drag.setMimeData(mime);
    if (pixmap)
        drag.setPixmap(*pixmap);
    return RunDrag(&drag, Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

namespace {
// -1 when the clip has no track.
template <class Track, class Clip> int32_t levelOf(Clip* clip) {
    Track* track = nullptr;
    return SUCCEEDED(clip->GetTrack(&track)) && track ? int32_t(track->GetLevel()) : -1;
}
} // namespace

// Removes by track level and index; other class codes and clips without a track are ignored.
void RemoveClipOf(IPictavoCtrl* ctrl, uint32_t classCode, void* clip) {
    if (!ctrl || !clip)
        return;
    if (classCode == kTavoKindVideoClip) {
        auto* c = static_cast<ITavoVideoClip*>(clip);
        if (const int32_t level = levelOf<ITavoVideoTrack>(c); level >= 0)
            ctrl->RemoveVideoClip(level, c->GetIndex());
    } else if (classCode == kTavoKindTextClip) {
        auto* c = static_cast<ITavoTextClip*>(clip);
        if (const int32_t level = levelOf<ITavoTextTrack>(c); level >= 0)
            ctrl->RemoveTextClip(level, c->GetIndex());
    } else if (classCode == kTavoKindAudioClip) {
        auto* c = static_cast<ITavoAudioClip*>(clip);
        if (const int32_t level = levelOf<ITavoAudioTrack>(c); level >= 0)
            ctrl->RemoveAudioClip(level, c->GetIndex());
    }
}

bool HasFormat(const QMimeData* mime, const char* format) {
    return mime && mime->hasFormat(DragMimeType(format));
}

// Ctrl, or a source that does not allow moving, asks for a copy, or nothing when copying is not
// allowed either.
Qt::DropAction MoveOrCopy(Qt::DropActions actions) {
    if ((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) || !(actions & Qt::MoveAction))
        return (actions & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
    return Qt::MoveAction;
}

namespace {
// Reports hover points only for drags carrying local files; m_active makes the closing null call
// happen once, and only after a point was reported.
class FileDragWatcher final : public QObject {
public:
    FileDragWatcher(QWidget* widget, std::function<void(const QPoint*)> hover)
        : QObject(widget), m_hover(std::move(hover)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDropEvent*>(event);
            m_active = !CTavoUIWnd::LocalFiles(e->mimeData()).isEmpty();
            if (m_active) {
                const QPoint at = e->position().toPoint();
                m_hover(&at);
            }
            break;
        }
        case QEvent::DragLeave:
        case QEvent::Drop:
            if (m_active)
                m_hover(nullptr);
            m_active = false;
            break;
        default:
            break;
        }
        return false; // the widget handles the drag as always
    }

private:
    std::function<void(const QPoint*)> m_hover;
    bool m_active = false;
};
} // namespace

void WatchFileDrags(QWidget* widget, std::function<void(const QPoint* at)> hover) {
    // Parented to the widget, so it goes with it.
    new FileDragWatcher(widget, std::move(hover)); // owned by widget
}

// Empty when there is no data, the format is absent or the payload does not decode.
QStringList MaterialFiles(const QMimeData* mime, const char* format) {
    QStringList files;
    const QString type = DragMimeType(format);
    if (!mime || !mime->hasFormat(type))
        return files;
    if (const auto items = DecodeMaterialPayload(mime->data(type)))
        for (const MaterialItem& item : *items)
            files << item.file;
    return files;
}

} // namespace tavoui

namespace tavoui {

// Only the package's own controller can say; any other counts as not missing.
bool ClipMediaMissing(IPictavoCtrl* ctrl, IPtDataPropertyBag* bag) {
    CPictavoCtrl* ours = ctrl ? CPictavoCtrl::FromInterface(ctrl) : nullptr;
    return ours && bag &&
           ours->Safety().IsMissing(qs(pt::settings::getText(bag, pt::settings::Key::SourceFile)));
}

// save and restore keep the caller's painter state, and IntersectClip keeps the caller's clip
// while adding r's.
void PaintMissingMark(QPainter& p, const QRect& r) {
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.fillRect(r, QColor(0x80, 0x10, 0x10, 0xA0));
    p.fillRect(r, QBrush(QColor(0xFF, 0x60, 0x50, 0xB0), Qt::BDiagPattern));
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xFF, 0xE8, 0xE4));
    p.drawText(r, Qt::AlignCenter, QObject::tr("Missing"));
    p.restore();
}

} // namespace tavoui
