// A second editor for the safety tests, run as its own process: opens a project through the
// control (taking its lock; "new" starts an unsaved project instead) and then holds it ("hold"),
// makes an edit and waits for the automatic save ("edit", "new"), saves the project over and over
// ("saveloop") or edits it with an automatic save every 50 ms ("autosaveloop"), printing what it
// did, until it is killed.
//   ui_safety_child <config.xml> <work folder> <project> hold|edit|new|saveloop|autosaveloop
#include "ui/tavo_ui.h"
#include "ui/tavo_ui_safety.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto u16 = [](const char* s) { return QString::fromLocal8Bit(s).toStdU16String(); };
    InitTavoUILib();
    if (LoadTavoUIConfig(u16(argv[1]).c_str(), u16(argv[2]).c_str()) != S_OK)
        return 3;
    IPictavoCtrl* ctrl = nullptr;
    ITavoUISafety* safety = nullptr;
    if (CreateTavoUIPictavoCtrl(&ctrl) != S_OK || GetTavoUISafety(ctrl, &safety) != S_OK)
        return 4;
    const std::string mode = argv[4];
    if (mode == "new" ? ctrl->NewProject() != S_OK : ctrl->OpenProject(u16(argv[3]).c_str()) != S_OK)
        return 5;
    std::printf("opened\n");
    std::fflush(stdout);
    if (mode == "saveloop" || mode == "autosaveloop") {
        // Every save writes a different project; the one on disk must always be whole.
        if (mode == "autosaveloop")
            safety->SetAutosaveInterval(100);
        for (int round = 0;; ++round) {
            ctrl->AddText(round % 3, -1, u"another caption");
            if (mode == "saveloop" && ctrl->SaveProject(u16(argv[3]).c_str()) != S_OK)
                return 7;
            std::printf("round %d\n", round);
            std::fflush(stdout);
            app.processEvents(QEventLoop::AllEvents, 5);
        }
    }
    if (mode == "edit" || mode == "new") {
        safety->SetAutosaveInterval(200);
        ctrl->AddText(1, -1, u"written before the crash");
        char16_t path[1024] = {};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30'000) {
            app.processEvents(QEventLoop::AllEvents, 50);
            safety->GetAutosavePath(path);
            if (path[0])
                break;
        }
        if (!path[0])
            return 6;
        std::printf("autosaved %s\n", QString::fromUtf16(path).toLocal8Bit().constData());
        std::fflush(stdout);
    }
    for (;;) // until killed: nothing is cleaned up, as after a crash
        app.processEvents(QEventLoop::WaitForMoreEvents, 1000);
}
