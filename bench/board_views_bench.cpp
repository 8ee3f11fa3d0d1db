// The storyboard and the timeline with a large project: 1,000 pictures, 1,000 captions on three
// tracks and 50 music clips. Prints, for each view, the time to build it from SyncProjectOpened,
// to paint it once at 1920 × 300, to scroll by a page (and paint), and for the timeline to zoom
// (and paint) and to handle one step of an edge drag (write, check, normalise, notify, paint).
// Each figure is the median of several runs.
//
// Targets: building under 200 ms, a paint under 16 ms, an edge-drag step under 16 ms.
#include "../ui/tools/sample/sample_project.h"
#include "data/tavo_data.h"
#include "pictavo_ctrl.h"
#include "storyboard_wnd.h"
#include "timeline_wnd.h"
#include "ui_config.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kWidth = 1920, kHeight = 300;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of f over kRuns runs.
double measure(const std::function<void()>& f, int runs = kRuns) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

void paint(QWidget* w, QImage& target) {
    w->render(&target);
}

void row(const char* view, const char* what, double ms, double target) {
    std::printf("%-11s %-34s %9.2f ms   (target %.0f ms)%s\n", view, what, ms, target,
                ms > target ? "  OVER" : "");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const QString config = QStringLiteral(PICTAVO_APP_DIR "/sys/soft/Pictavo/Skins/TavoUI/config.xml");
    const QString work = QDir::tempPath() + QStringLiteral("/board-views-bench");
    if (TavoUIConfig().Read(config, work) != S_OK) {
        std::fprintf(stderr, "board_views_bench: cannot read %s\n", qPrintable(config));
        return 1;
    }
    QString schemas = TavoUIConfig().infoLibPath;
    if (!schemas.endsWith(u'/'))
        schemas += u'/';
    if (LoadTavoDataInfoLib(schemas.toStdU16String().c_str()) < 0) {
        std::fprintf(stderr, "board_views_bench: cannot load the schemas from %s\n", qPrintable(schemas));
        return 1;
    }
    // The timeline at 100 pixels per second.
    TavoUIConfig().timeline.units.assign(1, CPtTimeScaleUnit{100, 1000, 2, 0});

    CPictavoCtrl* ctrl = new CPictavoCtrl(); // ended by Release below
    ctrl->NewProject();
    ITavoProject* project = nullptr;
    ctrl->GetProject(&project);
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < 1000; ++i)
        tavoui::sample::addPicture(project, QStringLiteral("/nowhere/picture %1.jpg").arg(i));
    for (int i = 0; i < 1000; ++i)
        tavoui::sample::addCaption(project, uint32_t(i % 3), QStringLiteral("Caption number %1").arg(i));
    for (int i = 0; i < 50; ++i)
        tavoui::sample::addMusic(project, QStringLiteral("/nowhere/music %1.mp3").arg(i), 600000000);
    std::printf("project: 1000 pictures, 1000 captions on 3 tracks, 50 music clips (made in %.0f ms)\n\n",
                double(fill.elapsed()));

    QWidget host;
    host.resize(kWidth, kHeight);
    host.show();
    const pt::Rect rect{0, 0, kWidth, kHeight};
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);

    {
        CPtStoryboardWnd* board = new CPtStoryboardWnd(); // ended by Release
        board->Create(0x10000000, &rect, &host, 1);
        board->SetPictavoCtrl(ctrl);
        QWidget* w = board->GetHwnd();
        row("storyboard", "build from SyncProjectOpened",
            measure([&] { ctrl->Notify(nullptr, kTavoKindProject, SyncProjectOpened, project); }), 200);
        QApplication::processEvents();
        std::printf("storyboard: %d cells\n", board->cellCount());
        row("storyboard", "paint 1920 x 300", measure([&] { paint(w, target); }), 16);
        int pos = 0;
        row("storyboard", "scroll a page and paint", measure([&] {
                pos += board->visibleCells();
                board->scrollTo(pos);
                paint(w, target);
            }),
            16);
        board->Release();
    }
    {
        CPtTimelineWnd* line = new CPtTimelineWnd(); // ended by Release
        line->Create(0x10000000, &rect, &host, 2);
        line->SetPictavoCtrl(ctrl);
        QWidget* w = line->GetHwnd();
        row("timeline", "build from SyncProjectOpened",
            measure([&] { ctrl->Notify(nullptr, kTavoKindProject, SyncProjectOpened, project); }), 200);
        QApplication::processEvents();
        std::printf("timeline: %zu clips, %zu captions on track 1, %zu music clips\n",
                    line->videoLine().tracks[0].items.size(), line->textLine().tracks[0].items.size(),
                    line->audioLine().tracks[0].items.size());
        row("timeline", "paint 1920 x 300", measure([&] { paint(w, target); }), 16);
        int pos = 0;
        row("timeline", "scroll a page and paint", measure([&] {
                pos += line->visibleUnits();
                line->scrollTo(pos);
                paint(w, target);
            }),
            16);
        double zoom = 1.0;
        row("timeline", "zoom (x0.5 / x2) and paint", measure([&] {
                zoom = zoom == 1.0 ? 0.5 : 1.0;
                line->SetZoom(zoom);
                paint(w, target);
            }),
            16);
        // An edge drag of a caption in the middle of the first text track, step by step.
        line->SetZoom(1.0);
        ITavoTextGroup* group = nullptr;
        ITavoTextClip* clip = nullptr;
        project->GetTextGroup(&group);
        group->GetClipAt(0, 200, &clip);
        ctrl->Notify(nullptr, kTavoKindTextClip, SyncSelected, clip);
        line->scrollTo(line->scrollPos() - 2);
        const auto& track = line->textLine().tracks[0];
        const auto& item = track.items[200];
        const QRect r = line->itemRect(track, item);
        const QPoint grab(r.right() - 1, r.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(grab), w->mapToGlobal(QPointF(grab)),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        const int64_t before = item.end - item.start;
        int dx = 0;
        row("timeline", "edge-drag step (write..paint)",
            measure(
                [&] {
                    dx = dx >= 40 ? 10 : dx + 10;
                    const QPointF at(grab.x() + dx, grab.y());
                    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                                     {});
                    QApplication::sendEvent(w, &move);
                    paint(w, target);
                },
                40),
            16);
        std::printf("timeline: the dragged caption lasts %.1f s (was %.1f s)\n",
                    double(item.end - item.start) / 1e7, double(before) / 1e7);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab), w->mapToGlobal(QPointF(grab)),
                            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
        line->Release();
    }
    ctrl->Release();
    return 0;
}
