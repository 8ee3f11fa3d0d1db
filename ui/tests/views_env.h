// Shared set-up of the view tests (storyboard, timeline): the library with the shipped
// configuration, a real project control behind a recorder of the calls that would open dialogs,
// media made on demand, and event helpers (mouse events and drops as the widgets receive them).
#pragma once

#include "board_common.h"
#include "data/tavo_data.h"
#include "drag_payload.h"
#include "media/tavo_media.h"
#include "pictavo_ctrl.h"
#include "settings/keys.h"
#include "settings/values.h"
#include "test_env.h"
#include "ui_config.h"

#include <QApplication>
#include <QDrag>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <vector>

namespace uitest {

// Paints w once, so that it asks the picture cache for what it shows, and returns once the cache has
// decoded that batch and called its subscribers (the views, which repaint). False if it never did.
inline bool settlePictures(QWidget* w) {
    auto& cache = tavoui::CPtPictureCache::Instance();
    w->grab();
    if (!cache.HasPending())
        return true;
    QEventLoop loop;
    const int owner = 0;
    cache.Subscribe(&owner, [&loop] { loop.quit(); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // only against a hang
    loop.exec();
    cache.Unsubscribe(&owner);
    return !cache.HasPending();
}

using pt::settings::Key;

// The real control, with the file dialogs and the sample text recorded instead of shown (each such
// call is noted as (track, index)).
class RecordingCtrl final : public IPictavoCtrl {
public:
    CPictavoCtrl* real = new CPictavoCtrl(); // ended in the destructor
    std::vector<std::pair<int32_t, int32_t>> browseVisual, browseAudio, sampleText;

    ~RecordingCtrl() { real->Release(); }
    HRESULT Release() override { return S_OK; }
    HRESULT UpdateLanguage() override { return real->UpdateLanguage(); }
    HRESULT SetMaterialCtrl(ITavoMaterialCtrl* m) override { return real->SetMaterialCtrl(m); }
    HRESULT NewProject() override { return real->NewProject(); }
    HRESULT OpenProject(const char16_t* p) override { return real->OpenProject(p); }
    HRESULT SaveProject(const char16_t* p) override { return real->SaveProject(p); }
    HRESULT CloseProject() override { return real->CloseProject(); }
    HRESULT GetProject(ITavoProject** p) override { return real->GetProject(p); }
    HRESULT AddSyncView(ITavoUISyncView* v) override { return real->AddSyncView(v); }
    HRESULT RemoveSyncView(ITavoUISyncView* v) override { return real->RemoveSyncView(v); }
    HRESULT Notify(ITavoUISyncView* s, uint32_t c, uint32_t e, void* o) override {
        return real->Notify(s, c, e, o);
    }
    HRESULT BrowseAddVisual(int32_t t, int32_t i) override {
        browseVisual.emplace_back(t, i);
        return S_OK;
    }
    HRESULT AddSampleText(int32_t t, int32_t i) override {
        sampleText.emplace_back(t, i);
        return real->AddSampleText(t, i);
    }
    HRESULT BrowseAddAudio(int32_t t, int32_t i) override {
        browseAudio.emplace_back(t, i);
        return S_OK;
    }
    HRESULT AddFile(int32_t t, int32_t i, const char16_t* p, int32_t f) override {
        return real->AddFile(t, i, p, f);
    }
    HRESULT AddVisualFile(int32_t t, int32_t i, const char16_t* p, int32_t f) override {
        return real->AddVisualFile(t, i, p, f);
    }
    HRESULT AddText(int32_t t, int32_t i, const char16_t* c) override { return real->AddText(t, i, c); }
    HRESULT AddAudioFile(int32_t t, int32_t i, const char16_t* p, int32_t f) override {
        return real->AddAudioFile(t, i, p, f);
    }
    HRESULT InsertVideoCopy(int32_t t, int32_t i, ITavoVideoClip* s) override {
        return real->InsertVideoCopy(t, i, s);
    }
    HRESULT InsertTextCopy(int32_t t, int32_t i, ITavoTextClip* s) override {
        return real->InsertTextCopy(t, i, s);
    }
    HRESULT InsertAudioCopy(int32_t t, int32_t i, ITavoAudioClip* s) override {
        return real->InsertAudioCopy(t, i, s);
    }
    HRESULT RemoveVideoClip(int32_t t, int32_t i) override { return real->RemoveVideoClip(t, i); }
    HRESULT RemoveTextClip(int32_t t, int32_t i) override { return real->RemoveTextClip(t, i); }
    HRESULT RemoveAudioClip(int32_t t, int32_t i) override { return real->RemoveAudioClip(t, i); }
    int64_t GetStartPosition() override { return real->GetStartPosition(); }
    HRESULT SetStartPosition(int64_t t) override { return real->SetStartPosition(t); }
    HRESULT GetPlayPosition(int64_t* p, int64_t* d) override { return real->GetPlayPosition(p, d); }
    HRESULT SetPlayPosition(int64_t t) override { return real->SetPlayPosition(t); }

    ITavoProject* project() {
        ITavoProject* p = nullptr;
        real->GetProject(&p);
        return p;
    }
};

// The library's configuration and schemas, loaded once per test program. name keeps the scratch
// folders of test programs that run at the same time apart.
inline QString& programName() {
    static QString name;
    return name;
}
inline QString& workFolder() {
    static QString folder;
    return folder;
}
inline void setUpViews(const QString& name) {
    app();
    InitTavoMediaLib();
    programName() = name;
    workFolder() = scratch(name + QStringLiteral("-work"));
    ASSERT_EQ(TavoUIConfig().Read(shippedConfig(), workFolder()), S_OK);
    QString schemas = TavoUIConfig().infoLibPath;
    if (!schemas.endsWith(u'/'))
        schemas += u'/';
    ASSERT_EQ(LoadTavoDataInfoLib(u16(schemas).c_str()), S_OK);
}

inline QString mediaFolder() {
    static const QString folder = scratch(programName() + QStringLiteral("-media"));
    return folder;
}

// A small picture of one colour.
inline QString picture(const QString& name, const QColor& color) {
    const QString path = mediaFolder() + u'/' + name;
    if (!QFile::exists(path)) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, "PNG"));
    }
    return path;
}

// Clip lists of the project's first tracks, by their file names (or captions).
inline QStringList videoNames(ITavoProject* project) {
    ITavoVideoGroup* group = nullptr;
    ITavoVideoTrack* track = nullptr;
    QStringList names;
    if (FAILED(project->GetVideoGroup(&group)) || FAILED(group->GetTrackByLevel(0, &track)))
        return names;
    for (int32_t i = 0; i < track->GetClipCount(); ++i) {
        ITavoVideoClip* clip = nullptr;
        track->GetClipAt(i, &clip);
        names << tavoui::DisplayName(
            QString::fromStdU16String(pt::settings::getText(clip->GetPropertyBag(), Key::SourceFile)));
    }
    return names;
}

inline ITavoVideoClip* videoClip(ITavoProject* project, int32_t index) {
    ITavoVideoGroup* group = nullptr;
    ITavoVideoClip* clip = nullptr;
    project->GetVideoGroup(&group);
    group->GetClipAt(0, index, &clip);
    return clip;
}
inline ITavoTextClip* textClip(ITavoProject* project, uint32_t level, int32_t index) {
    ITavoTextGroup* group = nullptr;
    ITavoTextClip* clip = nullptr;
    project->GetTextGroup(&group);
    group->GetClipAt(level, index, &clip);
    return clip;
}
inline ITavoAudioClip* audioClip(ITavoProject* project, int32_t index) {
    ITavoAudioGroup* group = nullptr;
    ITavoAudioClip* clip = nullptr;
    project->GetAudioGroup(&group);
    group->GetClipAt(0, index, &clip);
    return clip;
}

// Mouse events as the window receives them.
inline void mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons, modifiers);
    QApplication::sendEvent(w, &event);
}
inline void click(QWidget* w, const QPoint& at) {
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}
inline void doubleClick(QWidget* w, const QPoint& at) {
    click(w, at);
    mouse(w, QEvent::MouseButtonDblClick, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}
inline void key(QWidget* w, int k) {
    QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Drops mime at a point of w with the action; the accepted action, or Qt::IgnoreAction.
inline Qt::DropAction drop(QWidget* w, const QMimeData* mime, const QPoint& at, Qt::DropAction action) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    event.setDropAction(action);
    QApplication::sendEvent(w, &event);
    return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
}

// A drag started by a view ends with a drop at (target, at) with the given action.
struct DropAt {
    QWidget* target;
    QPoint at;
    Qt::DropAction action = Qt::MoveAction;
    int runs = 0;
    DropAt(QWidget* t, QPoint a, Qt::DropAction act = Qt::MoveAction) : target(t), at(a), action(act) {
        tavoui::SetDragRunner([this](QDrag* d, Qt::DropActions, Qt::DropAction) {
            ++runs;
            return drop(target, d->mimeData(), at, action);
        });
    }
    ~DropAt() { tavoui::SetDragRunner({}); }
};

inline QMimeData* filesMime(const QStringList& files) {
    auto* mime = new QMimeData(); // owned by the caller
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime->setUrls(urls);
    return mime;
}

// Pixels equal within a tolerance per channel.
inline bool near(QRgb a, QRgb b, int tolerance = 24) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace uitest
