// Adding files through the project control, as the file dialog and a drop of many files do: 100
// pictures of 12 megapixels (inspection and poster) and 20 short 720p videos (thumbnail frame and
// poster). Prints the time per file and the longest gap between the timer events of an offscreen
// widget while the files are added (the window must keep running: at most 100 ms).
//
// Then Cancel while a video whose thumbnail frame takes seconds to decode (one key frame, the
// thumbnail 1,000 frames later) is being inspected: prints how long that inspection takes on its
// own and the time from the click on Cancel to the window's control being free again.
//
// Targets on the reference machine: 150 ms per picture, 250 ms per video, timer gap 100 ms; Cancel
// answered within 500 ms however long the inspection takes.
// Fixtures are made once with the ffmpeg tool in build/bench/fixtures.
#include "data/tavo_data.h"
#include "fixtures.h"
#include "media/tavo_media.h"
#include "pictavo_ctrl.h"
#include "ui_config.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace {

struct Result {
    double msPerFile = 0;
    qint64 longestGapMs = 0;
    int added = 0;
};

// Adds the files in one batch while a widget's 10 ms timer runs; measures the largest gap between
// its events.
Result addAll(const QStringList& files) {
    CPictavoCtrl* ctrl = new CPictavoCtrl(); // ended by Release below
    ctrl->NewProject();
    QWidget window;
    window.resize(320, 200);
    window.show();
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        longest = std::max(longest, sinceTick.restart());
        window.update();
    });
    timer.start(10);
    sinceTick.start();
    QElapsedTimer clock;
    clock.start();
    const auto report = ctrl->AddFiles(0, -1, files, CPictavoCtrl::FileRole::Visual, false, &window);
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    longest = std::max(longest, sinceTick.elapsed());
    timer.stop();
    ctrl->Release();
    return {elapsed / std::max<qsizetype>(1, files.size()), longest, report.added};
}

struct CancelResult {
    double inspectionMs = 0; // the slow file added on its own, to the end
    double cancelMs = 0;     // from Cancel to AddFiles returning
    bool cancelled = false;
};

// Adds the slow file once to the end, then again with the progress dialog and clicks its Cancel
// button 1.5 s after the start (well inside the inspection).
CancelResult cancelDuringSlowInspection(const QString& slow) {
    CancelResult r;
    {
        CPictavoCtrl* ctrl = new CPictavoCtrl();
        ctrl->NewProject();
        QElapsedTimer clock;
        clock.start();
        ctrl->AddFiles(0, -1, {slow}, CPictavoCtrl::FileRole::Visual, false);
        r.inspectionMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        ctrl->Release();
    }
    CPictavoCtrl* ctrl = new CPictavoCtrl();
    ctrl->NewProject();
    QWidget window;
    window.resize(320, 200);
    window.show();
    QElapsedTimer sinceCancel;
    QTimer::singleShot(1500, &window, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w))
                if (auto* button = dialog->findChild<QPushButton*>()) {
                    sinceCancel.start();
                    button->click(); // as the user does (QProgressDialog::cancel() tells nobody)
                    return;
                }
    });
    const auto report = ctrl->AddFiles(0, -1, {slow}, CPictavoCtrl::FileRole::Visual, true, &window);
    r.cancelled = report.cancelled && sinceCancel.isValid();
    r.cancelMs = sinceCancel.isValid() ? static_cast<double>(sinceCancel.nsecsElapsed()) / 1e6 : -1;
    ctrl->Release(); // waits for the cancelled inspection's worker
    return r;
}

QStringList copies(const std::string& source, const QString& folder, const QString& pattern, int count) {
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + u'/' + pattern.arg(i, 3, 10, QLatin1Char('0'));
        if (!QFile::exists(path))
            QFile::copy(QString::fromStdString(source), path);
        files << path;
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitTavoMediaLib();
    const QString data = QStringLiteral(PICTAVO_APP_DIR "/sys/soft/Pictavo/Skins/TavoUI/config.xml");
    const QString work = QDir::tempPath() + QStringLiteral("/pictavo-ui-add-bench");
    QDir(work).removeRecursively();
    if (TavoUIConfig().Read(data, work + QStringLiteral("/Projects")) != S_OK) {
        std::fprintf(stderr, "ui_add_bench: cannot read %s\n", qPrintable(data));
        return 1;
    }
    QString schemas = TavoUIConfig().infoLibPath;
    LoadTavoDataInfoLib(reinterpret_cast<const char16_t*>((schemas + u'/').utf16()));

    const std::string photo = fixtures::make(
        "bench-12mp.jpg", {"-f", "lavfi", "-i", "testsrc2=s=4000x3000", "-frames:v", "1", "-q:v", "3"});
    const std::string video = fixtures::make(
        "bench-720p-5s.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=5", "-f", "lavfi", "-i",
                              "sine=frequency=440:duration=5", "-c:v", "libx264", "-preset", "veryfast", "-g",
                              "50", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    if (photo.empty() || video.empty()) {
        std::fprintf(stderr, "ui_add_bench: ffmpeg could not make the fixtures\n");
        return 1;
    }
    const QStringList photos =
        copies(photo, work + QStringLiteral("/photos"), QStringLiteral("photo %1.jpg"), 100);
    const QStringList videos =
        copies(video, work + QStringLiteral("/videos"), QStringLiteral("clip %1.mp4"), 20);

    const Result p = addAll(photos);
    std::printf(
        "add 100 pictures of 12 MP: %.1f ms per picture (target 150), %d added, longest timer gap %lld ms "
        "(target 100)\n",
        p.msPerFile, p.added, static_cast<long long>(p.longestGapMs));
    const Result v = addAll(videos);
    std::printf(
        "add 20 videos of 5 s at 720p: %.1f ms per video (target 250), %d added, longest timer gap %lld ms "
        "(target 100)\n",
        v.msPerFile, v.added, static_cast<long long>(v.longestGapMs));

    // One key frame, then 1,000 frames to decode up to the thumbnail's time (10 s at 100 fps).
    const std::string slow = fixtures::make(
        "bench-slow-thumbnail.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=100:d=11", "-c:v", "libx264",
                                     "-preset", "superfast", "-g", "100000", "-keyint_min", "100000",
                                     "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
    if (slow.empty()) {
        std::fprintf(stderr, "ui_add_bench: ffmpeg could not make the slow video\n");
        return 1;
    }
    const CancelResult c = cancelDuringSlowInspection(QString::fromStdString(slow));
    std::printf("cancel while a video is inspected (%.0f ms on its own): answered in %.1f ms (target 500)%s\n",
                c.inspectionMs, c.cancelMs, c.cancelled ? "" : ", BUT NOT CANCELLED");

    QDir(work).removeRecursively();
    UninitTavoMediaLib();
    const bool ok = p.added == 100 && v.added == 20 && c.cancelled;
    return ok ? 0 : 1;
}
