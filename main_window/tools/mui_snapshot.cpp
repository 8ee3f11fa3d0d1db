// pictavo-mui-snapshot: runs the application's main window offscreen, as the launcher runs it, with
// the demo media (pictures, two videos, captions and music from resources/samples), and writes
// PNG pictures of every state for a person to look at: edit mode with the storyboard and the
// timeline, each tab, the play-state hint, create mode before and during a conversion, the Edit
// menu, the window at its smallest size, a project with a missing picture and the offer to locate
// it, the settings dialog and the about box.
//
//   QT_QPA_PLATFORM=offscreen build/tools/pictavo-mui-snapshot <outdir>
#include "data/project.h"
#include "main_window/app_modules.h"
#include "main_window/i_pictavo_mui.h"
#include "plug/plug_auto_ptr.h"
#include "ui/tavo_ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <vector>

namespace {

QString g_out;
int g_failures = 0;

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void save(QWidget* w, const QString& name) {
    spin(150);
    const QString path = g_out + u'/' + name;
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "pictavo-mui-snapshot: cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

QWidget* mainForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TMainForm"))
            return w;
    return nullptr;
}

void trigger(QWidget* f, const char* name) {
    if (auto* a = f->findChild<QAction*>(QLatin1String(name)))
        a->trigger();
}

void click(QWidget* f, const char* name) {
    if (auto* b = f->findChild<QAbstractButton*>(QLatin1String(name)))
        b->click();
}

// Grabs the next modal dialog of that name, then closes it with the button named closeButton
// (or rejects it).
void grabModal(const char* dialogName, const QString& file, const char* closeButton = nullptr) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->objectName() != QLatin1String(dialogName))
            return;
        timer->stop();
        timer->deleteLater();
        save(w, file);
        if (closeButton)
            click(w, closeButton);
        else if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    });
    timer->start(20);
}

void answerNextBox(QMessageBox::StandardButton button) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        if (QAbstractButton* b = box->button(button))
            b->click();
    });
    timer->start(20);
}

std::u16string u16(const QString& s) {
    return s.toStdU16String();
}

void script(QWidget* f) {
    auto* ctrl = reinterpret_cast<IPictavoCtrl*>(f->property("pictavoCtrl").value<quintptr>());
    f->resize(1280, 800);
    spin(200);
    save(f, QStringLiteral("main-empty.png"));
    if (ctrl) {
        const QString samples = QStringLiteral(PICTAVO_SOURCE_DIR "/resources/samples/");
        for (const char* name :
             {"Sunrise.jpg", "Aurora.jpg", "Seahorse.jpg", "Lantern.jpg", "Life.jpg", "Zoom.mp4", "Spire.jpg",
              "Fractal.jpg", "Waves.jpg", "Countdown.mp4", "Signal.jpg"})
            ctrl->AddVisualFile(0, -1, u16(samples + QLatin1String(name)).c_str(), 0);
        ctrl->AddText(0, -1, u"Pictavo");
        ctrl->AddText(1, -1, u"Pictures in motion");
        ctrl->AddAudioFile(0, -1, u16(samples + QStringLiteral("Promenade.mp3")).c_str(), 0);
    }
    trigger(f, "ActBtnVideo");
    click(f, "BtnStoryboard");
    save(f, QStringLiteral("edit-storyboard.png"));
    click(f, "BtnTimeline");
    save(f, QStringLiteral("edit-timeline.png"));
    trigger(f, "ActBtnAudio");
    save(f, QStringLiteral("tab-audio.png"));
    if (ctrl) {
        ITavoProject* project = nullptr;
        ITavoVideoGroup* group = nullptr;
        ITavoVideoTrack* track = nullptr;
        ITavoVideoTrans* transition = nullptr;
        ITavoVideoClip* clip = nullptr;
        ctrl->GetProject(&project);
        if (project && project->GetVideoGroup(&group) >= 0 && group &&
            group->GetTrackByLevel(0, &track) >= 0 && track) {
            track->ResetTransitionEnum();
            if (track->NextTransition(&transition) == S_OK)
                ctrl->Notify(nullptr, kTavoKindTransition, SyncSelected, transition);
            save(f, QStringLiteral("tab-transition.png"));
            if (track->GetClipAt(1, &clip) >= 0 && clip)
                ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, clip);
            save(f, QStringLiteral("tab-properties.png"));
        }
        trigger(f, "ActBtnVideo");
        save(f, QStringLiteral("tab-video.png"));
        ctrl->Notify(nullptr, kTavoKindProject, SyncPlayStarted, project);
        save(f, QStringLiteral("edit-playing.png"));
        ctrl->Notify(nullptr, kTavoKindProject, SyncPlayStopped, project);
    }

    trigger(f, "PrjConvert");
    if (auto* out = f->findChild<QLineEdit*>(QStringLiteral("edtOutputPath")))
        out->setText(QDir::tempPath() + QStringLiteral("/pictavo-snapshot/PtProject.mp4"));
    save(f, QStringLiteral("create.png"));
    grabModal("TSettingsMuiForm1", QStringLiteral("settings-dialog.png"), "ptSBCancel");
    click(f, "sBtnSettings");
    if (auto* open = f->findChild<QCheckBox*>(QStringLiteral("cbOpenFolder")))
        open->setChecked(false);
    answerNextBox(QMessageBox::Yes); // replace a movie left by an earlier run
    trigger(f, "StartConvert");
    waitFor([f] { return !f->property("hasEngine").toBool() || f->property("converting").toBool(); }, 20000);
    spin(2500);
    save(f, QStringLiteral("create-converting.png"));
    // The message at the end of a conversion.
    QMetaObject::invokeMethod(f, "showMovieReady",
                              Q_ARG(QString, QDir::tempPath() + QStringLiteral("/pictavo-snapshot/Lisbon Holiday.mp4")));
    if (auto* box = f->findChild<QMessageBox*>(QStringLiteral("MovieReadyBox"))) {
        spin(150);
        save(box, QStringLiteral("movie-ready.png"));
        box->close();
    }
    if (f->property("hasEngine").toBool()) {
        answerNextBox(QMessageBox::Yes);
        trigger(f, "StopConvert");
    }
    trigger(f, "PrjEdit");

    // The Edit menu, with the step Undo would take back.
    if (auto* menu = f->findChild<QMenu*>(QStringLiteral("PopMenuEdit"))) {
        menu->popup(f->mapToGlobal(QPoint(16, 56)));
        spin(150);
        save(menu, QStringLiteral("edit-menu.png"));
        menu->hide();
    }

    // At the smallest size the window allows.
    f->resize(f->minimumSize());
    click(f, "BtnStoryboard");
    save(f, QStringLiteral("min-edit-storyboard.png"));
    click(f, "BtnTimeline");
    trigger(f, "ActBtnProperties");
    save(f, QStringLiteral("min-edit-timeline.png"));
    trigger(f, "ActBtnVideo");
    trigger(f, "PrjConvert");
    save(f, QStringLiteral("min-create.png"));
    trigger(f, "PrjEdit");
    f->resize(1280, 800);

    // A project whose picture has moved: the offer to locate it.
    if (ctrl) {
        const QString dir = QDir::tempPath() + QStringLiteral("/pictavo-snapshot/moved");
        QDir().mkpath(dir);
        const QString picture = dir + QStringLiteral("/Holiday 2026.jpg");
        QFile::remove(picture);
        QFile::copy(QStringLiteral(PICTAVO_SOURCE_DIR "/resources/samples/Sunrise.jpg"), picture);
        ctrl->AddVisualFile(0, 0, u16(picture).c_str(), 0);
        const QString project = dir + QStringLiteral("/moved.ptprj");
        ctrl->SaveProject(u16(project).c_str());
        QFile::remove(picture);
        ctrl->OpenProject(u16(project).c_str());
        click(f, "BtnStoryboard");
        save(f, QStringLiteral("edit-missing-media.png"));
        grabModal("MissingMediaBox", QStringLiteral("missing-media.png"));
        QMetaObject::invokeMethod(f, "OfferRelink");
    }
    grabModal("TAboutForm", QStringLiteral("about.png"), "ptSBOk");
    trigger(f, "ActAbout");
    answerNextBox(QMessageBox::Discard);
    f->close();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pictavo-mui-snapshot <outdir>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    for (const std::string& failure : loadApplicationModules(PICTAVO_APP_DIR))
        std::fprintf(stderr, "pictavo-mui-snapshot: cannot load %s\n", failure.c_str());
    PlugPtr<I_PictavoMui> mui;
    *mui.fill() = static_cast<I_PictavoMui*>(Plug::CreatePlug("PictavoMui"));
    if (!mui) {
        std::fprintf(stderr, "pictavo-mui-snapshot: the main window plug-in is missing\n");
        return 1;
    }
    auto* starter = new QTimer(&app);
    QObject::connect(starter, &QTimer::timeout, starter, [starter] {
        QWidget* f = mainForm();
        if (!f || !f->isVisible() || QApplication::activeModalWidget())
            return;
        starter->stop();
        script(f);
    });
    starter->start(20);
    mui->Run(nullptr, "Pictavo");
    return g_failures ? 1 : 0;
}
