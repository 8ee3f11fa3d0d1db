// Main window figures, as the launcher runs the application (offscreen): time from the start of
// the process to a painted main window, opening the demo project (about 20 clips of the sample
// media) and a 1,000-clip project until the window has painted them, and the memory of the idle
// window with the demo project open. Targets: 1.5 s, 300 ms, 1.5 s, 200 MB. Prints the figures;
// it asserts nothing.
#include "data/tavo_data.h"
#include "main_window/app_modules.h"
#include "main_window/i_pictavo_mui.h"
#include "plug/plug_auto_ptr.h"
#include "ui/tavo_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();
constexpr int64_t kSec = 10000000;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::u16string u16(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A project of n picture clips (the same sample picture) with their transitions, saved to path.
void writeLargeProject(const std::filesystem::path& path, int n, const std::string& picture) {
    const std::filesystem::path templ = path.parent_path() / "template.ptprj";
    std::ofstream(templ)
        << "<Pictavo><Video><Track level=\"0\"/></Video><Text><Track level=\"0\"/><Track "
           "level=\"1\"/><Track level=\"2\"/></Text><Audio><Track level=\"0\"/></Audio></Pictavo>";
    ITavoProject* p = nullptr;
    CreateTavoProject(&p);
    LoadTavoProject(p, u16(templ.string()).c_str());
    ITavoVideoGroup* video = nullptr;
    p->GetVideoGroup(&video);
    TavoTransDesc d{};
    const std::u16string a = u"{16B280C5-EE70-11D1-9066-00C04FD9189D}";
    std::memcpy(d.action, a.c_str(), (a.size() + 1) * sizeof(char16_t));
    d.duration = 2 * kSec;
    TavoImageInfo img{};
    img.width = 1280;
    img.height = 720;
    img.duration = 5 * kSec;
    ITavoVideoClip* clip = nullptr;
    const std::u16string file = u16(picture);
    for (int i = 0; i < n; ++i)
        video->InsertPictureClip(0, -1, file.c_str(), &img, &d, nullptr, &clip);
    SaveTavoProject(p, u16(path.string()).c_str());
    CloseTavoProject(&p);
}

void run() {
    QWidget* f = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TMainForm"))
            f = w;
    f->repaint();
    std::printf("main window shown and painted %8.1f ms after the start (target 1500 ms)\n",
                msSince(g_start));
    auto* ctrl = reinterpret_cast<IPictavoCtrl*>(f->property("pictavoCtrl").value<quintptr>());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pictavo-mui-bench";
    std::filesystem::create_directories(dir);
    const std::string samples = PICTAVO_SOURCE_DIR "/resources/samples/";

    // The demo project: the sample pictures and videos, captions and music, made once and saved.
    for (const char* name :
         {"Sunrise.jpg", "Aurora.jpg", "Seahorse.jpg", "Lantern.jpg", "Life.jpg", "Spiral.jpg", "Cells.jpg",
          "Bars.jpg", "Zoom.mp4", "Spire.jpg", "Fractal.jpg", "Waves.jpg", "Countdown.mp4", "Signal.jpg"})
        ctrl->AddVisualFile(0, -1, u16(samples + name).c_str(), 0);
    for (int i = 0; i < 5; ++i)
        ctrl->AddText(static_cast<int32_t>(i % 3), -1, u"A caption");
    ctrl->AddAudioFile(0, -1, u16(samples + "Promenade.mp3").c_str(), 0);
    const std::string demo = (dir / "demo.ptprj").string();
    ctrl->SaveProject(u16(demo).c_str());
    const std::string large = (dir / "large.ptprj").string();
    writeLargeProject(large, 1000, samples + "Sunrise.jpg");

    for (const auto& [name, path, target] :
         {std::tuple{"demo project (20 clips)", demo, 300}, std::tuple{"1,000-clip project", large, 1500}}) {
        double best = 1e9;
        HRESULT hr = S_OK;
        for (int round = 0; round < 3; ++round) {
            ctrl->NewProject();
            QApplication::processEvents();
            const auto t0 = Clock::now();
            hr = ctrl->OpenProject(u16(path).c_str());
            f->repaint();
            best = std::min(best, msSince(t0));
        }
        ITavoProject* project = nullptr;
        ITavoVideoGroup* video = nullptr;
        ITavoVideoTrack* track = nullptr;
        ctrl->GetProject(&project);
        const int clips = project && project->GetVideoGroup(&video) >= 0 && video &&
                                  video->GetTrackByLevel(0, &track) >= 0 && track
                              ? track->GetClipCount()
                              : -1;
        std::printf(
            "open the %-24s and paint %8.1f ms (best of 3; target %d ms; result 0x%X, %d video clips)\n",
            name, best, target, static_cast<unsigned>(hr), clips);
    }
    ctrl->OpenProject(u16(demo).c_str());
    f->repaint();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("resident memory, idle with the demo project %8.1f MB (target 200 MB)\n",
                residentKb() / 1024.0);
    ctrl->NewProject();
    // The window asks whether to save the demo project: the answer is no.
    auto* discard = new QTimer(f);
    QObject::connect(discard, &QTimer::timeout, discard, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* b = box->button(QMessageBox::Discard))
                b->click();
    });
    discard->start(10);
    f->close();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    loadApplicationModules(PICTAVO_APP_DIR);
    PlugPtr<I_PictavoMui> mui;
    *mui.fill() = static_cast<I_PictavoMui*>(Plug::CreatePlug("PictavoMui"));
    if (!mui) {
        std::fprintf(stderr, "mui_bench: the main window plug-in is missing\n");
        return 1;
    }
    auto* starter = new QTimer(&app);
    QObject::connect(starter, &QTimer::timeout, starter, [starter] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("TMainForm") && w->isVisible() &&
                !QApplication::activeModalWidget()) {
                starter->stop();
                run();
                return;
            }
    });
    starter->start(1);
    mui->Run(nullptr, "Pictavo");
    return 0;
}
