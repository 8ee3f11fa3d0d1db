// Drives the main window plug-in as the launcher does: the modules of build/app/dll and
// build/app/PlugDll are loaded in the launcher's order, "PictavoMui" is created by name and Run
// runs the window while a test script, started from the window's own event loop, works it through
// its actions and controls (found by their object names) and answers its dialogs.
#pragma once

#include "fixtures.h"
#include "main_window/app_modules.h"
#include "main_window/i_pictavo_mui.h"
#include "plug/plug_auto_ptr.h"
#include "ui/tavo_ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace mui {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "main_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The documents folder (default destination, project dialogs) lies in the test's own home.
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        if (!config.isEmpty()) {
            QDir().mkpath(config);
            QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
            if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
                dirs.write("XDG_DOCUMENTS_DIR=\"" + QFileInfo(config).absolutePath().toLocal8Bit() +
                           "/Documents\"\n");
        }
        QStandardPaths::setTestModeEnabled(true);
        return new QApplication(argc, argv); // lives until the process ends
    }();
    return *instance;
}

// Loads the application's modules once, in the launcher's order (kept loaded until the end).
inline void loadModules() {
    static const bool loaded = [] {
        for (const std::string& failure : loadApplicationModules(PICTAVO_APP_DIR))
            ADD_FAILURE() << "cannot load " << failure;
        return true;
    }();
    (void)loaded;
}

// The parent of every pending dialog answer; runWindow drops those left over, so that an answer
// meant for one test never meets a dialog of the next.
inline QObject& pendingAnswers() {
    static QObject* holder = new QObject;
    return *holder;
}

inline void dropPendingAnswers() {
    for (QObject* o : pendingAnswers().children())
        delete o;
}

// Spins the event loop until done() or the timeout; returns done().
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs act on the next modal widget of type T as soon as it shows (from the event loop, while
// the dialog's own loop runs), optionally only one of that object name. Gives up after timeoutMs,
// then `missed` (when given) is set.
template <class T>
void onModal(std::function<void(T*)> act, bool* missed = nullptr, int timeoutMs = 15000,
             const char* name = nullptr, std::function<bool(T*)> wanted = {}) {
    auto* timer = new QTimer(&pendingAnswers());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act, missed, timeoutMs, name, wanted] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (w && w->isVisible() && (!name || w->objectName() == QLatin1String(name)) &&
            (!wanted || wanted(w))) {
            timer->stop();
            timer->deleteLater();
            act(w);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            if (missed)
                *missed = true;
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Answers the next message box that offers button with it, recording its text.
inline void answer(QMessageBox::StandardButton button, QString* text = nullptr, QString* title = nullptr) {
    onModal<QMessageBox>(
        [=](QMessageBox* box) {
            if (text)
                *text = box->text();
            if (title)
                *title = box->windowTitle();
            box->button(button)->click();
        },
        nullptr, 15000, nullptr, [button](QMessageBox* box) { return box->button(button) != nullptr; });
}

// Answers the next file dialog with path (or cancels it for an empty path).
inline void chooseFile(const QString& path, QString* seenName = nullptr) {
    onModal<QFileDialog>([=](QFileDialog* dialog) {
        if (seenName && !dialog->selectedFiles().isEmpty())
            *seenName = QFileInfo(dialog->selectedFiles().first()).fileName();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(QFileInfo(path).absolutePath());
        dialog->selectFile(QFileInfo(path).fileName());
        // The name box keeps a proposed name until it is typed over, as a user does.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(path).fileName());
        QMetaObject::invokeMethod(dialog, "accept");
        if (!dialog->isVisible() && dialog->selectedFiles().value(0) != path)
            ADD_FAILURE() << "the file dialog chose " << dialog->selectedFiles().value(0).toStdString()
                          << " instead of " << path.toStdString();
        if (dialog->isVisible())
            ADD_FAILURE() << "the file dialog refused " << path.toStdString() << " in "
                          << dialog->directory().absolutePath().toStdString();
    });
}

// The running main window, or null.
inline QWidget* form() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TMainForm"))
            return w;
    return nullptr;
}

inline QAction* action(const char* name) {
    QWidget* f = form();
    return f ? f->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

inline void trigger(const char* name) {
    QAction* a = action(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
}

inline IPictavoCtrl* ctrl() {
    QWidget* f = form();
    return f ? reinterpret_cast<IPictavoCtrl*>(f->property("pictavoCtrl").value<quintptr>()) : nullptr;
}

inline ITavoProject* project() {
    ITavoProject* p = nullptr;
    if (IPictavoCtrl* c = ctrl())
        c->GetProject(&p);
    return p;
}

// Runs the main window through the plug-in; script runs once the window is shown and must close
// it (or leave it to be closed with every question answered "Discard").
inline void runWindow(const std::function<void(QWidget*)>& script,
                      const std::vector<std::string>& arguments = {}) {
    app();
    loadModules();
    PlugPtr<I_PictavoMui> plugin;
    *plugin.fill() = static_cast<I_PictavoMui*>(Plug::CreatePlug("PictavoMui"));
    ASSERT_TRUE(plugin);
    std::vector<std::string> args{"pictavo"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    plugin->SetArguments(static_cast<int32_t>(args.size()), argv.data());
    bool ran = false;
    auto* starter = new QTimer(qApp);
    QObject::connect(starter, &QTimer::timeout, starter, [&, starter] {
        QWidget* f = form();
        if (!f || !f->isVisible() || QApplication::activeModalWidget())
            return;
        starter->stop();
        starter->deleteLater();
        ran = true;
        script(f);
        if (QPointer<QWidget> still = form()) {
            if (still->isWindowModified())
                answer(QMessageBox::Discard);
            still->close();
        }
    });
    starter->start(10);
    EXPECT_TRUE(plugin->Run(nullptr, "Pictavo"));
    EXPECT_TRUE(ran) << "the main window never showed";
    EXPECT_EQ(form(), nullptr) << "Run returned with the window still open";
    dropPendingAnswers();
}

inline std::u16string u16(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}

// Small media: two pictures, a video with sound.
inline std::string picture(int n) {
    const char* colours[] = {"0x3D7FBD", "0xE8A33D"};
    return fixtures::make(
        "mw_picture" + std::to_string(n) + ".jpg",
        {"-f", "lavfi", "-i", std::string("color=") + colours[n % 2] + ":s=320x240:d=1", "-frames:v", "1"});
}

// Replaces the user's profile file (in the test's XDG config folder) with the given profiles.
inline void writeUserProfiles(const char* profiles) {
    const QString folder =
        QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Pictavo/Profile");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/UserProfile.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Profiles>\n") + profiles +
            "</Profiles>\n");
}

// A fresh folder for one test.
inline QString scratch(const QString& name) {
    const QString dir = QStringLiteral(PICTAVO_TEST_DIR) + QStringLiteral("/main-window/") + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

} // namespace mui
