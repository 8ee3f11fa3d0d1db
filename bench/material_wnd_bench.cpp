// The video material window with one group of 2,000 materials whose posters are in the cache:
// Refresh with the first paint, the search filter per keystroke, and painting while scrolling.
// Prints the figures (milliseconds); the targets are 300 ms, 50 ms and 16 ms.
#include "graph/media_type.h"
#include "group_list.h"
#include "material_wnd.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr int kMaterials = 2000;

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Lets the window read the posters that the last paint asked for.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString cache = dir.path() + "/cache/";
    QDir().mkpath(cache);
    const std::filesystem::path data = std::filesystem::path(PICTAVO_APP_DIR) / "sys" / "soft" / "Pictavo";
    CTavoMaterialCtrl ctrl({data, (dir.path() + "/material.db").toStdString(), cache.toStdString()});
    if (!ctrl.Open()) {
        std::fprintf(stderr, "material_wnd_bench: cannot open the catalogue: %s\n", ctrl.LastError().c_str());
        return 1;
    }
    MaterialGroup group;
    group.name = u"Bench";
    group.mainId = 1;
    ctrl.AddGroup(group);
    const char* words[] = {"sunset", "harbour", "forest", "city", "snow", "beach", "market", "garden"};
    for (int i = 0; i < kMaterials; ++i) {
        QImage poster(96, 96, QImage::Format_RGB32);
        poster.fill(QColor::fromHsv(i * 37 % 360, 140, 200));
        const QString posterPath = cache + QString::number(i) + "_Poster.jpg";
        poster.save(posterPath, "JPEG");
        MaterialRecord m;
        m.name = (QString::fromLatin1(words[i % 8]) + QString::number(i) + ".jpg").toStdU16String();
        m.groupId = group.id;
        m.file = (dir.path() + "/" + QString::fromStdU16String(m.name)).toStdU16String();
        m.poster = posterPath.toStdU16String();
        m.description = u"Size: 1920*1080";
        ctrl.AddMaterial(m);
    }

    ITavoMaterialWnd* wnd = nullptr;
    ctrl.GetVideoWnd(&wnd);
    auto* window = dynamic_cast<material::wnd::CTavoMaterialWnd*>(wnd);
    if (!window) {
        std::fprintf(stderr, "material_wnd_bench: no material window\n");
        return 1;
    }
    QWidget host;
    host.resize(360, 720);
    const pt::Rect rect{0, 0, 360, 720};
    window->Create(0x50000000, &rect, &host, 1);
    host.show();
    settle();

    QElapsedTimer t;
    t.start();
    window->Refresh();
    window->List()->viewport()->repaint();
    const double refresh = ms(t);
    settle();

    std::vector<double> keys;
    const QString typed = "harbour1";
    for (int i = 1; i <= typed.size(); ++i) {
        t.restart();
        window->SearchBox()->setText(typed.left(i));
        window->List()->viewport()->repaint();
        keys.push_back(ms(t));
    }
    t.restart();
    window->SearchBox()->clear();
    window->List()->viewport()->repaint();
    keys.push_back(ms(t));
    settle();

    std::vector<double> frames;
    QScrollBar* bar = window->List()->verticalScrollBar();
    for (int step = 0; step < 200 && bar->value() < bar->maximum(); ++step) {
        bar->setValue(bar->value() + 60);
        t.restart();
        window->List()->viewport()->repaint();
        frames.push_back(ms(t));
        settle(); // the posters of the new rows are read between frames
    }
    std::sort(keys.begin(), keys.end());
    std::sort(frames.begin(), frames.end());
    const auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0.0 : s / double(v.size());
    };
    std::printf("material window, %d cells in one group (posters in the cache)\n", kMaterials);
    std::printf("  Refresh + first paint: %8.2f ms   (target < 300)\n", refresh);
    std::printf("  search, per keystroke: %8.2f ms mean, %8.2f ms worst (target < 50)\n", mean(keys),
                keys.back());
    std::printf("  scroll paint (%zu frames): %8.2f ms mean, %8.2f ms worst (target < 16)\n", frames.size(),
                mean(frames), frames.empty() ? 0.0 : frames.back());
    window->Destroy();
    return 0;
}
