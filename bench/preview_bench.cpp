// The preview window's figures (needs the ffmpeg command for its fixtures):
// - project playback at the preview size (480 × 360) of a project made from 720p pictures and
//   video with a transition every 3 seconds: frames shown per second and frames dropped over 30 s
//   (targets 25 fps, at most 1 % dropped), and the time from Play to the first frame shown
//   (target 300 ms); the graph is built exactly as the preview window's Play builds it;
// - the still picture of a 12-megapixel picture clip with three effects, composed after a
//   selection change (target 100 ms).
#include "data/tavo_data.h"
#include "des_player.h"
#include "engine/pictavo_engine.h"
#include "fixtures.h"
#include "media/tavo_media.h"
#include "pictavo_ctrl.h"
#include "preview_wnd.h"
#include "renderers/video_renderer.h"
#include "settings/keys.h"
#include "ui_config.h"
#include "video_wnd.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

using pt::settings::Key;

namespace {

constexpr int64_t kSec = 10'000'000;

QString copyTo(const std::string& made, const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    if (!QFile::exists(path))
        QFile::copy(QString::fromStdString(made), path);
    return path;
}

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitTavoMediaLib();
    InitTavoEngineLib();
    const QString data = QStringLiteral(PICTAVO_APP_DIR "/sys/soft/Pictavo/Skins/TavoUI/config.xml");
    const QString work = QDir::tempPath() + QStringLiteral("/pictavo-preview-bench");
    QDir(work).removeRecursively();
    if (TavoUIConfig().Read(data, work + QStringLiteral("/Projects/")) != S_OK) {
        std::fprintf(stderr, "preview_bench: cannot read %s\n", qPrintable(data));
        return 1;
    }
    LoadTavoDataInfoLib(reinterpret_cast<const char16_t*>((TavoUIConfig().infoLibPath + u'/').utf16()));

    const std::string picture = fixtures::make(
        "bench-720p.jpg", {"-f", "lavfi", "-i", "testsrc2=s=1280x720", "-frames:v", "1", "-q:v", "3"});
    const std::string video = fixtures::make(
        "bench-720p-5s.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=5", "-f", "lavfi", "-i",
                              "sine=frequency=440:duration=5", "-c:v", "libx264", "-preset", "veryfast", "-g",
                              "50", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    const std::string photo = fixtures::make(
        "bench-12mp.jpg", {"-f", "lavfi", "-i", "testsrc2=s=4000x3000", "-frames:v", "1", "-q:v", "3"});
    if (picture.empty() || video.empty() || photo.empty()) {
        std::fprintf(stderr, "preview_bench: ffmpeg could not make the fixtures\n");
        return 1;
    }

    auto* ctrl = new CPictavoCtrl(); // ended by Release
    ctrl->NewProject();
    ITavoProject* project = nullptr;
    ctrl->GetProject(&project);
    // Pictures and videos (trimmed), alternating, each as long as 3 s plus its outgoing
    // transition, which overlaps the next clip: one transition every 3 seconds of the movie.
    for (int i = 0; i < 14; ++i) {
        const QString file =
            i % 2 == 0 ? copyTo(picture, work + QStringLiteral("/media"), QStringLiteral("p%1.jpg").arg(i))
                       : copyTo(video, work + QStringLiteral("/media"), QStringLiteral("v%1.mp4").arg(i));
        ctrl->AddVisualFile(0, -1, file.toStdU16String().c_str(), 0);
    }
    ITavoVideoGroup* group = nullptr;
    project->GetVideoGroup(&group);
    ITavoVideoTrack* track = nullptr;
    group->GetTrackByLevel(0, &track);
    const int32_t clips = track ? track->GetClipCount() : 0;
    for (int32_t i = 0; i < clips; ++i) {
        ITavoVideoClip* clip = nullptr;
        group->GetClipAt(0, i, &clip);
        ITavoVideoTrans* out = nullptr;
        int64_t overlap = 0;
        if (clip->GetNextTransition(&out) == S_OK && out)
            out->GetPropertyBag()->GetInt64(pt::settings::path(Key::RenderDuration), &overlap);
        IPtDataPropertyBag* bag = clip->GetPropertyBag();
        if (clip->GetMediaKind() == kTavoMediaPicture)
            bag->SetInt64(pt::settings::path(Key::RenderDuration), 3 * kSec + overlap);
        else
            bag->SetInt64(pt::settings::path(Key::TrimEnd), std::min<int64_t>(5 * kSec, 3 * kSec + overlap));
        clip->Normalize(true);
    }
    const double seconds = project->GetRenderDuration() / double(kSec);
    std::printf("project: %d clips of 720p pictures and video, %.1f s, a transition every %.1f s\n", clips,
                seconds, clips > 1 ? seconds / clips : 0.0);

    // Playback at the preview size, built as the preview window's Play builds it.
    {
        QWidget window;
        window.resize(480, 360);
        window.show();
        CPtPreviewWnd view;
        MediaFormat format = view.Format();
        CPtDESPlayer player;
        player.SetMediaFormat(format);
        PtBuildSource source;
        source.kind = PtSourceKind::Project;
        source.project = project;
        const pt::Rect rect{0, 0, 480, 360};
        QElapsedTimer clock;
        clock.start();
        if (FAILED(player.Build(source, &window, nullptr, &rect))) {
            std::fprintf(stderr, "preview_bench: the project cannot be built\n");
            return 1;
        }
        auto* vmr = static_cast<pt::VideoRenderer*>(player.graph()->findFilterByName(u"VMR"));
        while (vmr && vmr->framesRendered() == 0 && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        const qint64 firstFrame = clock.elapsed();
        const int64_t shown0 = vmr->framesRendered(), dropped0 = vmr->framesDropped();
        QElapsedTimer run;
        run.start();
        int32_t state = kPlayRunning;
        while (run.elapsed() < 30000 && state != kPlayStopped) {
            pump(100);
            state = player.state();
        }
        const double elapsed = run.elapsed() / 1000.0;
        const int64_t shown = vmr->framesRendered() - shown0, dropped = vmr->framesDropped() - dropped0;
        std::printf(
            "playback at 480 x 360 over %.1f s: %.1f frames shown per second (target 25), %lld dropped "
            "(%.2f %%, target at most 1 %%)\n",
            elapsed, shown / elapsed, static_cast<long long>(dropped),
            shown + dropped > 0 ? 100.0 * dropped / double(shown + dropped) : 0.0);
        std::printf("time from Play to the first frame shown: %lld ms (target 300)\n",
                    static_cast<long long>(firstFrame));
        player.Teardown();
    }

    // The still picture of a 12-megapixel picture clip with three effects after a selection change
    // (two such clips alternate, so every selection decodes its picture).
    {
        ctrl->NewProject();
        ctrl->GetProject(&project);
        for (int i = 0; i < 2; ++i)
            ctrl->AddVisualFile(
                0, -1,
                copyTo(photo, work + QStringLiteral("/photos"), QStringLiteral("photo%1.jpg").arg(i))
                    .toStdU16String()
                    .c_str(),
                0);
        project->GetVideoGroup(&group);
        ITavoVideoClip* photos[2] = {};
        for (int i = 0; i < 2; ++i) {
            group->GetClipAt(0, i, &photos[i]);
            IPtDataPropertyBag* bag = photos[i]->GetPropertyBag();
            bag->SetULong(pt::settings::path(Key::BlurEnable), 1);
            bag->SetLong(pt::settings::path(Key::BlurRadius), 3);
            bag->SetULong(pt::settings::path(Key::BrightnessContrastEnable), 1);
            bag->SetLong(pt::settings::path(Key::Brightness), 20);
            bag->SetLong(pt::settings::path(Key::Contrast), 10);
            bag->SetULong(pt::settings::path(Key::HslEnable), 1);
            bag->SetLong(pt::settings::path(Key::HslSaturation), 30);
        }
        QWidget host;
        host.resize(1280, 600);
        host.show();
        auto* view = new CPtPreviewWnd(); // ended by Release
        const pt::Rect rect{0, 0, 1280, 600};
        view->Create(0x10000000, &rect, &host, 1);
        view->SetPictavoCtrl(ctrl);
        QApplication::processEvents();
        std::vector<double> times;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, photos[i % 2]);
            const QImage still = view->VideoWnd()->StillPicture();
            times.push_back(t.nsecsElapsed() / 1e6);
            if (still.isNull()) {
                std::fprintf(stderr, "preview_bench: no still picture\n");
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        const QSize area = view->VideoWnd()->PictureArea().size();
        std::printf(
            "still picture of a 12 MP clip with three effects at %d x %d after a selection change: median "
            "%.1f ms, longest %.1f ms (target 100)\n",
            area.width(), area.height(), times[times.size() / 2], times.back());
        view->Release();
    }
    ctrl->Release();
    return 0;
}
