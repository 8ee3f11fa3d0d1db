// Inside the library: adding many files with the progress dialog (order, failures in one message,
// cancelling), the skinned widgets driven by QTest, the window base's drop plumbing, the file
// dialogs' filters and the shipped skin's pictures.
#include "data/tavo_data.h"
#include "media/tavo_media.h"
#include "board_common.h"
#include "pictavo_ctrl.h"
#include "settings/keys.h"
#include "test_env.h"
#include "ui_wnd.h"
#include "widgets.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>
#include <QTimer>
#include <QUrl>
#include <pugixml.hpp>

using namespace uitest;

namespace {

// Both folders are set once in SetUpTestSuite. g_work holds one cache subfolder per project, named
// by the project's ID (see Ctrl::cache). g_media receives every picture and file that the tests
// add.
QString g_work, g_media;

class Core : public ::testing::Test {
protected:
    // The order matters. The application object comes first, then the media library, then the
    // configuration read with g_work as the work folder, and last the data schemas from the folder
    // that configuration names. A failed ASSERT here stops the setup.
    static void SetUpTestSuite() {
        app();
        InitTavoMediaLib();
        g_work = scratch(QStringLiteral("core-work"));
        ASSERT_EQ(TavoUIConfig().Read(shippedConfig(), g_work), S_OK);
        // A trailing slash is appended when absent, so "/x/info" and "/x/info/" both reach the
        // loader as "/x/info/".
        QString schemas = TavoUIConfig().infoLibPath;
        if (!schemas.endsWith(u'/'))
            schemas += u'/';
        ASSERT_EQ(LoadTavoDataInfoLib(u16(schemas).c_str()), S_OK);
        g_media = scratch(QStringLiteral("core-media"));
    }
};

// Writes a 96×64 PNG filled with one colour into g_media and returns its path. A failed save is
// recorded as a test failure, but the path is still returned.
QString pictureFile(const QString& name, const QColor& color) {
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(color);
    const QString path = g_media + u'/' + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Collects the bare file name of every clip on the level-0 video track, in track order, taken from
// each clip's SourceFile property. It assumes the group and track exist and does no null checks.
QStringList fileNamesOfTrack(ITavoProject* project) {
    ITavoVideoGroup* group = nullptr;
    ITavoVideoTrack* track = nullptr;
    project->GetVideoGroup(&group);
    group->GetTrackByLevel(0, &track);
    QStringList names;
    for (int32_t i = 0; i < track->GetClipCount(); ++i) {
        ITavoVideoClip* clip = nullptr;
        track->GetClipAt(i, &clip);
        names << QFileInfo(qs(clip->GetPropertyBag()->GetStringValue(
                               pt::settings::path(pt::settings::Key::SourceFile), nullptr)))
                     .fileName();
    }
    return names;
}

// Returns the first visible message box among the top-level widgets, or nullptr. Hidden boxes are
// skipped.
QMessageBox* openMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Ties a controller with a fresh project to the test's scope. project is fetched once after
// NewProject, so a test that opens another file must call GetProject again.
struct Ctrl {
    // Ended by Release in the destructor, never deleted directly.
    CPictavoCtrl* ctrl = new CPictavoCtrl(); // ended by Release
    ITavoProject* project = nullptr;
    Ctrl() {
        EXPECT_EQ(ctrl->NewProject(), S_OK);
        ctrl->GetProject(&project);
    }
    ~Ctrl() { ctrl->Release(); }
    // Lists the project's cache subfolder, including hidden files, so entries whose names start
    // with a dot are counted too. The reopening test filters those out.
    QStringList cache() const {
        return QDir(g_work + u'/' + qs(project->GetID())).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST_F(Core, ManyFilesAreAddedInOrderAndFailuresListedOnce) {
    Ctrl c;
    ASSERT_EQ(c.ctrl
                  ->AddFiles(0, -1, {pictureFile(QStringLiteral("x.png"), Qt::gray)},
                             CPictavoCtrl::FileRole::Any, true)
                  .added,
              1);
    // The two failures differ: bad.jpg exists but is not a picture, while gone.png is never
    // created.
    const QString bad = g_media + QStringLiteral("/bad.jpg");
    ASSERT_TRUE(writeFile(bad, "no picture"));
    const QStringList files = {
        pictureFile(QStringLiteral("1.png"), Qt::red), bad, pictureFile(QStringLiteral("2.png"), Qt::green),
        g_media + QStringLiteral("/gone.png"), pictureFile(QStringLiteral("3.png"), Qt::blue)};
    // Dropped before the first clip: they keep their order there.
    const CPictavoCtrl::AddReport report = c.ctrl->AddFiles(0, 0, files, CPictavoCtrl::FileRole::Any, true);
    // Three added plus x.png explains the four names on the track and the four cache files checked
    // next.
    EXPECT_EQ(report.added, 3);
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.failures.size(), 2);
    EXPECT_EQ(fileNamesOfTrack(c.project), (QStringList{QStringLiteral("1.png"), QStringLiteral("2.png"),
                                                        QStringLiteral("3.png"), QStringLiteral("x.png")}));
    EXPECT_EQ(c.cache().size(), 4); // four posters, nothing half-written
    // The box is still open after AddFiles returns. It is closed here so that openMessageBox in
    // later tests does not find it.
    QMessageBox* box = openMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("2 files")));
    EXPECT_TRUE(box->detailedText().contains(QStringLiteral("bad.jpg")));
    EXPECT_TRUE(box->detailedText().contains(QStringLiteral("gone.png")));
    box->close();
}

// Fault: a project opened with an empty cache (another machine, a cleared cache, a project made by
// the converter) showed no pictures. Its posters and thumbnails are made again off the window's
// thread, and the picture cache's subscribers (the views) repaint as they arrive.
TEST_F(Core, OpeningAProjectWithAnEmptyCacheMakesItsPicturesAgain) {
    // The project is saved with one picture and one video. Its cache folder is then deleted while
    // the first controller still lives, so reopening finds no pictures at all.
    const QString file = g_media + QStringLiteral("/remade.ptprj");
    const QString video = QString::fromStdString(fixtures::numberedMp4());
    {
        Ctrl c;
        ASSERT_EQ(c.ctrl
                      ->AddFiles(0, -1, {pictureFile(QStringLiteral("poster.png"), Qt::magenta), video},
                                 CPictavoCtrl::FileRole::Any, false)
                      .added,
                  2);
        ASSERT_EQ(c.ctrl->SaveProject(u16(file).c_str()), S_OK);
        ASSERT_EQ(c.cache().size(), 3); // two posters and the video's thumbnail
        // Removes the posters and thumbnail that were just counted; the scope then releases the
        // first controller.
        QDir(g_work + u'/' + qs(c.project->GetID())).removeRecursively();
    }
    // The counter is incremented by the cache's subscriber callback. owner's address is only a
    // subscription key, passed again to Unsubscribe.
    int repaints = 0;
    const int owner = 0;
    tavoui::CPtPictureCache::Instance().Subscribe(&owner, [&] { ++repaints; });
    Ctrl c;
    ASSERT_EQ(c.ctrl->OpenProject(u16(file).c_str()), S_OK);
    c.ctrl->GetProject(&c.project); // the opened file is a project object of its own
    // The pictures are moved into place on this thread once made, never inside OpenProject.
    const auto placed = [&] { return c.cache().filter(QRegularExpression(QStringLiteral("^[^.]"))); };
    // Nothing is placed yet, because placing waits for this thread's event loop, which has not run
    // since OpenProject.
    EXPECT_TRUE(placed().isEmpty());
    QElapsedTimer clock;
    clock.start();
    // Spins the event loop in 50 ms slices for at most 60 s until three pictures are placed.
    // Without processEvents they would never be moved in.
    while (placed().size() < 3 && clock.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // On failure, prints the whole cache listing, dot-named files included.
    EXPECT_EQ(placed().size(), 3) << c.cache().join(u' ').toStdString();
    EXPECT_GE(repaints, 1);
    // Unsubscribed before repaints and owner go out of scope, so the callback cannot touch dead
    // locals.
    tavoui::CPtPictureCache::Instance().Unsubscribe(&owner);
}

// A 20 GB sparse file that starts like a JPEG and a JPEG header followed by garbage are refused
// from their first bytes (a decoder would scan all of them for its next marker).
TEST_F(Core, PicturesThatNoDecoderShouldScanAreRefusedAtOnce) {
    Ctrl c;
    const QString huge = g_media + QStringLiteral("/huge.jpg");
    // Twenty bytes forming only the start of a file.
    ASSERT_TRUE(writeFile(huge, QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20)));
    // Extends huge.jpg to 20 << 30 = 21,474,836,480 bytes without writing them. The int64_t cast
    // keeps the shift from overflowing a 32-bit int.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), int64_t(20) << 30), 0);
    const QString garbage = g_media + QStringLiteral("/garbage.jpg");
    // Two leading bytes followed by 1 << 20 = 1,048,576 zero bytes.
    ASSERT_TRUE(writeFile(garbage, QByteArray("\xFF\xD8", 2) + QByteArray(1 << 20, '\0')));
    // Both files must be refused, with two failures, no clip and no cache file.
    const CPictavoCtrl::AddReport report =
        c.ctrl->AddFiles(0, -1, {huge, garbage}, CPictavoCtrl::FileRole::Visual, false);
    EXPECT_EQ(report.added, 0);
    EXPECT_EQ(report.failures.size(), 2);
    EXPECT_TRUE(c.cache().isEmpty());
    // The 20 GiB file is removed so it does not stay in g_media.
    QFile::remove(huge);
}

TEST_F(Core, CancellingStopsAndCleansUp) {
    Ctrl c;
    QStringList files;
    // Forty distinct pictures, with hues 0, 9, … 351 (i * 9).
    for (int i = 0; i < 40; ++i)
        files << pictureFile(QStringLiteral("many %1.png").arg(i), QColor::fromHsv(i * 9, 200, 200));
    // The user cancels once the first clip has arrived.
    struct Canceller : ITavoUISyncView {
        // Called for every sync event. On the first SyncAdded it clicks the push button of each
        // open progress dialog, which acts as the user's Cancel.
        HRESULT OnSyncNotify(ITavoUISyncView*, uint32_t, uint32_t event, void*) override {
            if (event == SyncAdded)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QProgressDialog*>(w))
                        if (auto* button = dialog->findChild<QPushButton*>())
                            button->click();
            return S_OK;
        }
        HRESULT OnLanguageChanged() override { return S_OK; }
    } canceller;
    // Registered before AddFiles so that the first clip's SyncAdded reaches it. It is removed
    // before canceller goes out of scope.
    c.ctrl->AddSyncView(&canceller);
    const CPictavoCtrl::AddReport report =
        c.ctrl->AddFiles(0, -1, files, CPictavoCtrl::FileRole::Visual, true);
    EXPECT_TRUE(report.cancelled);
    EXPECT_LT(report.added, 40);
    // The report's count agrees with the track, so no clip is added without being reported.
    EXPECT_EQ(fileNamesOfTrack(c.project).size(), report.added);
    // Files still being inspected at the Cancel finish on their own and leave nothing behind.
    c.ctrl->WaitForCancelledFiles();
    EXPECT_EQ(c.cache().size(), report.added); // only the posters of clips that were added
    // A cancel without failures opens no message box.
    EXPECT_EQ(openMessageBox(), nullptr);
    c.ctrl->RemoveSyncView(&canceller);
}

TEST_F(Core, TheWindowKeepsRunningWhileFilesAreAdded) {
    Ctrl c;
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << pictureFile(QStringLiteral("tick %1.png").arg(i), Qt::darkCyan);
    // A 1 ms timer fires only through the event loop. ticks can therefore grow during AddFiles
    // only if the adding keeps that loop running.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    EXPECT_EQ(c.ctrl->AddFiles(0, -1, files, CPictavoCtrl::FileRole::Visual, false).added, 12);
    EXPECT_GT(ticks, 0);
}

TEST(FileDialogs, FiltersInQtForm) {
    // Each filter is one ";;"-joined string of four entries: all supported files, one media kind,
    // a second kind or list, and "All Files (*)".
    const QStringList visual = CPictavoCtrl::VisualFilter().split(QStringLiteral(";;"));
    ASSERT_EQ(visual.size(), 4);
    EXPECT_TRUE(visual[0].startsWith(QStringLiteral("All Support Files (*.bmp *.jpg *.jpeg")));
    EXPECT_TRUE(visual[0].endsWith(QStringLiteral("*.mjpg *.mjpeg)")));
    EXPECT_EQ(visual[1],
              QStringLiteral("Image Files (*.bmp *.jpg *.jpeg *.jpe *.jfif *.gif *.tif *.tiff *.png)"));
    EXPECT_TRUE(visual[2].startsWith(QStringLiteral("Video Files (*.ts *.mts")));
    EXPECT_EQ(visual[3], QStringLiteral("All Files (*)"));
    const QStringList audio = CPictavoCtrl::AudioFilter().split(QStringLiteral(";;"));
    ASSERT_EQ(audio.size(), 4);
    EXPECT_TRUE(audio[0].startsWith(QStringLiteral("All Support Files (*.mp3 *.mp2")));
    EXPECT_TRUE(audio[0].contains(QStringLiteral("*.nut *.ts")));
    EXPECT_EQ(
        audio[1],
        QStringLiteral("Audio Files (*.mp3 *.mp2 *.aac *.ac3 *.wav *.wma *.m4a *.ra *.ram *.ogg *.au *.aif "
                       "*.aiff *.ape *.flac *.nut)"));
}

// ---- widgets ----

CPtButtonCfg buttonConfig() {
    // Returns a copy of the play button's settings from the configuration read in Core's
    // SetUpTestSuite, so callers may edit it freely.
    return TavoUIConfig().preview.ctrlPanel.play;
}

TEST_F(Core, ButtonStatesAndClicks) {
    QWidget parent;
    parent.resize(200, 100);
    // 42 is the id the button emits with Command, checked after the click.
    CPtTriStateButton button(buttonConfig(), 42, &parent);
    parent.show();
    QSignalSpy clicks(&button, &CPtTriStateButton::Command);
    EXPECT_EQ(button.CurrentState(), QStringLiteral("normal"));
    // The enter event is sent directly, so hover does not depend on where the real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsHover());
    EXPECT_EQ(button.CurrentState(), QStringLiteral("active"));

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(clicks.isEmpty()); // delivered queued, after the release was handled
    // Runs the event loop for 20 ms so the queued Command is delivered.
    QTest::qWait(20);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].value<uint32_t>(), 42u);

    // Pressed inside, released outside: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button.IsPressed());
    // The release at (100, 100) lies outside the button, so no Command may follow.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::qWait(20);
    EXPECT_EQ(clicks.size(), 1);

    // Disabled, the state reads "disable" and clicks are ignored.
    button.SetDisabled(true);
    EXPECT_EQ(button.CurrentState(), QStringLiteral("disable"));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(20);
    EXPECT_EQ(clicks.size(), 1);

    // The picture shown is the skin's: the disabled play glyph is dimmer than the idle one.
    const QImage disabled = button.grab().toImage();
    button.SetDisabled(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHover());
    const QImage idle = button.grab().toImage();
    // The sample point is one pixel right of the centre. Idle must be more than 40 grey levels (of
    // 255) brighter than disabled there.
    const QPoint centre(button.width() / 2 + 1, button.height() / 2);
    EXPECT_GT(qGray(idle.pixel(centre)), qGray(disabled.pixel(centre)) + 40);
}

TEST_F(Core, ButtonWithoutPicturesDrawsNothing) {
    // normal names a missing file and active is cleared, so the button has no picture to draw.
    CPtButtonCfg config = buttonConfig();
    config.normal = QStringLiteral("/nowhere/none.png");
    config.active.clear();
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("background: #102030;"));
    CPtTriStateButton button(config, 1, &parent);
    button.SetTransparent(true);
    parent.show();
    const QImage image = button.grab().toImage();
    // The transparent button lets the parent's background through, so the centre pixel equals the
    // corner pixel.
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), image.pixel(0, 0));
}

TEST_F(Core, SliderMapsValuesToPixels) {
    QWidget parent;
    CPtProgressBar slider(TavoUIConfig().preview.ctrlPanel.volume, 7, &parent);
    slider.setGeometry(0, 0, 214, 18); // thumb 14 wide: pixels 7 … 207 for the range
    parent.show();
    QSignalSpy moves(&slider, &CPtProgressBar::Scrolled);
    // The cases fit pixel = 7 + 2 × value; for example 33 gives 7 + 66 = 73, and 73 maps back to
    // 33.
    const struct { int32_t value, pixel; } cases[] = {{0, 7}, {50, 107}, {100, 207}, {33, 73}};
    for (const auto& c : cases) {
        EXPECT_EQ(slider.ValueToPixel(c.value), c.pixel) << c.value;
        EXPECT_EQ(slider.PixelToValue(c.pixel), c.value) << c.pixel;
    }
    // Pixels outside the track clamp to the range's ends.
    EXPECT_EQ(slider.PixelToValue(-50), 0);
    EXPECT_EQ(slider.PixelToValue(500), 100);

    // The second argument asks for a notification, which is delivered only when the position
    // changes.
    slider.SetPos(50, true);
    EXPECT_EQ(slider.ThumbRect().center().x() + 1, 107); // the thumb is centred on the value's pixel
    ASSERT_EQ(moves.size(), 1);
    slider.SetPos(50, true); // unchanged: no notification
    EXPECT_EQ(moves.size(), 1);

    // A click on the track jumps there; dragging the thumb follows the mouse.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(157, 9));
    EXPECT_EQ(slider.Pos(), 75);
    EXPECT_EQ(moves.last()[1].toInt(), 4);
    EXPECT_EQ(moves.last()[2].toInt(), 75);
    const QPoint thumb = slider.ThumbRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
    EXPECT_TRUE(slider.IsDragging());
    // Moving to x = 27 gives (27 − 7) / 2 = 10. The release at x = 47 then sets 20, so the release
    // point counts too.
    QMouseEvent move(QEvent::MouseMove, QPointF(27, 9), slider.mapToGlobal(QPointF(27, 9)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    EXPECT_EQ(slider.Pos(), 10);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(47, 9));
    EXPECT_FALSE(slider.IsDragging());
    EXPECT_EQ(slider.Pos(), 20);

    // The old position 20 lies outside −10…10 and becomes 10. Over 200 pixels, value 0 sits at 7 +
    // (0 + 10) × 10 = 107, the middle.
    slider.SetRange(-10, 10);
    EXPECT_EQ(slider.Pos(), 10);
    EXPECT_EQ(slider.ValueToPixel(0), 107);
    slider.SetDisabled(true);
    const int before = static_cast<int>(moves.size());
    // A disabled slider ignores the click and notifies nothing.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_EQ(moves.size(), before);
}

// ---- the window base ----

class DropView : public CTavoUIWndT<ITavoUIWnd> {
public:
    // Records the offered formats and accepts only the application's own video format, as a move.
    Qt::DropAction OnDragEnter(const QMimeData* mime, Qt::DropActions, const QPoint&) override {
        entered = mime->formats();
        return mime->hasFormat(QStringLiteral("application/x-pictavo-ptbvideo")) ? Qt::MoveAction
                                                                                 : Qt::IgnoreAction;
    }
    // Records the drop point as delivered.
    bool OnDrop(const QMimeData*, Qt::DropAction, const QPoint& at) override {
        dropAt = at;
        return true;
    }
    void OnDropFiles(const QStringList& list, const QPoint&) override { files = list; }
    void OnHScroll(int code) override { hscroll.push_back(code); }
    QStringList entered, files;
    QPoint dropAt;
    std::vector<int> hscroll;
};

TEST_F(Core, WindowOperations) {
    QWidget parent;
    parent.resize(400, 300);
    DropView view;
    // Given as left, top, right and bottom, this gives the 200×100 geometry at (10, 20) checked
    // below.
    const pt::Rect rect{10, 20, 210, 120};
    // Refresh fails before any window exists.
    EXPECT_EQ(view.Refresh(), E_FAIL);
    EXPECT_EQ(view.Create(0x10000000, &rect, &parent, 5), S_OK);
    // A second Create on a live window returns S_FALSE and leaves it as it is.
    EXPECT_EQ(view.Create(0x10000000, &rect, &parent, 5), S_FALSE);
    ASSERT_NE(view.GetHwnd(), nullptr);
    EXPECT_EQ(view.GetHwnd()->geometry(), QRect(10, 20, 200, 100));
    EXPECT_EQ(view.SetWindowPos(nullptr, 0, 0, 300, 50, 0x2), S_OK); // keep the place
    EXPECT_EQ(view.GetHwnd()->geometry(), QRect(10, 20, 300, 50));
    EXPECT_EQ(view.Refresh(), S_OK);
    EXPECT_EQ(view.Destroy(), S_OK);
    EXPECT_EQ(view.GetHwnd(), nullptr);
    // A second Destroy fails because no window is left.
    EXPECT_EQ(view.Destroy(), E_FAIL);
}

TEST_F(Core, FileDropsDeliverExactPaths) {
    QWidget parent;
    parent.resize(400, 300);
    DropView view;
    const pt::Rect rect{0, 0, 300, 200};
    ASSERT_EQ(view.Create(0x10000000, &rect, &parent, 1), S_OK);
    parent.show();
    QWidget* w = view.GetHwnd();

    // A quote, a newline and non-ASCII letters would break any path handling that splits or quotes
    // text. The list must arrive unchanged.
    const QStringList paths = {QStringLiteral("/tmp/a \"quoted\" name.jpg"),
                               QStringLiteral("/tmp/line\nbreak.png"),
                               QStringLiteral("/tmp/Überraschung 東京.mp4")};
    QMimeData files;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    files.setUrls(urls);
    QDragEnterEvent enter(QPoint(150, 100), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // It is accepted as a copy even though OnDragEnter returns IgnoreAction for this format. File
    // lists therefore bypass that hook and end in OnDropFiles.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(150, 100), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(w, &drop);
    EXPECT_EQ(view.files, paths);

    // Other formats go to the drag hooks; a refused one is ignored.
    QMimeData own;
    own.setData(QStringLiteral("application/x-pictavo-ptbvideo"), "{id}");
    // x = 5 lies close to the left edge, which starts the timed scrolling.
    QDragEnterEvent enterOwn(QPoint(5, 100), Qt::MoveAction, &own, Qt::LeftButton, {});
    QApplication::sendEvent(w, &enterOwn);
    EXPECT_TRUE(enterOwn.isAccepted());
    EXPECT_EQ(enterOwn.dropAction(), Qt::MoveAction);
    // Resting near the left edge scrolls left after the delay.
    QTest::qWait(CTavoUIWnd::kScrollDelayMs + 3 * CTavoUIWnd::kScrollIntervalMs);
    EXPECT_FALSE(view.hscroll.empty());
    EXPECT_EQ(view.hscroll.front(), int(CTavoUIWnd::kLineUp));
    QDropEvent dropOwn(QPointF(40, 60), Qt::MoveAction, &own, Qt::LeftButton, {});
    QApplication::sendEvent(w, &dropOwn);
    // The drop point reaches OnDrop exactly as sent.
    EXPECT_EQ(view.dropAt, QPoint(40, 60));
    const size_t scrolled = view.hscroll.size();
    QTest::qWait(3 * CTavoUIWnd::kScrollIntervalMs);
    EXPECT_EQ(view.hscroll.size(), scrolled); // the drop ended the scrolling

    QMimeData text;
    text.setText(QStringLiteral("plain"));
    QDragEnterEvent enterText(QPoint(150, 100), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(w, &enterText);
    // Plain text is refused by OnDragEnter, so the enter event stays unaccepted.
    EXPECT_FALSE(enterText.isAccepted());
}

// Every picture that the shipped configuration names exists and is a picture.
TEST(Skin, EveryNamedPictureExists) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(shippedConfig().toLocal8Bit().constData()));
    int pictures = 0;
    for (const pugi::xpath_node& node :
         doc.select_nodes("//*[starts-with(normalize-space(text()), '/Images/')]")) {
        const QString path = skinFolder() + QString::fromUtf8(node.node().text().get()).trimmed();
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        ++pictures;
    }
    // The count guards against pictures silently vanishing from the configuration.
    EXPECT_EQ(pictures, 104);
    EXPECT_EQ(QImage(skinFolder() + QStringLiteral("/Images/Transitions/Iris.png")).size(), QSize(64, 64));
}

} // namespace
