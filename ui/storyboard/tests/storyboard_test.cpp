// The storyboard with a real project control and project, driven by mouse, key and drop events and
// judged through the project model (and the pixels where the look matters).
#include "storyboard_wnd.h"
#include "views_env.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace uitest;

namespace {

// Each test gets a new project in a RecordingCtrl, a 900 by 400 parent and a storyboard view made
// inside it and attached to the control; w is the view's window, which receives every synthesized
// event and whose tool tip and enabled state the tests read.
class Storyboard : public ::testing::Test {
protected:
    // setUpViews runs once for the whole suite, before any test's SetUp.
    static void SetUpTestSuite() { setUpViews(QStringLiteral("storyboard")); }

    void SetUp() override {
        // The project exists before SetPictavoCtrl, so the view starts out showing an empty
        // project: the first test expects its single cell without any further notification.
        ASSERT_EQ(ctrl.NewProject(), S_OK);
        parent.resize(900, 400);
        const pt::Rect rect{0, 0, 900, 400};
        ASSERT_EQ(view->Create(0x10000000, &rect, &parent, 7), S_OK);
        ASSERT_EQ(view->SetPictavoCtrl(&ctrl), S_OK);
        parent.show();
        w = view->GetHwnd();
    }
    // The view is ended by Release, never deleted; the parent widget is destroyed afterwards with
    // the fixture.
    void TearDown() override { view->Release(); }

    // Adds pictures named after colours, in order.
    void addPictures(const QStringList& names) {
        // Each picture is appended at position -1 of track 0, so clips appear in the order of
        // names; an ASSERT failure here returns from this helper only, and the calling test goes
        // on.
        for (const QString& name : names) {
            // The file name made here is what order() reports later, e.g. "red.png".
            const QString path = picture(name + QStringLiteral(".png"), QColor(name));
            ASSERT_EQ(ctrl.AddVisualFile(0, -1, u16(path).c_str(), 0), S_OK) << name.toStdString();
        }
    }
    QStringList order() { return videoNames(ctrl.project()); }
    QPoint cellCentre(int i) { return view->clipCellRect(i).center(); }
    // A point 2 px right of the left edge of unit i and 3 px above the board's bottom, shifted by
    // the scroll offset; with pitch p and offset 0, unit(1) is (p + 2, boardHeight - 3), which the
    // drop tests treat as before the second clip.
    QPoint unit(int i) { return QPoint(i * view->pitch() + view->offset() + 2, view->boardHeight() - 3); }

    RecordingCtrl ctrl;
    QWidget parent;
    CPtStoryboardWnd* view = new CPtStoryboardWnd(); // ended by Release
    QWidget* w = nullptr;
};

// Three clips give four cells: each clip's cell plus the empty cell after the last one.
const QStringList kRGB = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};

// The empty project still has the empty cell; double-clicking it asks the control to browse for a
// visual to append, recorded as track 0, position -1.
TEST_F(Storyboard, EmptyProjectShowsOneCellAndItsDoubleClickAppends) {
    EXPECT_EQ(view->cellCount(), 1);
    doubleClick(w, QPoint(view->pitch() / 2, view->boardHeight() / 2));
    ASSERT_EQ(ctrl.browseVisual.size(), 1u);
    EXPECT_EQ(ctrl.browseVisual[0], std::make_pair(0, -1));
}

TEST_F(Storyboard, ShowsClipsSelectsAndDeletes) {
    addPictures(kRGB);
    EXPECT_EQ(view->cellCount(), 4);
    EXPECT_EQ(view->videoBoard().selectedClip(), 2); // the last added is selected
    click(w, cellCentre(0));
    EXPECT_EQ(view->videoBoard().selectedClip(), 0);
    // The transition after the last clip is never shown and cannot be selected.
    click(w, view->transCellRect(2).center());
    EXPECT_EQ(view->videoBoard().selectedTrans(), -1);
    click(w, view->transCellRect(0).center());
    EXPECT_EQ(view->videoBoard().selectedTrans(), 0);
    EXPECT_EQ(view->videoBoard().selectedClip(), -1);
    // With only a transition selected Delete is ignored, so all three clips remain.
    key(w, Qt::Key_Delete); // a transition is not deleted
    EXPECT_EQ(order().size(), 3);
    // A press outside every cell deselects; the same clip can be selected again at once.
    click(w, cellCentre(1));
    // The middle of the fourth unit, which holds the empty cell, at 3 px from the top.
    click(w, QPoint(view->pitch() * 3 + view->pitch() / 2, 3));
    EXPECT_EQ(view->videoBoard().selectedClip(), -1);
    click(w, cellCentre(1));
    EXPECT_EQ(view->videoBoard().selectedClip(), 1);
    key(w, Qt::Key_Delete);
    // Delete removed green, the selected clip, and the board shrank from four cells to three.
    EXPECT_EQ(order(), (QStringList{QStringLiteral("red.png"), QStringLiteral("blue.png")}));
    EXPECT_EQ(view->cellCount(), 3);
    // Left and Right walk clip, transition, clip.
    click(w, cellCentre(0));
    key(w, Qt::Key_Right);
    EXPECT_EQ(view->videoBoard().selectedTrans(), 0);
    key(w, Qt::Key_Right);
    EXPECT_EQ(view->videoBoard().selectedClip(), 1);
    // Transition 1 follows the last clip, so a third Right leaves clip 1 selected.
    key(w, Qt::Key_Right); // the last transition is not a stop
    EXPECT_EQ(view->videoBoard().selectedClip(), 1);
    // Tool tips name the clip's file and the transition's effect, with their durations.
    mouse(w, QEvent::MouseMove, cellCentre(0), Qt::NoButton);
    // A picture clip shows 00:05 unless edited; the duration test below reads the same value as 5
    // seconds.
    EXPECT_EQ(w->toolTip(), QStringLiteral("red.png\n00:05"));
    mouse(w, QEvent::MouseMove, view->transCellRect(0).center(), Qt::NoButton);
    EXPECT_EQ(w->toolTip(),
              tavoui::TransitionName(view->videoBoard().transition(0)) + QStringLiteral("\n00:02"));
    EXPECT_NE(tavoui::TransitionName(view->videoBoard().transition(0)), QStringLiteral("Transition"));
}

// DropAt makes the next drag end at unit(2) of w and counts its runs. Red is copied before blue
// (red, green, red, blue) and the original is then removed, leaving green, red, blue.
TEST_F(Storyboard, DraggingTheFirstClipOntoTheThirdCellMovesItSecond) {
    addPictures(kRGB);
    DropAt dropper(w, unit(2));
    mouse(w, QEvent::MouseButtonPress, cellCentre(0));
    // A 30 px move with the button held starts the drag.
    mouse(w, QEvent::MouseMove, cellCentre(0) + QPoint(30, 0));
    mouse(w, QEvent::MouseButtonRelease, cellCentre(0) + QPoint(30, 0));
    EXPECT_EQ(dropper.runs, 1);
    EXPECT_EQ(order(), (QStringList{QStringLiteral("green.png"), QStringLiteral("red.png"),
                                    QStringLiteral("blue.png")}));
}

// Red before itself, red before green (right after itself) and blue after the last clip all leave
// the order as it was.
TEST_F(Storyboard, DragsThatWouldLandInPlaceChangeNothing) {
    addPictures(kRGB);
    const QStringList before = order();
    struct Case {
        int clip;
        QPoint at;
        Qt::DropAction action;
    };
    // The middle of the fourth unit, the empty cell after blue, which stands for appending.
    const QPoint pastEnd(view->pitch() * 3 + view->pitch() / 2, view->boardHeight() - 3);
    for (const Case& c : {Case{0, unit(0), Qt::MoveAction}, Case{0, unit(1), Qt::MoveAction},
                          Case{2, pastEnd, Qt::MoveAction}}) {
        DropAt dropper(w, c.at, c.action);
        mouse(w, QEvent::MouseButtonPress, cellCentre(c.clip));
        mouse(w, QEvent::MouseMove, cellCentre(c.clip) + QPoint(0, 20));
        mouse(w, QEvent::MouseButtonRelease, cellCentre(c.clip));
        EXPECT_EQ(dropper.runs, 1);
        EXPECT_EQ(order(), before) << c.clip << " onto " << c.at.x();
    }
    // A copy onto its own cell is a copy.
    {
        DropAt dropper(w, unit(0), Qt::CopyAction);
        mouse(w, QEvent::MouseButtonPress, cellCentre(0));
        mouse(w, QEvent::MouseMove, cellCentre(0) + QPoint(0, 20));
        mouse(w, QEvent::MouseButtonRelease, cellCentre(0));
    }
    EXPECT_EQ(order().size(), 4);
}

TEST_F(Storyboard, AMoveKeepsTheOriginalUnlessTheCopyWasMade) {
    addPictures(kRGB);
    // The target claims a move but inserts nothing (another application, a refused drop).
    tavoui::SetDragRunner([](QDrag*, Qt::DropActions, Qt::DropAction) { return Qt::MoveAction; });
    mouse(w, QEvent::MouseButtonPress, cellCentre(0));
    mouse(w, QEvent::MouseMove, cellCentre(0) + QPoint(30, 0));
    // Clearing the runner restores normal dragging for the rest of the test.
    tavoui::SetDragRunner({});
    EXPECT_EQ(order().size(), 3);

    // Payloads of another process or another project, or naming a clip that is not there, are refused.
    ITavoVideoClip* red = videoClip(ctrl.project(), 0);
    auto payload = *tavoui::MakeClipPayload(ctrl.project(), kTavoKindVideoClip, red);
    // The three variants change the process id, the project id and the clip index in turn; each
    // must be refused with IgnoreAction.
    for (int variant = 0; variant < 3; ++variant) {
        auto p = payload;
        if (variant == 0)
            p.pid += 1;
        else if (variant == 1)
            p.projectId = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
        else
            p.index = 1; // green is there, not red
        QMimeData mime;
        mime.setData(tavoui::DragMimeType("PtBVideo"), tavoui::EncodeClipPayload(p));
        EXPECT_EQ(drop(w, &mime, unit(2), Qt::CopyAction), Qt::IgnoreAction) << variant;
    }
    QMimeData garbage;
    // Text under the right format that lacks a clip payload's fields is refused as well.
    garbage.setData(tavoui::DragMimeType("PtBVideo"), "{\"pid\": \"0x1234\"}");
    EXPECT_EQ(drop(w, &garbage, unit(2), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(order().size(), 3);
}

// Red and green, then three files dropped at unit(1): they go in before green in the order given.
TEST_F(Storyboard, DroppedFilesKeepTheirOrderBeforeTheCellUnderThePointer) {
    addPictures({QStringLiteral("red"), QStringLiteral("green")});
    const QStringList files = {picture(QStringLiteral("cyan.png"), Qt::cyan),
                               picture(QStringLiteral("magenta.png"), Qt::magenta),
                               picture(QStringLiteral("yellow.png"), Qt::yellow)};
    std::unique_ptr<QMimeData> mime(filesMime(files));
    // While they are dragged the mark stands before the cell under the pointer.
    QDragEnterEvent enter(unit(1), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(w, &enter);
    // While the files are dragged over unit(1) the mark is 1; leaving sets it back to -2, meaning
    // no mark, and so does the drop.
    EXPECT_EQ(view->videoBoard().dropMark(), 1);
    QDragLeaveEvent leave;
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(view->videoBoard().dropMark(), -2);
    EXPECT_EQ(drop(w, mime.get(), unit(1), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(view->videoBoard().dropMark(), -2);
    EXPECT_EQ(order(), (QStringList{QStringLiteral("red.png"), QStringLiteral("cyan.png"),
                                    QStringLiteral("magenta.png"), QStringLiteral("yellow.png"),
                                    QStringLiteral("green.png")}));
    // Material items of this process go in at the cell; the same items from another process are refused.
    const QList<tavoui::MaterialItem> items = {{1, 7, picture(QStringLiteral("black.png"), Qt::black)}};
    QMimeData material;
    material.setData(tavoui::DragMimeType("PtMVideo"),
                     tavoui::EncodeMaterialPayload(items, QCoreApplication::applicationPid()));
    // Items carrying this process's id are inserted at unit(0), so black comes first; the same
    // items with another id are refused, leaving 2 + 3 + 1 = 6 clips.
    EXPECT_EQ(drop(w, &material, unit(0), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(order().front(), QStringLiteral("black.png"));
    QMimeData foreign;
    foreign.setData(tavoui::DragMimeType("PtMVideo"),
                    tavoui::EncodeMaterialPayload(items, QCoreApplication::applicationPid() + 1));
    EXPECT_EQ(drop(w, &foreign, unit(0), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(order().size(), 6);
    // The material windows' plain form: "<id>\t<path>" lines; a relative path spoils the payload.
    QMimeData plain;
    // The plain form with an absolute path is accepted and puts white first; the relative one is
    // refused, so the count is 7.
    plain.setData(tavoui::DragMimeType("PtMVideo"),
                  "9\t" + picture(QStringLiteral("white.png"), Qt::white).toUtf8() + "\n");
    EXPECT_EQ(drop(w, &plain, unit(0), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(order().front(), QStringLiteral("white.png"));
    QMimeData relative;
    relative.setData(tavoui::DragMimeType("PtMVideo"), "9\tother.png\n");
    EXPECT_EQ(drop(w, &relative, unit(0), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(order().size(), 7);
}

// Durations are stored in RenderDuration at 10,000,000 per second: " 7 " is trimmed, and 7 seconds
// are stored as 70000000.
TEST_F(Storyboard, TheDurationEditWritesWholeSecondsAndARefusedValueLeavesTheStoredOne) {
    addPictures({QStringLiteral("red")});
    ITavoVideoClip* clip = videoClip(ctrl.project(), 0);
    const auto duration = [&] { return pt::settings::getInt64(clip->GetPropertyBag(), Key::RenderDuration); };
    doubleClick(w, cellCentre(0));
    ASSERT_TRUE(view->editing());
    EXPECT_TRUE(view->durationEdit()->isVisible());
    EXPECT_EQ(view->durationEdit()->text(), QStringLiteral("5"));
    view->durationEdit()->setText(QStringLiteral(" 7 "));
    QTest::keyClick(view->durationEdit(), Qt::Key_Return);
    EXPECT_FALSE(view->editing());
    EXPECT_EQ(duration(), 70000000);
    EXPECT_EQ(view->clipDurationText(0), QStringLiteral("00:07"));
    // Each of these texts is refused: the edit still closes, and both the stored value and the
    // shown text stay at 7 seconds.
    for (const char* text : {"-3", "0", "", "abc"}) {
        doubleClick(w, cellCentre(0));
        ASSERT_TRUE(view->editing());
        view->durationEdit()->setText(QString::fromLatin1(text));
        // With one clip, x = 2 pitches + 5 lies in the third unit, past the empty cell.
        click(w, QPoint(view->pitch() * 2 + 5, 3)); // a press elsewhere commits
        EXPECT_FALSE(view->durationEdit()->isVisible());
        EXPECT_EQ(duration(), 70000000) << text;
        EXPECT_EQ(view->clipDurationText(0), QStringLiteral("00:07"));
    }
    // Escape drops the text.
    click(w, cellCentre(0));
    doubleClick(w, cellCentre(0));
    view->durationEdit()->setText(QStringLiteral("9"));
    QTest::keyClick(view->durationEdit(), Qt::Key_Escape);
    EXPECT_EQ(duration(), 70000000);
}

TEST_F(Storyboard, TenClipsScrollOverElevenCells) {
    CTavoUIConfig& config = TavoUIConfig();
    const QSize saved = config.storyboard.videoboardSize;
    // The shared config is changed for this test and restored at its end; with 100 px cells the
    // offset at position 7 is -700.
    config.storyboard.videoboardSize = QSize(100, saved.height());
    for (int i = 0; i < 10; ++i)
        addPictures({QStringLiteral("red")});
    view->SetWindowPos(nullptr, 0, 0, 450, 300, 0);
    EXPECT_EQ(view->cellCount(), 11);
    // A 450 px window holds 4 whole 100 px cells.
    EXPECT_EQ(view->visibleCells(), 4);
    EXPECT_EQ(view->scrollMax(), 10);
    EXPECT_TRUE(view->scrollBar()->isVisible());
    EXPECT_EQ(view->scrollBar()->pageStep(), 4);
    // The bar's maximum is cells minus page, 11 - 4 = 7, so the last page shows cells 7 to 10, the
    // empty cell last; scrollTo(100) is clamped to it.
    EXPECT_EQ(view->scrollBar()->maximum(), 7); // the last page ends with the empty cell
    view->scrollTo(100);
    EXPECT_EQ(view->scrollPos(), 7);
    EXPECT_EQ(view->offset(), -700);
    QWheelEvent wheel(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    // One wheel notch up (120) scrolls back by one cell, from 7 to 6.
    QApplication::sendEvent(w, &wheel);
    EXPECT_EQ(view->scrollPos(), 6);
    // A clip selected elsewhere comes into view.
    ctrl.Notify(nullptr, kTavoKindVideoClip, SyncSelected, videoClip(ctrl.project(), 1));
    EXPECT_EQ(view->scrollPos(), 1);
    ctrl.Notify(nullptr, kTavoKindVideoClip, SyncSelected, videoClip(ctrl.project(), 9));
    EXPECT_EQ(view->scrollPos(), 6);
    // At 1200 px all 11 cells fit, so the bar hides and the offset returns to 0.
    view->SetWindowPos(nullptr, 0, 0, 1200, 300, 0);
    EXPECT_FALSE(view->scrollBar()->isVisible());
    EXPECT_EQ(view->offset(), 0);
    config.storyboard.videoboardSize = saved;
}

TEST_F(Storyboard, TheAudioListShowsReordersAndDeletes) {
    // A 6-second sine tone is made with lavfi arguments; an empty path means it could not be made.
    const std::string wav =
        fixtures::make("views-tone.wav", {"-f", "lavfi", "-i", "sine=frequency=330:duration=6"});
    ASSERT_FALSE(wav.empty());
    const QString tone = QString::fromStdString(wav);
    auto* list = view->audioBoard().list();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ctrl.AddAudioFile(0, -1, u16(tone).c_str(), 0), S_OK);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Column 1 is the 0-based index, column 2 the file path, column 3 the whole seconds.
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("2"));
    EXPECT_EQ(list->topLevelItem(2)->text(2), tone);
    EXPECT_EQ(list->topLevelItem(2)->text(3), QStringLiteral("6"));
    EXPECT_EQ(list->headerItem()->text(1), TavoUIConfig().storyboard.columnIndex);

    ITavoAudioClip* first = audioClip(ctrl.project(), 0);
    ITavoAudioClip* second = audioClip(ctrl.project(), 1);
    ITavoAudioClip* third = audioClip(ctrl.project(), 2);
    // Dragging the first row onto the third moves it second.
    ctrl.Notify(nullptr, kTavoKindAudioClip, SyncSelected, first);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    const QPoint thirdRow = list->visualItemRect(list->topLevelItem(2)).center();
    {
        DropAt dropper(list->viewport(), thirdRow);
        // The copy goes in before the third row, then the original is removed: second, first,
        // third.
        list->StartRowDrag(); // what the list does once the held row was moved far enough
        EXPECT_EQ(dropper.runs, 1);
    }
    // The original went second (as its copy), the others kept their places around it.
    EXPECT_EQ(audioClip(ctrl.project(), 0), second);
    EXPECT_EQ(audioClip(ctrl.project(), 2), third);
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("1"));
    // Second is now row 0; Delete removes it through the control, leaving two rows.
    ctrl.Notify(nullptr, kTavoKindAudioClip, SyncSelected, second);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // A double click on the empty list area browses to append.
    const QPoint below(20, list->viewport()->height() - 3);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(below),
                    list->viewport()->mapToGlobal(QPointF(below)), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &dbl);
    ASSERT_EQ(ctrl.browseAudio.size(), 1u);
    EXPECT_EQ(ctrl.browseAudio[0], std::make_pair(0, -1));
}

TEST_F(Storyboard, DisabledWhilePlaying) {
    // Playback start disables the whole window and playback stop enables it again.
    ctrl.Notify(nullptr, kTavoKindProject, SyncPlayStarted, ctrl.project());
    EXPECT_FALSE(w->isEnabled());
    ctrl.Notify(nullptr, kTavoKindProject, SyncPlayStopped, ctrl.project());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(Storyboard, PaintsTheSelectionFramePostersAndDurations) {
    addPictures({QStringLiteral("red"), QStringLiteral("lime")});
    click(w, cellCentre(1));
    // Posters are decoded on the next turn of the event loop, then the board repaints.
    ASSERT_TRUE(settlePictures(w));
    const QImage image = w->grab().toImage();
    const QRect frame = view->clipCellRect(1);
    // The selected cell's top edge is drawn in blue; the unselected cell's top edge is far from
    // blue.
    EXPECT_TRUE(near(image.pixel(frame.center().x(), frame.top()), qRgb(0, 0, 255), 8));
    EXPECT_FALSE(near(image.pixel(view->clipCellRect(0).center().x(), view->clipCellRect(0).top()),
                      qRgb(0, 0, 255), 60));
    EXPECT_TRUE(near(image.pixel(view->clipPosterRect(0).center()), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(image.pixel(view->clipPosterRect(1).center()), qRgb(0, 255, 0)));
    const QRect icon = view->transPosterRect(0);
    // The transition icon's centre must differ from the background 6 px right of the icon, so an
    // icon is drawn there.
    EXPECT_FALSE(near(image.pixel(icon.center()), image.pixel(icon.right() + 6, icon.center().y()), 4));
}

} // namespace
