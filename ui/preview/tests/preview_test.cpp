// The preview window offscreen with a real project control, engine and media made by ffmpeg: the
// selection table, neighbour slots, aspect modes, project playback to its end (and out of full
// screen), the edit frame's drags and the caption editor, the trim editor, engine failures told
// once, and the still picture against the video source's own frame.
#include "clip_edits.h"
#include "data/tavo_data.h"
#include "des_player.h"
#include "drag_payload.h"
#include "engine/pictavo_engine.h"
#include "fixtures.h"
#include "media/tavo_media.h"
#include "pictavo_ctrl.h"
#include "preview_wnd.h"
#include "renderers/video_renderer.h"
#include "settings/keys.h"
#include "test_env.h"
#include "trim_edit.h"
#include "ui_config.h"
#include "ui_util.h"
#include "video_wnd.h"

#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <vector>

using pt::settings::Key;
using namespace uitest;

// LeakSanitizer reads this hook at start-up; the returned list suppresses leak reports from within
// libfontconfig.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

// One second in the engine's time units: play positions and trim values are compared against
// multiples of it (2 * kSec is the 2 s position).
constexpr int64_t kSec = 10'000'000;

struct Seen {
    uint32_t cls, event;
};

// Registered on the control in SetUp, this view records every notification the control sends;
// count tallies by event only, whatever the object class.
class Recorder : public ITavoUISyncView {
public:
    HRESULT OnSyncNotify(ITavoUISyncView*, uint32_t cls, uint32_t event, void*) override {
        seen.push_back({cls, event});
        return S_OK;
    }
    HRESULT OnLanguageChanged() override { return S_OK; }
    int count(uint32_t event) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.event == event;
        return n;
    }
    std::vector<Seen> seen;
};

// Each name gets its own scratch directory. An old copy is removed first because QFile::copy does
// not overwrite an existing file. Tests that delete the file then delete this copy, not the shared
// fixture.
QString copyFixture(const std::string& made, const QString& name) {
    const QString path = scratch(QStringLiteral("preview-media-") + name) + u'/' + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(made), path)) << made;
    return path;
}

// A 480 × 360 picture with detail for the blur to work on.
QString detailPicture() {
    return copyFixture(fixtures::make("preview-detail-480x360.png",
                                      {"-f", "lavfi", "-i", "testsrc=s=480x360", "-frames:v", "1"}),
                       QStringLiteral("detail.png"));
}
// The fixture name carries std::to_string of the length (0.6 gives "0.600000"), so each length is
// made and cached once; 25 frames a second with a key frame every 25 frames.
QString video(double seconds) {
    const std::string d = std::to_string(seconds);
    return QString::fromStdString(
        fixtures::make("preview-video-" + d + "s.mp4",
                       {"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=" + d, "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=" + d, "-c:v", "libx264", "-preset",
                        "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}));
}
QString sound(int seconds) {
    return QString::fromStdString(fixtures::make(
        "preview-sine-" + std::to_string(seconds) + "s.wav",
        {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=22050:duration=" + std::to_string(seconds)}));
}

// unique_ptr deleter: the control ends through Release, not delete.
struct CtrlReleaser {
    void operator()(IPictavoCtrl* c) const { c->Release(); }
};

class Preview : public ::testing::Test {
protected:
    // Runs once per suite, in this order: the application, the media and engine libraries, the
    // shipped configuration read into a work directory, then the data schemas from the path that
    // configuration names.
    static void SetUpTestSuite() {
        app();
        InitTavoMediaLib();
        InitTavoEngineLib();
        const QString work = scratch(QStringLiteral("preview-work")) + u'/';
        ASSERT_EQ(TavoUIConfig().Read(shippedConfig(), work), S_OK);
        QString schemas = TavoUIConfig().infoLibPath;
        // The schema path is joined with file names, so it must end in a slash.
        if (!schemas.endsWith(u'/'))
            schemas += u'/';
        ASSERT_EQ(LoadTavoDataInfoLib(u16(schemas).c_str()), S_OK);
    }

    // A fresh control and empty project for each test; the 640 × 300 host matches the skin's
    // background size, so configured rectangles are taken at scale one.
    void SetUp() override {
        ctrl.reset(new CPictavoCtrl()); // ended by Release
        ASSERT_EQ(ctrl->NewProject(), S_OK);
        ASSERT_EQ(ctrl->GetProject(&project), S_OK);
        host.resize(640, 300);
        host.show();
        view = new CPtPreviewWnd();
        const pt::Rect rect{0, 0, 640, 300};
        ASSERT_EQ(view->Create(0x10000000, &rect, &host, 7), S_OK);
        ASSERT_EQ(view->SetPictavoCtrl(ctrl.get()), S_OK);
        ASSERT_EQ(ctrl->AddSyncView(&recorder), S_OK);
    }

    // The recorder is removed before the view is released, and the view before the control it
    // borrows. Message boxes left by failure tests are closed so that the next test's box count
    // starts from none.
    void TearDown() override {
        ctrl->RemoveSyncView(&recorder);
        view->Release();
        ctrl.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->close();
    }

    ITavoVideoClip* videoAt(int32_t index) { return videoClipAt(project, index); }
    ITavoTextClip* textAt(int32_t index) { return textClipAt(project, index); }
    ITavoAudioClip* audioAt(int32_t index) { return audioClipAt(project, index); }
    // Appends the file at the end (-1) of visual track 0.
    void addVisual(const QString& path) {
        ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(path).c_str(), 0), S_OK) << qPrintable(path);
    }
    // Selection is notified with a null sender, so every view, the preview included, hears it.
    void select(uint32_t cls, void* object) { ctrl->Notify(nullptr, cls, SyncSelected, object); }
    CPtPrvwVideoWnd& videoWnd() { return *view->VideoWnd(); }
    // -1 is left in v when the path cannot be read, so a failed read shows in the comparisons.
    double getDouble(IPtDataPropertyBag* bag, Key key) {
        double v = -1;
        bag->GetDouble(pt::settings::path(key), &v);
        return v;
    }
    void setDouble(IPtDataPropertyBag* bag, Key key, double v) {
        ASSERT_EQ(bag->SetDouble(pt::settings::path(key), v), S_OK);
    }

    std::unique_ptr<IPictavoCtrl, CtrlReleaser> ctrl;
    ITavoProject* project = nullptr;
    QWidget host;
    CPtPreviewWnd* view = nullptr;
    Recorder recorder;
};

// One row per object kind: whether grab bar and trim editor show (only for video and audio clips),
// and whether the controller watches the object's property bag.
TEST_F(Preview, SelectionDecidesGrabBarTrimEditorAndMonitor) {
    addVisual(detailPicture());
    addVisual(video(2));
    ASSERT_EQ(ctrl->AddText(0, -1, u"Caption"), S_OK);
    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(sound(3)).c_str(), 0), S_OK);
    ITavoVideoTrans* transition = nullptr;
    videoAt(0)->GetNextTransition(&transition);
    ASSERT_TRUE(transition);

    const struct {
        const char* name;
        uint32_t cls;
        void* object;
        bool grabAndTrim;
        bool watched; // the controller observes the bag
    } rows[] = {
        {"picture clip", kTavoKindVideoClip, videoAt(0), false, true},
        {"video clip", kTavoKindVideoClip, videoAt(1), true, true},
        {"audio clip", kTavoKindAudioClip, audioAt(0), true, true},
        {"text clip", kTavoKindTextClip, textAt(0), false, true},
        {"transition", kTavoKindTransition, transition, false, false},
        {"project", kTavoKindProject, project, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        select(row.cls, row.object);
        CPtPrvwCurItem& cur = view->CurItem();
        EXPECT_EQ(cur.Current(), row.object);
        EXPECT_EQ(cur.GrabBarShown(), row.grabAndTrim);
        EXPECT_EQ(cur.TrimOpen(), row.grabAndTrim);
        EXPECT_EQ(view->GrabBar()->isVisible(), row.grabAndTrim);
        EXPECT_EQ(view->TrimEdit()->isVisible(), row.grabAndTrim);
        // The control panel shows exactly while the trim editor is closed.
        EXPECT_EQ(view->CtrlPanel()->isVisible(), !row.grabAndTrim);
        // bag() is non-null exactly while the controller observes the selected object's bag.
        EXPECT_EQ(cur.bag() != nullptr, row.watched);
        // The video window fills the area above the open strips.
        const QRect area = cur.Area();
        // With the trim editor open, the video window gives up the trim editor's height plus the
        // grab bar's.
        const int strips = row.grabAndTrim ? TavoUIConfig().preview.trimEdit.size.height() +
                                                 TavoUIConfig().preview.grabBar.position.height()
                                           : 0;
        EXPECT_EQ(view->VideoWnd()->geometry(),
                  QRect(area.left(), area.top(), area.width(), area.height() - strips));
        // The edit frame is on for video-kind clips (the picture clip as well as the video clip)
        // and for text clips.
        EXPECT_EQ(videoWnd().EditFrameOn(), row.cls == kTavoKindTextClip || row.cls == kTavoKindVideoClip);
    }
    // The grab bar closes and opens the trim editor.
    select(kTavoKindVideoClip, videoAt(1));
    // Each call toggles the trim editor, and the control panel shows in its place.
    view->CurItem().OnGrabBar();
    EXPECT_FALSE(view->TrimEdit()->isVisible());
    EXPECT_TRUE(view->CtrlPanel()->isVisible());
    view->CurItem().OnGrabBar();
    EXPECT_TRUE(view->TrimEdit()->isVisible());
}

// Two pictures give two transitions: one between them and one after the last clip. The last has no
// clip after it, so it is shown as a still of the clip before, without an engine.
TEST_F(Preview, TransitionsPreviewBetweenTheirClipsAndTheLastShowsTheClipBefore) {
    addVisual(detailPicture());
    addVisual(detailPicture());
    ITavoVideoTrans* middle = nullptr;
    ITavoVideoTrans* last = nullptr;
    videoAt(0)->GetNextTransition(&middle);
    videoAt(1)->GetNextTransition(&last);
    ASSERT_TRUE(middle && last);

    select(kTavoKindTransition, last);
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(view->ClipTimerActive());
    const QImage still = videoWnd().StillPicture();
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.size(), videoWnd().PictureArea().size());
    EXPECT_NE(still.pixel(still.width() / 2, still.height() / 2), qRgb(0, 0, 0))
        << "the clip before is shown";

    // The middle transition starts a preview engine on timer 2, attached to the video window.
    select(kTavoKindTransition, middle);
    ASSERT_NE(view->Engine(), nullptr);
    EXPECT_TRUE(view->ClipPreviewing());
    EXPECT_TRUE(view->ClipTimerActive());
    EXPECT_TRUE(videoWnd().EngineAttached());
    // Another effect through the interface replays the same transition.
    ITavoDataParams* params = nullptr;
    ASSERT_EQ(CreateTavoParams(&params), S_OK);
    EXPECT_EQ(view->PreviewTransition(u"{16B280C5-EE70-11D1-9066-00C04FD9189D}", params), S_OK);
    EXPECT_NE(view->Engine(), nullptr);
    // The parameters were copied by SetTransition, so they can be removed at once.
    RemoveTavoParams(&params);
    // Selecting something else leaves neither an engine nor a timer behind.
    select(kTavoKindVideoClip, videoAt(0));
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(view->ClipTimerActive());
    EXPECT_FALSE(videoWnd().EngineAttached());
    // A transition preview runs to its end and closes its engine.
    select(kTavoKindTransition, middle);
    ASSERT_NE(view->Engine(), nullptr);
    // Up to 30 s for the preview to end and close its engine.
    EXPECT_TRUE(waitFor([&] { return view->Engine() == nullptr; }, 30000));
    EXPECT_FALSE(view->ClipTimerActive());
    EXPECT_TRUE(view->LastFailure().isEmpty()) << qPrintable(view->LastFailure());
}

// Neighbours are taken among clips of the same kind: video clips beside video clips, text clips
// beside text clips; the last text clip has no next one.
TEST_F(Preview, NeighbourSlotsSelectTheClipsBeforeAndAfter) {
    addVisual(detailPicture());
    addVisual(video(1));
    addVisual(detailPicture());
    ASSERT_EQ(ctrl->AddText(0, -1, u"one"), S_OK);
    ASSERT_EQ(ctrl->AddText(0, -1, u"two"), S_OK);
    QWidget* w = view->GetHwnd();

    select(kTavoKindVideoClip, videoAt(1));
    EXPECT_EQ(view->NextItem().Neighbour(), videoAt(2));
    EXPECT_EQ(view->PrevItem().Neighbour(), videoAt(0));
    // Clicks go to the view's widget at the centre of each slot's painted rectangle.
    QTest::mouseClick(w, Qt::LeftButton, {}, view->NextItem().PaintRect().center());
    EXPECT_EQ(view->CurItem().Current(), videoAt(2));
    QTest::mouseClick(w, Qt::LeftButton, {}, view->PrevItem().PaintRect().center());
    EXPECT_EQ(view->CurItem().Current(), videoAt(1));
    // Outside both slots nothing changes.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(view->CurItem().Current(), videoAt(1));

    select(kTavoKindTextClip, textAt(0));
    EXPECT_EQ(view->NextItem().Neighbour(), textAt(1));
    QTest::mouseClick(w, Qt::LeftButton, {}, view->NextItem().PaintRect().center());
    EXPECT_EQ(view->CurItem().Current(), textAt(1));
    EXPECT_EQ(view->NextItem().Neighbour(), nullptr);
}

// Per aspect mode: the preview format's width, always at 360 rows, and the picture area in an 800
// × 600 client. Mode 1 gives 640 × 360 and an 800 × 450 area, centred at (600 − 450) ÷ 2 = 75 from
// the top.
TEST_F(Preview, AspectModesSetThePreviewSizeAndThePictureArea) {
    const struct {
        int32_t mode, width;
        QRect area; // of an 800 × 600 client
    } rows[] = {{0, 480, {0, 0, 800, 600}},
                {1, 640, {0, 75, 800, 450}},
                {2, 480, {0, 0, 800, 600}},
                {7, 480, {0, 0, 800, 600}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        EXPECT_EQ(view->SetAspectRatio(row.mode), S_OK);
        EXPECT_EQ(view->GetAspectRatio(), row.mode);
        EXPECT_EQ(view->Format().width, row.width);
        EXPECT_EQ(view->Format().height, 360);
        // The format's tail repeats width and height in its entries 2 and 3.
        EXPECT_EQ(view->Format().tail[2], row.width);
        EXPECT_EQ(view->Format().tail[3], 360);
        EXPECT_EQ(CPtPrvwVideoWnd::AreaOf(QSize(800, 600), row.mode), row.area);
    }
    // 4:3 inside a wide client: centred horizontally.
    EXPECT_EQ(CPtPrvwVideoWnd::AreaOf(QSize(1000, 300), 0), QRect(300, 0, 400, 300));
}

// The control's notifications are cleared after the clip is added, so only playback's own are
// counted.
TEST_F(Preview, ProjectPlaysToItsEndAndLeavesFullScreenAndNoEngine) {
    addVisual(video(2));
    recorder.seen.clear();
    ASSERT_EQ(view->StartPlayback(), S_OK);
    EXPECT_TRUE(view->Playing());
    EXPECT_TRUE(view->PlayTimerActive());
    EXPECT_EQ(recorder.count(SyncPlayStarted), 1);
    // The video window takes the whole area while the project plays.
    EXPECT_EQ(view->VideoWnd()->geometry(), view->CurItem().Area());
    EXPECT_FALSE(view->CtrlPanel()->Button(CPtPrvwCtrlPanel::kStop)->IsDisabled());
    // Full screen through the notifications, then the end of the movie brings the window back.
    view->OnPanelCommand(CPtPrvwCtrlPanel::kFullScreen);
    EXPECT_TRUE(view->FullScreen());
    EXPECT_EQ(view->CurItem().Area(), QRect(QPoint(0, 0), view->GetHwnd()->size()));
    // When the 2 s movie ends, playback stops by itself and leaves full screen.
    EXPECT_TRUE(waitFor([&] { return !view->Playing(); }, 30000));
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(view->PlayTimerActive());
    EXPECT_FALSE(view->FullScreen());
    EXPECT_EQ(recorder.count(SyncFullScreenOff), 1);
    EXPECT_EQ(recorder.count(SyncPlayStopped), 1);
    EXPECT_TRUE(view->CtrlPanel()->Button(CPtPrvwCtrlPanel::kStop)->IsDisabled());
    EXPECT_TRUE(view->LastFailure().isEmpty()) << qPrintable(view->LastFailure());
    // Stopping without an engine.
    EXPECT_EQ(view->StopPlayback(), S_FALSE);
}

// The first Space starts playback at once (Playing is true), but the engine reaches the running
// state only later, hence the wait.
TEST_F(Preview, SpaceTogglesPlayAndEscapeLeavesFullScreen) {
    addVisual(video(2));
    QWidget* w = view->GetHwnd();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Space);
    ASSERT_TRUE(view->Playing());
    EXPECT_TRUE(waitFor([&] { return view->EngineState() == kPlayRunning; }, 5000));
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(view->EngineState(), kPlayPaused);
    // Calls the video window's double-click command directly, as the window posts it while an
    // engine is attached.
    view->OnVideoCommand(CPtPreviewWnd::kVideoDoubleClick);
    EXPECT_TRUE(view->FullScreen());
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(view->FullScreen());
    EXPECT_EQ(view->StopPlayback(), S_OK);
    EXPECT_EQ(view->Engine(), nullptr);
}

// Aspect mode 2 uses the whole client, so at maps fractions of the crop directly to pixels of a
// known area.
TEST_F(Preview, CropFrameDragsWorkInThousandthsAndFollowTheStoredValues) {
    addVisual(detailPicture());
    select(kTavoKindVideoClip, videoAt(0));
    IPtDataPropertyBag* bag = videoAt(0)->GetPropertyBag();
    CPtPrvwVideoWnd& v = videoWnd();
    v.SetAspectMode(2); // the whole client: fractions of a known rectangle
    const QRect area = v.PictureArea();
    ASSERT_TRUE(v.EditFrameOn());
    EXPECT_EQ(v.EditFrame(), QRectF(0, 0, 1, 1));
    const auto at = [&](double fx, double fy) {
        return QPoint(area.left() + int(area.width() * fx), area.top() + int(area.height() * fy));
    };

    // The left edge dragged past the right edge stops at the smallest crop width.
    EXPECT_EQ(v.HitTest(at(0, 0.5)), CPtPrvwVideoWnd::kHitLeft);
    QTest::mousePress(&v, Qt::LeftButton, {}, at(0, 0.5));
    QTest::mouseMove(&v, at(1.2, 0.5));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, at(1.2, 0.5));
    // The floor holds the width at kMinCropSize, and the left edge stops at 1 − kMinCropSize so
    // that the frame stays inside.
    EXPECT_NEAR(getDouble(bag, Key::CropWidth), tavoui::edits::kMinCropSize, 1e-9);
    EXPECT_NEAR(getDouble(bag, Key::CropLeft), 1 - tavoui::edits::kMinCropSize, 1e-9);
    EXPECT_NEAR(v.EditFrame().x(), 1 - tavoui::edits::kMinCropSize, 1e-9) << "the frame follows the stored values";

    // Back out to the left: the right edge stays where it is.
    QTest::mousePress(&v, Qt::LeftButton, {}, v.FrameRect().topLeft() + QPoint(0, v.FrameRect().height() / 2));
    QTest::mouseMove(&v, at(0.4, 0.5));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, at(0.4, 0.5));
    // The tolerances cover rounding between pixels and thousandths.
    EXPECT_NEAR(getDouble(bag, Key::CropLeft) + getDouble(bag, Key::CropWidth), 1.0, 0.002);
    EXPECT_NEAR(getDouble(bag, Key::CropLeft), 0.4, 0.003);

    // Moving keeps the frame inside the area: with W = 0.6, L stays within 0 … 0.4; with H = 0.7,
    // T within 0 … 0.3.
    setDouble(bag, Key::CropLeft, 0.2);
    setDouble(bag, Key::CropWidth, 0.6);
    setDouble(bag, Key::CropHeight, 0.7);
    setDouble(bag, Key::CropTop, 0.1);
    EXPECT_EQ(v.HitTest(at(0.5, 0.5)), CPtPrvwVideoWnd::kHitInside);
    QTest::mousePress(&v, Qt::LeftButton, {}, at(0.5, 0.5));
    QTest::mouseMove(&v, at(1.4, 1.4));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, at(1.4, 1.4));
    // A drag by 0.9 of the area clamps at L = 1 − 0.6 = 0.4 and T = 1 − 0.7 = 0.3.
    EXPECT_NEAR(getDouble(bag, Key::CropLeft), 0.4, 1e-9);
    EXPECT_NEAR(getDouble(bag, Key::CropTop), 0.3, 1e-9);
    const QPoint centre = v.FrameRect().center();
    QTest::mousePress(&v, Qt::LeftButton, {}, centre);
    // Dragging back by a whole area clamps both at 0.
    QTest::mouseMove(&v, centre - QPoint(area.width(), area.height()));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, centre - QPoint(area.width(), area.height()));
    EXPECT_NEAR(getDouble(bag, Key::CropLeft), 0.0, 1e-9);
    EXPECT_NEAR(getDouble(bag, Key::CropTop), 0.0, 1e-9);

    // The right edge has the same floor: dragged onto the left edge it stops at the smallest
    // width, and the frame follows.
    const QRect f = v.FrameRect();
    // left + width is one pixel beyond QRect::right, where the right edge is hit.
    const QPoint right(f.left() + f.width(), f.center().y());
    EXPECT_EQ(v.HitTest(right), CPtPrvwVideoWnd::kHitRight);
    QTest::mousePress(&v, Qt::LeftButton, {}, right);
    QTest::mouseMove(&v, QPoint(f.left(), right.y()));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(f.left(), right.y()));
    EXPECT_NEAR(getDouble(bag, Key::CropWidth), tavoui::edits::kMinCropSize, 1e-9);
    EXPECT_NEAR(v.EditFrame().width(), tavoui::edits::kMinCropSize, 1e-9);
    // A wider width is taken.
    const QRect narrow = v.FrameRect();
    // Pressed just right of the narrow frame, where only its right edge is near.
    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(narrow.left() + narrow.width() + 2, right.y()));
    QTest::mouseMove(&v, at(0.3, 0.5));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, at(0.3, 0.5));
    // The right edge released at 0.3 of the area, with the left at 0, gives a width of about 0.3.
    EXPECT_NEAR(getDouble(bag, Key::CropWidth), 0.3, 0.004);

    // Cursors by hit code.
    EXPECT_EQ(CPtPrvwVideoWnd::CursorOf(3), Qt::SizeFDiagCursor);
    EXPECT_EQ(CPtPrvwVideoWnd::CursorOf(9), Qt::SizeBDiagCursor);
    EXPECT_EQ(CPtPrvwVideoWnd::CursorOf(15), Qt::SizeAllCursor);
}

// One text clip over a video clip; caption() reads the stored caption text, empty when none is
// stored.
TEST_F(Preview, CaptionIsEditedInPlaceAndCommittedOnClickDeselectionAndPlayback) {
    addVisual(video(2));
    ASSERT_EQ(ctrl->AddText(0, -1, u"Hello"), S_OK);
    ITavoTextClip* text = textAt(0);
    IPtDataPropertyBag* bag = text->GetPropertyBag();
    const auto caption = [&] {
        const char16_t* c = nullptr;
        bag->GetString(pt::settings::path(Key::Caption), &c);
        return c ? QString::fromUtf16(c) : QString();
    };
    select(kTavoKindTextClip, text);
    CPtPrvwVideoWnd& v = videoWnd();
    const QPoint centre = v.PictureArea().center();

    // Double click opens the editor with the caption selected; a button down commits.
    QTest::mouseDClick(&v, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(v.CaptionEditing());
    EXPECT_TRUE(v.CaptionEditor()->isVisible());
    EXPECT_EQ(v.CaptionEditor()->toPlainText(), QStringLiteral("Hello"));
    QTest::keyClicks(v.CaptionEditor(), QStringLiteral("Good night"));
    // A press outside the caption, near the corner, commits the typed text and closes the editor.
    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(v.CaptionEditing());
    EXPECT_FALSE(v.CaptionEditor()->isVisible());
    EXPECT_EQ(caption(), QStringLiteral("Good night"));

    // Deselection commits.
    QTest::mouseDClick(&v, Qt::LeftButton, {}, centre);
    v.CaptionEditor()->setPlainText(QStringLiteral("Second"));
    // Selecting another object commits the open editor's text before the selection changes.
    select(kTavoKindVideoClip, videoAt(0));
    EXPECT_EQ(caption(), QStringLiteral("Second"));
    EXPECT_FALSE(v.CaptionEditing());

    // The start of playback commits.
    select(kTavoKindTextClip, text);
    QTest::mouseDClick(&v, Qt::LeftButton, {}, centre);
    v.CaptionEditor()->setPlainText(QStringLiteral("Third"));
    // Starting playback commits the editor first, so the stored caption is already the new text.
    ASSERT_EQ(view->StartPlayback(), S_OK);
    EXPECT_EQ(caption(), QStringLiteral("Third"));
    view->StopPlayback();

    // A change from elsewhere reaches an open editor.
    QTest::mouseDClick(&v, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(v.CaptionEditing());
    // A change to the bag from elsewhere reaches the open editor through the controller's watch.
    ASSERT_EQ(bag->SetString(pt::settings::path(Key::Caption), u"From the panel"), S_OK);
    EXPECT_EQ(v.CaptionEditor()->toPlainText(), QStringLiteral("From the panel"));

    // The layout frame is the caption's: a drag writes the layout paths.
    v.CommitCaptionEdit();
    const double width = getDouble(bag, Key::LayoutWidth);
    const QRect f = v.FrameRect();
    const QPoint right(f.left() + f.width(), f.center().y());
    ASSERT_EQ(v.HitTest(right), CPtPrvwVideoWnd::kHitRight);
    QTest::mousePress(&v, Qt::LeftButton, {}, right);
    // The right edge is released a tenth of the area's width to the left, without a move, and the
    // layout width drops by 0.1.
    QTest::mouseRelease(&v, Qt::LeftButton, {}, right - QPoint(v.PictureArea().width() / 10, 0));
    EXPECT_NEAR(getDouble(bag, Key::LayoutWidth), width - 0.1, 0.003);
}

// Text typed into the caption editor is saved by Ctrl+S without leaving the editor, exactly as
// typed: an en dash, accents, CJK, an emoji (two UTF-16 units) and a combining mark.
TEST_F(Preview, TypedCaptionIsSavedByTheShortcutWithoutLeavingTheEditor) {
    addVisual(video(2));
    ASSERT_EQ(ctrl->AddText(0, -1, u"x"), S_OK);
    select(kTavoKindTextClip, textAt(0));
    CPtPrvwVideoWnd& v = videoWnd();
    const QString file = scratch(QStringLiteral("typing")) + QStringLiteral("/typed.ptprj");
    // An application-wide Ctrl+S on the host counts saves and saves the project into a scratch
    // file.
    QShortcut save(QKeySequence::Save, &host);
    save.setContext(Qt::ApplicationShortcut);
    int saves = 0;
    QObject::connect(&save, &QShortcut::activated, [&] {
        ++saves;
        EXPECT_EQ(ctrl->SaveProject(u16(file).c_str()), S_OK);
    });
    // An application shortcut needs an active window: adding a slow file shows the progress
    // dialog, and the offscreen platform activates no window when it closes.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Opened as the timeline's double click on the caption asks.
    ctrl->Notify(nullptr, kTavoKindTextClip, SyncEditCaption, textAt(0));
    ASSERT_TRUE(v.CaptionEditing());
    // Select all and delete, so the typed text replaces the caption.
    QTest::keyClick(v.CaptionEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v.CaptionEditor(), Qt::Key_Delete);
    const QString typed = QString::fromUtf8("Caf\u00e9 \u2013 \u00fcber \u4e2d\u6587 \U0001F600 e\u0301");
    // One key event per character as a keyboard sends it (the emoji as one event of two units).
    for (int i = 0; i < typed.size();) {
        const int n = typed.at(i).isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, v.CaptionEditor(), Qt::Key_unknown, typed.mid(i, n), Qt::NoModifier);
        i += n;
    }
    ASSERT_EQ(v.CaptionEditor()->toPlainText(), typed);
    QTest::keyClick(v.CaptionEditor(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(saves, 1);
    EXPECT_TRUE(v.CaptionEditing()) << "the editor stays open";
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file holds the typed text in UTF-8, exactly as typed.
    EXPECT_TRUE(saved.readAll().contains(typed.toUtf8()));
    // Nothing is left over as a change: the text went into the saved state.
    EXPECT_EQ(static_cast<CPictavoCtrl*>(ctrl.get())->Safety().IsModified(), 0);
}

// A clip of 0.6 s is shorter than a second, so the slider and trim bar have an empty range.
TEST_F(Preview, TrimEditorReloadsRefusesAndPlaysASection) {
    addVisual(video(0.6));
    CPtXClipTrimEdit& trim = *view->TrimEdit();
    select(kTavoKindVideoClip, videoAt(0));
    // Shorter than a second: an empty range.
    EXPECT_EQ(trim.Slider()->Maximum(), 0);
    EXPECT_EQ(trim.TrimBar()->Maximum(), 0);
    EXPECT_EQ(trim.TrimBar()->MarkOut(), 0);

    // A clip alone on its track (the transitions around a clip take part of its trimmed length).
    ASSERT_EQ(ctrl->RemoveVideoClip(0, 0), S_OK);
    addVisual(video(8));
    ITavoVideoClip* clip = videoAt(0);
    select(kTavoKindVideoClip, clip);
    // Slider and trim bar count whole seconds: the 8 s clip gives 0 … 8.
    EXPECT_EQ(trim.Slider()->Maximum(), 8);
    EXPECT_EQ(trim.TrimBar()->MarkIn(), 0);
    EXPECT_EQ(trim.TrimBar()->MarkOut(), 8);
    EXPECT_EQ(trim.TrimTimeText(), QStringLiteral("00:00/00:08"));
    EXPECT_EQ(trim.CurTotalText(), QStringLiteral("00:00/00:08"));
    EXPECT_TRUE(trim.Button(CPtXClipTrimEdit::kMarkIn)->IsDisabled()) << "no preview yet";

    // The mark-out through the editor is read back and shown.
    EXPECT_EQ(trim.StoreMarkOut(5), 5);
    EXPECT_EQ(trim.TrimBar()->MarkOut(), 5);
    // A mark-in within a second of the mark-out is refused by the clip's monitor: the old value
    // stays, in the clip, on the bar and in the time text.
    EXPECT_EQ(trim.StoreMarkIn(5), 0);
    EXPECT_EQ(trim.TrimBar()->MarkIn(), 0);
    EXPECT_EQ(trim.TrimTimeText(), QStringLiteral("00:00/00:05"));
    // Dragging the mark-in handle far past the mark-out never puts it beyond the mark-out.
    CPtTrimBar* bar = trim.TrimBar();
    const QPoint handle = bar->InHandle().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    QTest::mouseMove(bar, QPoint(bar->width() - 1, handle.y()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, handle.y()));
    EXPECT_LT(bar->MarkIn(), bar->MarkOut());
    EXPECT_EQ(bar->MarkOut(), 5);
    // Whatever the drag stored is what the clip holds.
    int64_t stored = -1;
    clip->GetPropertyBag()->GetInt64(pt::settings::path(Key::TrimStart), &stored);
    // The clip stores trim values in engine units; the bar shows whole seconds.
    EXPECT_EQ(bar->MarkIn(), stored / kSec);
    ASSERT_EQ(trim.StoreMarkIn(0), 0);

    // Play the section from the mark-in: it pauses at the first refresh at or after the mark-out.
    const int32_t out = trim.StoreMarkOut(3);
    trim.OnCommand(CPtXClipTrimEdit::kPlaySection);
    ASSERT_NE(view->Engine(), nullptr);
    EXPECT_TRUE(trim.PlaySection());
    EXPECT_TRUE(waitFor([&] { return !trim.PlaySection(); }, 15000));
    EXPECT_TRUE(waitFor([&] { return view->EngineState() == kPlayPaused; }, 2000));
    EXPECT_GE(trim.Slider()->Pos(), out);
    EXPECT_FALSE(trim.Button(CPtXClipTrimEdit::kMarkIn)->IsDisabled());
    // Stop closes the preview's engine and its timer.
    trim.OnCommand(CPtXClipTrimEdit::kStop);
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(view->ClipTimerActive());
}

// The copy is added, then deleted, so the clip points to a file that is gone. The trim editor's
// Play starts a clip preview that fails.
TEST_F(Preview, AnEngineFailureIsToldOnceAndLeavesNothingBehind) {
    const QString file = copyFixture(video(2).toStdString(), QStringLiteral("gone.mp4"));
    addVisual(file);
    ASSERT_TRUE(QFile::remove(file));
    select(kTavoKindVideoClip, videoAt(0));
    view->TrimEdit()->OnCommand(CPtXClipTrimEdit::kPlay);
    EXPECT_TRUE(waitFor([&] { return !view->LastFailure().isEmpty(); }, 10000));
    EXPECT_TRUE(view->LastFailure().contains(QStringLiteral("gone.mp4"))) << qPrintable(view->LastFailure());
    EXPECT_TRUE(waitFor([&] { return view->Engine() == nullptr; }, 5000));
    EXPECT_FALSE(view->ClipTimerActive());
    // Exactly one visible message box: the failure is told once.
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            ++boxes;
    EXPECT_EQ(boxes, 1);
    // The window stays usable: with the file back, project playback starts and stops.
    ASSERT_TRUE(QFile::copy(video(2), file));
    EXPECT_EQ(view->StartPlayback(), S_OK);
    EXPECT_NE(view->Engine(), nullptr);
    EXPECT_TRUE(view->PlayTimerActive());
    view->StopPlayback();
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(view->PlayTimerActive());
}

// The control is detached during full-screen playback; the view ends both itself and tells the
// others.
TEST_F(Preview, ClosingThePreviewWhileItPlaysLeavesNoEngine) {
    addVisual(video(2));
    ASSERT_EQ(view->StartPlayback(), S_OK);
    view->OnPanelCommand(CPtPrvwCtrlPanel::kFullScreen);
    ASSERT_TRUE(view->FullScreen());
    recorder.seen.clear();
    EXPECT_EQ(view->DetachPictavoCtrl(), S_OK);
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(view->PlayTimerActive());
    EXPECT_EQ(recorder.count(SyncFullScreenOff), 1) << "the host gets the screen back";
    EXPECT_EQ(recorder.count(SyncPlayStopped), 1) << "the other views hear that playback ended";
}

// Motion style 0 and a blur of radius 4 with gray. The preview's still is compared with the frame
// the video source renders of the same clip into a separate 480 × 360 window.
TEST_F(Preview, StillPictureMatchesTheVideoSourcesFrame) {
    addVisual(detailPicture());
    ITavoVideoClip* clip = videoAt(0);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    ASSERT_EQ(bag->SetULong(pt::settings::path(Key::MotionStyle), 0), S_OK);
    ASSERT_EQ(bag->SetULong(pt::settings::path(Key::BlurEnable), 1), S_OK);
    ASSERT_EQ(bag->SetLong(pt::settings::path(Key::BlurRadius), 4), S_OK);
    ASSERT_EQ(bag->SetULong(pt::settings::path(Key::GrayEnable), 1), S_OK);

    // The preview's still picture at 480 × 360.
    host.resize(480, 360);
    view->SetWindowPos(nullptr, 0, 0, 480, 360, 0);
    select(kTavoKindVideoClip, clip);
    CPtPrvwVideoWnd& v = videoWnd();
    v.SetAspectMode(2);
    v.resize(480, 360);
    QApplication::processEvents();
    ASSERT_EQ(v.PictureArea().size(), QSize(480, 360));
    const QImage still = v.StillPicture().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(still.size(), QSize(480, 360));

    // The frame the video source makes of the same clip at the same size.
    CPtDESPlayer player;
    // The same format as the preview's, so both pictures come from frames of the same size.
    MediaFormat format = view->Format();
    player.SetMediaFormat(format);
    PtBuildSource source;
    source.kind = PtSourceKind::VideoClip;
    source.videoClip = clip;
    QWidget window;
    window.resize(480, 360);
    const pt::Rect rect{0, 0, 480, 360};
    ASSERT_EQ(player.Build(source, &window, nullptr, &rect), S_OK);
    auto* vmr = static_cast<pt::VideoRenderer*>(player.graph()->findFilterByName(u"VMR"));
    ASSERT_TRUE(vmr);
    ASSERT_TRUE(waitFor([&] { return vmr->framesRendered() > 0; }, 10000));
    const QImage frame = vmr->lastFrame().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frame.size(), still.size());

    // The largest difference of any channel over all pixels; both images are saved next to the
    // tests when it exceeds 2.
    int worst = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb a = still.pixel(x, y), b = frame.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    if (worst > 2) {
        still.save(QStringLiteral(PICTAVO_TEST_DIR "/preview-still-actual.png"));
        frame.save(QStringLiteral(PICTAVO_TEST_DIR "/preview-still-expected.png"));
    }
    EXPECT_LE(worst, 2);
    // Gray indeed: every pixel has equal channels.
    const QRgb c = still.pixel(100, 100);
    EXPECT_EQ(qRed(c), qGreen(c));
    EXPECT_EQ(qGreen(c), qBlue(c));
}

} // namespace

namespace {

// A new empty project shows a notice whose double click opens the file dialog. The single-shot
// closes whatever modal dialog opened, because the dialog blocks until closed.
TEST_F(Preview, EmptyProjectNoticeOpensTheFileDialogOnce) {
    CPtPrvwVideoWnd& v = videoWnd();
    EXPECT_TRUE(v.NoticePending());
    EXPECT_EQ(view->ProjectDuration(), 0);
    int dialogs = 0;
    const auto closeDialog = [&] {
        QTimer::singleShot(300, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++dialogs;
                modal->close();
            }
        });
    };
    closeDialog();
    QTest::mouseDClick(&v, Qt::LeftButton, {}, v.rect().center());
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(v.NoticePending());
    closeDialog();
    // A second double click opens nothing; the wait lets the 300 ms timer fire, so a dialog opened
    // now would still be counted.
    QTest::mouseDClick(&v, Qt::LeftButton, {}, v.rect().center());
    QTest::qWait(400);
    EXPECT_EQ(dialogs, 1) << "the notice is used once";
}

TEST_F(Preview, MaterialDropsAddTheirFilesAndForeignOnesAreRefused) {
    const QString picture = detailPicture();
    // A material payload naming this picture, tagged with a process id; only the running process's
    // own id is accepted.
    const auto payload = [&](qint64 pid) {
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-pictavo-ptmvideo"),
                      QStringLiteral("{\"pid\":%1,\"items\":[{\"group\":1,\"material\":2,\"file\":\"%2\"}]}")
                          .arg(pid)
                          .arg(picture)
                          .toUtf8());
        return std::unique_ptr<QMimeData>(mime);
    };
    const auto own = payload(QCoreApplication::applicationPid());
    EXPECT_EQ(view->OnDragEnter(own.get(), Qt::CopyAction, {}), Qt::CopyAction);
    QMimeData text;
    text.setText(QStringLiteral("words"));
    EXPECT_EQ(view->OnDragEnter(&text, Qt::CopyAction, {}), Qt::IgnoreAction);

    // A payload from another process id is refused and adds nothing.
    EXPECT_FALSE(view->OnDrop(payload(QCoreApplication::applicationPid() + 1).get(), Qt::CopyAction, {}));
    EXPECT_EQ(videoAt(0), nullptr);
    EXPECT_TRUE(view->OnDrop(own.get(), Qt::CopyAction, {}));
    ASSERT_NE(videoAt(0), nullptr);
    EXPECT_EQ(videoAt(0)->GetMediaKind(), uint32_t(kTavoMediaPicture));
    // Files from the file manager go through AddFile.
    view->OnDropFiles({picture}, {});
    EXPECT_NE(videoAt(1), nullptr);
}

} // namespace

namespace {

// At twice the skin's background size, every configured rectangle doubles: the control panel is
// 640 × 44 at (320, 556).
TEST_F(Preview, LayoutScalesTheSkinAndThePanelFollowsPlayback) {
    // Twice the skin's 640 × 300 background: every configured rectangle doubles.
    host.resize(1280, 600);
    view->SetWindowPos(nullptr, 0, 0, 1280, 600, 0);
    QApplication::processEvents();
    EXPECT_EQ(view->CurItem().Area(), QRect(272, 48, 738, 416));
    EXPECT_EQ(view->PrevItem().PaintRect(), QRect(32, 176, 208, 156));
    EXPECT_EQ(view->NextItem().PaintRect(), QRect(1040, 176, 208, 156));
    EXPECT_EQ(view->CtrlPanel()->geometry(), QRect(320, 556, 640, 44));

    CPtPrvwCtrlPanel& panel = *view->CtrlPanel();
    const auto shown = [&](uint32_t id) { return panel.Button(id)->isVisible(); };
    const auto off = [&](uint32_t id) { return panel.Button(id)->IsDisabled(); };
    // Idle: only Play works.
    EXPECT_TRUE(shown(CPtPrvwCtrlPanel::kPlay));
    EXPECT_FALSE(shown(CPtPrvwCtrlPanel::kPause));
    EXPECT_FALSE(off(CPtPrvwCtrlPanel::kPlay));
    for (uint32_t id : {CPtPrvwCtrlPanel::kFullScreen, CPtPrvwCtrlPanel::kStop, CPtPrvwCtrlPanel::kSlow,
                        CPtPrvwCtrlPanel::kFast, CPtPrvwCtrlPanel::kSpeakerOn})
        EXPECT_TRUE(off(id)) << id;

    // Playing: Pause replaces Play, the sound buttons work, the speaker toggles.
    addVisual(video(2));
    view->OnPanelCommand(CPtPrvwCtrlPanel::kPlay);
    ASSERT_TRUE(view->Playing());
    ASSERT_TRUE(waitFor([&] { return view->EngineState() == kPlayRunning; }, 5000));
    // Update is called after the engine runs, because the panel's states follow the engine's
    // state.
    panel.Update();
    EXPECT_FALSE(shown(CPtPrvwCtrlPanel::kPlay));
    EXPECT_TRUE(shown(CPtPrvwCtrlPanel::kPause));
    EXPECT_FALSE(off(CPtPrvwCtrlPanel::kStop));
    EXPECT_TRUE(off(CPtPrvwCtrlPanel::kSlow));
    // kSpeakerOn turns the sound off and swaps which speaker button shows; kSpeakerOff turns it
    // back on.
    view->OnPanelCommand(CPtPrvwCtrlPanel::kSpeakerOn);
    EXPECT_FALSE(panel.soundOn);
    EXPECT_FALSE(shown(CPtPrvwCtrlPanel::kSpeakerOn));
    EXPECT_TRUE(shown(CPtPrvwCtrlPanel::kSpeakerOff));
    view->OnPanelCommand(CPtPrvwCtrlPanel::kSpeakerOff);
    EXPECT_TRUE(panel.soundOn);
    // A double click on the playing video asks for full screen (a posted command).
    QTest::mouseDClick(view->VideoWnd(), Qt::LeftButton, {}, view->VideoWnd()->rect().center());
    EXPECT_TRUE(waitFor([&] { return view->FullScreen(); }, 2000));
    EXPECT_FALSE(view->CtrlPanel()->isVisible());
    // Stop also leaves full screen and brings the control panel back.
    view->OnPanelCommand(CPtPrvwCtrlPanel::kStop);
    EXPECT_FALSE(view->FullScreen());
    EXPECT_FALSE(view->Playing());
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_TRUE(view->CtrlPanel()->isVisible());
}

} // namespace

namespace {

// The first clip's file is removed after adding, so playback meets a missing file early in the
// project.
TEST_F(Preview, AProjectWithAMissingFileSaysWhichAndEndsCleanly) {
    const QString gone = copyFixture(detailPicture().toStdString(), QStringLiteral("missing.png"));
    addVisual(gone);
    addVisual(video(2));
    ASSERT_TRUE(QFile::remove(gone));
    view->StartPlayback();
    EXPECT_TRUE(waitFor([&] { return !view->LastFailure().isEmpty(); }, 10000));
    EXPECT_TRUE(view->LastFailure().contains(QStringLiteral("missing.png")))
        << qPrintable(view->LastFailure());
    // Whether the rest plays or the start failed, the window ends in its normal state.
    EXPECT_TRUE(waitFor([&] { return !view->Playing(); }, 30000));
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(view->PlayTimerActive());
    // Every play start heard by the other views is matched by a stop.
    EXPECT_EQ(recorder.count(SyncPlayStarted), recorder.count(SyncPlayStopped));
}

// Under every fit mode the still picture of a portrait picture is the video source's frame of it.
TEST_F(Preview, StillPictureMatchesTheVideoSourcesFrameUnderEveryFitMode) {
    // A 270 × 480 portrait picture, with a different shape from the 480 × 360 area, so each fit
    // mode lays it out differently.
    const QString file = copyFixture(
        fixtures::make("preview-portrait-270x480.png",
                       {"-f", "lavfi", "-i", "gradients=s=270x480:c0=red:c1=blue:x0=0:y0=0:x1=270:y1=480:seed=1",
                        "-frames:v", "1"}),
        QStringLiteral("portrait.png"));
    addVisual(file);
    ITavoVideoClip* clip = videoAt(0);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    ASSERT_EQ(bag->SetULong(pt::settings::path(Key::MotionStyle), 0), S_OK);
    host.resize(480, 360);
    view->SetWindowPos(nullptr, 0, 0, 480, 360, 0);
    select(kTavoKindVideoClip, clip);
    CPtPrvwVideoWnd& v = videoWnd();
    v.SetAspectMode(2);
    v.resize(480, 360);
    QApplication::processEvents();
    ASSERT_EQ(v.PictureArea().size(), QSize(480, 360));
    // For each fit mode, the mode is stored on the clip, then the still is compared with the video
    // source's frame as in the test above.
    for (uint32_t mode = 0; mode < pt::settings::kFitModeCount; ++mode) {
        const std::string what = pt::settings::fitModeName(pt::settings::FitMode(mode));
        ASSERT_EQ(bag->SetULong(pt::settings::path(Key::FitMode), mode), S_OK) << what;
        const QImage still = v.StillPicture().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(still.size(), QSize(480, 360)) << what;

        CPtDESPlayer player;
        MediaFormat format = view->Format();
        player.SetMediaFormat(format);
        PtBuildSource source;
        source.kind = PtSourceKind::VideoClip;
        source.videoClip = clip;
        QWidget window;
        window.resize(480, 360);
        const pt::Rect rect{0, 0, 480, 360};
        ASSERT_EQ(player.Build(source, &window, nullptr, &rect), S_OK) << what;
        auto* vmr = static_cast<pt::VideoRenderer*>(player.graph()->findFilterByName(u"VMR"));
        ASSERT_TRUE(vmr);
        ASSERT_TRUE(waitFor([&] { return vmr->framesRendered() > 0; }, 10000)) << what;
        const QImage frame = vmr->lastFrame().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(frame.size(), still.size()) << what;
        int worst = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb a = still.pixel(x, y), b = frame.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        if (worst > 2) {
            still.save(QStringLiteral(PICTAVO_TEST_DIR "/preview-fit-%1-actual.png").arg(QString::fromStdString(what)));
            frame.save(QStringLiteral(PICTAVO_TEST_DIR "/preview-fit-%1-expected.png").arg(QString::fromStdString(what)));
        }
        EXPECT_LE(worst, 2) << what;
        // The crop frame is measured on the picture where the still shows it.
        const QRect base = v.frameBase();
        if (mode == 1 || mode == 3)
            EXPECT_EQ(base, QRect(139, 0, 202, 360)) << what << ": the fitted picture, its own shape";
        else if (mode == 0)
            EXPECT_EQ(base, QRect(0, 0, 480, 360)) << what;
        else
            EXPECT_EQ(base.width(), 480) << what;
    }
}

// A caption is shown over the picture it lies on, as the movie keys it, not on black.
TEST_F(Preview, ACaptionIsShownOverThePictureBeneathIt) {
    // A flat 320 × 240 picture in one colour, under a text clip with the new caption's green text.
    addVisual(copyFixture(fixtures::make("preview-teal-320x240.png",
                                         {"-f", "lavfi", "-i", "color=c=0x208080:s=320x240", "-frames:v", "1"}),
                          QStringLiteral("teal.png")));
    ASSERT_EQ(ctrl->AddText(0, -1, u"Caption"), S_OK);
    host.resize(480, 360);
    view->SetWindowPos(nullptr, 0, 0, 480, 360, 0);
    select(kTavoKindTextClip, textAt(0));
    CPtPrvwVideoWnd& v = videoWnd();
    v.SetAspectMode(2);
    v.resize(480, 360);
    QApplication::processEvents();
    const QImage still = v.StillPicture();
    ASSERT_FALSE(still.isNull());
    int teal = 0, green = 0;
    // Every third pixel is sampled: teal counts pixels near the picture's colour, green counts
    // pixels in the caption's colour.
    for (int y = 0; y < still.height(); y += 3)
        for (int x = 0; x < still.width(); x += 3) {
            const QRgb c = still.pixel(x, y);
            teal += std::abs(qRed(c) - 0x20) < 12 && std::abs(qGreen(c) - 0x80) < 12 && std::abs(qBlue(c) - 0x80) < 12;
            green += qRed(c) < 90 && qGreen(c) > 180 && qBlue(c) < 90;
        }
    // Samples along each side are width ÷ 3 + 1, since x runs over 0, 3, 6, … below width.
    const int samples = (still.width() / 3 + 1) * (still.height() / 3 + 1);
    EXPECT_GT(teal, samples / 2) << "the picture around the caption";
    EXPECT_GT(green, 20) << "the caption in its own colour";
}

// The picture area takes the movie's shape (16:9, square, portrait) and the preview's frames are
// 360 rows of it; an aspect mode set afterwards takes over again.
TEST_F(Preview, ThePictureAreaTakesTheMoviesShape) {
    // Per shape, the preview's frame width is 360 × w ÷ h: 1280 × 720 gives 640, and 1080 × 1920
    // gives 202.5 → 202.
    host.resize(640, 480);
    view->SetWindowPos(nullptr, 0, 0, 640, 480, 0);
    CPtPrvwVideoWnd& v = videoWnd();
    v.resize(640, 480);
    const struct {
        int32_t w, h, formatWidth;
    } shapes[] = {{1280, 720, 640}, {1080, 1080, 360}, {1080, 1920, 202}, {640, 480, 480}};
    for (const auto& s : shapes) {
        ASSERT_EQ(view->SetShape(s.w, s.h), S_OK);
        const QRect area = v.PictureArea();
        EXPECT_NEAR(double(area.width()) / area.height(), double(s.w) / s.h, 0.01) << s.w << "x" << s.h;
        EXPECT_TRUE(area.width() == v.width() || area.height() == v.height()) << "as large as the window allows";
        EXPECT_EQ(view->Format().width, s.formatWidth);
        EXPECT_EQ(view->Format().height, 360);
    }
    // A width that is not positive is refused.
    EXPECT_EQ(view->SetShape(0, 720), E_INVALIDARG);
    view->SetAspectRatio(1);
    EXPECT_NEAR(double(v.PictureArea().width()) / v.PictureArea().height(), 16.0 / 9.0, 0.01);
}

namespace {
// The rows of a picture that hold the caption's colour, as runs: one per line of text.
std::vector<std::pair<int, int>> inkRuns(const QImage& image) {
    std::vector<std::pair<int, int>> runs;
    bool in = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            const QRgb c = image.pixel(x, y);
            ink = qGreen(c) > 120 && qRed(c) < 110;
        }
        if (ink && !in)
            runs.push_back({y, y});
        if (ink)
            runs.back().second = y;
        in = ink;
    }
    return runs;
}
} // namespace

// A caption in a narrow box breaks at the same words in the preview as in the movie: the still
// picture lays it out at the movie's size.
TEST_F(Preview, ACaptionBreaksAtTheSameWordsAsInTheMovie) {
    // Layout box at 0.1 from the left and 0.37 wide, narrow enough that the caption needs more
    // than one line.
    ASSERT_EQ(ctrl->AddText(0, -1, u"Our long summer holiday at the seaside, with friends"), S_OK);
    ITavoTextClip* clip = textAt(0);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    ASSERT_EQ(bag->SetDouble(pt::settings::path(Key::LayoutLeft), 0.1), S_OK);
    ASSERT_EQ(bag->SetDouble(pt::settings::path(Key::LayoutWidth), 0.37), S_OK);
    host.resize(480, 270);
    view->SetWindowPos(nullptr, 0, 0, 480, 270, 0);
    CPtPrvwVideoWnd& v = videoWnd();
    v.resize(480, 270);
    // The movie is 16:9 like the 480 × 270 window, so the preview scales the 1280 × 720 layout
    // uniformly.
    ASSERT_EQ(view->SetShape(1280, 720), S_OK);
    select(kTavoKindTextClip, clip);
    QApplication::processEvents();
    const QImage still = v.StillPicture();
    ASSERT_EQ(still.size(), v.PictureArea().size());
    const pt::settings::SettingsPtr settings = pt::settings::readTextClip(clip);
    // The reference is the caption laid out at the movie's size, then scaled to the still's size
    // for comparison.
    const QImage movie = tavoui::CPtStillComposer::Caption(settings->caption(), QSize(1280, 720));
    const auto atPreview = inkRuns(still);
    const auto inMovie = inkRuns(movie.scaled(still.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ASSERT_GE(inMovie.size(), 2u) << "the box is narrow enough to break the caption";
    ASSERT_EQ(atPreview.size(), inMovie.size()) << "as many lines";
    for (size_t i = 0; i < inMovie.size(); ++i) {
        // Line tops and bottoms may differ by one row from scaling.
        EXPECT_NEAR(atPreview[i].first, inMovie[i].first, 1) << "line " << i;
        EXPECT_NEAR(atPreview[i].second, inMovie[i].second, 1) << "line " << i;
    }
}

} // namespace

namespace {

// The green of a new caption's text over a red picture: a pixel of the caption.
bool showsCaptionOverRed(const QImage& image) {
    // Every second pixel is sampled. It takes more than 100 red pixels (the picture) and more than
    // 10 green ones (the caption's letters).
    int green = 0, red = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            green += qGreen(c) > 160 && qRed(c) < 90 && qBlue(c) < 90;
            red += qRed(c) > 160 && qGreen(c) < 90 && qBlue(c) < 90;
        }
    return green > 10 && red > 100;
}

TEST_F(Preview, AHandMovedPlayPositionShowsTheProjectsPictureThereUntilSomethingIsSelected) {
    const QString red = scratch(QStringLiteral("preview-position")) + QStringLiteral("/red.png");
    QImage fill(320, 240, QImage::Format_RGB32);
    fill.fill(Qt::red);
    ASSERT_TRUE(fill.save(red, "PNG"));
    addVisual(red);                                 // 0 … 5 s
    ASSERT_EQ(ctrl->AddText(0, -1, u"WWWW"), S_OK); // 0 … 5 s, green letters
    ITavoVideoClip* clip = videoAt(0);
    ITavoTextClip* caption = textAt(0);
    CPtPrvwVideoWnd& v = videoWnd();

    // The timeline's scale press: the clip there is selected, then the position is shown.
    select(kTavoKindVideoClip, clip);
    // The clip selected alone shows only its own picture, without the caption above it.
    EXPECT_FALSE(showsCaptionOverRed(v.grab().toImage())) << "the clip's own picture has no caption";
    ASSERT_EQ(ctrl->SetPlayPosition(2 * kSec), S_OK);
    // Show the project's picture at the play position, as the timeline's scale press asks after
    // selecting.
    ctrl->Notify(nullptr, kTavoKindProject, SyncShowPosition, project);
    ASSERT_TRUE(waitFor([&] { return view->ShowingPosition() && v.EngineAttached(); }, 5000));
    EXPECT_FALSE(view->Playing());
    EXPECT_TRUE(waitFor([&] { return showsCaptionOverRed(v.grab().toImage()); }, 10000))
        << "the project's picture at 2 s: the picture with the caption over it";
    int64_t at = 0, length = 0;
    ASSERT_EQ(view->Engine()->GetPosition(&at, &length), S_OK);
    // Paused within a fifth of a second of 2 s; PlayingEngine is null because only a position is
    // shown.
    EXPECT_NEAR(double(at), double(2 * kSec), double(kSec) / 5);
    EXPECT_EQ(view->EngineState(), kPlayPaused);
    EXPECT_EQ(view->PlayingEngine(), nullptr) << "the trim editor has nothing playing";

    // A drag of the thumb asks many times in one pass: one engine stays and follows.
    IPictavoEngine* engine = view->Engine();
    // Both requests come within one pass of the event loop; they are coalesced and shown once, by
    // the same engine.
    for (int64_t t : {3 * kSec, 4 * kSec}) {
        ASSERT_EQ(ctrl->SetPlayPosition(t), S_OK);
        ctrl->Notify(nullptr, kTavoKindProject, SyncShowPosition, project);
    }
    ASSERT_TRUE(waitFor(
        [&] {
            int64_t now = 0, total = 0;
            return view->Engine() && SUCCEEDED(view->Engine()->GetPosition(&now, &total)) &&
                   std::llabs(now - 4 * kSec) < kSec / 5;
        },
        10000));
    EXPECT_EQ(view->Engine(), engine);

    // Selecting something else shows that again.
    select(kTavoKindTextClip, caption);
    EXPECT_FALSE(view->ShowingPosition());
    EXPECT_EQ(view->Engine(), nullptr);
    EXPECT_FALSE(v.EngineAttached());

    // Play starts the project from a position shown.
    ASSERT_EQ(ctrl->SetPlayPosition(1 * kSec), S_OK);
    ctrl->Notify(nullptr, kTavoKindProject, SyncShowPosition, project);
    ASSERT_TRUE(waitFor([&] { return view->ShowingPosition(); }, 5000));
    // Play from a shown position turns the paused engine's use into playback; ShowingPosition
    // ends.
    view->OnPanelCommand(CPtPrvwCtrlPanel::kPlay);
    EXPECT_TRUE(view->Playing());
    EXPECT_FALSE(view->ShowingPosition());
    ASSERT_EQ(view->StopPlayback(), S_OK);
    EXPECT_EQ(view->Engine(), nullptr);
}

} // namespace

namespace {

// Drag enter and drop as the window's widget receives them; the accepted action.
Qt::DropAction dropOn(QWidget* w, const QMimeData* mime) {
    // Drag enter, then drop, through the widget's own events; the drop is sent only when the enter
    // was accepted.
    const QPoint at = w->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// The text and informative text of every visible message box.
QStringList messageTexts() {
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            texts << box->text() + u' ' + box->informativeText();
    return texts;
}

TEST_F(Preview, DropsAreRefusedWhileTheProjectPlaysAndFailuresAreTold) {
    const QString picture = detailPicture();
    addVisual(picture);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(picture)});
    QMimeData material;
    material.setData(QStringLiteral("application/x-pictavo-ptmvideo"),
                     tavoui::EncodeMaterialPayload({{1, 2, picture}}, QCoreApplication::applicationPid()));

    ASSERT_EQ(view->StartPlayback(), S_OK);
    ASSERT_TRUE(view->Playing());
    EXPECT_EQ(dropOn(view->GetHwnd(), &files), Qt::IgnoreAction);
    EXPECT_EQ(dropOn(view->GetHwnd(), &material), Qt::IgnoreAction);
    // While the project plays, the control itself refuses additions with TAVOUI_E_PLAYING, as the
    // view refuses drops.
    EXPECT_EQ(ctrl->AddVisualFile(0, -1, u16(picture).c_str(), 0), TAVOUI_E_PLAYING);
    EXPECT_EQ(videoAt(1), nullptr) << "nothing was added while the project played";
    ASSERT_EQ(view->StopPlayback(), S_OK);

    EXPECT_EQ(dropOn(view->GetHwnd(), &files), Qt::CopyAction);
    EXPECT_NE(videoAt(1), nullptr);
    // A material whose file is gone is named in a message, not dropped without a word.
    const QString gone = scratch(QStringLiteral("preview-gone")) + QStringLiteral("/gone.png");
    QMimeData missing;
    missing.setData(QStringLiteral("application/x-pictavo-ptmvideo"),
                    tavoui::EncodeMaterialPayload({{1, 3, gone}}, QCoreApplication::applicationPid()));
    // A material whose file does not exist is refused, and a message naming the file appears.
    EXPECT_EQ(dropOn(view->GetHwnd(), &missing), Qt::IgnoreAction);
    EXPECT_TRUE(
        waitFor([&] { return messageTexts().join(u'\n').contains(QStringLiteral("gone.png")); }, 2000))
        << messageTexts().join(u'\n').toStdString();
}

} // namespace
