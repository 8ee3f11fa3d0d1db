// Create mode on the one export run: the table of destinations that pictavo-render's tests run
// too, the message at the end with Play and Open Folder (through a recording URL handler), the
// elapsed and remaining time, the movie named after the project, and what a running conversion
// locks: the commands that change the project, and the order of the questions at exit.
#include "convert_harness.h"
#include "export_destinations.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <filesystem>
#include <sys/stat.h>

using namespace mui;
namespace fs = std::filesystem;

namespace {

// Stands in for the desktop's "open": records the URLs the window asks it to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // The constructor registers this object for file URLs and the destructor removes the
    // registration. The handler therefore lasts exactly as long as the recorder on the test's
    // stack.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Local paths in the order the window asked to open them.
    QStringList opened;
public slots:
    // Called by slot name through the handler registration. toLocalFile turns a file URL into a
    // plain path, so tests can compare it with the output file and its folder.
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

// Gives null when the form has no child box of that object name, and every caller asserts against
// that.
QMessageBox* movieReadyBox() {
    return form()->findChild<QMessageBox*>(QStringLiteral("MovieReadyBox"));
}

// Starts the conversion to output and waits until it has ended by itself.
void convertTo(const QString& output) {
    // The path is typed into the field directly, so no file dialog is involved.
    child<QLineEdit>("edtOutputPath")->setText(output);
    trigger("StartConvert");
    // An ASSERT in a void helper returns only from the helper. The calling test carries on after a
    // failure.
    ASSERT_TRUE(waitFor([] { return !engineRuns(); }, 120000)) << "the conversion never finished";
}

// A show of pictures long enough (four minutes at 160 x 120) to watch its conversion for a few
// seconds.
void addLongProject() {
    // The 50 clips alternate between the two pictures. i % 2 runs 0, 1, 0, 1, so 1 + i % 2 picks
    // picture 1, 2, 1, 2.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(ctrl()->AddVisualFile(0, -1, u16(picture(1 + i % 2)).c_str(), 0), S_OK);
}

} // namespace

// Runs every case of the shared destination table. A case with an empty refusal must convert after
// a Yes to the replace question and then show the finished box. Any other case must be refused
// before the engine starts, with a message quoting the destination and the case's refusal text.
TEST(ExportWindow, TheDestinationsOfTheConverterTableGetTheSameVerdict) {
    writeSmallProfile();
    const fs::path dir = scratch(QStringLiteral("destinations")).toStdString();
    fs::create_directory(dir / "media");
    fs::copy_file(fixtures::numberedMp4(), dir / "media" / "c.mp4");
    const exportcases::Fixture f = exportcases::makeFixture(dir);
    // The input's contents are kept so expectAftermath can compare them after the window has
    // closed.
    const std::string before = exportcases::contents(f.input);
    UrlRecorder urls;
    runWindow([&](QWidget*) {
        ASSERT_EQ(ctrl()->AddVisualFile(0, -1, u16(picture(1)).c_str(), 0), S_OK);
        // The project refers to the fixture's input as a clip while all the destinations are
        // tried.
        ASSERT_EQ(ctrl()->AddVisualFile(0, -1, u16(f.input.string()).c_str(), 0), S_OK);
        prepareCreateMode(QString::fromStdString((dir / "first.mp4").string()));
        for (const exportcases::DestinationCase& c : exportcases::destinationCases()) {
            SCOPED_TRACE(c.name);
            const QString destination = QString::fromStdString(c.destination(f).string());
            QString text;
            if (c.refusal.empty()) {
                // The expectation below requires this replace question for every accepted case, so
                // each accepted destination already exists when its conversion starts.
                answer(QMessageBox::Yes, &text); // the question before replacing a file
                convertTo(destination);
                EXPECT_EQ(text, QStringLiteral("The file is already exists,replace it?"));
                QMessageBox* box = movieReadyBox();
                ASSERT_NE(box, nullptr) << "the message at the end";
                box->close();
                continue;
            }
            // Ok dismisses the refusal, and text receives its wording.
            answer(QMessageBox::Ok, &text);
            child<QLineEdit>("edtOutputPath")->setText(destination);
            trigger("StartConvert");
            EXPECT_FALSE(engineRuns()) << "refused before any export";
            // The destination appears in quotes. For /tmp/x/a.mp4 the text must contain
            // "/tmp/x/a.mp4" could not be made.
            EXPECT_TRUE(text.contains(QStringLiteral("\"%1\" could not be made").arg(destination))) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromStdString(c.refusal))) << text.toStdString();
        }
    });
    exportcases::expectAftermath(f, before);
    // Play and Open Folder are never clicked in this test, so any recorded URL would mean the
    // window opened something by itself.
    EXPECT_EQ(urls.opened, QStringList{}) << "nothing was opened unasked";
}

TEST(ExportWindow, TheFinishedMessagePlaysOrOpensTheFolderAndTheMovieIsNamedAfterTheProject) {
    writeSmallProfile();
    const QString dir = scratch(QStringLiteral("finished"));
    UrlRecorder urls;
    runWindow([&](QWidget*) {
        addLongProject();
        // Create mode is first entered with PtProject.mp4. Once Save As has named the project,
        // PrjConvert proposes Lisbon Holiday.mp4 in the same folder.
        prepareCreateMode(dir + QStringLiteral("/PtProject.mp4"));
        trigger("PrjEdit");
        // Once the project has a name, entering create mode again names the movie after it.
        chooseFile(dir + QStringLiteral("/Lisbon Holiday.ptprj"));
        trigger("PrjSaveAs");
        trigger("PrjConvert");
        const QString output = dir + QStringLiteral("/Lisbon Holiday.mp4");
        EXPECT_EQ(child<QLineEdit>("edtOutputPath")->text(), output);

        trigger("StartConvert");
        ASSERT_TRUE(engineRuns());
        auto* time = child<QLabel>("ProgressTime");
        // Waits until the label holds a real estimate: it must say left and no longer show --:--.
        // The long project keeps the run going long enough for that.
        ASSERT_TRUE(waitFor([&] { return time->text().contains(QStringLiteral("left")) &&
                                          !time->text().contains(QStringLiteral("--:--")); },
                            60000))
            << time->text().toStdString();
        EXPECT_TRUE(time->text().contains(QStringLiteral("elapsed"))) << time->text().toStdString();
        ASSERT_TRUE(waitFor([] { return !engineRuns(); }, 120000));
        QMessageBox* box = movieReadyBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("The movie is ready"));
        EXPECT_TRUE(box->informativeText().contains(output)) << box->informativeText().toStdString();
        // PlayMovie hands the movie itself to the recorded handler. Later OpenMovieFolder hands
        // over its folder, so opened grows to the movie and then the folder.
        box->findChild<QPushButton*>(QStringLiteral("PlayMovie"))->click();
        EXPECT_EQ(urls.opened, QStringList{output});

        // The movie exists now, so the second conversion asks to replace it. The Yes is queued
        // first.
        answer(QMessageBox::Yes);
        convertTo(output);
        box = movieReadyBox();
        ASSERT_NE(box, nullptr);
        box->findChild<QPushButton*>(QStringLiteral("OpenMovieFolder"))->click();
        EXPECT_EQ(urls.opened, (QStringList{output, dir}));
    });
    EXPECT_TRUE(exportcases::isMovie((dir + QStringLiteral("/Lisbon Holiday.mp4")).toStdString()));
}

// StartConvert must disable the commands that change the project at once. Triggering them anyway
// must change neither the project's length nor create mode.
TEST(ExportWindow, NothingChangesTheProjectFromTheStartOfAConversionToItsEnd) {
    writeSmallProfile();
    const QString dir = scratch(QStringLiteral("locked"));
    runWindow([&](QWidget*) {
        addLongProject();
        // The render duration serves as a fingerprint of the project's content before the start.
        const int64_t length = project()->GetRenderDuration();
        prepareCreateMode(dir + QStringLiteral("/locked.mp4"));
        ASSERT_TRUE(action("ActUndo")->isEnabled()) << "there is an edit to undo";
        trigger("StartConvert");
        ASSERT_TRUE(engineRuns());
        for (const char* name : {"PrjEdit", "ActUndo", "PrjNew", "PrjOpen", "PrjClose", "PrjAddVideo", "PrjAddText"})
            EXPECT_FALSE(action(name)->isEnabled()) << name << " at once after the start";
        // Both are triggered while disabled to prove that the lock holds and not only that the
        // menu looks locked.
        trigger("ActUndo");
        trigger("PrjEdit");
        EXPECT_EQ(project()->GetRenderDuration(), length) << "undo did nothing";
        EXPECT_TRUE(form()->property("createMode").toBool()) << "create mode stays";
        ASSERT_TRUE(waitFor([] { return !engineRuns(); }, 120000));
        EXPECT_TRUE(action("ActUndo")->isEnabled());
        EXPECT_TRUE(action("PrjEdit")->isEnabled());
    });
}

// Closing during a conversion asks the stop question first and the save question second. A Cancel
// to the second must undo the whole exit, so the window, the running engine and the finished movie
// all survive.
TEST(ExportWindow, ExitAsksAboutTheConversionAndTheChangesBeforeDoingEither) {
    writeSmallProfile();
    const QString dir = scratch(QStringLiteral("exit"));
    runWindow([&](QWidget*) {
        addLongProject();
        prepareCreateMode(dir + QStringLiteral("/exit.mp4"));
        trigger("StartConvert");
        ASSERT_TRUE(engineRuns());
        QString first, second;
        // Answers are queued in the order the boxes are expected: first takes the stop question
        // and second the save question.
        answer(QMessageBox::Yes, &first);
        answer(QMessageBox::Cancel, &second);
        form()->close();
        EXPECT_EQ(first, QStringLiteral("Are you sure to stop converting"));
        EXPECT_TRUE(second.startsWith(QStringLiteral("Save changes"))) << second.toStdString();
        ASSERT_NE(form(), nullptr) << "Cancel keeps the window";
        EXPECT_TRUE(engineRuns()) << "and the conversion";
        // The pause button, not continue, is shown, so the conversion is running rather than
        // sitting paused.
        EXPECT_TRUE(child<QWidget>("ptSBPause")->isVisible()) << "running again, not paused";
        ASSERT_TRUE(waitFor([] { return !engineRuns(); }, 120000));
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/exit.mp4"))) << "the conversion went on to its end";
    });
}

// Media that are there but are no files are named for what they are, not as missing.
TEST(Messages, MediaThatAreNoFilesAreNamedForWhatTheyAre) {
    const QString dir = scratch(QStringLiteral("fifo-media"));
    const std::string pictureFile = (dir + QStringLiteral("/a.jpg")).toStdString();
    fs::copy_file(picture(1), pictureFile);
    const QString projectFile = dir + QStringLiteral("/fifo.ptprj");
    runWindow([&](QWidget*) {
        ASSERT_EQ(ctrl()->AddVisualFile(0, -1, u16(pictureFile).c_str(), 0), S_OK);
        ASSERT_EQ(ctrl()->SaveProject(projectFile.toStdU16String().c_str()), S_OK);
        fs::remove(pictureFile);
        // The picture is replaced by a named pipe of the same name. The project's path then exists
        // but is no regular file. mkfifo returns 0 on success.
        ASSERT_EQ(::mkfifo(pictureFile.c_str(), 0600), 0);
        QString text, details;
        // Discard is queued in case opening asks about unsaved changes first.
        answer(QMessageBox::Discard);
        chooseFile(projectFile);
        // The handler matches the box named MissingMediaBox, reads its main and detail texts, and
        // cancels the open.
        onModal<QMessageBox>(
            [&](QMessageBox* box) {
                text = box->text();
                details = box->informativeText();
                box->button(QMessageBox::Cancel)->click();
            },
            nullptr, 15000, "MissingMediaBox");
        trigger("PrjOpen");
        EXPECT_EQ(text, QStringLiteral("A media file of this project cannot be used.")) << text.toStdString();
        EXPECT_TRUE(details.contains(QStringLiteral("a.jpg (a FIFO (named pipe), not a media file)")))
            << details.toStdString();
    });
}

#include "export_window_test.moc"
