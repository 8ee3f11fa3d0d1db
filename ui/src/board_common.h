// Pieces the storyboard and the timeline share: the poster and icon cache, adding dropped files
// through the project control, and the runner of drags.
//
// Threads: the user-interface thread only.
#pragma once

#include "settings/keys.h"
#include "ui/tavo_ui.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <Qt>
#include <algorithm>
#include <vector>
#include <functional>

class QDrag;
class QScrollBar;
class QMimeData;
class QWidget;

class QPainter;

namespace tavoui {

// The catalogue name of a transition's effect ("Transition" for an effect outside the catalogue).
QString TransitionName(ITavoVideoTrans* transition);
// The track of a level in one of the project's groups, or null.
template <class Group, class Track>
Track* TrackOf(ITavoProject* project, HRESULT (ITavoProject::*getGroup)(Group**), uint32_t level) {
    Group* group = nullptr;
    Track* track = nullptr;
    if (!project || FAILED((project->*getGroup)(&group)) || !group ||
        FAILED(group->GetTrackByLevel(level, &track)))
        return nullptr;
    return track;
}

// Whether the control is replacing its project with an earlier or later state of the same project
// (undo, redo): the views keep their scroll position, zoom and seek position then.
bool RestoringState(IPictavoCtrl* ctrl);

// A file path shown to a person: its file name.
QString DisplayName(const QString& path);

// Decoded pictures (posters, transition icons) by path and size, shared by the views. Paint code asks
// with Find, which never touches the disk: a picture not yet decoded is queued, loaded in a batch on
// the next turn of the event loop, and the owners' repaint callbacks run once the batch is done. A
// path that names no readable picture is remembered as missing.
class CPtPictureCache {
public:
    static CPtPictureCache& Instance();
    // The picture at size, or null when it is not (yet) decoded or missing.
    const QPixmap* Find(const QString& path, const QSize& size);
    // Decodes at once (snapshots and tests that want complete pictures in the first paint).
    const QPixmap* Load(const QString& path, const QSize& size);
    // Called after a batch was decoded; the owner removes itself with Unsubscribe before it goes away.
    void Subscribe(const void* owner, std::function<void()> repaint);
    void Unsubscribe(const void* owner);
    // Forgets a path (its file changed).
    void Forget(const QString& path);
    // Runs the subscribers' repaint callbacks now (pictures changed on disk).
    void RepaintSubscribers();
    // The decoded pictures kept stay under a limit: after each batch the pictures used longest ago
    // go first (sizes of a zoom level left behind, posters of a project closed). Bytes() is what is
    // kept now.
    static constexpr qint64 kDefaultLimit = 64ll << 20;
    void SetLimit(qint64 bytes) { m_limit = bytes; }
    qint64 Bytes() const { return m_bytes; }
    // Whether pictures wait for the next batch (tests wait for it to be decoded).
    bool HasPending() const { return !m_pending.isEmpty(); }

private:
    CPtPictureCache() = default;
    void loadPending();
    void trim();

    struct Entry {
        QPixmap pixmap;
        bool missing = false;
        quint64 used = 0; // m_clock when last asked for
    };
    QHash<QString, Entry> m_entries; // key: path + '|' + width + 'x' + height
    quint64 m_clock = 0;
    qint64 m_bytes = 0;
    qint64 m_limit = kDefaultLimit;
    QSet<QString> m_pending;
    bool m_scheduled = false;
    QHash<const void*, std::function<void()>> m_subscribers;
};

// Horizontal scrolling in whole units (the storyboard's cells, the timeline's major ticks): count
// units of content, visible units on screen. The last position shows the end of the content at the
// right edge; the content's pixel offset is -position × unit.
struct CPtUnitScroll {
    int count = 1, visible = 0, position = 0, offset = 0;
    bool scrolls() const { return visible < count; }
    int last() const { return std::max(count - std::max(visible, 1), 0); }
    // Moves to position, kept within the range (0 when everything fits), and sets the offset.
    void settle(int to, int unit);
    // Gives the bar the range, page and position without its signals; with geometry it is also
    // placed there and shown only while the content does not fit.
    void syncBar(QScrollBar* bar, const QRect* geometry = nullptr) const;
};

// Adds files at (track, index) keeping their order (the k-th file lands at index + k; a negative
// index appends them in order): through the project control's batch with progress when it is ours,
// else one by one. audio selects the audio group; addToLibrary (files from the file manager, not
// materials) also puts each added file into the material library. Returns the number added.
int AddFilesInOrder(IPictavoCtrl* ctrl, int32_t track, int32_t index, const QStringList& files, bool audio,
                    bool addToLibrary, QWidget* parent);

// The files of a drop split by their kind: pictures and videos, and audio; others are left out.
void SplitByKind(const QStringList& files, QStringList* visual, QStringList* audio);

// Drags a clip of project out of source with the payload of format (drag_payload.h), allowing move
// and copy. The action the drag ended with; Qt::IgnoreAction when no payload could be made.
Qt::DropAction DragClip(QWidget* source, ITavoProject* project, const char* format, uint32_t classCode,
                        void* clip, const QPixmap* pixmap);
// Calls f with the object cast to its interface by class code (video clip, transition, text clip, audio
// clip); fallback for other classes.
template <class F, class R> R VisitClip(uint32_t classCode, void* object, F&& f, R fallback) {
    switch (classCode) {
    case kTavoKindVideoClip:
        return f(static_cast<ITavoVideoClip*>(object));
    case kTavoKindTransition:
        return f(static_cast<ITavoVideoTrans*>(object));
    case kTavoKindTextClip:
        return f(static_cast<ITavoTextClip*>(object));
    case kTavoKindAudioClip:
        return f(static_cast<ITavoAudioClip*>(object));
    default:
        return fallback;
    }
}

// Removes a video, text or audio clip at its place through the control.
void RemoveClipOf(IPictavoCtrl* ctrl, uint32_t classCode, void* clip);

// Runs a drag and returns the action it ended with. The default is QDrag::exec; tests replace it to
// deliver the drop themselves (a platform drag loop needs a display).
using DragRunner =
    std::function<Qt::DropAction(QDrag* drag, Qt::DropActions allowed, Qt::DropAction preferred)>;
void SetDragRunner(DragRunner runner);
Qt::DropAction RunDrag(QDrag* drag, Qt::DropActions allowed, Qt::DropAction preferred);

// Gives a child widget of a view (list, scroll bar, edit) the colours of the dark skin.
void ApplySkinPalette(QWidget* widget);
// The colour of texts drawn on the skin's surfaces (durations, labels).
QColor SkinTextColor();

// Whether moving the item at index of a track of count items to the place before the item at to (-1:
// the end) would leave it where it is: onto itself, onto the next item, or past the end when it is
// the last. Such a move does nothing (and removes nothing). Copies always land.
inline bool LandsInPlace(Qt::DropAction action, int index, int count, int to) {
    return action == Qt::MoveAction && (to == index || to == index + 1 || (to == -1 && index == count - 1));
}

// Whether a drag carries the format (by its MIME type).
bool HasFormat(const QMimeData* mime, const char* format);
// The action a drag of a clip within the views gets: copy with Control held (or when a move is not
// offered), else move.
Qt::DropAction MoveOrCopy(Qt::DropActions actions);

// Tells a view where files from the file manager are being dragged over its widget (the window base
// accepts them itself): hover with the point while they move, with null when they leave or drop.
// The watcher is a child of widget.
void WatchFileDrags(QWidget* widget, std::function<void(const QPoint* at)> hover);

// The material items of a "PtMVideo" or "PtMAudio" drag as file paths (empty when absent or refused).
QStringList MaterialFiles(const QMimeData* mime, const char* format);

// Whether the clip's media file is missing from the disk (as the control found when the project was
// opened or relinked); false for a control of another library.
bool ClipMediaMissing(IPictavoCtrl* ctrl, IPtDataPropertyBag* bag);
// Marks a clip whose media is missing: a red hatch over r and the word "Missing".
void PaintMissingMark(QPainter& p, const QRect& r);

} // namespace tavoui
