// The storyboard and the timeline with a sample project (pictures, a video with sound, captions on
// three tracks, music): storyboard.png with a selected clip, timeline.png at zoom 1 with a selected
// caption and timeline-zoom.png at zoom 0.5.
#include "board_views.h"

#include "../sample/sample_project.h"
#include "media/tavo_media.h"
#include "pictavo_ctrl.h"
#include "storyboard_wnd.h"
#include "timeline_wnd.h"
#include "ui_config.h"
#include "ui_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

namespace {

// A landscape of sky, sun and ground in the given colours.
QImage landscape(QColor sky, QColor horizon, QColor ground, QColor sun) {
    // The canvas is fixed at 640×480. The sky band fills the top 300 rows, and the hills drawn
    // afterwards cover it from row 265 down, because their ridge swings 25 pixels either side of
    // row 290.
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 300);
    g.setColorAt(0, sky);
    g.setColorAt(1, horizon);
    p.fillRect(0, 0, 640, 300, g);
    // The sun is a radial glow centred at (420, 250) with radius 90 that fades to transparent. It
    // is painted over the same band, so the sky gradient shows through around it.
    QRadialGradient glow(QPointF(420, 250), 90);
    glow.setColorAt(0, sun);
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(0, 0, 640, 300, glow);
    p.setBrush(ground);
    p.setPen(Qt::NoPen);
    QPolygonF hills;
    hills << QPointF(0, 480) << QPointF(0, 300);
    // This places one ridge point every 40 pixels from x = 0 to 640, which makes 17 points. For
    // example, x = 0 gives y = 290 and x = 140 gives about 290 + 25·sin(1.56) ≈ 315. The polygon
    // starts and ends at the bottom corners, so it closes along the bottom edge.
    for (int x = 0; x <= 640; x += 40)
        hills << QPointF(x, 290 + 25 * std::sin(x / 90.0));
    hills << QPointF(640, 480);
    p.drawPolygon(hills);
    return image;
}

// Each of the five rounds processes events once and then keeps processing them for 20 ms. That
// adds up to at least about 100 ms, so work queued during one round is handled in a later round
// before the grab.
void settle() {
    // Posters and icons are decoded on the next turn of the event loop.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20)
            QApplication::processEvents();
    }
}

// Settles first so the grab shows the decoded posters and icons. When the PNG cannot be written it
// reports the path on stderr and returns false; the caller folds each result in with &=.
bool save(QWidget* w, const QString& path) {
    settle();
    const bool ok = w->grab().save(path, "PNG");
    if (!ok)
        std::fprintf(stderr, "tavoui-snapshot: cannot write %s\n", qPrintable(path));
    return ok;
}

} // namespace

// Builds a throwaway project and shows it first in a storyboard and then in a timeline, each
// inside a plain host widget, grabbing three PNGs into out. It returns false early only when the
// schemas, the media library or the project cannot be set up; otherwise it returns the combined
// result of the saves.
bool SnapshotBoardViews(const QString& out) {
    CTavoUIConfig& config = TavoUIConfig();
    QString schemas = config.infoLibPath;
    // The schema path is used as a folder, so a trailing slash is ensured.
    if (!schemas.endsWith(u'/'))
        schemas += u'/';
    // Because || short-circuits, the media library is initialised only after the schemas have
    // loaded. A negative result from either call stops the snapshot.
    if (LoadTavoDataInfoLib(schemas.toStdU16String().c_str()) < 0 || InitTavoMediaLib() < 0) {
        std::fprintf(stderr, "tavoui-snapshot: cannot load the property schemas from %s\n",
                     qPrintable(schemas));
        return false;
    }
    // Generated media goes into a fixed folder under the temp directory. mkpath does nothing if
    // the folder already exists, and files with the same names are overwritten on each run.
    const QString media = QDir::tempPath() + QStringLiteral("/tavoui-snapshot-media");
    QDir().mkpath(media);
    struct Picture {
        const char* name;
        QColor sky, horizon, ground, sun;
    };
    // Two of these pictures are added before the video and two after it.
    const Picture pictures[] = {
        {"Harbour at dawn.png", QColor(0x3B, 0x4E, 0x8C), QColor(0xF2, 0xA6, 0x7A), QColor(0x20, 0x3A, 0x4A),
         QColor(255, 220, 160)},
        {"Dunes.png", QColor(0x6F, 0xA8, 0xDC), QColor(0xE8, 0xD8, 0xB0), QColor(0xC8, 0x96, 0x50),
         QColor(255, 250, 230)},
        {"Pine forest.png", QColor(0x5A, 0x8F, 0xB8), QColor(0xB8, 0xD4, 0xE0), QColor(0x23, 0x4D, 0x2E),
         QColor(255, 255, 255)},
        {"Evening lake.png", QColor(0x2A, 0x1E, 0x4A), QColor(0xE0, 0x6A, 0x4A), QColor(0x14, 0x22, 0x38),
         QColor(255, 180, 90)},
    };
    CPictavoCtrl ctrl; // ended by Release below
    if (ctrl.NewProject() != S_OK) {
        std::fprintf(stderr, "tavoui-snapshot: cannot make a project\n");
        return false;
    }
    ITavoProject* project = nullptr;
    ctrl.GetProject(&project);
    for (size_t i = 0; i < 2; ++i) {
        const QString path = media + u'/' + QString::fromLatin1(pictures[i].name);
        landscape(pictures[i].sky, pictures[i].horizon, pictures[i].ground, pictures[i].sun).save(path);
        ctrl.AddVisualFile(0, -1, path.toStdU16String().c_str(), 0);
    }
    // A video with sound (its poster painted here, no file needed), then two more pictures.
    ITavoVideoClip* video =
        tavoui::sample::addVideo(project, media + QStringLiteral("/Beach walk.mp4"), 120000000, true);
    // The poster is painted only when the video was added and the clip reports a poster path. The
    // image is scaled to 200×150 and written as JPEG at that path, so the views have a picture
    // without a real video file.
    QString poster;
    if (video && tavoui::ClipPosterPath(video, &poster) == S_OK)
        landscape(QColor(0x87, 0xC5, 0xE8), QColor(0xD8, 0xEE, 0xF5), QColor(0xE6, 0xD2, 0xA0),
                  QColor(255, 255, 240))
            .scaled(200, 150)
            .save(poster, "JPEG");
    for (size_t i = 2; i < 4; ++i) {
        const QString path = media + u'/' + QString::fromLatin1(pictures[i].name);
        landscape(pictures[i].sky, pictures[i].horizon, pictures[i].ground, pictures[i].sun).save(path);
        ctrl.AddVisualFile(0, -1, path.toStdU16String().c_str(), 0);
    }
    // Only the first caption is kept, because the timeline snapshot selects it. The track
    // arguments 0, 0, 1 and 2 spread the four captions over three tracks.
    ITavoTextClip* title = tavoui::sample::addCaption(project, 0, QStringLiteral("A summer by the sea"));
    tavoui::sample::addCaption(project, 0, QStringLiteral("Day one"));
    tavoui::sample::addCaption(project, 1, QStringLiteral("Morning light over the harbour"));
    tavoui::sample::addCaption(project, 2, QStringLiteral("© 2026"));
    tavoui::sample::addMusic(project, media + QStringLiteral("/Summer theme.mp3"), 180000000);
    tavoui::sample::addMusic(project, media + QStringLiteral("/Waves.ogg"), 90000000);
    // The project-opened notice is sent only after every picture, caption and music track is in
    // place.
    ctrl.Notify(nullptr, kTavoKindProject, SyncProjectOpened, project);

    // Each save is &='d into this flag, so one failed write makes the result false while the
    // remaining pictures are still attempted.
    bool ok = true;
    {
        // Each view lives in its own block, so its host widget is destroyed at the end of the
        // block, after the view has been released.
        QWidget host;
        host.resize(900, 300);
        CPtStoryboardWnd* board = new CPtStoryboardWnd(); // ended by Release
        const pt::Rect rect{0, 0, 900, 300};
        board->Create(0x10000000, &rect, &host, 1);
        board->SetPictavoCtrl(&ctrl);
        host.show();
        // The selection is sent after show, so the grab shows the video clip highlighted.
        ctrl.Notify(nullptr, kTavoKindVideoClip, SyncSelected, video);
        ok &= save(&host, out + QStringLiteral("/storyboard.png"));
        board->Release();
    }
    {
        QWidget host;
        host.resize(1280, 240);
        CPtTimelineWnd* line = new CPtTimelineWnd(); // ended by Release
        const pt::Rect rect{0, 0, 1280, 240};
        line->Create(0x10000000, &rect, &host, 2);
        line->SetPictavoCtrl(&ctrl);
        host.show();
        ctrl.Notify(nullptr, kTavoKindTextClip, SyncSelected, title);
        // The seek is set before the first grab. The second grab keeps the seek and the selection
        // and changes only the zoom.
        line->SetSeekPosition(37000000);
        ok &= save(&host, out + QStringLiteral("/timeline.png"));
        line->SetZoom(0.5);
        ok &= save(&host, out + QStringLiteral("/timeline-zoom.png"));
        line->Release();
    }
    // The project is closed only after both views have been released.
    ctrl.CloseProject();
    return ok;
}
