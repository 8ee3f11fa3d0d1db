/*
 * Mirrors the project's video, text and audio tracks as lists of items with start and end times,
 * keeps those lists current from sync notifications, and paints a time scale, the items and a seek
 * thumb. Mouse, key, wheel and drag-and-drop input is turned into requests to the controller.
 * ShowProject builds the lists, recompute reads each item's times from its property bag, and the
 * notification handlers change the lists in place and return a mask that apply turns into a layout
 * and a repaint. m_units converts between times and pixels, and m_hs holds the scroll state that
 * xOf and timeAt use. Edge drags start on a press, request a trim on every move, and end on
 * release, on playback, or when their clip is removed.
 */
#include "timeline_wnd.h"

#include "board_common.h"
#include "clip_edits.h"
#include "drag_payload.h"
#include "settings/values.h"
#include "ui/qt_text.h"
#include "ui_config.h"
#include "ui_util.h"
#include "widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

using pt::settings::Key;
using namespace tavoui;

namespace {

// Bits of the mask that the notification handlers return and apply reads. kLayout recounts the
// scroll range and then repaints, so a handler that returns kLayout alone still gets a repaint.
constexpr uint32_t kRepaint = 1, kLayout = 2;
constexpr int kEdgeWidth = 5;  // pixels inside an item's edge that grab the edge
constexpr int kSnapPixels = 6; // an edge drag snaps to neighbours and the seek position this close
// Stored as the scroll bar's "controlId" property in OnCreate.
constexpr int kScrollId = 1;
// Formats of material files dragged in from outside the timeline. They are added as new clips and
// always copied.
constexpr const char* kPtMVideo = "PtMVideo";
constexpr const char* kPtMAudio = "PtMAudio";
// Formats that carry a clip of this timeline. Such a clip can be moved or copied, but only within
// its own line.
constexpr const char* kSTLVideo = "STLVideo";
constexpr const char* kSTLText = "STLText";
constexpr const char* kSTLAudio = "STLAudio";

// Colours of the items (alpha, red, green, blue).
const QColor kBlue(0, 0, 255), kGreen(0, 255, 0), kOrange(255, 128, 0);
// The scale's ticks and labels, light on the dark skin.
const QColor kTick(0x8A, 0x93, 0xA0), kLabel(0xC8, 0xCE, 0xD8);

// Read afresh on every call, so layout and paint pick up whatever the UI configuration holds at
// that moment.
const CPtTimelineWndCfg& cfg() {
    return TavoUIConfig().timeline;
}

// The property bag of a clip of any kind. VisitClip picks the concrete type from the class code
// and yields null as its fallback value, so callers need no switch on the class.
IPtDataPropertyBag* bagOf(uint32_t classCode, void* object) {
    return VisitClip(
        classCode, object, [](auto* o) -> IPtDataPropertyBag* { return o->GetPropertyBag(); },
        static_cast<IPtDataPropertyBag*>(nullptr));
}

// The clip's index in its own track, with -1 as the fallback. The Delete key uses it to name the
// clip to remove.
int32_t indexOf(uint32_t classCode, void* object) {
    return VisitClip(
        classCode, object, [](auto* o) { return o->GetIndex(); }, int32_t(-1));
}

using tavoui::TimeText;

// Narrows a 64-bit pixel position to int before it becomes a QRect coordinate. Times far outside
// the window end up beyond any visible x, so items still clip correctly instead of wrapping round.
int clampPixel(int64_t x) {
    return static_cast<int>(std::clamp<int64_t>(x, -1000000, 1000000000));
}

} // namespace

// ---- lifetime ----

CPtTimelineWnd::CPtTimelineWnd() {
    const auto& c = cfg();
    // With no configured units the scale starts at 100 pixels and 1000 ms per major tick, labels
    // on every tick and no milliseconds. FromConfig then forces either set of values into the
    // scale's limits.
    const CPtTimeScaleUnit u = c.units.empty() ? CPtTimeScaleUnit{100, 1000, 1, 0} : c.units.front();
    m_units = CPtTLScaleUnits::FromConfig(u.pixels, u.ms, u.interval, u.showms);
    // The timer polls the play position five times a second. It runs only between SyncPlayStarted
    // and the stop, close or destruction that stops it.
    m_timer.setInterval(200);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { onTimer(); });
    // The track counts are fixed: three text levels, two video rows (clips, then the transitions
    // after them) and one audio track. The rest of the file indexes tracks[0..2], tracks[1] and
    // tracks[0] directly, so these sizes must not change.
    m_text.tracks.resize(3);
    for (uint32_t i = 0; i < 3; ++i)
        m_text.tracks[i].level = i;
    m_video.tracks.resize(2);
    m_audio.tracks.resize(1);
}

// Stops the timer so that no further timeout reaches onTimer while the window is being torn down.
CPtTimelineWnd::~CPtTimelineWnd() {
    m_timer.stop();
}

// An invalid factor (not finite, or not above zero) returns E_INVALIDARG and changes nothing.
// Otherwise the items are recomputed and layout recounts the scroll units for the new tick length.
HRESULT CPtTimelineWnd::SetZoom(double factor) {
    if (!m_units.SetZoom(factor))
        return E_INVALIDARG;
    recomputeAll();
    apply(kRepaint | kLayout);
    return S_OK;
}

// Chooses the milliseconds per tick that make the whole project fit in the visible width, then
// scrolls back to the start. Without a project, or with an end of zero, it returns S_FALSE and the
// zoom is left unchanged.
HRESULT CPtTimelineWnd::ZoomToFit() {
    ITavoProject* p = project();
    QWidget* w = WndHandle();
    const int64_t end = p ? p->GetRenderStart() + p->GetRenderDuration() : 0;
    // The visible width excludes the label column but is never less than one major tick. Without a
    // window it is exactly one tick.
    const int visible = w ? std::max(w->width() - m_labelWidth, m_units.pixels) : m_units.pixels;
    if (end <= 0)
        return S_FALSE;
    // Milliseconds per major tick that put the project's end inside the visible width (a tick of
    // room for the last label).
    const double ticks = std::max(1.0, double(visible) / m_units.pixels - 1.0);
    const double ms = double(end) / 10000.0 / ticks;
    // The ceiling keeps the end inside the view rather than just past it. Dividing by baseMs turns
    // the milliseconds into a factor, so SetZoom's truncation gives back the same ceiling value
    // unless the limits clamp it.
    m_units.SetZoom(std::ceil(ms) / double(m_units.baseMs));
    recomputeAll();
    apply(kRepaint | kLayout);
    scrollTo(0);
    return S_OK;
}

// Drops every item and every selected or hovered pointer of all three lines, so nothing from the
// previous project can be drawn, hit or compared. Edge and thumb drags are cancelled too, since
// the objects they hold go with the lists.
void CPtTimelineWnd::clearLines() {
    for (CPtTLGroupLine* line : {&m_video, &m_text, &m_audio}) {
        for (CPtTLLineTrack& t : line->tracks)
            t.items.clear();
        line->selected = line->hovered = nullptr;
    }
    // A removedTrack of -1 means no removal is waiting for its SyncRemoved.
    m_text.removedTrack = m_audio.removedTrack = -1;
    m_edge = Edge::None;
    m_edgeObject = nullptr;
    m_thumbDrag = false;
}

// Rebuilds all the lines from scratch. A null project stops the timer and leaves the lines empty.
void CPtTimelineWnd::ShowProject(ITavoProject* p) {
    if (!p)
        m_timer.stop();
    clearLines();
    // Undo and redo show another state of the same project: the person's place stays.
    if (!tavoui::RestoringState(m_ctrl)) {
        // On a fresh show the seek position and the scroll go back to the start.
        m_seek = 0;
        m_hs.position = 0;
        m_hs.offset = 0;
    }
    if (p) {
        // Only the level-0 video track is shown. Each clip's following transition goes to the
        // transition row in clip order, so transition i follows clip i as long as every earlier
        // clip has one.
        if (ITavoVideoTrack* vtrack =
                TrackOf<ITavoVideoGroup, ITavoVideoTrack>(p, &ITavoProject::GetVideoGroup, 0)) {
            const int32_t n = vtrack->GetClipCount();
            for (int32_t i = 0; i < n; ++i) {
                ITavoVideoClip* clip = nullptr;
                // A failed or empty clip ends the loop, and the clips after it are not shown.
                if (FAILED(vtrack->GetClipAt(i, &clip)) || !clip)
                    break;
                m_video.tracks[0].items.push_back({clip, kTavoKindVideoClip, clip->GetMediaKind()});
                ITavoVideoTrans* trans = nullptr;
                if (clip->GetNextTransition(&trans) == S_OK && trans)
                    m_video.tracks[1].items.push_back({trans, kTavoKindTransition, kTavoMediaTransition});
            }
        }
        // Each of the three text levels fills its own track. Levels the project lacks stay empty.
        for (uint32_t level = 0; level < 3; ++level)
            if (ITavoTextTrack* t =
                    TrackOf<ITavoTextGroup, ITavoTextTrack>(p, &ITavoProject::GetTextGroup, level)) {
                for (int32_t i = 0; i < t->GetClipCount(); ++i) {
                    ITavoTextClip* clip = nullptr;
                    if (FAILED(t->GetClipAt(i, &clip)) || !clip)
                        break;
                    m_text.tracks[level].items.push_back({clip, kTavoKindTextClip, kTavoMediaText});
                }
            }
        if (ITavoAudioTrack* atrack =
                TrackOf<ITavoAudioGroup, ITavoAudioTrack>(p, &ITavoProject::GetAudioGroup, 0))
            for (int32_t i = 0; i < atrack->GetClipCount(); ++i) {
                ITavoAudioClip* clip = nullptr;
                if (FAILED(atrack->GetClipAt(i, &clip)) || !clip)
                    break;
                m_audio.tracks[0].items.push_back({clip, kTavoKindAudioClip, kTavoMediaAudio});
            }
    }
    // Times are read only once every list is built. The layout then sizes the scroll range to the
    // project's end.
    recomputeAll();
    apply(kRepaint | kLayout);
}

// ---- items ----

void CPtTimelineWnd::recompute(CPtTLLineTrack& track, size_t from) {
    // Callers pass `from` to refresh only the items from a changed position onward; earlier items
    // keep their cached times. Each end is start plus duration, in the 100-ns units that the scale
    // converts.
    for (size_t i = from; i < track.items.size(); ++i) {
        CPtTLTrackItem& item = track.items[i];
        IPtDataPropertyBag* bag = bagOf(item.classCode, item.object);
        item.start = pt::settings::getInt64(bag, Key::RenderStart);
        item.end = item.start + pt::settings::getInt64(bag, Key::RenderDuration);
    }
}

void CPtTimelineWnd::recomputeAll() {
    // Re-reads the times of every item on every line.
    for (CPtTLGroupLine* line : {&m_video, &m_text, &m_audio})
        for (CPtTLLineTrack& t : line->tracks)
            recompute(t);
}

const CPtTLTrackItem* CPtTimelineWnd::find(const CPtTLGroupLine& line, void* object,
                                           const CPtTLLineTrack** track) const {
    // A null object finds nothing, so find(line, line.selected) answers null when the line has no
    // selection. The track out-parameter is written only on a match.
    if (!object)
        return nullptr;
    for (const CPtTLLineTrack& t : line.tracks)
        for (const CPtTLTrackItem& item : t.items)
            if (item.object == object) {
                if (track)
                    *track = &t;
                return &item;
            }
    return nullptr;
}

// ---- notifications ----

HRESULT CPtTimelineWnd::OnSyncNotify(ITavoUISyncView*, uint32_t classCode, uint32_t event, void* object) {
    // The controller is going away: the window detaches at once and touches nothing else for this
    // event.
    if (event == SyncCtrlReleasing) {
        DetachPictavoCtrl();
        return S_OK;
    }
    noteChange(event, object);
    // An edge drag on a clip that is about to be removed ends here, before the lists drop it, so
    // applyEdge never requests a trim on a vanished object.
    if (event == SyncRemoving && object && object == m_edgeObject)
        endEdge();
    // Events that change nothing shown leave the mask at 0, and apply then does no work.
    uint32_t mask = 0;
    switch (classCode) {
    case kTavoKindProject:
        switch (event) {
        case SyncProjectOpened:
            ShowProject(project());
            break;
        case SyncProjectClosing:
            // Stops polling before the lines are emptied.
            m_timer.stop();
            ShowProject(nullptr);
            break;
        case SyncPlayStarted:
            // Playback cancels any edge drag and disables the window so input cannot edit during
            // play. It then starts playback from the current seek position.
            endEdge();
            if (QWidget* w = WndHandle())
                w->setEnabled(false);
            if (m_ctrl)
                m_ctrl->SetStartPosition(m_seek);
            // -1 makes the first poll count as a change, so the thumb moves to the play position
            // at once.
            m_lastPlayPos = m_lastPlayDuration = -1;
            m_timer.start();
            break;
        case SyncPlayStopped: {
            // After playback the thumb goes to the controller's start position, but only when a
            // clip lies at that time and is selected.
            m_timer.stop();
            const int64_t t = m_ctrl ? m_ctrl->GetStartPosition() : 0;
            if (SelectByTime(t))
                SetSeekPosition(t);
            if (QWidget* w = WndHandle())
                w->setEnabled(true);
            break;
        }
        default:
            break;
        }
        break;
    case kTavoKindVideoClip:
    case kTavoKindTransition:
        mask = onVideo(classCode, event, object);
        break;
    case kTavoKindTextClip: {
        auto* clip = static_cast<ITavoTextClip*>(object);
        ITavoTextTrack* track = nullptr;
        // After SyncRemoved or SyncReset the clip is not asked for its track or index, and level
        // and index are both -1. onLinear handles those two events without them.
        const bool known = event != SyncRemoved && event != SyncReset && clip;
        const int level = known && SUCCEEDED(clip->GetTrack(&track)) && track ? int(track->GetLevel()) : -1;
        mask = onLinear(m_text, classCode, level, known ? clip->GetIndex() : -1, event, object);
        break;
    }
    case kTavoKindAudioClip: {
        auto* clip = static_cast<ITavoAudioClip*>(object);
        ITavoAudioTrack* track = nullptr;
        // The same rules as for text clips, applied to the audio line.
        const bool known = event != SyncRemoved && event != SyncReset && clip;
        const int level = known && SUCCEEDED(clip->GetTrack(&track)) && track ? int(track->GetLevel()) : -1;
        mask = onLinear(m_audio, classCode, level, known ? clip->GetIndex() : -1, event, object);
        break;
    }
    default:
        break; // groups, tracks and the background change nothing shown
    }
    // Layout, if asked for, comes before the repaint.
    apply(mask);
    return S_OK;
}

// Returns S_OK without doing anything.
HRESULT CPtTimelineWnd::OnLanguageChanged() {
    return S_OK;
}

void CPtTimelineWnd::followSelection(const CPtTLTrackItem* item) {
    // Moves the seek position to the selected item's start, but only when the current position
    // lies outside the item's [start, end). For an item from 2 s to 5 s, a seek at 3 s stays put
    // and a seek at 6 s goes to 2 s. A null item does nothing.
    if (item && (m_seek < item->start || m_seek >= item->end))
        SetSeekPosition(item->start);
}

// Keeps the two video rows in step. The clip row and the transition row are changed together, and
// selection of the last transition is refused.
uint32_t CPtTimelineWnd::onVideo(uint32_t classCode, uint32_t event, void* object) {
    CPtTLLineTrack& clips = m_video.tracks[0];
    CPtTLLineTrack& trans = m_video.tracks[1];
    // Position of an object in one row, or -1 when it is absent.
    const auto indexIn = [](const CPtTLLineTrack& t, void* o) -> int {
        for (size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].object == o)
                return static_cast<int>(i);
        return -1;
    };
    if (classCode == kTavoKindTransition) {
        switch (event) {
        case SyncSelected: {
            const int i = indexIn(trans, object);
            // The transition after the last clip is never shown and cannot be selected.
            m_video.selected = i >= 0 && i + 1 < int(trans.items.size()) ? object : nullptr;
            if (m_video.selected)
                followSelection(&trans.items[size_t(i)]);
            return kRepaint;
        }
        case SyncTimeChanged: {
            // A transition's length moves everything after it. The recompute therefore starts at
            // the index of its previous clip, or at 0 when that clip is unknown or not in the row.
            ITavoVideoClip* owner = nullptr;
            auto* t = static_cast<ITavoVideoTrans*>(object);
            const int i = t->GetPrevClip(&owner) == S_OK && owner ? std::max(indexIn(clips, owner), 0) : 0;
            recompute(clips, size_t(i));
            recompute(trans, size_t(std::min<size_t>(size_t(i), trans.items.size())));
            return kRepaint | kLayout;
        }
        case SyncDeselected:
        case SyncReset:
            return onSelection(m_video, event, object);
        default:
            // Any other transition event gets a full layout and repaint.
            return kRepaint | kLayout;
        }
    }
    auto* clip = static_cast<ITavoVideoClip*>(object);
    switch (event) {
    case SyncAdded: {
        ITavoVideoTrack* track = nullptr;
        // Clips added to tracks other than level 0 are not shown, and the event returns 0.
        if (!clip || FAILED(clip->GetTrack(&track)) || !track || track->GetLevel() != 0)
            return 0;
        // The index is clamped to [0, size]. An index past the end appends, and a negative one
        // inserts at the front.
        const size_t at = size_t(std::clamp<int>(clip->GetIndex(), 0, int(clips.items.size())));
        clips.items.insert(clips.items.begin() + long(at), {clip, kTavoKindVideoClip, clip->GetMediaKind()});
        ITavoVideoTrans* t = nullptr;
        // The new clip's transition goes in at the same position, bounded by the row's length.
        if (clip->GetNextTransition(&t) == S_OK && t)
            trans.items.insert(trans.items.begin() + long(std::min(at, trans.items.size())),
                               {t, kTavoKindTransition, kTavoMediaTransition});
        // Everything after the new clip moved.
        recompute(clips, at > 0 ? at - 1 : 0);
        // The recompute starts one item before the insertion point, so that item's times are read
        // again too.
        recompute(trans, at > 0 ? at - 1 : 0);
        return kRepaint | kLayout;
    }
    case SyncRemoving: {
        // SyncRemoving arrives while the clip can still report its next transition. The transition
        // is fetched first so that both leave the rows together.
        const int i = indexIn(clips, object);
        if (i < 0)
            return 0;
        ITavoVideoTrans* t = nullptr;
        clip->GetNextTransition(&t);
        // Selection and hover are cleared before the erase, so no pointer outlives its item.
        if (m_video.selected == object || (t && m_video.selected == t))
            m_video.selected = nullptr;
        if (m_video.hovered == object)
            m_video.hovered = nullptr;
        clips.items.erase(clips.items.begin() + i);
        const int ti = indexIn(trans, t);
        if (ti >= 0)
            trans.items.erase(trans.items.begin() + ti);
        // Times are re-read only at SyncRemoved, once the project has finished the removal.
        return kRepaint;
    }
    case SyncRemoved:
        recompute(clips);
        recompute(trans);
        return kRepaint | kLayout;
    case SyncTimeChanged: {
        // A clip not in the row recomputes everything, from 0.
        const int i = std::max(indexIn(clips, object), 0);
        recompute(clips, size_t(i));
        recompute(trans, std::min<size_t>(size_t(i), trans.items.size()));
        return kRepaint | kLayout;
    }
    default:
        // Selection events go to onSelection. Every other event still repaints.
        if (const uint32_t mask = onSelection(m_video, event, object))
            return mask;
        return kRepaint;
    }
}

// Returns 0 for events it does not handle, so its callers can fall back to their own default.
uint32_t CPtTimelineWnd::onSelection(CPtTLGroupLine& line, uint32_t event, void* object) {
    switch (event) {
    case SyncSelected: {
        const CPtTLTrackItem* item = find(line, object);
        // Selecting an object that is not in this line clears the line's selection, so only one
        // line shows a selection as long as each selection arrives as a notification.
        line.selected = item ? object : nullptr;
        followSelection(item);
        return kRepaint;
    }
    case SyncDeselected:
        // A deselect clears only a matching selection, so a late deselect of an older item leaves
        // the newer selection alone.
        if (line.selected == object)
            line.selected = nullptr;
        return kRepaint;
    case SyncReset:
        line.selected = nullptr;
        return kRepaint;
    default:
        return 0;
    }
}

uint32_t CPtTimelineWnd::onLinear(CPtTLGroupLine& line, uint32_t classCode, int level, int index,
                                  uint32_t event, void* object) {
    // `shown` holds when the level names one of the line's tracks. Level -1 (clip unknown) and
    // out-of-range levels fail it.
    const bool shown = level >= 0 && size_t(level) < line.tracks.size();
    switch (event) {
    case SyncAdded: {
        if (!shown)
            return 0;
        CPtTLLineTrack& track = line.tracks[size_t(level)];
        // The index is clamped to [0, size], as on the video line.
        const size_t at = size_t(std::clamp<int>(index, 0, int(track.items.size())));
        // The media kind follows from the class. onLinear serves only the text and audio lines.
        const uint32_t kind = classCode == kTavoKindTextClip ? kTavoMediaText : kTavoMediaAudio;
        track.items.insert(track.items.begin() + long(at), {object, classCode, kind});
        recompute(track, at);
        return kRepaint | kLayout;
    }
    case SyncRemoving:
        // Every track is searched because the clip's level may already be unreadable. The track
        // that lost the item is recorded, so SyncRemoved can re-read just that track.
        for (size_t t = 0; t < line.tracks.size(); ++t) {
            auto& items = line.tracks[t].items;
            const auto it =
                std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.object == object; });
            if (it == items.end())
                continue;
            items.erase(it);
            line.removedTrack = int(t);
            if (line.selected == object)
                line.selected = nullptr;
            if (line.hovered == object)
                line.hovered = nullptr;
            return kRepaint;
        }
        return 0;
    case SyncRemoved:
        // Re-reads the times of the track recorded at SyncRemoving, then clears the record.
        // Without a record the event only lays out and repaints.
        if (line.removedTrack >= 0)
            recompute(line.tracks[size_t(line.removedTrack)]);
        line.removedTrack = -1;
        return kRepaint | kLayout;
    case SyncTimeChanged:
        // A negative index re-reads the whole track.
        if (shown)
            recompute(line.tracks[size_t(level)], size_t(std::max(index, 0)));
        return kRepaint | kLayout;
    default:
        if (const uint32_t mask = onSelection(line, event, object))
            return mask;
        return kRepaint;
    }
}

// ---- layout and scrolling ----

void CPtTimelineWnd::apply(uint32_t mask) {
    // Layout runs first, so the repaint sees the new scroll offset.
    if (mask & kLayout)
        layout();
    if (mask & kRepaint)
        repaint();
}

void CPtTimelineWnd::repaint() {
    // Schedules a paint of the whole window. Without a window it does nothing.
    if (QWidget* w = WndHandle())
        w->update();
}

void CPtTimelineWnd::OnCreate() {
    // Loads the skin's tiles and thumb face into the picture cache at their designed sizes, so the
    // first paint finds them ready.
    QWidget* w = WndHandle();
    // The skin's pictures are decoded before the first paint.
    const auto& c = cfg();
    for (const CPtTileCfg* t : {&c.label, &c.content, &c.labelEx, &c.contentEx})
        CPtPictureCache::Instance().Load(t->image, ToQRect(t->rect).size());
    CPtPictureCache::Instance().Load(c.thumbFace, ToQRect(c.thumb).size());
    // Files over the video or the audio line mark the item they would go before.
    WatchFileDrags(w, [this](const QPoint* at) {
        void* video = nullptr;
        void* audio = nullptr;
        if (at && m_video.contains(at->y()))
            if (const int i = itemAt(m_video.tracks[0], *at); i >= 0)
                video = m_video.tracks[0].items[size_t(i)].object;
        if (at && m_audio.contains(at->y()))
            if (const int i = itemAt(m_audio.tracks[0], *at); i >= 0)
                audio = m_audio.tracks[0].items[size_t(i)].object;
        // Repaints only when one of the hover pointers actually changes.
        if (video != m_video.hovered || audio != m_audio.hovered || m_text.hovered) {
            m_video.hovered = video;
            m_audio.hovered = audio;
            m_text.hovered = nullptr;
            repaint();
        }
    });
    // The bar starts hidden. layout hands it to m_hs.syncBar together with its geometry.
    m_scroll = new QScrollBar(Qt::Horizontal, w); // a child of the window
    m_scroll->setProperty("controlId", kScrollId);
    ApplySkinPalette(m_scroll);
    m_scroll->hide();
    // A change of the bar's value takes the same path as wheel and arrow scrolling.
    QObject::connect(m_scroll, &QScrollBar::valueChanged, w, [this](int v) { scrollTo(v); });
    // Lays out once so the first paint has its rectangles and scroll range.
    layout();
}

void CPtTimelineWnd::OnResize(const QSize&) {
    layout();
}

void CPtTimelineWnd::layout() {
    const auto& c = cfg();
    // Every rectangle comes from the configuration and is read on each layout.
    m_labelWidth = ToQRect(c.label.rect).width();
    m_left = c.content.rect.left;
    QWidget* w = WndHandle();
    const int width = w ? w->width() : 0, height = w ? w->height() : 0;
    m_scaleRect = QRect(m_left, c.timeScale.top, std::max(width - m_left, 0), c.timeScale.height());
    m_text.top = c.textSubLine[0].top;
    m_text.bottom = c.textSubLine[2].bottom;
    // The three text tracks take the three configured sub-lines. Together they make up the text
    // line from the first sub-line's top to the third one's bottom.
    for (size_t i = 0; i < 3; ++i) {
        m_text.tracks[i].top = c.textSubLine[i].top;
        m_text.tracks[i].bottom = c.textSubLine[i].bottom;
    }
    m_video.top = c.videoSubVideo.top;
    m_video.bottom = c.videoSubAudio.bottom;
    // The clip row spans both video bands, the picture band and the sound band. The transition row
    // spans only the picture band, and hit later trims pictures back to that band.
    m_video.tracks[0].top = m_video.top;
    m_video.tracks[0].bottom = m_video.bottom;
    m_video.tracks[1].top = c.videoSubVideo.top;
    m_video.tracks[1].bottom = c.videoSubVideo.bottom;
    m_audio.top = m_audio.tracks[0].top = c.audioSubLine0.top;
    m_audio.bottom = m_audio.tracks[0].bottom = c.audioSubLine0.bottom;
    // The thumb area runs from the top of the window down to the bottom of the sync line, right of
    // the label column.
    m_thumbArea = QRect(m_left, 0, std::max(width - m_left, 0), c.syncLine.bottom);

    ITavoProject* p = project();
    const int64_t end = p ? p->GetRenderStart() + p->GetRenderDuration() : 0;
    const int64_t px = m_units.pixels;
    // The scroll range counts the major ticks needed to reach the project's end, rounded up, plus
    // one more. Example: a 95 s end at 100 pixels per 1000 ms is 9500 pixels, so (9500 + 99) / 100
    // = 95, and the count is 96.
    m_hs.count =
        static_cast<int>(std::min<int64_t>((m_units.PixelsOf(end) + px - 1) / px + 1, INT32_MAX / 2));
    // Only whole ticks count as visible. For example, 950 spare pixels at 100 pixels per tick are
    // 9 ticks.
    m_hs.visible = std::max(width - m_labelWidth, 0) / m_units.pixels;
    // The current position is passed through settle again, because the count and the visible ticks
    // may have changed.
    m_hs.settle(m_hs.position, m_units.pixels);
    if (w) {
        // The scroll bar lies along the bottom edge and is as high as the style's scroll-bar
        // extent.
        const int bar = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const QRect geometry(0, height - bar, width, bar);
        m_hs.syncBar(m_scroll, &geometry);
    }
    repaint();
}

void CPtTimelineWnd::scrollTo(int position) {
    // Every scroll goes through here. settle updates position and offset, the bar follows, and the
    // whole window repaints.
    m_hs.settle(position, m_units.pixels);
    m_hs.syncBar(m_scroll);
    repaint();
}

void CPtTimelineWnd::OnHScroll(int code) {
    // kLineUp moves one tick left. Any other code moves one tick right.
    scrollTo(m_hs.position + (code == kLineUp ? -1 : 1));
}

int CPtTimelineWnd::xOf(int64_t time) const {
    // Window x of a time: the content's left edge plus the scroll offset plus the scale's pixels
    // for the time, clamped to int.
    return clampPixel(int64_t(m_left) + m_hs.offset + m_units.PixelsOf(time));
}

int64_t CPtTimelineWnd::timeAt(int x) const {
    // From a window x back to a time. The scroll offset and the label width come off first, and
    // TimeOf truncates. Example: 150 pixels at 100 pixels per 1000 ms gives 150 * 10000 * 1000 /
    // 100 = 15,000,000 units, which is 1.5 s.
    return m_units.TimeOf(int64_t(x) - m_hs.offset - m_labelWidth);
}

QRect CPtTimelineWnd::itemRect(const CPtTLLineTrack& track, const CPtTLTrackItem& item) const {
    // Every item is at least one pixel wide, so a zero-length item can still be seen and hit. The
    // end x is exclusive, hence the -1 on the right and bottom.
    const int left = xOf(item.start), right = xOf(item.end);
    return QRect(QPoint(left, track.top), QPoint(std::max(right, left + 1) - 1, track.bottom - 1));
}

QRect CPtTimelineWnd::thumbRect() const {
    const auto& c = cfg();
    // The thumb is centred on the seek position's x.
    const int x = xOf(m_seek);
    return QRect(x - c.thumb.width() / 2, c.thumb.top, c.thumb.width(), c.thumb.height());
}

// ---- hit tests ----

bool CPtTimelineWnd::hit(const CPtTLLineTrack& track, const CPtTLTrackItem& item, const QPoint& at) const {
    // The clip row's rectangle covers both video bands. A picture clip counts as hit only in the
    // picture band, so a press on the empty sound band below it misses.
    QRect r = itemRect(track, item);
    if (item.classCode == kTavoKindVideoClip && item.mediaKind == kTavoMediaPicture)
        r.setBottom(cfg().videoSubVideo.bottom - 1); // a picture has no sound band
    return r.contains(at);
}

bool CPtTimelineWnd::hitLeftEdge(const CPtTLLineTrack& track, const CPtTLTrackItem& item,
                                 const QPoint& at) const {
    // The left edge is the first kEdgeWidth pixels. For a left of 200 that is x from 200 to 204.
    return hit(track, item, at) && at.x() < itemRect(track, item).left() + kEdgeWidth;
}

bool CPtTimelineWnd::hitRightEdge(const CPtTLLineTrack& track, const CPtTLTrackItem& item,
                                  const QPoint& at) const {
    // For a right() of 299 the right edge is x from 296 to 299.
    return hit(track, item, at) && at.x() > itemRect(track, item).right() + 1 - kEdgeWidth;
}

int CPtTimelineWnd::itemAt(const CPtTLLineTrack& track, const QPoint& at) const {
    // The first item whose rectangle holds the point, or -1.
    for (size_t i = 0; i < track.items.size(); ++i)
        if (hit(track, track.items[i], at))
            return static_cast<int>(i);
    return -1;
}

int CPtTimelineWnd::itemAtOrAfter(const CPtTLLineTrack& track, const QPoint& at) const {
    // The item under the point, or else the first item that starts to its right. This serves as
    // the insertion target for drops and new captions. The answer is -1 when the point lies right
    // of every item.
    for (size_t i = 0; i < track.items.size(); ++i)
        if (hit(track, track.items[i], at) || at.x() < itemRect(track, track.items[i]).left())
            return static_cast<int>(i);
    return -1;
}

int CPtTimelineWnd::textTrackAt(int y) const {
    // The text band whose [top, bottom) holds y, or -1 between and outside the bands.
    for (size_t i = 0; i < m_text.tracks.size(); ++i)
        if (y >= m_text.tracks[i].top && y < m_text.tracks[i].bottom)
            return static_cast<int>(i);
    return -1;
}

// ---- seeking ----

namespace {
// The first clip at time t in the tracks of a group, in track order; null when none.
template <class Group, class Track, class Clip>
Clip* clipAtTime(ITavoProject* project, HRESULT (ITavoProject::*getGroup)(Group**), int64_t t) {
    // The group comes through the member-function pointer passed in. A failed or empty group gives
    // null.
    Group* group = nullptr;
    if (FAILED((project->*getGroup)(&group)) || !group)
        return nullptr;
    // The enumeration is reset so that NextTrack starts again from the first track.
    group->ResetTrackEnum();
    Track* track = nullptr;
    // Tracks are tried in order, and the first clip found at t wins.
    while (group->NextTrack(&track) == S_OK && track) {
        Clip* clip = nullptr;
        if (track->GetClipAtTime(t, &clip) == S_OK && clip)
            return clip;
    }
    return nullptr;
}
} // namespace

// Picks the clip at t, looking at video first, then audio, then text, and selects it through the
// controller. The window then hears SyncSelected like any other view. It returns false, with
// nothing selected, when no clip lies at t or there is no project or controller.
bool CPtTimelineWnd::SelectByTime(int64_t t) {
    ITavoProject* p = project();
    if (!p || !m_ctrl)
        return false;
    void* clip = nullptr;
    uint32_t cls = 0;
    if ((clip = clipAtTime<ITavoVideoGroup, ITavoVideoTrack, ITavoVideoClip>(p, &ITavoProject::GetVideoGroup,
                                                                             t)))
        cls = kTavoKindVideoClip;
    else if ((clip = clipAtTime<ITavoAudioGroup, ITavoAudioTrack, ITavoAudioClip>(
                  p, &ITavoProject::GetAudioGroup, t)))
        cls = kTavoKindAudioClip;
    else if ((clip = clipAtTime<ITavoTextGroup, ITavoTextTrack, ITavoTextClip>(p, &ITavoProject::GetTextGroup,
                                                                               t)))
        cls = kTavoKindTextClip;
    if (!clip)
        return false;
    m_ctrl->Notify(nullptr, cls, SyncSelected, clip);
    return true;
}

void CPtTimelineWnd::SeekByHand(int64_t t) {
    // A time with no clip under it does nothing: the seek, the play position and the other views
    // all stay put.
    if (!SelectByTime(t))
        return;
    SetSeekPosition(t);
    // Other views are told to show the position only when the controller accepted it as the play
    // position.
    if (!m_ctrl || FAILED(m_ctrl->SetPlayPosition(t)))
        return;
    m_ctrl->Notify(this, kTavoKindProject, SyncShowPosition, project());
}

void CPtTimelineWnd::SetSeekPosition(int64_t t) {
    QWidget* w = WndHandle();
    // The old thumb rectangle is taken before m_seek changes, so its column can be repainted.
    const QRect before = thumbRect();
    m_seek = t;
    const int x = xOf(t);
    // A position left of the label column or right of the window scrolls its tick to the front.
    // Example: 12.5 s at 100 pixels per 1000 ms is 1250 pixels, which scrolls to tick 12.
    if (w && (x > w->width() || x < m_labelWidth))
        scrollTo(static_cast<int>(std::min<int64_t>(m_units.PixelsOf(t) / m_units.pixels, INT32_MAX / 2)));
    if (!w)
        return;
    // Only the old and the new thumb columns change.
    const int top = 0, bottom = std::max(cfg().syncLine.bottom, before.bottom() + 1);
    const QRect after = thumbRect();
    // Two pixels of margin on each side take in the three-pixel sync line around the thumb's
    // centre.
    w->update(QRect(before.left() - 2, top, before.width() + 4, bottom));
    w->update(QRect(after.left() - 2, top, after.width() + 4, bottom));
}

void CPtTimelineWnd::onTimer() {
    // The poll needs a controller and a successful GetPlayPosition.
    if (!m_ctrl)
        return;
    int64_t position = 0, duration = 0;
    if (FAILED(m_ctrl->GetPlayPosition(&position, &duration)))
        return;
    // The thumb moves only when position or duration changed, so a paused play does not repaint
    // five times a second.
    if (position != m_lastPlayPos || duration != m_lastPlayDuration) {
        m_lastPlayPos = position;
        m_lastPlayDuration = duration;
        SetSeekPosition(position);
    }
}

// ---- painting ----

void CPtTimelineWnd::OnPaint(QPainter& p, const QRect& dirty) {
    QWidget* w = WndHandle();
    const auto& c = cfg();
    // The window must exist here.
    const int width = w->width();
    // When the scroll bar is shown, painting stops at its top.
    const int height = m_scroll && m_scroll->isVisible() ? m_scroll->y() : w->height();
    p.setClipRect(QRect(0, 0, width, height).intersected(dirty));
    CPtPictureCache& cache = CPtPictureCache::Instance();
    // Tiles a skin picture over an area. When the picture cannot be loaded, a flat dark fill takes
    // its place.
    const auto tile = [&](const CPtTileCfg& t, QRect area) {
        const QRect r = ToQRect(t.rect);
        if (const QPixmap* pixmap = cache.Load(t.image, r.size()))
            p.drawTiledPixmap(area, *pixmap, QPoint(0, 0));
        else
            p.fillRect(area, QColor(0x1D, 0x21, 0x28));
    };
    // The extension tiles fill what lies beyond the designed ones, which are drawn over them.
    {
        // The extension tiles reach to the window's right and bottom. The label tile and the
        // content row are then drawn over them at their designed places.
        const QRect labelEx = ToQRect(c.labelEx.rect), contentEx = ToQRect(c.contentEx.rect);
        tile(c.labelEx,
             QRect(labelEx.left(), labelEx.top(), labelEx.width(), std::max(height - labelEx.top(), 0)));
        tile(c.contentEx, QRect(contentEx.left(), contentEx.top(), std::max(width - contentEx.left(), 0),
                                std::max(height - contentEx.top(), 0)));
        tile(c.label, ToQRect(c.label.rect));
        const QRect content = ToQRect(c.content.rect);
        tile(c.content,
             QRect(content.left(), content.top(), std::max(width - content.left(), 0), content.height()));
    }

    // The time scale: ticks from the first visible one; every loop advances by at least a pixel.
    p.save();
    // Ticks and labels are clipped to the scale row within the dirty area.
    p.setClipRect(m_scaleRect.intersected(dirty));
    p.setPen(QPen(kTick, 1));
    p.drawLine(m_scaleRect.left(), m_scaleRect.bottom(), m_scaleRect.right(), m_scaleRect.bottom());
    // Window x of time 0, the same origin that xOf uses.
    const int origin = m_left + m_hs.offset; // window x of time 0
    // A minor tick is a tenth of a major tick. Since pixels is at least 10, minor is at least 1
    // and each loop advances.
    const int major = m_units.pixels, minor = std::max(major / 10, 1);
    // The range widens by one major tick on each side of the dirty area, so marks near its edges
    // are still drawn.
    const int firstX = std::max(m_scaleRect.left(), dirty.left() - major);
    const int lastX = std::min(m_scaleRect.right(), dirty.right() + major);
    // Starts at the first minor tick at or right of firstX, and never before time 0. Example:
    // origin 100, firstX 350 and minor 10 give k = 25 and x = 350.
    for (int64_t k = std::max<int64_t>((firstX - origin) / minor, 0); origin + k * minor <= lastX; ++k) {
        const int x = int(origin + k * minor);
        // A minor position that falls on a multiple of the major width gets a tall tick of 10
        // pixels. The others get 5.
        const int h = (k * minor) % major == 0 ? 10 : 5;
        p.drawLine(x, m_scaleRect.bottom() - h, x, m_scaleRect.bottom());
    }
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPointSize(8);
    p.setFont(labelFont);
    p.setPen(kLabel);
    // Pixels between labels. Example: 100 pixels with an interval of 2 gives a label every 200
    // pixels.
    const int labelStep = major * m_units.interval;
    const bool withMs = m_units.LabelsWithMs();
    // Starts one label earlier than the first one in range, so a label whose text begins left of
    // the dirty area but reaches into it is redrawn.
    const int64_t firstLabel = std::max<int64_t>((firstX - origin) / labelStep - 1, 0);
    for (int64_t k = firstLabel; origin + k * labelStep <= lastX; ++k) {
        const int x = int(origin + k * labelStep);
        // The label's time in 100-ns units. Example: label 3 with interval 2 and 1000 ms per tick
        // is 6000 ms, which is 60,000,000 units.
        const int64_t t = k * m_units.interval * m_units.ms * 10000;
        // The text box is one label step wide and leaves 11 pixels at the bottom for the ticks.
        p.drawText(QRect(x + 3, m_scaleRect.top() + 1, labelStep, m_scaleRect.height() - 11),
                   Qt::AlignLeft | Qt::AlignVCenter, TimeText(t, withMs, false));
    }
    p.restore();

    // The lines.
    QFont itemFont(QStringLiteral("幼圆"));
    itemFont.setPointSize(8);
    p.setFont(itemFont);
    // Items are clipped to the content area right of m_left, within the dirty area.
    const QRect visible = QRect(m_left, 0, std::max(width - m_left, 0), height).intersected(dirty);
    p.save();
    p.setClipRect(visible);
    // An emphasised item (selected or hovered) gets a 3-pixel pen and a fill of about half
    // opacity. Others get a 1-pixel pen and about a quarter.
    const auto style = [&](const QColor& color, bool emphasised) {
        p.setPen(QPen(color, emphasised ? 3 : 1));
        QColor fill = color;
        fill.setAlpha(emphasised ? 127 : 63);
        p.setBrush(fill);
    };
    const auto caption = [&](const QRect& r, const QString& text) {
        // The gradient runs from 30 to 100 pixels right of the item's left edge, so captions have
        // the same colouring wherever the item stands.
        QLinearGradient gradient(QPointF(r.left() + 30, r.top() + 50), QPointF(r.left() + 100, r.top() + 50));
        gradient.setColorAt(0, QColor(0xFF, 0x9A, 0x8A));
        gradient.setColorAt(1, QColor(0x9A, 0xB8, 0xFF));
        p.setPen(QPen(QBrush(gradient), 1));
        // Clipping to the visible area moved 4 pixels right keeps a caption readable at the left
        // edge when its item is partly scrolled off. The text is elided to the width that remains.
        const QRect inner = r.adjusted(4, 1, -3, -1).intersected(visible.adjusted(4, 0, 0, 0));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
    };
    // Items with a part on screen only (right of the visible area the loop ends: items are in time order).
    const auto each = [&](const CPtTLLineTrack& track, auto&& draw) {
        // Relies on each track's items being in time order: the first item that starts right of
        // the visible area ends the loop.
        for (const CPtTLTrackItem& item : track.items) {
            const int left = xOf(item.start);
            if (left > visible.right())
                break;
            if (xOf(item.end) < visible.left())
                continue;
            draw(item, itemRect(track, item));
        }
    };
    const CPtTLLineTrack& clips = m_video.tracks[0];
    each(clips, [&](const CPtTLTrackItem& item, const QRect& r) {
        // Both the picture band and the sound band take the emphasis of the selected or hovered
        // clip.
        const bool em = item.object == m_video.selected || item.object == m_video.hovered;
        auto* clip = static_cast<ITavoVideoClip*>(item.object);
        QRect picture = r;
        // The picture band always ends at the video sub-line's bottom. The sound band is drawn
        // below it only for video that carries sound.
        picture.setBottom(c.videoSubVideo.bottom - 1);
        style(kBlue, em);
        p.drawRect(picture);
        // The poster, repeated along the visible part of the item at the band's height.
        const QRect inner = picture.adjusted(2, 2, -1, -1);
        QString posterPath;
        ClipPosterPath(clip, &posterPath);
        // The poster is scaled to the band's height with a width of 4:3. An empty band skips the
        // poster.
        const QSize size(inner.height() * 4 / 3, inner.height());
        if (const QPixmap* poster = size.isEmpty() ? nullptr : cache.Find(posterPath, size)) {
            p.save();
            p.setClipRect(inner.intersected(visible), Qt::IntersectClip);
            const int step = std::max(poster->width(), 1) + 2;
            // Copies are aligned to a grid of step from the item's left edge and start at the
            // first one at or before the visible left. That way posters do not creep while
            // scrolling, and none are drawn off screen. Example: inner left 50, visible left 300
            // and step 62 give 50 + 248 = 298.
            const int from =
                std::max(inner.left(), inner.left() + (visible.left() - inner.left()) / step * step);
            for (int x = from; x < std::min(inner.right(), visible.right()) + 1; x += step)
                p.drawPixmap(QPoint(x, inner.top() + (inner.height() - poster->height()) / 2), *poster);
            p.restore();
        }
        // Clips whose media cannot be found get the missing mark over their picture band.
        if (ClipMediaMissing(m_ctrl, clip->GetPropertyBag()))
            PaintMissingMark(p, inner.intersected(visible));
        // Only video media with a nonzero AudioContained gets the green sound band and the
        // file-name caption.
        if (item.mediaKind == kTavoMediaVideo &&
            pt::settings::getULong(clip->GetPropertyBag(), Key::AudioContained) != 0) {
            QRect sound = r;
            sound.setTop(c.videoSubAudio.top);
            style(kGreen, em);
            p.drawRect(sound);
            caption(sound, DisplayName(qs(pt::settings::getText(clip->GetPropertyBag(), Key::SourceFile))));
        }
    });
    const CPtTLLineTrack& trans = m_video.tracks[1];
    // Transitions are drawn only below index clips - 1, so none appears after the last clip.
    // Example: four clips show transitions 0 to 2. No clips show none.
    const size_t lastTrans = clips.items.empty() ? 0 : clips.items.size() - 1;
    for (size_t i = 0; i < trans.items.size() && i < lastTrans; ++i) {
        const CPtTLTrackItem& item = trans.items[i];
        const QRect r = itemRect(trans, item);
        if (r.left() > visible.right())
            break;
        if (r.right() < visible.left())
            continue;
        style(kGreen, item.object == m_video.selected || item.object == m_video.hovered);
        p.drawRect(r);
        // The buffer starts zeroed, so an icon that is not filled in leaves icon[0] at zero and
        // nothing is drawn.
        char16_t icon[1024] = {};
        if (GetTransitionIcon(static_cast<ITavoVideoTrans*>(item.object), icon) == S_OK && icon[0]) {
            // The icon is a square fitting inside the item with a 2-pixel margin. Squares under 5
            // pixels are skipped.
            const int side = std::min(r.width() - 4, r.height() - 4);
            if (side > 4)
                if (const QPixmap* pixmap = cache.Find(QString::fromUtf16(icon), QSize(side, side)))
                    p.drawPixmap(
                        QPoint(r.center().x() - pixmap->width() / 2, r.center().y() - pixmap->height() / 2),
                        *pixmap);
        }
    }
    // Each text item shows its caption text.
    for (const CPtTLLineTrack& track : m_text.tracks)
        each(track, [&](const CPtTLTrackItem& item, const QRect& r) {
            style(kOrange, item.object == m_text.selected || item.object == m_text.hovered);
            p.drawRect(r);
            caption(r, qs(pt::settings::getText(static_cast<ITavoTextClip*>(item.object)->GetPropertyBag(),
                                                Key::Caption)));
        });
    // Audio items show the source file's display name and, when the media cannot be found, the
    // missing mark.
    each(m_audio.tracks[0], [&](const CPtTLTrackItem& item, const QRect& r) {
        style(kOrange, item.object == m_audio.selected || item.object == m_audio.hovered);
        p.drawRect(r);
        caption(r, DisplayName(qs(pt::settings::getText(
                       static_cast<ITavoAudioClip*>(item.object)->GetPropertyBag(), Key::SourceFile))));
        if (ClipMediaMissing(m_ctrl, static_cast<ITavoAudioClip*>(item.object)->GetPropertyBag()))
            PaintMissingMark(p, r.adjusted(1, 1, 0, 0).intersected(visible));
    });
    p.restore();

    // The seeking thumb and its sync line.
    p.save();
    // The thumb's clip is the thumb area plus the sync-line band across the whole width.
    p.setClipRect(m_thumbArea.intersected(dirty).united(
        QRect(m_left, c.syncLine.top, width, c.syncLine.height()).intersected(dirty)));
    const int x = xOf(m_seek);
    // The sync line is 3 pixels wide, centred on the seek position. Setting the alpha bits makes
    // the configured colour opaque.
    p.fillRect(QRect(x - 1, c.syncLine.top, 3, c.syncLine.height()),
               QColor::fromRgba(c.syncLineColor | 0xFF000000u));
    // The thumb face is clipped to the thumb area only, so it cannot spill over the lines below.
    p.setClipRect(m_thumbArea.intersected(dirty));
    if (const QPixmap* face = cache.Load(c.thumbFace, ToQRect(c.thumb).size()))
        p.drawPixmap(thumbRect(), *face);
    p.restore();
}

// ---- mouse ----

bool CPtTimelineWnd::pressLine(CPtTLGroupLine& line, const QPoint& at) {
    // Returns true whenever y lies in the line, even when no item is hit, so OnMousePress stops
    // there and does not try the next line.
    if (!line.contains(at.y()))
        return false;
    for (const CPtTLLineTrack& track : line.tracks) {
        const int i = itemAt(track, at);
        if (i < 0)
            continue;
        const CPtTLTrackItem& item = track.items[size_t(i)];
        void* object = item.object;
        const uint32_t cls = item.classCode;
        const bool left = hitLeftEdge(track, item, at), right = hitRightEdge(track, item, at);
        // Selects the item through the controller. An edge drag starts only when the press is on
        // an edge.
        m_ctrl->Notify(nullptr, cls, SyncSelected, object);
        // The right edge is tested first, so on an item narrow enough for both edges to hit, the
        // right edge wins. Any class other than text is taken as audio, since only those two lines
        // come here.
        if (right)
            beginEdge(cls == kTavoKindTextClip ? Edge::TextRight : Edge::AudioRight, object, cls);
        else if (left)
            beginEdge(cls == kTavoKindTextClip ? Edge::TextLeft : Edge::AudioLeft, object, cls);
        return true;
    }
    return true;
}

void CPtTimelineWnd::OnMousePress(QMouseEvent* event) {
    QWidget* w = WndHandle();
    // Takes the keyboard focus, so the Delete, arrow, Home and End keys reach OnKeyPress.
    w->setFocus();
    if (event->button() != Qt::LeftButton || !m_ctrl)
        return;
    const QPoint at = event->position().toPoint();
    // The press point is kept for the drag threshold in OnMouseMove and for the hit test in
    // startItemDrag.
    m_pressAt = at;
    m_pressed = true;
    // A press on the thumb starts a thumb drag. OnMouseMove and OnMouseRelease then seek with it.
    if (thumbRect().contains(at) && m_thumbArea.contains(at)) {
        m_thumbDrag = true;
        return;
    }
    if (m_scaleRect.contains(at)) {
        // A press on the scale seeks there, but only when a clip lies at that time.
        SeekByHand(timeAt(at.x()));
        return;
    }
    if (at.x() < m_left)
        return;
    if (m_video.contains(at.y())) {
        const CPtTLLineTrack& clips = m_video.tracks[0];
        const CPtTLLineTrack& trans = m_video.tracks[1];
        const int pi = itemAt(clips, at);
        int ri = itemAt(trans, at);
        // The transition after the last clip is not drawn and cannot be pressed.
        if (ri >= 0 && ri + 1 >= int(clips.items.size()))
            ri = -1; // the transition after the last clip is not there
        // A clip's right edge wins over a transition at the same spot. Video clips have no
        // left-edge drag.
        if (pi >= 0 && hitRightEdge(clips, clips.items[size_t(pi)], at)) {
            void* clip = clips.items[size_t(pi)].object;
            m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, clip);
            beginEdge(Edge::VideoRight, clip, kTavoKindVideoClip);
        } else if (ri >= 0) {
            m_ctrl->Notify(nullptr, kTavoKindTransition, SyncSelected, trans.items[size_t(ri)].object);
        } else if (pi >= 0) {
            m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, clips.items[size_t(pi)].object);
        }
        return;
    }
    if (pressLine(m_text, at))
        return;
    pressLine(m_audio, at);
}

void CPtTimelineWnd::beginEdge(Edge edge, void* object, uint32_t) {
    // The edge kind and its object drive applyEdge until endEdge.
    m_edge = edge;
    m_edgeObject = object;
    if (QWidget* w = WndHandle())
        w->setCursor(Qt::SizeHorCursor); // the press holds the mouse until the release
}

void CPtTimelineWnd::endEdge() {
    // Does nothing when no edge drag is running, so it can be called on any path.
    if (m_edge == Edge::None)
        return;
    m_edge = Edge::None;
    m_edgeObject = nullptr;
    if (QWidget* w = WndHandle())
        w->unsetCursor();
}

// The neighbours' edges and the seek position attract an edge within a few pixels.
int64_t CPtTimelineWnd::snap(int64_t t) const {
    // The seek position is always a target. Text and audio edges also snap to the end of the
    // previous item and the start of the next one in the same track. A video edge snaps only to
    // the seek position.
    std::vector<int64_t> targets = {m_seek};
    const CPtTLLineTrack* track = nullptr;
    const CPtTLGroupLine& line = m_edge == Edge::TextLeft || m_edge == Edge::TextRight ? m_text
                                 : m_edge == Edge::VideoRight                          ? m_video
                                                                                       : m_audio;
    if (m_edge != Edge::VideoRight && find(line, m_edgeObject, &track) && track) {
        for (size_t i = 0; i < track->items.size(); ++i)
            if (track->items[i].object == m_edgeObject) {
                if (i > 0)
                    targets.push_back(track->items[i - 1].end);
                if (i + 1 < track->items.size())
                    targets.push_back(track->items[i + 1].start);
            }
    }
    const int x = xOf(t);
    // Starting at kSnapPixels + 1 lets a target within 6 pixels win, with the nearest one taken.
    // On a tie the earlier target, the seek position first, stays.
    int best = kSnapPixels + 1;
    int64_t result = t;
    for (const int64_t target : targets) {
        // Example: a pointer at x 400, the seek at 404 and a neighbour's end at 398 give distances
        // 4 and 2, so the neighbour's end wins.
        const int d = std::abs(xOf(target) - x);
        if (d < best) {
            best = d;
            result = target;
        }
    }
    return result;
}

void CPtTimelineWnd::applyEdge(int x) {
    if (m_edge == Edge::None || !m_edgeObject)
        return;
    using tavoui::edits::Edge;
    // The pointer's x becomes a time, which is then pulled to a nearby target.
    const int64_t t = snap(timeAt(x));
    // One request per step of the drag; a refused step leaves the clip where the last one put it.
    switch (m_edge) {
    case CPtTimelineWnd::Edge::VideoRight:
        tavoui::edits::RequestTrimEdge(kTavoKindVideoClip, m_edgeObject, Edge::Right, t);
        break;
    case CPtTimelineWnd::Edge::AudioRight:
        tavoui::edits::RequestTrimEdge(kTavoKindAudioClip, m_edgeObject, Edge::Right, t);
        break;
    case CPtTimelineWnd::Edge::AudioLeft:
        tavoui::edits::RequestTrimEdge(kTavoKindAudioClip, m_edgeObject, Edge::Left, t);
        break;
    case CPtTimelineWnd::Edge::TextLeft:
        tavoui::edits::RequestTrimEdge(kTavoKindTextClip, m_edgeObject, Edge::Left, t);
        break;
    case CPtTimelineWnd::Edge::TextRight:
        tavoui::edits::RequestTrimEdge(kTavoKindTextClip, m_edgeObject, Edge::Right, t);
        break;
    case CPtTimelineWnd::Edge::None:
        break;
    }
}

void CPtTimelineWnd::OnMouseMove(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    QWidget* w = WndHandle();
    // While the thumb is dragged, every move seeks.
    if (m_thumbDrag) {
        SeekByHand(timeAt(at.x()));
        return;
    }
    // While an edge is dragged, every move requests a trim.
    if (m_edge != Edge::None) {
        applyEdge(at.x());
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        // A drag starts once the pointer has moved the platform's drag distance from the press.
        // Clearing m_pressed makes sure only one drag starts per press.
        if (m_pressed && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressed = false;
            startItemDrag();
        }
        return;
    }
    // No button: the cursor tells where an edge can be grabbed; the tip names the item.
    bool edge = false;
    QString tip;
    if (m_video.contains(at.y())) {
        const CPtTLLineTrack& clips = m_video.tracks[0];
        const int i = itemAt(clips, at);
        edge = i >= 0 && hitRightEdge(clips, clips.items[size_t(i)], at);
        const CPtTLLineTrack& trans = m_video.tracks[1];
        const int ti = itemAt(trans, at);
        // A transition under the pointer takes the tooltip before the clip, except for the hidden
        // transition after the last clip.
        if (ti >= 0 && ti + 1 < int(clips.items.size())) {
            const CPtTLTrackItem& item = trans.items[size_t(ti)];
            tip = QStringLiteral("%1\n%2").arg(TransitionName(static_cast<ITavoVideoTrans*>(item.object)),
                                               TimeText(item.end - item.start, true, true));
        } else if (i >= 0) {
            const CPtTLTrackItem& item = clips.items[size_t(i)];
            tip = QStringLiteral("%1\n%2").arg(
                DisplayName(qs(pt::settings::getText(
                    static_cast<ITavoVideoClip*>(item.object)->GetPropertyBag(), Key::SourceFile))),
                TimeText(item.end - item.start, true, true));
        }
    } else {
        // Every track of the line under the pointer is checked. When more than one hits, the later
        // track sets the cursor and the tooltip.
        for (const CPtTLGroupLine* line : {&m_text, &m_audio}) {
            if (!line->contains(at.y()))
                continue;
            for (const CPtTLLineTrack& track : line->tracks) {
                const int i = itemAt(track, at);
                if (i < 0)
                    continue;
                const CPtTLTrackItem& item = track.items[size_t(i)];
                edge = hitLeftEdge(track, item, at) || hitRightEdge(track, item, at);
                IPtDataPropertyBag* bag = bagOf(item.classCode, item.object);
                const QString name = item.classCode == kTavoKindTextClip
                                         ? qs(pt::settings::getText(bag, Key::Caption))
                                         : DisplayName(qs(pt::settings::getText(bag, Key::SourceFile)));
                tip = QStringLiteral("%1\n%2").arg(name, TimeText(item.end - item.start, true, true));
            }
        }
    }
    if (edge)
        w->setCursor(Qt::SizeHorCursor);
    else
        w->unsetCursor();
    // The tooltip is set only when its text changes.
    if (w->toolTip() != tip)
        w->setToolTip(tip);
}

void CPtTimelineWnd::OnMouseRelease(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Any press ends here, so a later move with no new press cannot start a drag.
    m_pressed = false;
    if (m_thumbDrag) {
        m_thumbDrag = false;
        // A thumb drag ends with one last seek at the release point.
        SeekByHand(timeAt(at.x()));
        return;
    }
    if (m_edge != Edge::None) {
        // The final position is requested before the drag ends.
        applyEdge(at.x());
        endEdge();
    }
}

void CPtTimelineWnd::OnMouseDoubleClick(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_ctrl)
        return;
    const QPoint at = event->position().toPoint();
    if (at.x() < m_left)
        return;
    if (m_video.contains(at.y())) {
        // Asks the controller to browse for files to add, at the index of the item under the
        // pointer, or -1 when there is none.
        m_ctrl->BrowseAddVisual(0, itemAt(m_video.tracks[0], at));
    } else if (m_audio.contains(at.y())) {
        m_ctrl->BrowseAddAudio(0, itemAt(m_audio.tracks[0], at));
    } else if (m_text.contains(at.y())) {
        // Gaps between the text bands do nothing.
        const int band = textTrackAt(at.y());
        if (band < 0)
            return;
        const CPtTLLineTrack& track = m_text.tracks[size_t(band)];
        // On a caption: open it for typing in the preview; on empty space: a new caption.
        if (const int i = itemAt(track, at); i >= 0) {
            m_ctrl->Notify(nullptr, kTavoKindTextClip, SyncSelected, track.items[size_t(i)].object);
            m_ctrl->Notify(this, kTavoKindTextClip, SyncEditCaption, track.items[size_t(i)].object);
        } else {
            // On empty space the new caption goes before the first item at or right of the
            // pointer.
            m_ctrl->AddSampleText(band, itemAtOrAfter(track, at));
        }
    }
}

void CPtTimelineWnd::OnKeyPress(QKeyEvent* event) {
    if (!m_ctrl)
        return;
    switch (event->key()) {
    case Qt::Key_Delete:
        // A selected transition is never deleted. With one selected, the Delete key moves on to
        // the text line's selection and then the audio line's.
        if (const CPtTLTrackItem* item = find(m_video, m_video.selected);
            item && item->classCode == kTavoKindVideoClip)
            m_ctrl->RemoveVideoClip(0, indexOf(item->classCode, item->object));
        else if (const CPtTLTrackItem* text = find(m_text, m_text.selected)) {
            ITavoTextTrack* track = nullptr;
            auto* clip = static_cast<ITavoTextClip*>(text->object);
            // The text clip is removed by its track's level and its index in that track.
            if (SUCCEEDED(clip->GetTrack(&track)) && track)
                m_ctrl->RemoveTextClip(int32_t(track->GetLevel()), clip->GetIndex());
        } else if (const CPtTLTrackItem* audio = find(m_audio, m_audio.selected))
            m_ctrl->RemoveAudioClip(0, indexOf(audio->classCode, audio->object));
        break;
    case Qt::Key_Left:
        selectNeighbour(-1);
        break;
    case Qt::Key_Right:
        selectNeighbour(1);
        break;
    case Qt::Key_Home:
        // Home and End move the seek position without selecting a clip or changing the play
        // position.
        SetSeekPosition(0);
        break;
    case Qt::Key_End:
        if (ITavoProject* p = project())
            SetSeekPosition(p->GetRenderStart() + p->GetRenderDuration());
        break;
    default:
        break;
    }
}

void CPtTimelineWnd::selectNeighbour(int step) {
    // The first line with a selection, in the order video, text, audio, is the one that moves.
    for (CPtTLGroupLine* line : {&m_video, &m_text, &m_audio}) {
        const CPtTLLineTrack* track = nullptr;
        if (!find(*line, line->selected, &track) || !track)
            continue;
        const auto& items = track->items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].object == line->selected) {
                const long next = long(i) + step;
                // The transition after the last clip cannot be selected.
                const long limit = track == &m_video.tracks[1] ? long(m_video.tracks[0].items.size()) - 1
                                                               : long(items.size());
                if (next >= 0 && next < limit)
                    m_ctrl->Notify(nullptr, items[size_t(next)].classCode, SyncSelected,
                                   items[size_t(next)].object);
                // At either end of the track nothing is selected, and the search stops here
                // anyway.
                return;
            }
    }
    // Nothing selected: the first clip of the video line.
    if (!m_video.tracks[0].items.empty())
        m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, m_video.tracks[0].items.front().object);
}

void CPtTimelineWnd::zoomAround(double factor, int x) {
    // The time under the pointer is taken before the zoom changes.
    const int64_t t = timeAt(x);
    if (!m_units.SetZoom(factor))
        return;
    recomputeAll();
    layout();
    // Keep the time under the pointer where it was, as near as whole scroll units allow.
    const int64_t px = m_units.PixelsOf(t) - (int64_t(x) - m_labelWidth);
    scrollTo(
        static_cast<int>(std::clamp<int64_t>((px + m_units.pixels / 2) / m_units.pixels, 0, INT32_MAX / 2)));
}

void CPtTimelineWnd::OnWheel(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // One wheel notch is 120 units, and the larger axis counts. Smaller deltas, as from a
    // touchpad, round to 0 steps and do nothing.
    const int steps = (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 120;
    if (steps != 0) {
        if (event->modifiers() & Qt::ControlModifier)
            zoomAround(m_units.Zoom() * std::pow(2.0, -steps), event->position().toPoint().x());
        else
            scrollTo(m_hs.position - steps);
    }
    event->accept();
}

// ---- drags ----

void CPtTimelineWnd::startItemDrag() {
    if (!m_ctrl)
        return;
    // The selected clip of the video line (not a transition), else of the text line, else of the audio line.
    const CPtTLTrackItem* item = nullptr;
    const CPtTLLineTrack* track = nullptr;
    const char* format = nullptr;
    // Only a video clip is dragged from the video line. A selected transition falls through to the
    // text line and then the audio line.
    if (const CPtTLTrackItem* v = find(m_video, m_video.selected, &track);
        v && v->classCode == kTavoKindVideoClip) {
        item = v;
        format = kSTLVideo;
    } else if (const CPtTLTrackItem* t = find(m_text, m_text.selected, &track)) {
        item = t;
        format = kSTLText;
    } else if (const CPtTLTrackItem* a = find(m_audio, m_audio.selected, &track)) {
        item = a;
        format = kSTLAudio;
    }
    // The drag starts only when the press landed on the selected item itself.
    if (!item || !track || !hit(*track, *item, m_pressAt))
        return;
    dragClip(WndHandle(), format, item->classCode, item->object);
}

Qt::DropAction CPtTimelineWnd::OnDragEnter(const QMimeData* mime, Qt::DropActions actions, const QPoint& at) {
    // Entering gives the same answer, and sets the same hover marks, as a move.
    return OnDragOver(mime, actions, at);
}

Qt::DropAction CPtTimelineWnd::OnDragOver(const QMimeData* mime, Qt::DropActions actions, const QPoint& at) {
    void* hoveredVideo = nullptr;
    void* hoveredText = nullptr;
    void* hoveredAudio = nullptr;
    Qt::DropAction action = Qt::IgnoreAction;
    const auto hover = [&](const CPtTLLineTrack& track) -> void* {
        const int i = itemAtOrAfter(track, at);
        return i >= 0 ? track.items[size_t(i)].object : nullptr;
    };
    // Nothing is accepted without a controller or while playback is running.
    if (m_ctrl && !m_timer.isActive()) {
        // Material files are accepted anywhere, but the insertion mark shows only over their own
        // line.
        if (HasFormat(mime, kPtMVideo)) {
            action = Qt::CopyAction;
            if (m_video.contains(at.y()))
                hoveredVideo = hover(m_video.tracks[0]);
        } else if (HasFormat(mime, kPtMAudio)) {
            action = Qt::CopyAction;
            if (m_audio.contains(at.y()))
                hoveredAudio = hover(m_audio.tracks[0]);
        } else if (HasFormat(mime, kSTLVideo) && m_video.contains(at.y())) {
            action = MoveOrCopy(actions);
            hoveredVideo = hover(m_video.tracks[0]);
        } else if (HasFormat(mime, kSTLText) && m_text.contains(at.y()) && textTrackAt(at.y()) >= 0) {
            action = MoveOrCopy(actions);
            hoveredText = hover(m_text.tracks[size_t(textTrackAt(at.y()))]);
        } else if (HasFormat(mime, kSTLAudio) && m_audio.contains(at.y())) {
            action = MoveOrCopy(actions);
            hoveredAudio = hover(m_audio.tracks[0]);
        }
    }
    // Repaints only when an insertion mark changes.
    if (hoveredVideo != m_video.hovered || hoveredText != m_text.hovered || hoveredAudio != m_audio.hovered) {
        m_video.hovered = hoveredVideo;
        m_text.hovered = hoveredText;
        m_audio.hovered = hoveredAudio;
        repaint();
    }
    return action;
}

void CPtTimelineWnd::OnDragLeave() {
    // Clears all the insertion marks and repaints only when some were set.
    if (m_video.hovered || m_text.hovered || m_audio.hovered) {
        m_video.hovered = m_text.hovered = m_audio.hovered = nullptr;
        repaint();
    }
}

Qt::DropAction CPtTimelineWnd::OnDropEx(const QMimeData* mime, Qt::DropAction action, const QPoint& at) {
    // The insertion marks go at once, whatever the drop's outcome.
    OnDragLeave();
    if (!m_ctrl || m_timer.isActive())
        return Qt::IgnoreAction;
    const auto target = [&](const CPtTLGroupLine& line, const CPtTLLineTrack& track) {
        // The target is the item at or after the pointer when the pointer is on the line, and -1
        // otherwise.
        return line.contains(at.y()) ? itemAtOrAfter(track, at) : -1;
    };
    // The drop reports a copy when at least one video file was added, and is ignored otherwise.
    if (HasFormat(mime, kPtMVideo))
        return AddFilesInOrder(m_ctrl, 0, target(m_video, m_video.tracks[0]), MaterialFiles(mime, kPtMVideo),
                               false, false, WndHandle()) > 0
                   ? Qt::CopyAction
                   : Qt::IgnoreAction;
    if (HasFormat(mime, kPtMAudio))
        return AddFilesInOrder(m_ctrl, 0, target(m_audio, m_audio.tracks[0]), MaterialFiles(mime, kPtMAudio),
                               true, false, WndHandle()) > 0
                   ? Qt::CopyAction
                   : Qt::IgnoreAction;
    // Clips of this timeline accept only a move or a copy.
    if (action != Qt::MoveAction && action != Qt::CopyAction)
        return Qt::IgnoreAction;
    // Cleared so that the result below counts only a clip added by this drop.
    m_lastAdded = nullptr;
    if (HasFormat(mime, kSTLVideo)) {
        auto* clip =
            static_cast<ITavoVideoClip*>(ResolveClip(project(), mime, kSTLVideo, kTavoKindVideoClip));
        // The clip must resolve and must belong to this window's video line.
        if (!clip || !m_video.contains(at.y()) || !find(m_video, clip))
            return Qt::IgnoreAction;
        const CPtTLLineTrack& clips = m_video.tracks[0];
        const int to = itemAtOrAfter(clips, at);
        // A drop that would leave the clip where it stands is ignored.
        if (LandsInPlace(action, clip->GetIndex(), int(clips.items.size()), to))
            return Qt::IgnoreAction;
        // The controller inserts a copy for both actions. The returned action tells the drag
        // source which one it was.
        m_ctrl->InsertVideoCopy(0, to, clip);
    } else if (HasFormat(mime, kSTLText)) {
        auto* clip = static_cast<ITavoTextClip*>(ResolveClip(project(), mime, kSTLText, kTavoKindTextClip));
        const int band = textTrackAt(at.y());
        const CPtTLLineTrack* from = nullptr;
        if (!clip || band < 0 || !find(m_text, clip, &from) || !from)
            return Qt::IgnoreAction;
        const CPtTLLineTrack& track = m_text.tracks[size_t(band)];
        const int to = itemAtOrAfter(track, at);
        // The in-place test applies only within the same band. A drop onto another band always
        // inserts.
        if (from == &track && LandsInPlace(action, clip->GetIndex(), int(track.items.size()), to))
            return Qt::IgnoreAction;
        m_ctrl->InsertTextCopy(band, to, clip);
    } else if (HasFormat(mime, kSTLAudio)) {
        auto* clip =
            static_cast<ITavoAudioClip*>(ResolveClip(project(), mime, kSTLAudio, kTavoKindAudioClip));
        if (!clip || !m_audio.contains(at.y()) || !find(m_audio, clip))
            return Qt::IgnoreAction;
        const CPtTLLineTrack& track = m_audio.tracks[0];
        const int to = itemAtOrAfter(track, at);
        if (LandsInPlace(action, clip->GetIndex(), int(track.items.size()), to))
            return Qt::IgnoreAction;
        m_ctrl->InsertAudioCopy(0, to, clip);
    } else {
        return Qt::IgnoreAction;
    }
    // Success depends on m_lastAdded being set while the insert ran.
    return m_lastAdded ? action : Qt::IgnoreAction;
}

void CPtTimelineWnd::OnDropFiles(const QStringList& files, const QPoint& at) {
    // Ignored without a controller or during playback.
    if (!m_ctrl || m_timer.isActive())
        return;
    QStringList visual, audio;
    SplitByKind(files, &visual, &audio);
    // Each kind of file targets the item under the pointer on its own line, or -1 when the pointer
    // is elsewhere.
    const int videoTarget = m_video.contains(at.y()) ? itemAt(m_video.tracks[0], at) : -1;
    const int audioTarget = m_audio.contains(at.y()) ? itemAt(m_audio.tracks[0], at) : -1;
    AddFilesInOrder(m_ctrl, 0, videoTarget, visual, false, true, WndHandle());
    AddFilesInOrder(m_ctrl, 0, audioTarget, audio, true, true, WndHandle());
}

// ---- export ----

PT_EXTERN_C HRESULT CreateTavoUITimelineWndCtrl(IPtTimelineCtrl** view) {
    // Creates a timeline window through CreateView and returns it as the control interface.
    return CreateView<CPtTimelineWnd>(view);
}
