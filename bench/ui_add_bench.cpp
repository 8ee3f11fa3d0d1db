// Adding files through the project control, as the file dialog and a drop of many files do: 100
// pictures of 12 megapixels (inspection and poster) and 20 short 720p videos (thumbnail frame and
// poster). Prints the time per file and the longest gap between the timer events of an offscreen
// widget while the files are added (the window must keep running: at most 100 ms).
//
// Targets on the reference machine: 150 ms per picture, 250 ms per video, timer gap 100 ms.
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
    QDir(work).removeRecursively();
    UninitTavoMediaLib();
    const bool ok = p.added == 100 && v.added == 20;
    return ok ? 0 : 1;
}
