// Shared set-up of the editing-control tests: an offscreen QApplication, the shipped configuration,
// a scratch folder, text conversions and ffmpeg-made fixtures.
#pragma once

#include "fixtures.h"
#include "ui/tavo_ui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace uitest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        return new QApplication(argc, argv); // lives until the process ends
    }();
    return *instance;
}

// Runs the event loop until done() holds (asked after every turn of the loop, at least every 10 ms)
// or limitMs passes; whether it came to hold.
template <class F> bool waitFor(F done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QEventLoop turn;
        QTimer::singleShot(10, &turn, &QEventLoop::quit);
        turn.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as QTest::qWait
    }
    return true;
}

inline std::u16string u16(const QString& s) {
    return s.toStdU16String();
}
inline QString qs(const char16_t* s) {
    return QString::fromUtf16(s);
}

inline QString skinFolder() {
    return QStringLiteral(PICTAVO_APP_DIR "/sys/soft/Pictavo/Skins/TavoUI");
}
inline QString shippedConfig() {
    return skinFolder() + QStringLiteral("/config.xml");
}

// A fresh folder under the test's own cache folder.
inline QString scratch(const QString& name) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QStringLiteral("/ui-test/") + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The clip at index of track 0 of a project's video, text or audio group, or null.
inline ITavoVideoClip* videoClipAt(ITavoProject* project, int32_t index) {
    ITavoVideoGroup* g = nullptr;
    ITavoVideoClip* c = nullptr;
    project->GetVideoGroup(&g);
    return g && g->GetClipAt(0, index, &c) == S_OK ? c : nullptr;
}
inline ITavoTextClip* textClipAt(ITavoProject* project, int32_t index) {
    ITavoTextGroup* g = nullptr;
    ITavoTextClip* c = nullptr;
    project->GetTextGroup(&g);
    return g && g->GetClipAt(0, index, &c) == S_OK ? c : nullptr;
}
inline ITavoAudioClip* audioClipAt(ITavoProject* project, int32_t index) {
    ITavoAudioGroup* g = nullptr;
    ITavoAudioClip* c = nullptr;
    project->GetAudioGroup(&g);
    return g && g->GetClipAt(0, index, &c) == S_OK ? c : nullptr;
}

} // namespace uitest
