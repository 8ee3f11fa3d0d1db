// Create mode through the plug-in: a conversion with a small user profile to a temporary folder
// (the movie checked with ffprobe), pause and continue, stop answered No and Yes, a failing
// conversion, and the shut-down countdown with a stand-in for the power-off.
#include "convert_harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

using namespace mui;
namespace fs = std::filesystem;


// Walks one conversion from start to its own end. The start swaps the typed extension for the
// profile's. Pause and continue swap the two toolbar buttons. A No to the stop question leaves the
// engine running. Once the run finishes, only the finished movie may be left in the folder.
TEST(Conversion, MakesTheMovieWithPauseContinueAndStopAnsweredNo) {
    // The ffprobe checks after the window closes expect the movie made with this profile to be 160
    // wide and 120 high, with an audio stream.
    writeSmallProfile();
    const QString dir = scratch(QStringLiteral("convert"));
    const QString output = dir + QStringLiteral("/movie.mp4");
    runWindow([&](QWidget*) {
        addProject(picture(1));
        prepareCreateMode(dir + QStringLiteral("/movie.avi"));
        EXPECT_EQ(child<QLineEdit>("edtOutputPath")->text(), dir + QStringLiteral("/movie.avi"));
        trigger("StartConvert");
        EXPECT_EQ(child<QLineEdit>("edtOutputPath")->text(), output)
            << "the profile's extension replaces the typed one";
        ASSERT_TRUE(engineRuns());
        EXPECT_TRUE(child<QWidget>("PanelConvert")->isVisible());
        EXPECT_FALSE(action("PrjNew")->isEnabled()) << "no new project while converting";

        trigger("PauseConvert");
        EXPECT_TRUE(child<QWidget>("ptSBContinue")->isVisible());
        EXPECT_FALSE(child<QWidget>("ptSBPause")->isVisible());
        // The predicate is never true, so this only runs the event loop for 300 ms and the
        // conversion stays paused for that time.
        waitFor([] { return false; }, 300);
        trigger("ContinueConvert");
        EXPECT_TRUE(child<QWidget>("ptSBPause")->isVisible());

        QString question;
        // The answer is set up before the command because the stop question is modal and appears
        // while the trigger runs. question receives the box's text so it can be compared
        // afterwards.
        answer(QMessageBox::No, &question);
        trigger("StopConvert");
        EXPECT_EQ(question, QStringLiteral("Are you sure to stop converting"));
        ASSERT_TRUE(engineRuns()) << "No goes on converting";

        // The run gets up to two minutes to end by itself. Afterwards the converted panel shows,
        // the converting property is false and the project commands come back.
        ASSERT_TRUE(waitFor([] { return !engineRuns(); }, 120000)) << "the conversion never finished";
        EXPECT_TRUE(child<QWidget>("PanelConverted")->isVisible());
        EXPECT_FALSE(form()->property("converting").toBool());
        EXPECT_TRUE(action("PrjEdit")->isEnabled());
        // The comparison fails if any other file is in the folder, such as an intermediate file of
        // the run.
        EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("movie.mp4")}) << "no temporary file is left";
    });
    // ffprobe runs after the window is gone, on the file kept in the scratch folder.
    // noprint_wrappers makes it print plain key=value lines, which the finds below search.
    const std::string probe = fixtures::capture({"ffprobe", "-v", "error", "-show_entries",
                                                 "stream=codec_type,width,height:format=duration", "-of",
                                                 "default=noprint_wrappers=1", output.toStdString()});
    EXPECT_NE(probe.find("width=160"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=120"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
    // The number starts 9 characters after the match, the length of "duration=". std::stod stops
    // at the line end, so "duration=10.000000" gives 10.0, which is above the 8-second bound.
    const auto at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    EXPECT_GT(std::stod(probe.substr(at + 9)), 8.0) << probe;
}

// The picture is copied into the scratch folder so the test may delete it between the two runs. A
// Yes to the stop question must end the engine at once. The second run must fail on the vanished
// picture. Neither run may leave an .mp4 behind.
TEST(Conversion, StopAnsweredYesAndAFailureLeaveNothingAtTheDestination) {
    writeSmallProfile();
    const QString dir = scratch(QStringLiteral("stop"));
    const std::string doomed = (dir + QStringLiteral("/doomed.jpg")).toStdString();
    fs::copy_file(picture(1), doomed);
    runWindow([&](QWidget*) {
        addProject(doomed);
        prepareCreateMode(dir + QStringLiteral("/stopped.mp4"));
        trigger("StartConvert");
        ASSERT_TRUE(engineRuns());
        answer(QMessageBox::Yes);
        trigger("StopConvert");
        EXPECT_FALSE(engineRuns());
        EXPECT_TRUE(child<QWidget>("PanelConverted")->isVisible());
        EXPECT_TRUE(filesIn(dir).filter(QStringLiteral(".mp4")).isEmpty())
            << filesIn(dir).join(u' ').toStdString();

        // A picture of the project disappears: the conversion fails and says why.
        fs::remove(doomed);
        QString text;
        answer(QMessageBox::Ok, &text);
        trigger("StartConvert");
        // Neither wait is asserted. If the run or the message never comes, the expectations below
        // report what the text held.
        waitFor([] { return !engineRuns(); }, 60000);
        waitFor([&] { return !text.isEmpty(); }, 5000);
        EXPECT_TRUE(text.contains(QStringLiteral("could not be made"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("doomed.jpg"))) << text.toStdString();
        EXPECT_FALSE(engineRuns());
        EXPECT_TRUE(filesIn(dir).filter(QStringLiteral(".mp4")).isEmpty())
            << filesIn(dir).join(u' ').toStdString();
    });
}

// Stands in for the system's power-off.
class PowerOffProbe : public QObject {
    Q_OBJECT
public:
    // Counts the power-off requests the window made while the countdown ran.
    int calls = 0;
public slots:
    void powerOff() { ++calls; }
};

TEST(Conversion, ShutDownCountdownAsksForThePowerOffAfterTwentySeconds) {
    writeSmallProfile();
    const QString dir = scratch(QStringLiteral("shutdown"));
    PowerOffProbe probe;
    // The probe lives on this test's stack. The property is cleared at the end so no later code
    // finds a pointer to it.
    app().setProperty("pictavo.powerOff", QVariant::fromValue<QObject*>(&probe));
    runWindow([&](QWidget*) {
        // A single picture added straight through the control keeps the conversion short.
        ASSERT_EQ(ctrl()->AddVisualFile(0, -1, u16(picture(1)).c_str(), 0), S_OK);
        prepareCreateMode(dir + QStringLiteral("/short.mp4"));
        child<QCheckBox>("cbShutDown")->setChecked(true);
        QStringList labels;
        int callsBeforeCancel = -1;
        // The handler is set up before StartConvert because the countdown dialog, named
        // TAutoShutDown_Form1, appears modally when the conversion ends. It calls Tick by hand
        // instead of waiting real seconds, so 25 ticks take no time.
        onModal<QDialog>(
            [&](QDialog* dialog) {
                auto* time = dialog->findChild<QLabel*>(QStringLiteral("TimeLabel"));
                // Twenty ticks record twenty labels. The expectations below require the first to
                // read 00: 00: 20 and the last 00:00:00, the only one without spaces after the
                // colons.
                for (int i = 0; i < 20; ++i) {
                    QMetaObject::invokeMethod(dialog, "Tick");
                    labels << time->text();
                }
                // Seconds after the end of the countdown ask for nothing more.
                for (int i = 0; i < 5; ++i)
                    QMetaObject::invokeMethod(dialog, "Tick");
                // The count is taken before Cancel is clicked, so it reflects the ticks alone.
                callsBeforeCancel = probe.calls;
                dialog->findChild<QAbstractButton*>(QStringLiteral("CancelButton"))->click();
            },
            nullptr, 120000, "TAutoShutDown_Form1");
        trigger("StartConvert");
        // The value stays -1 until the dialog handler has run, so this also proves the countdown
        // dialog appeared.
        ASSERT_TRUE(waitFor([&] { return callsBeforeCancel >= 0; }, 120000));
        ASSERT_EQ(labels.size(), 20);
        EXPECT_EQ(labels.first(), QStringLiteral("00: 00: 20"));
        EXPECT_EQ(labels.at(1), QStringLiteral("00: 00: 19"));
        EXPECT_EQ(labels.last(), QStringLiteral("00:00:00"));
        EXPECT_EQ(callsBeforeCancel, 1) << "one power-off request at the end of the countdown, sent once";
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/short.mp4")));
    });
    app().setProperty("pictavo.powerOff", QVariant());
}

#include "convert_test.moc"
