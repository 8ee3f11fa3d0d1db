// The main window through the plug-in, as the launcher runs it: media added through the project
// control, tabs, views, zoom, texts, the splitters, the play state, saving and opening with the
// unsaved-changes question, and the messages of a failed open or save.
#include "data/project.h"
#include "data/tavo_data.h"
#include "mui_harness.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

using namespace mui;

namespace {

// Reads a dynamic property of the form. An unknown name gives an invalid QVariant, whose toInt is
// 0 and toBool false.
QVariant prop(const char* name) {
    return form()->property(name);
}

// Counts the clips on the text track at the given level. -1 means there is no project, group or
// track, which tells a missing track apart from an empty one.
int textClips(uint32_t track) {
    ITavoTextGroup* group = nullptr;
    ITavoTextTrack* t = nullptr;
    if (!project() || project()->GetTextGroup(&group) < 0 || !group ||
        group->GetTrackByLevel(track, &t) < 0 || !t)
        return -1;
    return t->GetClipCount();
}

// Counts the clips on video track 0, the track AddVisualFile fills with pictures and videos in
// these tests.
int videoClips() {
    ITavoVideoGroup* group = nullptr;
    ITavoVideoTrack* t = nullptr;
    if (!project() || project()->GetVideoGroup(&group) < 0 || !group || group->GetTrackByLevel(0, &t) < 0 ||
        !t)
        return -1;
    return t->GetClipCount();
}

// Two pictures, a video and a caption, added as the material windows and the views add them.
void addMedia() {
    IPictavoCtrl* c = ctrl();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->AddVisualFile(0, -1, u16(picture(1)).c_str(), 0), S_OK);
    ASSERT_EQ(c->AddVisualFile(0, -1, u16(picture(2)).c_str(), 0), S_OK);
    ASSERT_EQ(c->AddVisualFile(0, -1, u16(fixtures::numberedMp4()).c_str(), 0), S_OK);
    ASSERT_EQ(c->AddText(0, -1, u"Hello"), S_OK);
}

// isVisibleTo(form()) judges visibility only up to the form, so it holds even when the form is not
// on screen. A missing widget counts as hidden.
bool visible(const char* name) {
    QWidget* w = form()->findChild<QWidget*>(QLatin1String(name));
    return w && w->isVisibleTo(form());
}

} // namespace

// Follows the window through one session on a single project. It covers adding media, the tabs
// chosen by selection notices, the views and zoom, round-robin texts, the play state and the
// modes. It ends with a project emptied of every clip.
TEST(MainWindow, AddsMediaAndFollowsTheSelectionTabsViewsAndPlayState) {
    runWindow([](QWidget* f) {
        EXPECT_TRUE(visible("PanelEdit"));
        EXPECT_FALSE(visible("PanelCreate"));
        EXPECT_TRUE(visible("PanelVideo"));
        EXPECT_TRUE(visible("PanelStoryboard"));
        EXPECT_FALSE(action("PrjConvert")->isEnabled()) << "an empty project cannot be converted";
        EXPECT_FALSE(action("PrjSave")->isEnabled());
        EXPECT_FALSE(f->isWindowModified());

        addMedia();
        EXPECT_EQ(videoClips(), 3);
        EXPECT_TRUE(action("PrjConvert")->isEnabled());
        EXPECT_TRUE(action("PrjSave")->isEnabled());
        EXPECT_TRUE(f->isWindowModified()) << "the title shows the unsaved change";
        // Tab 3 is the properties tab, shown for the clip selected by the last addition.
        EXPECT_EQ(prop("currentTab").toInt(), 3) << "a selected clip shows its properties";

        trigger("ActBtnAudio");
        EXPECT_EQ(prop("currentTab").toInt(), 1);
        EXPECT_TRUE(visible("PanelAudio"));
        // The transition tab acts only while a transition is selected.
        trigger("ActBtnTransition");
        EXPECT_EQ(prop("currentTab").toInt(), 1);
        ITavoVideoGroup* group = nullptr;
        ITavoVideoTrack* track = nullptr;
        ITavoVideoTrans* transition = nullptr;
        project()->GetVideoGroup(&group);
        group->GetTrackByLevel(0, &track);
        // ResetTransitionEnum rewinds the enumeration, so NextTransition returns the track's first
        // transition, which must exist between the added clips.
        track->ResetTransitionEnum();
        ASSERT_EQ(track->NextTransition(&transition), S_OK);
        // The window is told of the selection the way a view tells it. SyncSelected on a
        // transition must switch to the transition tab, 2.
        ctrl()->Notify(nullptr, 0x3000000, SyncSelected, transition);
        EXPECT_EQ(prop("currentTab").toInt(), 2);
        EXPECT_TRUE(visible("PanelTransfer"));
        // A reset of a text clip changes no tab.
        ITavoTextGroup* texts = nullptr;
        ITavoTextClip* caption = nullptr;
        project()->GetTextGroup(&texts);
        ASSERT_EQ(texts->GetClipAt(0, 0, &caption), S_OK);
        // The reset notice names the caption, yet only a SyncSelected on it may move the tab.
        ctrl()->Notify(nullptr, 0x4000000, SyncReset, caption);
        EXPECT_EQ(prop("currentTab").toInt(), 2);
        // Selecting the caption shows the properties tab.
        ctrl()->Notify(nullptr, 0x4000000, SyncSelected, caption);
        EXPECT_EQ(prop("currentTab").toInt(), 3);

        // Views, zoom: two zoom-outs and one zoom-in leave 2.0 and show the timeline.
        form()->findChild<QAbstractButton*>(QStringLiteral("BtnTimeline"))->click();
        EXPECT_EQ(prop("currentView").toInt(), 1);
        EXPECT_TRUE(visible("PanelTimeline"));
        form()->findChild<QAbstractButton*>(QStringLiteral("BtnStoryboard"))->click();
        EXPECT_EQ(prop("currentView").toInt(), 0);
        trigger("ZoomOut");
        trigger("ZoomOut");
        trigger("ZoomIn");
        EXPECT_DOUBLE_EQ(prop("zoomFactor").toDouble(), 2.0);
        EXPECT_EQ(prop("currentView").toInt(), 1);
        // The buttons do what their pictures and tips say, stop at the scale's limits without
        // going dead, and share the factor with Ctrl+wheel.
        EXPECT_EQ(form()->findChild<QAbstractButton*>(QStringLiteral("ZoomIn"))->toolTip(), QStringLiteral("Zoom In"));
        EXPECT_EQ(form()->findChild<QAbstractButton*>(QStringLiteral("ZoomOut"))->toolTip(), QStringLiteral("Zoom Out"));
        // Thirty clicks are meant to pass the scale's limit. One ZoomOut afterwards must still
        // double the factor, so the button is not left dead at the limit.
        for (int i = 0; i < 30; ++i)
            trigger("ZoomIn");
        const double finest = prop("zoomFactor").toDouble();
        trigger("ZoomOut");
        EXPECT_DOUBLE_EQ(prop("zoomFactor").toDouble(), finest * 2) << "one click back out after the limit";
        for (int i = 0; i < 30; ++i)
            trigger("ZoomOut");
        const double coarsest = prop("zoomFactor").toDouble();
        trigger("ZoomIn");
        EXPECT_DOUBLE_EQ(prop("zoomFactor").toDouble(), coarsest / 2);
        // Zoom to fit: a button of the strip beside the two others, and Ctrl+0.
        auto* fit = form()->findChild<QAbstractButton*>(QStringLiteral("ZoomFit"));
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(fit->toolTip(), QStringLiteral("Zoom to Fit the Project"));
        EXPECT_TRUE(fit->isVisible());
        // ZoomFit's left edge must lie to the right of ZoomOut's right edge, so it comes after the
        // two zoom buttons in the strip.
        EXPECT_GT(fit->geometry().left(),
                  form()->findChild<QAbstractButton*>(QStringLiteral("ZoomOut"))->geometry().right());
        fit->click();
        const double fitted = prop("zoomFactor").toDouble();
        EXPECT_GT(fitted, 0.0);
        // The fitted factor for this short project must be positive and finer than one step in
        // from the coarsest.
        EXPECT_LT(fitted, coarsest / 2);
        // ZoomIn moves the factor away from the fitted value first, so the Ctrl+0 action is seen
        // to bring it back.
        trigger("ZoomIn");
        EXPECT_EQ(form()->findChild<QAction*>(QStringLiteral("ZoomToFit"))->shortcut(),
                  QKeySequence(Qt::CTRL | Qt::Key_0));
        trigger("ZoomToFit");
        EXPECT_DOUBLE_EQ(prop("zoomFactor").toDouble(), fitted);

        // Texts go to the text tracks 0, 1, 2 in turn, then 0 again.
        const int before0 = textClips(0);
        trigger("PrjAddText");
        trigger("PrjAddText");
        trigger("PrjAddText");
        trigger("PrjAddText");
        EXPECT_EQ(textClips(0), before0 + 2);
        EXPECT_EQ(textClips(1), 1);
        EXPECT_EQ(textClips(2), 1);

        // Playing: the hint panel replaces the tabs and the add commands wait.
        form()->findChild<QAbstractButton*>(QStringLiteral("BtnStoryboard"))->click();
        ctrl()->Notify(nullptr, 0x1, SyncPlayStarted, project());
        EXPECT_TRUE(prop("playing").toBool());
        EXPECT_TRUE(visible("PanelHint"));
        EXPECT_FALSE(visible("PanelManage"));
        EXPECT_EQ(prop("currentView").toInt(), 1);
        EXPECT_FALSE(action("PrjAddVideo")->isEnabled());
        EXPECT_FALSE(action("PrjAddText")->isEnabled());
        // The create button is disabled too, so create mode cannot be entered during play.
        EXPECT_FALSE(form()->findChild<QWidget*>(QStringLiteral("ptBtCreate"))->isEnabled());
        ctrl()->Notify(nullptr, 0x1, SyncPlayStopped, project());
        EXPECT_FALSE(prop("playing").toBool());
        EXPECT_TRUE(visible("PanelManage"));
        EXPECT_TRUE(action("PrjAddText")->isEnabled());

        // Modes: create mode shows its panel; edit mode comes back.
        trigger("PrjConvert");
        EXPECT_TRUE(visible("PanelCreate"));
        EXPECT_FALSE(visible("PanelEdit"));
        EXPECT_FALSE(visible("ptBtEditMenu"));
        trigger("PrjEdit");
        EXPECT_TRUE(visible("PanelEdit"));

        // Fault: Save was disabled when the project lasted no time, even with unsaved changes: a
        // project emptied by deleting every clip can be saved.
        ITavoProject* project = nullptr;
        ctrl()->GetProject(&project);
        for (int i = videoClips(); i > 0; --i)
            ctrl()->RemoveVideoClip(0, 0);
        ITavoTextGroup* captions = nullptr;
        project->GetTextGroup(&captions);
        for (uint32_t level = 0; level < 3; ++level)
            for (ITavoTextTrack* t = nullptr; captions->GetTrackByLevel(level, &t) == S_OK && t && t->GetClipCount() > 0;)
                ctrl()->RemoveTextClip(int32_t(level), 0);
        ITavoAudioGroup* sounds = nullptr;
        project->GetAudioGroup(&sounds);
        for (ITavoAudioTrack* t = nullptr; sounds->GetTrackByLevel(0, &t) == S_OK && t && t->GetClipCount() > 0;)
            ctrl()->RemoveAudioClip(0, 0);
        // processEvents lets queued change notices reach the window before its modified mark and
        // its actions are checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(project->GetRenderDuration(), 0);
        EXPECT_TRUE(f->isWindowModified());
        EXPECT_TRUE(action("PrjSave")->isEnabled());
        EXPECT_TRUE(action("PrjSaveAs")->isEnabled());
    });
}

// Both move methods return whether they accepted the position. Each pair of calls probes one pixel
// on either side of a minimum.
TEST(MainWindow, SplittersKeepThePreviewAndTheRightSideLargeEnough) {
    runWindow([](QWidget* f) {
        bool moved = false;
        const int w = f->width();
        QMetaObject::invokeMethod(f, "MoveParallelSplitter", Q_RETURN_ARG(bool, moved),
                                  Q_ARG(int, w - 14 - 729));
        EXPECT_FALSE(moved) << "the right side would be narrower than 730";
        QMetaObject::invokeMethod(f, "MoveParallelSplitter", Q_RETURN_ARG(bool, moved), Q_ARG(int, 279));
        EXPECT_FALSE(moved) << "the left panel keeps 280";
        // At 1300 wide a left width of 1300 - 14 - 730 = 556 is accepted, and leftWidth then holds
        // 556.
        f->resize(1300, 800);
        QMetaObject::invokeMethod(f, "MoveParallelSplitter", Q_RETURN_ARG(bool, moved),
                                  Q_ARG(int, 1300 - 14 - 730));
        EXPECT_TRUE(moved);
        EXPECT_EQ(prop("leftWidth").toInt(), 1300 - 14 - 730);
        const int previewHeight = f->findChild<QWidget*>(QStringLiteral("PanelPreview"))->height();
        const int lower = prop("lowerHeight").toInt();
        // The expectation after the next call shows a preview exactly 400 high once the target is
        // lower + previewHeight - 400. One pixel less, 399, must be refused.
        QMetaObject::invokeMethod(f, "MoveVerticalSplitter", Q_RETURN_ARG(bool, moved),
                                  Q_ARG(int, lower + previewHeight - 399));
        EXPECT_FALSE(moved) << "the preview keeps 400";
        QMetaObject::invokeMethod(f, "MoveVerticalSplitter", Q_RETURN_ARG(bool, moved),
                                  Q_ARG(int, lower + previewHeight - 400));
        EXPECT_TRUE(moved);
        EXPECT_EQ(f->findChild<QWidget*>(QStringLiteral("PanelPreview"))->height(), 400);
        // 215 is one below the storyboard's minimum of 216.
        QMetaObject::invokeMethod(f, "MoveVerticalSplitter", Q_RETURN_ARG(bool, moved), Q_ARG(int, 215));
        EXPECT_FALSE(moved) << "the storyboard keeps 216";
    });
}

TEST(MainWindow, SavesAfterAskingForANameThenSilentlyAndReadsTheFileBack) {
    const QString dir = scratch(QStringLiteral("save"));
    const QString file = dir + QStringLiteral("/movie.ptprj");
    runWindow([&](QWidget* f) {
        // New on an empty project asks nothing.
        bool unexpected = false;
        // Any message box within 300 ms sets the flag and is rejected, so a wrongly shown question
        // cannot hang the test.
        onModal<QMessageBox>(
            [&](QMessageBox* box) {
                unexpected = true;
                box->reject();
            },
            nullptr, 300);
        trigger("PrjNew");
        // Runs the event loop for 400 ms, longer than the handler's 300, so a late question would
        // still be caught.
        waitFor([] { return false; }, 400);
        EXPECT_FALSE(unexpected) << "the new-project question is only for a non-empty project";

        addMedia();
        QString proposed;
        // The first save of a project with no path opens the file dialog. chooseFile answers it
        // with file and stores the name it proposed, which must be PtProject.ptprj.
        chooseFile(file, &proposed);
        trigger("PrjSave");
        EXPECT_EQ(proposed, QStringLiteral("PtProject.ptprj"));
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(prop("projectPath").toString(), file);
        EXPECT_FALSE(f->isWindowModified());
        EXPECT_TRUE(f->windowTitle().contains(QStringLiteral("movie.ptprj")));

        // After a save, Save writes the same file without a dialog.
        ASSERT_EQ(ctrl()->AddText(1, -1, u"Second"), S_OK);
        EXPECT_TRUE(f->isWindowModified());
        bool dialog = false;
        onModal<QFileDialog>(
            [&](QFileDialog* d) {
                dialog = true;
                d->reject();
            },
            nullptr, 300);
        // A caption was added since the first save, so a real write changes the size and a skipped
        // write leaves it equal.
        const qint64 sizeBefore = QFileInfo(file).size();
        trigger("PrjSave");
        waitFor([] { return false; }, 400);
        EXPECT_FALSE(dialog);
        EXPECT_NE(QFileInfo(file).size(), sizeBefore);
        EXPECT_FALSE(f->isWindowModified());

        // The Part's question on a non-empty saved project: No keeps it, Yes starts afresh.
        QString question;
        answer(QMessageBox::No, &question);
        trigger("PrjNew");
        EXPECT_EQ(question, QStringLiteral("Are you sure to close current project to begin a new project?"));
        EXPECT_EQ(videoClips(), 3);
        answer(QMessageBox::Yes);
        trigger("PrjNew");
        EXPECT_EQ(videoClips(), 0);
        EXPECT_TRUE(prop("projectPath").toString().isEmpty());

        // Open reads the file back.
        chooseFile(file);
        trigger("PrjOpen");
        EXPECT_EQ(videoClips(), 3);
        EXPECT_EQ(textClips(1), 1);
        EXPECT_EQ(prop("projectPath").toString(), file);
        EXPECT_FALSE(f->isWindowModified());
    });
}

// Cancel to the save question must end New, Open and Exit without changing the project. Save must
// ask for a name, write the file and then let the window close.
TEST(MainWindow, AsksToSaveChangesOnNewOpenAndExit) {
    const QString dir = scratch(QStringLiteral("unsaved"));
    runWindow([&](QWidget* f) {
        addMedia();
        QString text;
        answer(QMessageBox::Cancel, &text);
        trigger("PrjNew");
        EXPECT_EQ(text, QStringLiteral("Save changes to \"the new project\"?"));
        EXPECT_EQ(videoClips(), 3) << "Cancel keeps the project";

        bool fileDialog = false;
        // Cancel answers the save question. The 500 ms file-dialog handler and the 600 ms wait
        // catch any dialog shown after it.
        answer(QMessageBox::Cancel, &text);
        onModal<QFileDialog>(
            [&](QFileDialog* d) {
                fileDialog = true;
                d->reject();
            },
            nullptr, 500);
        trigger("PrjOpen");
        waitFor([] { return false; }, 600);
        EXPECT_FALSE(fileDialog) << "Cancel ends the command before the open dialog";
        EXPECT_EQ(videoClips(), 3);

        answer(QMessageBox::Cancel, &text);
        // close() returns with the window still visible because Cancel refused the close.
        f->close();
        EXPECT_TRUE(f->isVisible()) << "Cancel keeps the window open";
        EXPECT_EQ(videoClips(), 3);

        // Save from the question: asks for a name, saves, then the window closes.
        const QString file = dir + QStringLiteral("/kept.ptprj");
        // The project has no path yet, so Save from the question leads to the file dialog,
        // answered with kept.ptprj. After the save the window closes and form() becomes null.
        answer(QMessageBox::Save, &text);
        chooseFile(file);
        f->close();
        EXPECT_TRUE(waitFor([] { return form() == nullptr; }));
        EXPECT_TRUE(QFileInfo::exists(file));
    });
}

TEST(MainWindow, AFailedOpenOrSaveSaysWhyAndKeepsTheWork) {
    const QString dir = scratch(QStringLiteral("failures"));
    const QString broken = dir + QStringLiteral("/broken.ptprj");
    {
        // A text file with a project's extension but no project content, used for the failed open.
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("this is not a project");
    }
    const QString folder = dir + QStringLiteral("/folder");
    QDir().mkpath(folder);
    const QString kept = folder + QStringLiteral("/kept.ptprj");
    runWindow([&](QWidget* f) {
        addMedia();
        QString proposed;
        chooseFile(kept, &proposed);
        trigger("PrjSave");
        ASSERT_TRUE(QFileInfo::exists(kept)) << proposed.toStdString();
        // The folder turns into a file: the next save cannot write there, whoever runs it.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        {
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        ASSERT_EQ(ctrl()->AddText(2, -1, u"More"), S_OK);
        QString text;
        // Ok dismisses the error. text must name the path and say that it could not be saved.
        answer(QMessageBox::Ok, &text);
        trigger("PrjSave");
        EXPECT_TRUE(text.contains(kept)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("could not be saved"))) << text.toStdString();
        EXPECT_TRUE(f->isWindowModified()) << "a failed save keeps the project marked as changed";
        EXPECT_EQ(prop("projectPath").toString(), kept);

        QString question;
        // Discard answers the unsaved-changes question and Ok the error that follows, queued in
        // that order.
        answer(QMessageBox::Discard, &question);
        chooseFile(broken);
        answer(QMessageBox::Ok, &text);
        trigger("PrjOpen");
        EXPECT_TRUE(question.startsWith(QStringLiteral("Save changes"))) << question.toStdString();
        EXPECT_TRUE(text.contains(broken))
            << text.toStdString() << " / " << prop("projectPath").toString().toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("could not be opened"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("not a Pictavo project"))) << text.toStdString();
        // The open project's pointer is kept so that the cancelled open below can be checked to
        // leave this same object.
        ITavoProject* open = project();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(prop("projectPath").toString(), kept) << "a failed open keeps the open project";
        EXPECT_TRUE(f->isWindowModified()) << "and its changes";

        // Held by an editor on another computer: Cancel keeps the open project too.
        const QString held = dir + QStringLiteral("/held.ptprj");
        {
            QFile project(held);
            ASSERT_TRUE(project.open(QIODevice::WriteOnly));
            // A minimal XML project, with a lock file beside it named after it with a leading dot
            // and a .lock suffix.
            project.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Pictavo></Pictavo>\n");
        }
        {
            QFile lock(dir + QStringLiteral("/.held.ptprj.lock"));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write("1\nanother-computer\n1\nboot\n");
        }
        answer(QMessageBox::Discard, &question);
        chooseFile(held);
        QString locked;
        onModal<QMessageBox>(
            [&](QMessageBox* box) {
                locked = box->text();
                box->button(QMessageBox::Cancel)->click();
            },
            nullptr, 15000, "ProjectLockedBox");
        trigger("PrjOpen");
        EXPECT_TRUE(locked.contains(QStringLiteral("is open in another Pictavo window"))) << locked.toStdString();
        EXPECT_EQ(project(), open) << "Cancel leaves the open project, not a blank one";
        EXPECT_EQ(prop("projectPath").toString(), kept);

        // A write-protected project is not replaced, whoever runs the editor (also root).
        const QString readOnly = dir + QStringLiteral("/readonly.ptprj");
        chooseFile(readOnly);
        trigger("PrjSaveAs");
        ASSERT_TRUE(QFileInfo::exists(readOnly));
        // The bytes are kept so that the last comparison proves the failed save left the file
        // untouched. If the file could not be opened, the array is empty.
        const QByteArray before = [&] {
            QFile in(readOnly);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }();
        ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                        QFileDevice::ReadOther));
        ASSERT_EQ(ctrl()->AddText(2, -1, u"Even more"), S_OK);
        answer(QMessageBox::Ok, &text);
        trigger("PrjSave");
        EXPECT_TRUE(text.contains(QStringLiteral("write-protected"))) << text.toStdString();
        EXPECT_TRUE(f->isWindowModified());
        QFile in(readOnly);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), before);
    });
}

// The preferences file is read only after runWindow has ended, from the Profile folder under
// XDG_CONFIG_HOME.
TEST(MainWindow, PreviewRatioIsWrittenToThePreferences) {
    runWindow([](QWidget*) {
        trigger("Ratio169");
        EXPECT_TRUE(action("Ratio169")->isChecked());
        EXPECT_FALSE(action("Ratio43")->isChecked());
    });
    QFile prefs(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                QStringLiteral("/Pictavo/Profile/preferences.xml"));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prefs.readAll().contains("<previewRatio>16:9</previewRatio>"));
}

// New pictures and videos take the person's fit mode, fit on a blurred fill until they choose
// another in the Edit menu; the choice is kept in the preferences; new projects end their music
// with their pictures.
TEST(MainWindow, NewPicturesAndVideosTakeThePersonsFitMode) {
    // Gives the fit mode of the clip at index on track 0. It gives 99, a value no expectation
    // uses, when there is no project, group or clip.
    const auto fitOf = [](int32_t index) {
        ITavoVideoGroup* group = nullptr;
        ITavoVideoClip* clip = nullptr;
        if (!project() || project()->GetVideoGroup(&group) < 0 || group->GetClipAt(0, index, &clip) != S_OK)
            return uint32_t(99);
        return clip->GetPropertyBag()->GetULongValue(u"/Fit/Mode", nullptr);
    };
    const QString prefsPath = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                              QStringLiteral("/Pictavo/Profile/preferences.xml");
    // After the removal the first start must check NewClipFit3.
    QFile::remove(prefsPath); // a person's first start: the shipped preferences
    runWindow([&](QWidget*) {
        EXPECT_TRUE(action("NewClipFit3")->isChecked()) << "fit on a blurred fill at first";
        uint32_t musicEnds = 0;
        ASSERT_EQ(project()->GetULong(kTavoMusicEndsWithPictures, &musicEnds), S_OK);
        EXPECT_EQ(musicEnds, 1u) << "a new project ends its music with its pictures";
        addMedia();
        EXPECT_EQ(fitOf(0), 3u);
        EXPECT_EQ(fitOf(2), 3u) << "videos too";
        // The new choice applies only to clips added afterwards. Clip 3 is the fourth visual clip,
        // added after the choice.
        trigger("NewClipFit2");
        EXPECT_TRUE(action("NewClipFit2")->isChecked());
        ASSERT_EQ(ctrl()->AddVisualFile(0, -1, u16(picture(1)).c_str(), 0), S_OK);
        EXPECT_EQ(fitOf(3), 2u);
        EXPECT_EQ(fitOf(0), 3u) << "clips already added keep theirs";
    });
    QFile prefs(prefsPath);
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    // The chosen mode 2 is stored in the preferences as fill.
    EXPECT_TRUE(prefs.readAll().contains("<newClipFit>fill</newClipFit>"));
    runWindow([&](QWidget*) {
        EXPECT_TRUE(action("NewClipFit2")->isChecked()) << "kept for the next start";
        trigger("NewClipFit3"); // the first choice again, for the tests after this one
    });
}

// The first run saves a project. The second passes its path as a command-line argument, and the
// window must open it unmodified with its file name at the start of the title.
TEST(MainWindow, OpensTheProjectNamedOnTheCommandLine) {
    const QString file = scratch(QStringLiteral("command-line")) + QStringLiteral("/given.ptprj");
    runWindow([&](QWidget*) {
        addMedia();
        ASSERT_EQ(ctrl()->SaveProject(file.toStdU16String().c_str()), S_OK);
    });
    runWindow(
        [&](QWidget* f) {
            EXPECT_EQ(videoClips(), 3);
            EXPECT_EQ(prop("projectPath").toString(), file);
            EXPECT_FALSE(f->isWindowModified());
            EXPECT_TRUE(f->windowTitle().startsWith(QStringLiteral("given.ptprj")));
        },
        {file.toStdString()});
}

// Full screen moves the preview into a window of its own and back into the same parent with the
// same geometry. A repeated on or off notice must change nothing.
TEST(MainWindow, FullScreenShowsThePreviewAreaAloneAndPutsItBack) {
    runWindow([](QWidget* f) {
        QWidget* preview = f->findChild<QWidget*>(QStringLiteral("PanelPreview"));
        ASSERT_NE(preview, nullptr);
        QWidget* parent = preview->parentWidget();
        const QRect before = preview->geometry();
        ctrl()->Notify(nullptr, 0, SyncFullScreenOn, nullptr);
        EXPECT_TRUE(preview->isWindow());
        EXPECT_TRUE(preview->windowState() & Qt::WindowFullScreen);
        ctrl()->Notify(nullptr, 0, SyncFullScreenOn, nullptr); // a second enter changes nothing
        ctrl()->Notify(nullptr, 0, SyncFullScreenOff, nullptr);
        EXPECT_FALSE(preview->isWindow());
        EXPECT_EQ(preview->parentWidget(), parent);
        EXPECT_EQ(preview->geometry(), before);
        EXPECT_TRUE(preview->isVisible());
        ctrl()->Notify(nullptr, 0, SyncFullScreenOff, nullptr); // a leave while off changes nothing
        EXPECT_EQ(preview->geometry(), before);
    });
}

TEST(MainWindow, AboutBoxShowsTheVersionAndTheAddresses) {
    runWindow([](QWidget*) {
        QString version, home;
        // The handler matches the dialog named TAboutForm, reads both labels and closes it with
        // its own OK button.
        onModal<QDialog>(
            [&](QDialog* about) {
                version = about->findChild<QLabel*>(QStringLiteral("lblVersion"))->text();
                home = about->findChild<QLabel*>(QStringLiteral("lblHome"))->text();
                about->findChild<QAbstractButton*>(QStringLiteral("ptSBOk"))->click();
            },
            nullptr, 15000, "TAboutForm");
        trigger("ActAbout");
        EXPECT_FALSE(version.isEmpty());
        EXPECT_TRUE(home.contains(QStringLiteral("https://"))) << home.toStdString();
    });
}

// Undo and redo from the Edit menu follow the control's history (the modified mark too); saved
// projects go to the recent list, which survives a restart and marks a project whose file is gone.
TEST(MainWindow, UndoRedoAndTheRecentProjectsList) {
    const QString dir = scratch(QStringLiteral("recent"));
    const QString file = dir + QStringLiteral("/recent one.ptprj");
    runWindow([&](QWidget* f) {
        addMedia();
        // waitFor gives the history time to name the last added action, the caption, in the Undo
        // text.
        ASSERT_TRUE(waitFor([] { return action("ActUndo")->text() == QStringLiteral("Undo Add Caption"); }))
            << action("ActUndo")->text().toStdString();
        EXPECT_TRUE(action("ActUndo")->isEnabled());
        EXPECT_FALSE(action("ActRedo")->isEnabled());
        trigger("ActUndo");
        EXPECT_EQ(textClips(0), 0);
        EXPECT_EQ(action("ActRedo")->text(), QStringLiteral("Redo Add Caption"));
        trigger("ActRedo");
        EXPECT_EQ(textClips(0), 1);
        EXPECT_EQ(videoClips(), 3);

        chooseFile(file);
        trigger("PrjSave");
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(file); }));
        EXPECT_FALSE(prop("modifiedProject").toBool());
        // The expectations tie modifiedProject to the saved point in the history: an undo past it
        // sets the mark and a redo back to it clears it.
        trigger("ActUndo");
        EXPECT_TRUE(prop("modifiedProject").toBool()) << "undoing past the save changes the project";
        trigger("ActRedo");
        EXPECT_FALSE(prop("modifiedProject").toBool()) << "redoing back to the saved state does not";
        ASSERT_FALSE(prop("recentProjects").toStringList().isEmpty());
        EXPECT_EQ(prop("recentProjects").toStringList().first(), QFileInfo(file).absoluteFilePath());
        f->close();
        EXPECT_TRUE(waitFor([] { return form() == nullptr; }));
    });
    // The file is deleted between the two runs, so its recent entry points at nothing when the
    // window starts again.
    ASSERT_TRUE(QFile::remove(file));
    runWindow([&](QWidget* f) {
        const QStringList recent = prop("recentProjects").toStringList();
        ASSERT_FALSE(recent.isEmpty()) << "the list survives a restart";
        EXPECT_EQ(recent.first(), QFileInfo(file).absoluteFilePath());
        QAction* entry = action("Recent1");
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->isEnabled()) << "a project whose file is gone is shown disabled";
        // RecentRemoveMissing drops the entries whose files are gone, so the deleted project's
        // path leaves the list.
        trigger("RecentRemoveMissing");
        EXPECT_FALSE(prop("recentProjects").toStringList().contains(QFileInfo(file).absoluteFilePath()));
        f->close();
        EXPECT_TRUE(waitFor([] { return form() == nullptr; }));
    });
}

// Fault: closing the window while files were being added (before the progress dialog shows)
// destroyed the window and ended the libraries while the addition's workers still read the files.
TEST(MainWindow, ClosingWhileFilesAreAddedWaitsForTheAdditionToStop) {
    runWindow([](QWidget* f) {
        // A QPointer becomes null if the window is deleted, so it can show whether the window
        // survived the call.
        QPointer<QWidget> window = f;
        IPictavoCtrl* c = ctrl();
        ASSERT_NE(c, nullptr);
        bool closeAsked = false;
        // A zero-time timer fires only when an event loop runs. closeAsked being true after the
        // call shows that the close was requested while AddVisualFile was still working.
        QTimer::singleShot(0, f, [f, &closeAsked] {
            closeAsked = true;
            f->close(); // from inside the addition's own loop
        });
        const HRESULT hr = c->AddVisualFile(0, -1, u16(fixtures::numberedMp4()).c_str(), 0);
        EXPECT_TRUE(closeAsked);
        ASSERT_TRUE(window) << "the window outlived the addition";
        // Either outcome is accepted: the addition completes, or it is aborted by the close.
        EXPECT_TRUE(hr == S_OK || hr == E_ABORT) << std::hex << hr;
        // The close may finish after the call returns, so the test waits for the window to be
        // deleted or hidden.
        EXPECT_TRUE(waitFor([&] { return !window || !window->isVisible(); }))
            << "and closed once it had stopped";
    });
}

// The material windows' message boxes have their title and text, and their tips the labels of
// the texts file the window hands them.
TEST(MainWindow, MaterialWindowsSpeakWithTheirTexts) {
    runWindow([](QWidget* f) {
        auto* list = f->findChild<QAbstractScrollArea*>(QStringLiteral("GroupList"));
        ASSERT_NE(list, nullptr);
        QString title, text;
        bool missed = false;
        // Every message box is read and closed with Ok. missed is passed to onModal, and the
        // expectation below reads it as no box having appeared.
        onModal<QMessageBox>(
            [&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                box->done(QMessageBox::Ok);
            },
            &missed);
        // The first group is a built-in one: deleting it is refused with a message.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(30, 8));
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_TRUE(waitFor([&] { return !text.isEmpty() || missed; }, 15000));
        EXPECT_FALSE(missed) << "no message box";
        EXPECT_EQ(title, QStringLiteral("Error"));
        EXPECT_TRUE(text.contains(QStringLiteral("Built-in groups cannot be deleted"))) << text.toStdString();
    });
}
