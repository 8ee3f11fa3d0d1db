// The timeline with a real project control and project, driven by mouse, key and drop events and
// judged through the project model (and the pixels where the look matters).
#include "clip_edits.h"
#include "material_fake.h"
#include "timeline_wnd.h"
#include "transition_catalog.h"
#include "views_env.h"
#include "widgets.h"

#include <QScrollBar>
#include <QTest>
#include <cmath>

using namespace uitest;

namespace {

// Project times count 10,000,000 units per second; with the single scale unit set in SetUp, one
// such second spans 100 pixels at zoom 1.
constexpr int64_t kSecond = 10000000;

// Each test gets its own RecordingCtrl and a new project, with a timeline view created in SetUp
// and released in TearDown.
class Timeline : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; "timeline" keeps this program's scratch
    // folders apart from those of other test programs.
    static void SetUpTestSuite() { setUpViews(QStringLiteral("timeline")); }

    // The shared configuration's scale units are swapped before the view is created and put back
    // in TearDown, since every later test in the program reads the same TavoUIConfig().
    void SetUp() override {
        // 100 pixels and 1000 ms per major tick, a label every tick.
        auto& units = TavoUIConfig().timeline.units;
        saved = units;
        // With one unit, zoom 1 maps 2.5 s to 250 pixels and zoom 2 maps it to 125, as the first
        // test checks.
        units.assign(1, CPtTimeScaleUnit{100, 1000, 1, 0});
        view = new CPtTimelineWnd(); // ended by Release
        // The control holds a project before the view is attached to it.
        ASSERT_EQ(ctrl.NewProject(), S_OK);
        parent.resize(1900, 260);
        const pt::Rect rect{0, 0, 1900, 260};
        // The view gets the same 1900 × 260 area as its parent widget.
        ASSERT_EQ(view->Create(0x10000000, &rect, &parent, 9), S_OK);
        ASSERT_EQ(view->SetPictavoCtrl(&ctrl), S_OK);
        parent.show();
        // Every mouse, key and drop helper below sends its events to this widget.
        w = view->GetHwnd();
    }
    void TearDown() override {
        // The view is released before the units are restored, so nothing reads the restored scale
        // through a live view of this test.
        view->Release();
        TavoUIConfig().timeline.units = saved;
    }

    // Each name is also read as a colour by QColor, so "red" appends a red 160 × 120 PNG to the
    // end (index -1) of video track 0. picture() writes a file only when it does not exist yet, so
    // a repeated name reuses the file. A failed ASSERT returns only from this helper.
    void addPictures(const QStringList& names) {
        for (const QString& name : names)
            ASSERT_EQ(ctrl.AddVisualFile(
                          0, -1, u16(picture(name + QStringLiteral(".png"), QColor(name))).c_str(), 0),
                      S_OK);
    }
    // Writes a time through the selected object's monitor (as the property panel would).
    static void set(IPtDataPropertyBag* bag, Key key, int64_t value) {
        // The key's number is printed on failure, so the report names which setting the bag
        // refused.
        ASSERT_EQ(bag->SetInt64(pt::settings::path(key), value), S_OK) << int(key);
    }
    // Ten pixels below the top of the video row, which lies inside any clip drawn there.
    int videoY() const { return TavoUIConfig().timeline.videoSubVideo.top + 10; }
    // The vertical centre of a text band; the tests pair band n with text track level n, as in
    // AddText(2, …) followed by textY(2).
    int textY(int band) const {
        return tavoui::ToQRect(TavoUIConfig().timeline.textSubLine[band]).center().y();
    }
    int audioY() const { return tavoui::ToQRect(TavoUIConfig().timeline.audioSubLine0).center().y(); }
    // One press, one move and one release on the same row; callers start one or two pixels inside
    // an edge so that the press takes the edge rather than the clip's body.
    void dragEdge(QPoint from, int toX) {
        mouse(w, QEvent::MouseButtonPress, from);
        mouse(w, QEvent::MouseMove, QPoint(toX, from.y()));
        mouse(w, QEvent::MouseButtonRelease, QPoint(toX, from.y()));
    }

    // The scale units that were configured before SetUp replaced them.
    std::vector<CPtTimeScaleUnit> saved;
    // RecordingCtrl ends its real control in its destructor, which runs after TearDown.
    RecordingCtrl ctrl;
    QWidget parent;
    CPtTimelineWnd* view = nullptr;
    // The view's own window widget, as returned by GetHwnd.
    QWidget* w = nullptr;
};

// 25,000,000 units is 2.5 s, which at 100 pixels per second is 250 pixels from time zero. Taking
// xOf(0) off cancels the scroll offset and the left margin.
TEST_F(Timeline, AClipAtTwoAndAHalfSecondsLiesTwoHundredFiftyPixelsRightAtZoomOneAndHalfThatAtTwo) {
    ASSERT_EQ(ctrl.AddText(0, -1, u"caption"), S_OK);
    ITavoTextClip* clip = textClip(ctrl.project(), 0, 0);
    set(clip->GetPropertyBag(), Key::RenderStart, 25000000);
    // The item is read after the property write, so the view has already taken in the new start.
    const auto& item = view->textLine().tracks[0].items.at(0);
    EXPECT_EQ(item.start, 25000000);
    EXPECT_EQ(view->itemRect(view->textLine().tracks[0], item).left() - view->xOf(0), 250);
    EXPECT_EQ(view->SetZoom(2.0), S_OK);
    // The item is looked up again after the zoom change instead of reusing the earlier reference.
    EXPECT_EQ(view->itemRect(view->textLine().tracks[0], view->textLine().tracks[0].items.at(0)).left() -
                  view->xOf(0),
              125);
}

// Halving 80 times gives a factor near 1e-24, far below any scale the view can show, so the
// milliseconds per tick clamp to kMinMs. A factor of 1e300 clamps to kMaxMs.
TEST_F(Timeline, ZoomStaysWithinTheLimitsOfTheScale) {
    addPictures({QStringLiteral("red")});
    double factor = 1.0;
    for (int i = 0; i < 80; ++i) // the host halves the factor again and again
        EXPECT_EQ(view->SetZoom(factor /= 2), S_OK);
    EXPECT_EQ(view->units().ms, CPtTLScaleUnits::kMinMs);
    // Painting at the smallest scale must not hang in the tick loop; grab() returning a picture
    // shows that the paint finished.
    EXPECT_FALSE(w->grab().isNull()); // the scale paints (and ends) at the smallest factor
    EXPECT_TRUE(view->units().LabelsWithMs());
    EXPECT_EQ(view->SetZoom(1e300), S_OK);
    EXPECT_EQ(view->units().ms, CPtTLScaleUnits::kMaxMs);
    EXPECT_FALSE(w->grab().isNull());
    // NaN, zero and negative factors are refused with E_INVALIDARG and leave the scale as the last
    // valid factor set it.
    EXPECT_EQ(view->SetZoom(std::nan("")), E_INVALIDARG);
    EXPECT_EQ(view->SetZoom(0.0), E_INVALIDARG);
    EXPECT_EQ(view->SetZoom(-1.0), E_INVALIDARG);
    EXPECT_EQ(view->units().ms, CPtTLScaleUnits::kMaxMs);
    // A configuration below the limits is made valid.
    const CPtTLScaleUnits u = CPtTLScaleUnits::FromConfig(0, 0, 0, 0);
    EXPECT_EQ(u.pixels, CPtTLScaleUnits::kMinPixels);
    EXPECT_EQ(u.ms, CPtTLScaleUnits::kMinMs);
    EXPECT_EQ(u.interval, 1);
}

// Two pictures give a transition item on video track 1 between the clips. The pointer is moved
// over the middle of that transition and then over the first clip at 1 s.
TEST_F(Timeline, CtrlWheelZoomsAroundThePointerTipsNameItemsAndEdgesSnap) {
    addPictures({QStringLiteral("red"), QStringLiteral("green")});
    // Tool tips: the transition's effect and duration, the clip's file.
    const auto& trans = view->videoLine().tracks[1].items.at(0);
    mouse(w, QEvent::MouseMove, QPoint((view->xOf(trans.start) + view->xOf(trans.end)) / 2, videoY()),
          Qt::NoButton);
    int32_t result = S_OK;
    // The transition's catalog entry supplies the name that the tip must start with, followed by a
    // newline.
    const int entry = tavoui::CatalogIndexOf(static_cast<ITavoVideoTrans*>(trans.object), &result);
    ASSERT_GE(entry, 0);
    EXPECT_TRUE(
        w->toolTip().startsWith(QString::fromLatin1(tavoui::TransitionCatalog()[size_t(entry)].name) + u'\n'))
        << w->toolTip().toStdString();
    mouse(w, QEvent::MouseMove, QPoint(view->xOf(kSecond), videoY()), Qt::NoButton);
    EXPECT_TRUE(w->toolTip().startsWith(QStringLiteral("red.png"))) << w->toolTip().toStdString();

    // Ctrl + wheel zooms in around the pointer: the time under it stays (within a scroll unit).
    view->SetWindowPos(nullptr, 0, 0, 600, 260, 0);
    const int x = view->xOf(4 * kSecond);
    // One notch of the wheel (120) with Ctrl halves the milliseconds per tick, from 1000 to 500.
    // The view then scrolls so that 4 s stays under the pointer, off by at most half a tick's
    // pixels.
    QWheelEvent wheel(QPointF(x, videoY()), w->mapToGlobal(QPointF(x, videoY())), {}, QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    EXPECT_EQ(view->units().ms, 500);
    EXPECT_LE(std::abs(view->xOf(4 * kSecond) - x), view->units().pixels / 2);

    // An edge dragged near the seek position lands on it.
    EXPECT_EQ(view->SetZoom(1.0), S_OK);
    ASSERT_EQ(ctrl.AddText(0, -1, u"snapping"), S_OK);
    IPtDataPropertyBag* bag = textClip(ctrl.project(), 0, 0)->GetPropertyBag();
    const int64_t start = pt::settings::getInt64(bag, Key::RenderStart);
    const int64_t end = start + pt::settings::getInt64(bag, Key::RenderDuration);
    // The edge is released 4 pixels (40 ms at zoom 1) right of the seek position and must snap to
    // it exactly, so the duration becomes end − 2 s − start.
    view->SetSeekPosition(end - 2 * kSecond);
    dragEdge(QPoint(view->xOf(end) - 2, textY(0)), view->xOf(end - 2 * kSecond) + 4);
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderDuration), end - 2 * kSecond - start);
}

// The picture covers 0 to 5 s and the caption on text track 1 covers 3 to 5 s.
TEST_F(Timeline, APressOnTheScaleSelectsWhatLiesThereAndMovesTheThumbOnlyThen) {
    addPictures({QStringLiteral("red")}); // 0 … 5 s
    ASSERT_EQ(ctrl.AddText(1, -1, u"late"), S_OK);
    ITavoTextClip* text = textClip(ctrl.project(), 1, 0);
    set(text->GetPropertyBag(), Key::RenderStart, 3 * kSecond); // 3 … 5 s
    const int64_t seek = view->seekPosition();
    const int y = view->timeScaleRect().center().y();
    // At 12 s nothing lies on any line, so the seek position does not move and the selection stays
    // as it was.
    click(w, QPoint(view->xOf(12 * kSecond), y)); // nothing anywhere at 12 s
    EXPECT_EQ(view->seekPosition(), seek);
    EXPECT_EQ(view->textLine().selected, text);
    // At 2 s only the picture lies under the press: it becomes the selection, and the caption,
    // which starts at 3 s, loses it.
    click(w, QPoint(view->xOf(2 * kSecond), y));
    EXPECT_EQ(view->seekPosition(), 2 * kSecond);
    EXPECT_EQ(view->videoLine().selected, videoClip(ctrl.project(), 0));
    EXPECT_EQ(view->textLine().selected, nullptr);
    // Home and End seek to the ends of the project.
    key(w, Qt::Key_End);
    // End goes to the project's render duration, which is longer than the picture's 5 s.
    EXPECT_EQ(view->seekPosition(), ctrl.project()->GetRenderDuration());
    EXPECT_GT(view->seekPosition(), 5 * kSecond);
    key(w, Qt::Key_Home);
    EXPECT_EQ(view->seekPosition(), 0);
}

// A seek by hand moves the play position and asks the preview for the project's picture there.
TEST_F(Timeline, ASeekByHandMovesThePlayPositionAndAsksForTheProjectsPicture) {
    // Counts SyncShowPosition notifications and checks that each one names the project and carries
    // an object.
    struct Listener final : ITavoUISyncView {
        int shown = 0;
        HRESULT OnSyncNotify(ITavoUISyncView*, uint32_t cls, uint32_t event, void* object) override {
            if (event == SyncShowPosition) {
                EXPECT_EQ(cls, uint32_t(kTavoKindProject));
                EXPECT_NE(object, nullptr);
                ++shown;
            }
            return S_OK;
        }
        HRESULT OnLanguageChanged() override { return S_OK; }
    } listener;
    // The listener is a local, so it is removed again at the end of the test, before it goes out
    // of scope.
    ASSERT_EQ(ctrl.AddSyncView(&listener), S_OK);
    addPictures({QStringLiteral("red"), QStringLiteral("blue")}); // 0 … 5 s, then after a transition
    const int y = view->timeScaleRect().center().y();
    int64_t position = -1, duration = 0;

    click(w, QPoint(view->xOf(2 * kSecond), y));
    ASSERT_EQ(ctrl.GetPlayPosition(&position, &duration), S_OK);
    EXPECT_EQ(position, 2 * kSecond);
    EXPECT_EQ(listener.shown, 1);

    // The duration returned by GetPlayPosition puts this press 3 s past the end, where nothing
    // lies: no seek happens and nothing new is shown.
    click(w, QPoint(view->xOf(duration + 3 * kSecond), y)); // past the end: nothing there
    ASSERT_EQ(ctrl.GetPlayPosition(&position, &duration), S_OK);
    EXPECT_EQ(position, 2 * kSecond);
    EXPECT_EQ(listener.shown, 1);

    // The thumb dragged: every step is shown.
    const QPoint thumb = view->thumbRect().center();
    // The press on the thumb itself does not show anything. The move (3 s) and the release (4 s)
    // each show a picture, which brings the count from 1 to 3.
    mouse(w, QEvent::MouseButtonPress, thumb);
    mouse(w, QEvent::MouseMove, QPoint(view->xOf(3 * kSecond), thumb.y()));
    mouse(w, QEvent::MouseButtonRelease, QPoint(view->xOf(4 * kSecond), thumb.y()));
    ASSERT_EQ(ctrl.GetPlayPosition(&position, &duration), S_OK);
    EXPECT_EQ(position, 4 * kSecond);
    EXPECT_EQ(listener.shown, 3);
    ctrl.RemoveSyncView(&listener);
}

TEST_F(Timeline, DraggingAVideoClipsRightEdgeTrimsWithinItsSource) {
    // ffmpeg makes a 14 s gray 64 × 48 video at 5 frames per second with a 220 Hz tone; -shortest
    // makes the streams end together. An empty path means the fixture could not be made.
    const std::string file = fixtures::make(
        "views-14s.mp4", {"-f", "lavfi", "-i", "color=gray:s=64x48:r=5:d=14", "-f", "lavfi", "-i",
                          "sine=frequency=220:duration=14", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(ctrl.AddVisualFile(0, -1, u16(QString::fromStdString(file)).c_str(), 0), S_OK);
    ITavoVideoClip* clip = videoClip(ctrl.project(), 0);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    // The source lasts 14 s (as the container reports it, to the frame).
    const int64_t source = pt::settings::getInt64(bag, Key::SourceDuration);
    ASSERT_NEAR(double(source), 14.0 * kSecond, 0.25 * kSecond);
    // to is where the right edge is released on the timeline. The clip is the only one, so it
    // starts at 0, and its shown length then equals to.
    struct Case {
        int64_t to, trimStart, trimEnd;
    };
    // To 13 s: the trim end can reach at most the source's end (about 14 s), so the trim start
    // moves back to source − 13 s, about 1 s. To 16 s, which is more than the source holds, the
    // trims become the whole source.
    for (const Case& c : {Case{13 * kSecond, source - 13 * kSecond, source}, Case{16 * kSecond, 0, source}}) {
        set(bag, Key::TrimStart, 2 * kSecond);
        set(bag, Key::TrimEnd, 12 * kSecond);
        const auto& item = view->videoLine().tracks[0].items.at(0);
        ASSERT_EQ(item.end - item.start, 10 * kSecond);
        dragEdge(QPoint(view->xOf(item.end) - 2, videoY()), view->xOf(c.to));
        EXPECT_EQ(pt::settings::getInt64(bag, Key::TrimStart), c.trimStart) << c.to;
        EXPECT_EQ(pt::settings::getInt64(bag, Key::TrimEnd), c.trimEnd) << c.to;
        // The view shows what the project holds.
        const auto& after = view->videoLine().tracks[0].items.at(0);
        EXPECT_EQ(after.end - after.start, c.trimEnd - c.trimStart);
    }
}

// The second caption is moved 2 s past the end of the first, which leaves a gap for its left edge
// to be dragged into.
TEST_F(Timeline, EdgesOfTextAndPictures) {
    ASSERT_EQ(ctrl.AddText(0, -1, u"first"), S_OK);
    ASSERT_EQ(ctrl.AddText(0, -1, u"second"), S_OK);
    ITavoTextClip* first = textClip(ctrl.project(), 0, 0);
    ITavoTextClip* second = textClip(ctrl.project(), 0, 1);
    IPtDataPropertyBag* bag = second->GetPropertyBag();
    const int64_t firstEnd = pt::settings::getInt64(first->GetPropertyBag(), Key::RenderStart) +
                             pt::settings::getInt64(first->GetPropertyBag(), Key::RenderDuration);
    set(bag, Key::RenderStart, firstEnd + 2 * kSecond);
    const int64_t end =
        pt::settings::getInt64(bag, Key::RenderStart) + pt::settings::getInt64(bag, Key::RenderDuration);
    // The left edge dragged past the end of the clip before stops at that end; the right end stays.
    dragEdge(QPoint(view->xOf(firstEnd + 2 * kSecond) + 1, textY(0)), view->xOf(firstEnd - 3 * kSecond));
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderStart), firstEnd);
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderStart) +
                  pt::settings::getInt64(bag, Key::RenderDuration),
              end);
    // The right edge sets the duration.
    dragEdge(QPoint(view->xOf(end) - 2, textY(0)), view->xOf(end + 3 * kSecond));
    // The start is now firstEnd, so the new duration is end + 3 s − firstEnd.
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderDuration), end + 3 * kSecond - firstEnd);

    // A picture's right edge sets its duration; one the monitor refuses leaves the stored value.
    addPictures({QStringLiteral("red")});
    ITavoVideoClip* pic = videoClip(ctrl.project(), 0);
    const int64_t start = pt::settings::getInt64(pic->GetPropertyBag(), Key::RenderStart);
    dragEdge(QPoint(view->xOf(start + 5 * kSecond) - 2, videoY()), view->xOf(start + 8 * kSecond));
    EXPECT_EQ(pt::settings::getInt64(pic->GetPropertyBag(), Key::RenderDuration), 8 * kSecond);
    // The release lies left of the picture's start, which would make its length negative; the
    // write is refused and 8 s stays in both the project and the view.
    dragEdge(QPoint(view->xOf(start + 8 * kSecond) - 2, videoY()), view->xOf(start) - 50);
    EXPECT_EQ(pt::settings::getInt64(pic->GetPropertyBag(), Key::RenderDuration), 8 * kSecond);
    const auto& item = view->videoLine().tracks[0].items.at(0);
    EXPECT_EQ(item.end - item.start, 8 * kSecond);
}

// Fault: dragging a music clip's left edge to the right pushed the next music clip later (the start
// was written before the length).
TEST_F(Timeline, AMusicClipsLeftEdgeDraggedRightLeavesTheNextOneInPlace) {
    // Both clips are inserted through the group directly, not through the control, so the view
    // learns of them only through the two SyncAdded notifications below.
    ITavoAudioGroup* group = nullptr;
    ctrl.project()->GetAudioGroup(&group);
    // Each clip is described as 10 s long, so the second one starts where the first ends, at 10 s.
    TavoStreamInfo info{};
    info.size = sizeof info;
    info.kind = 2;
    info.duration = 10 * kSecond;
    info.sampleRate = 44100;
    ITavoAudioClip* first = nullptr;
    ITavoAudioClip* next = nullptr;
    ASSERT_EQ(group->InsertAudioClip(0, -1, u"/first.wav", &info, &first), S_OK);
    ASSERT_EQ(group->InsertAudioClip(0, -1, u"/next.wav", &info, &next), S_OK);
    first->Normalize(true);
    ctrl.Notify(nullptr, kTavoKindAudioClip, SyncAdded, first);
    ctrl.Notify(nullptr, kTavoKindAudioClip, SyncAdded, next);
    ASSERT_EQ(pt::settings::getInt64(next->GetPropertyBag(), Key::RenderStart), 10 * kSecond);
    // Moving the left edge from 0 to 4 s trims 4 s off the clip's source: it now starts at 4 s and
    // lasts 6 s, so it still ends at 10 s.
    dragEdge(QPoint(view->xOf(0) + 1, audioY()), view->xOf(4 * kSecond));
    IPtDataPropertyBag* bag = first->GetPropertyBag();
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderStart), 4 * kSecond);
    EXPECT_EQ(pt::settings::getInt64(bag, Key::TrimStart), 4 * kSecond);
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderDuration), 6 * kSecond);
    EXPECT_EQ(pt::settings::getInt64(next->GetPropertyBag(), Key::RenderStart), 10 * kSecond);
}

// Fault: a large rightward step of a caption's left edge shortened it from the right.
TEST_F(Timeline, ACaptionsLeftEdgeMovedFarRightKeepsItsEnd) {
    ASSERT_EQ(ctrl.AddText(0, -1, u"caption"), S_OK);
    ITavoTextClip* clip = textClip(ctrl.project(), 0, 0);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    set(bag, Key::RenderDuration, 10 * kSecond);
    const int64_t start = pt::settings::getInt64(bag, Key::RenderStart);
    dragEdge(QPoint(view->xOf(start) + 1, textY(0)), view->xOf(start + 7 * kSecond));
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderStart), start + 7 * kSecond);
    EXPECT_EQ(pt::settings::getInt64(bag, Key::RenderStart) +
                  pt::settings::getInt64(bag, Key::RenderDuration),
              start + 10 * kSecond);
}

TEST_F(Timeline, DeleteRemovesTheSelectedClipButNeverATransition) {
    addPictures({QStringLiteral("red"), QStringLiteral("green")});
    const auto& trans = view->videoLine().tracks[1].items.at(0);
    // The middle of the transition lies between the clips' edges, so the press selects the
    // transition itself.
    click(w, QPoint((view->xOf(trans.start) + view->xOf(trans.end)) / 2, videoY()));
    ASSERT_EQ(view->videoLine().selected, trans.object);
    key(w, Qt::Key_Delete);
    EXPECT_EQ(videoNames(ctrl.project()).size(), 2);
    click(w, QPoint(view->xOf(kSecond), videoY()));
    key(w, Qt::Key_Delete);
    EXPECT_EQ(videoNames(ctrl.project()), QStringList{QStringLiteral("green.png")});
    ASSERT_EQ(ctrl.AddText(2, -1, u"gone"), S_OK);
    click(w, QPoint(view->xOf(kSecond), textY(2)));
    key(w, Qt::Key_Delete);
    // With its only clip deleted, text level 2 has no clip at index 0.
    EXPECT_EQ(textClip(ctrl.project(), 2, 0), nullptr);
}

TEST_F(Timeline, DragsMoveAndCopyWithinTheirLine) {
    addPictures({QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")});
    const auto& clips = view->videoLine().tracks[0].items;
    // One second into the first clip, recorded once; later drags press at this same point.
    const QPoint first(view->xOf(clips[0].start + kSecond), videoY());
    {
        // The drop lands 4 s into the third clip, so the moved clip goes before it. The runner is
        // reset when the dropper leaves this block.
        DropAt dropper(w, QPoint(view->xOf(clips[2].start + 4 * kSecond), videoY()));
        mouse(w, QEvent::MouseButtonPress, first);
        // A move of 30 pixels with the button down starts a drag. The drag runs to its drop inside
        // this call, which runs counts.
        mouse(w, QEvent::MouseMove, first + QPoint(30, 0));
        mouse(w, QEvent::MouseButtonRelease, first + QPoint(30, 0));
        EXPECT_EQ(dropper.runs, 1);
    }
    EXPECT_EQ(videoNames(ctrl.project()), (QStringList{QStringLiteral("green.png"), QStringLiteral("red.png"),
                                                       QStringLiteral("blue.png")}));
    {
        // A video clip dropped on the text line is refused: nothing moves, nothing is lost.
        DropAt dropper(w, QPoint(view->xOf(kSecond), textY(0)));
        mouse(w, QEvent::MouseButtonPress, first);
        // A downward move of 60 pixels leaves the video row and starts the drag, which is then
        // dropped on the text line.
        mouse(w, QEvent::MouseMove, first + QPoint(0, 60));
        EXPECT_EQ(dropper.runs, 1);
    }
    EXPECT_EQ(videoNames(ctrl.project()).size(), 3);

    // A caption moved from the first text track to the third.
    ASSERT_EQ(ctrl.AddText(0, -1, u"moving"), S_OK);
    {
        DropAt dropper(w, QPoint(view->xOf(kSecond), textY(2)));
        // A caption added to text track 0 starts at 0, so a press at 2 s lies on it.
        mouse(w, QEvent::MouseButtonPress, QPoint(view->xOf(2 * kSecond), textY(0)));
        mouse(w, QEvent::MouseMove, QPoint(view->xOf(2 * kSecond), textY(0) + 30));
    }
    EXPECT_EQ(textClip(ctrl.project(), 0, 0), nullptr);
    ASSERT_NE(textClip(ctrl.project(), 2, 0), nullptr);
    EXPECT_EQ(QString::fromStdU16String(
                  pt::settings::getText(textClip(ctrl.project(), 2, 0)->GetPropertyBag(), Key::Caption)),
              QStringLiteral("moving"));
}

TEST_F(Timeline, DroppedFilesAndMaterialsGoBeforeTheItemUnderThePointerInOrder) {
    // Records which files are added to the library, so the test can tell which drops went through
    // it.
    RecordingMaterialCtrl library;
    ctrl.SetMaterialCtrl(&library);
    addPictures({QStringLiteral("red")});
    std::unique_ptr<QMimeData> mime(filesMime({picture(QStringLiteral("cyan.png"), Qt::cyan),
                                               picture(QStringLiteral("magenta.png"), Qt::magenta)}));
    // Both files are dropped on the red clip at 1 s and go before it, in the order of the URLs.
    EXPECT_EQ(drop(w, mime.get(), QPoint(view->xOf(kSecond), videoY()), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(
        videoNames(ctrl.project()),
        (QStringList{QStringLiteral("cyan.png"), QStringLiteral("magenta.png"), QStringLiteral("red.png")}));
    // Material items dropped on the text line go to the end of the video track.
    QMimeData material;
    material.setData(tavoui::DragMimeType("PtMVideo"),
                     tavoui::EncodeMaterialPayload({{2, 3, picture(QStringLiteral("black.png"), Qt::black)}},
                                                   QCoreApplication::applicationPid()));
    // Dropped on text band 1, the video material does not go to the text line; it goes to the end
    // of the video track.
    EXPECT_EQ(drop(w, &material, QPoint(view->xOf(kSecond), textY(1)), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(videoNames(ctrl.project()).back(), QStringLiteral("black.png"));
    // Files from the file manager go into "My Video" too; materials come from the library already.
    EXPECT_EQ(library.video.added, (QStringList{picture(QStringLiteral("cyan.png"), Qt::cyan),
                                                picture(QStringLiteral("magenta.png"), Qt::magenta)}));
    EXPECT_TRUE(library.audio.added.isEmpty());
    // The library is a local, so the control must not keep a pointer to it after the test.
    ctrl.SetMaterialCtrl(nullptr);
}

// doubleClick sends press, release, double click and release, as a window receives them.
TEST_F(Timeline, DoubleClicksAddMediaOrACaption) {
    addPictures({QStringLiteral("red")});
    doubleClick(w, QPoint(view->xOf(kSecond), videoY()));
    doubleClick(w, QPoint(view->xOf(30 * kSecond), videoY()));
    doubleClick(w, QPoint(view->xOf(kSecond), audioY()));
    // On the red clip the file dialog is asked for index 0, before that clip; past the end (30 s)
    // and on the empty audio line it is asked for -1, the end.
    EXPECT_EQ(ctrl.browseVisual, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, -1}}));
    EXPECT_EQ(ctrl.browseAudio, (std::vector<std::pair<int32_t, int32_t>>{{0, -1}}));
    // The sample text request is passed on to the real control, so a caption exists afterwards at
    // level 1, index 0.
    doubleClick(w, QPoint(view->xOf(kSecond), textY(1)));
    ASSERT_EQ(ctrl.sampleText.size(), 1u);
    EXPECT_EQ(ctrl.sampleText[0], std::make_pair(1, -1));
    ITavoTextClip* caption = textClip(ctrl.project(), 1, 0);
    ASSERT_NE(caption, nullptr);

    // A double click on that caption opens it for typing (the preview hears the request) and adds
    // nothing; one on the empty space after it adds a caption there.
    struct Listener : ITavoUISyncView {
        HRESULT OnSyncNotify(ITavoUISyncView*, uint32_t cls, uint32_t event, void* object) override {
            if (event == SyncEditCaption)
                edits.emplace_back(cls, object);
            if (event == SyncSelected)
                selected = object;
            return S_OK;
        }
        HRESULT OnLanguageChanged() override { return S_OK; }
        std::vector<std::pair<uint32_t, void*>> edits;
        void* selected = nullptr;
    } listener;
    ASSERT_EQ(ctrl.AddSyncView(&listener), S_OK);
    // The video clip is selected first, so the caption must become the selection through the
    // double click.
    ctrl.Notify(nullptr, kTavoKindVideoClip, SyncSelected, videoClip(ctrl.project(), 0));
    doubleClick(w, QPoint(view->xOf(kSecond), textY(1)));
    EXPECT_EQ(ctrl.sampleText.size(), 1u);
    EXPECT_EQ(textClip(ctrl.project(), 1, 1), nullptr);
    EXPECT_EQ(listener.selected, caption);
    EXPECT_EQ(listener.edits, (std::vector<std::pair<uint32_t, void*>>{{kTavoKindTextClip, caption}}));
    // At 20 s the band is empty behind the caption, so a second sample caption is added at index
    // 1.
    doubleClick(w, QPoint(view->xOf(20 * kSecond), textY(1)));
    EXPECT_EQ(ctrl.sampleText.size(), 2u);
    EXPECT_NE(textClip(ctrl.project(), 1, 1), nullptr);
    ctrl.RemoveSyncView(&listener);
}

// Undo and redo keep the person's place: the scroll position, the zoom and the seek position stay,
// and the changed clip is selected (it is in view already, so nothing scrolls).
TEST_F(Timeline, UndoAfterAScrollKeepsTheScroll) {
    QStringList names;
    // Twelve colour names, #0050a0 to #dc50a0, which also serve as file names; i × 20 stays below
    // 256, so no name repeats.
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("#%1%2%3").arg(i * 20 % 256, 2, 16, QLatin1Char('0')).arg(80, 2, 16).arg(160, 2, 16);
    addPictures(names);
    // At zoom 0.5, twelve pictures are wider than the 1900-pixel view, so the scroll bar has a
    // range beyond 40.
    ASSERT_EQ(view->SetZoom(0.5), S_OK);
    QCoreApplication::processEvents(); // the additions end as steps
    auto* bar = w->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    // The clip shown in the middle of the view, and the seek position in the middle of it.
    const int64_t middle = view->timeAt(w->width() / 2);
    ITavoVideoClip* clip = nullptr;
    int64_t t = 0;
    for (const auto& item : view->videoLine().tracks[0].items)
        if (item.start <= middle && middle < item.end) {
            clip = static_cast<ITavoVideoClip*>(item.object);
            t = (item.start + item.end) / 2;
        }
    ASSERT_NE(clip, nullptr);
    view->SetSeekPosition(t);
    ASSERT_EQ(bar->value(), 40);
    const int32_t index = clip->GetIndex();
    // Setting the length to 7 s makes one undoable edit of that clip.
    ASSERT_EQ(tavoui::edits::RequestLength(kTavoKindVideoClip, clip, 7 * kSecond), S_OK);
    QCoreApplication::processEvents();
    ASSERT_EQ(ctrl.real->Safety().Undo(), S_OK);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 0.5);
    EXPECT_EQ(view->seekPosition(), t);
    // The clip is found again by its index after the undo, and the view must have selected the
    // clip at that index.
    ITavoVideoClip* restored = videoClip(ctrl.project(), index);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(view->videoLine().selected, restored);
    ASSERT_EQ(ctrl.real->Safety().Redo(), S_OK);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(view->seekPosition(), t);
}

// The press at 1 s lies inside the first picture, before playback starts.
TEST_F(Timeline, TheThumbFollowsThePlayPositionWhilePlaying) {
    addPictures({QStringLiteral("red"), QStringLiteral("green")});
    click(w, QPoint(view->xOf(kSecond), videoY()));
    // While playback runs the view is disabled for input, and the control's start position is the
    // view's seek position.
    ctrl.Notify(nullptr, kTavoKindProject, SyncPlayStarted, ctrl.project());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(view->playing());
    EXPECT_EQ(ctrl.GetStartPosition(), view->seekPosition());
    ASSERT_EQ(ctrl.SetPlayPosition(6 * kSecond), S_OK);
    // The view follows the play position on its own; waitFor turns the event loop for up to 10 s
    // until the thumb reaches 6 s.
    EXPECT_TRUE(waitFor([&] { return view->seekPosition() == 6 * kSecond; }, 10000)) << view->seekPosition();
    ctrl.Notify(nullptr, kTavoKindProject, SyncPlayStopped, ctrl.project());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(view->playing());
}

TEST_F(Timeline, PaintsTheSelectionAndTheSyncLine) {
    addPictures({QStringLiteral("red"), QStringLiteral("green")});
    ASSERT_EQ(ctrl.AddText(0, -1, u"caption"), S_OK); // selected
    view->SetSeekPosition(3 * kSecond);
    // The pictures are decoded and repainted before the grab, so the pixels read below are final.
    ASSERT_TRUE(settlePictures(w));
    const QImage image = w->grab().toImage();
    const auto& cfg = TavoUIConfig().timeline;
    const int x = view->xOf(3 * kSecond);
    // Halfway down the sync line at the x of 3 s, the colour must match the configured one within
    // 4 per channel.
    EXPECT_TRUE(near(image.pixel(x, cfg.syncLine.top + cfg.syncLine.height() / 2), cfg.syncLineColor, 4));
    // The selected caption has a 3-pixel border, the unselected picture a 1-pixel one.
    const QRect text = view->itemRect(view->textLine().tracks[0], view->textLine().tracks[0].items.at(0));
    const QRect pic = view->itemRect(view->videoLine().tracks[0], view->videoLine().tracks[0].items.at(1));
    // 40 pixels right of the caption's centre, one row below its top: the second row of the
    // 3-pixel border.
    EXPECT_TRUE(near(image.pixel(text.center().x() + 40, text.top() + 1), qRgb(255, 128, 0), 8));
    // Item 1 of video track 0 is the second picture. Its 1-pixel border fills the top row only, so
    // the row below is not border blue.
    EXPECT_FALSE(near(image.pixel(pic.center().x(), pic.top() + 1), qRgb(0, 0, 255), 40));
    EXPECT_TRUE(near(image.pixel(pic.center().x(), pic.top()), qRgb(0, 0, 255), 8));
}

} // namespace
