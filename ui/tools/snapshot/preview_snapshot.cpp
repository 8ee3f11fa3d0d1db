// The preview window in its states, for tavoui-snapshot: an empty project with its notice, a
// picture clip with its crop frame and effects, a caption with its layout frame, and a video clip
// with the trim editor open. Uses the shipped sample media of the source tree.
#include "data/tavo_data.h"
#include "media/tavo_media.h"
#include "pictavo_ctrl.h"
#include "preview_wnd.h"
#include "settings/keys.h"
#include "trim_edit.h"
#include "ui_config.h"
#include "video_wnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <cstdio>

using pt::settings::Key;

namespace {

bool grabTo(QWidget* w, const QString& path) {
    QApplication::processEvents();
    const bool ok = w->grab().save(path, "PNG");
    if (!ok)
        std::fprintf(stderr, "tavoui-snapshot: cannot write %s\n", qPrintable(path));
    return ok;
}

} // namespace

bool SnapshotPreview(const QString& out) {
    InitTavoMediaLib();
    CTavoUIConfig& config = TavoUIConfig();
    QString schemas = config.infoLibPath;
    if (!schemas.endsWith(u'/'))
        schemas += u'/';
    if (LoadTavoDataInfoLib(schemas.toStdU16String().c_str()) != S_OK) {
        std::fprintf(stderr, "tavoui-snapshot: cannot load the property schemas from %s\n",
                     qPrintable(schemas));
        return false;
    }
    config.workFolder = QDir::tempPath() + QStringLiteral("/tavoui-snapshot-work/");
    QDir().mkpath(config.workFolder);

    auto* ctrl = new CPictavoCtrl(); // ended by Release
    ctrl->NewProject();
    ITavoProject* project = nullptr;
    ctrl->GetProject(&project);

    QWidget host;
    host.resize(960, 450);
    host.show();
    auto* view = new CPtPreviewWnd(); // ended by Release
    const pt::Rect rect{0, 0, 960, 450};
    view->Create(0x10000000, &rect, &host, 1);
    view->SetPictavoCtrl(ctrl);
    bool ok = grabTo(&host, out + QStringLiteral("/preview-empty.png"));

    const QString samples = QStringLiteral(PICTAVO_SOURCE_DIR "/resources/samples/");
    ctrl->AddVisualFile(0, -1, (samples + QStringLiteral("Spiral.jpg")).toStdU16String().c_str(), 0);
    ctrl->AddVisualFile(0, -1, (samples + QStringLiteral("Sunrise.jpg")).toStdU16String().c_str(), 0);
    ctrl->AddVisualFile(0, -1, (samples + QStringLiteral("Zoom.mp4")).toStdU16String().c_str(), 0);
    ctrl->AddText(0, -1, u"Evening at the lake");
    ITavoVideoGroup* videos = nullptr;
    project->GetVideoGroup(&videos);
    ITavoVideoClip* picture = nullptr;
    ITavoVideoClip* clip = nullptr;
    videos->GetClipAt(0, 1, &picture);
    videos->GetClipAt(0, 2, &clip);
    ITavoTextGroup* texts = nullptr;
    project->GetTextGroup(&texts);
    ITavoTextClip* caption = nullptr;
    texts->GetClipAt(0, 0, &caption);
    if (!picture || !clip || !caption) {
        std::fprintf(stderr, "tavoui-snapshot: the sample media could not be added\n");
        view->Release();
        ctrl->Release();
        return false;
    }

    // A picture clip with a crop and two effects.
    ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, picture);
    IPtDataPropertyBag* bag = picture->GetPropertyBag();
    bag->SetDouble(pt::settings::path(Key::CropWidth), 0.7);
    bag->SetDouble(pt::settings::path(Key::CropHeight), 0.75);
    bag->SetDouble(pt::settings::path(Key::CropLeft), 0.12);
    bag->SetDouble(pt::settings::path(Key::CropTop), 0.1);
    bag->SetULong(pt::settings::path(Key::HslEnable), 1);
    bag->SetLong(pt::settings::path(Key::HslSaturation), 40);
    ok &= grabTo(&host, out + QStringLiteral("/preview-crop.png"));

    // A portrait picture (the first clip) under each fit mode in a 16:9 movie, and in a square one.
    ITavoVideoClip* portrait = nullptr;
    videos->GetClipAt(0, 0, &portrait);
    view->SetShape(1280, 720);
    if (portrait) {
        ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, portrait);
        for (uint32_t mode = 0; mode < pt::settings::kFitModeCount; ++mode) {
            portrait->GetPropertyBag()->SetULong(pt::settings::path(Key::FitMode), mode);
            ok &= grabTo(&host, out + QStringLiteral("/preview-fit-%1.png")
                                        .arg(QLatin1String(pt::settings::fitModeName(pt::settings::FitMode(mode)))));
        }
        view->SetShape(1080, 1080);
        ok &= grabTo(&host, out + QStringLiteral("/preview-fit-square.png"));
        view->SetShape(1280, 720);
    }

    // The caption with its layout frame and the editor open.
    ctrl->Notify(nullptr, kTavoKindTextClip, SyncSelected, caption);
    ok &= grabTo(&host, out + QStringLiteral("/preview-caption.png"));
    // The caption typed in place.
    CPtPrvwVideoWnd* video = view->VideoWnd();
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(video->PictureArea().center()),
                      video->mapToGlobal(QPointF(video->PictureArea().center())), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(video, &click);
    ok &= grabTo(&host, out + QStringLiteral("/preview-caption-edit.png"));
    video->CommitCaptionEdit();

    // The video clip with the trim editor, trimmed to 1 … 6 s and played to 3 s.
    ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, clip);
    view->TrimEdit()->StoreMarkIn(1);
    view->TrimEdit()->Slider()->SetPos(3);
    ok &= grabTo(&host, out + QStringLiteral("/preview-trim.png"));

    view->Release();
    ctrl->Release();
    UnloadTavoDataInfoLib();
    UninitTavoMediaLib();
    return ok;
}
