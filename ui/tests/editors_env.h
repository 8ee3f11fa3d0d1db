// The fixture of the tests that keep the user's work safe (safety_test, own_files_test): a project
// control made through the library's exports with its safety interface, private XDG data and work
// folders for the suite, a scratch folder per test, and other editors started as child processes
// (safety_child) whose output lines the test waits for.
#pragma once

#include "test_env.h"
#include "ui/tavo_ui_safety.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <vector>

namespace uitest {

struct CtrlReleaser {
    void operator()(IPictavoCtrl* c) const { c->Release(); }
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EditorsTest : public ::testing::Test {
public:
    // From the suite's SetUpTestSuite: the data and work folders are scratch folders named after
    // prefix ("<prefix>-data", "<prefix>-work"), as is each test's folder.
    static void setUpEditors(const QString& prefix) {
        app();
        s_prefix = prefix;
        data = scratch(prefix + QStringLiteral("-data"));
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        InitTavoUILib();
        work = scratch(prefix + QStringLiteral("-work")) + u'/';
        ASSERT_EQ(LoadTavoUIConfig(u16(shippedConfig()).c_str(), u16(work).c_str()), S_OK);
    }
    static QString autosaveFolder() { return data + QStringLiteral("/Pictavo/autosave"); }

    void SetUp() override {
        // No automatic saves of earlier tests (a link planted there by one too).
        if (QFileInfo(autosaveFolder()).isSymLink())
            QFile::remove(autosaveFolder());
        QDir(autosaveFolder()).removeRecursively();
        folder = scratch(s_prefix + u'-' +
                         QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        makeCtrl();
    }
    void TearDown() override {
        for (QProcess* p : children) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        children.clear();
        ctrl.reset();
    }

    void makeCtrl() {
        IPictavoCtrl* raw = nullptr;
        ASSERT_EQ(CreateTavoUIPictavoCtrl(&raw), S_OK);
        ctrl.reset(raw);
        ASSERT_EQ(GetTavoUISafety(ctrl.get(), &safety), S_OK);
    }
    ITavoProject* project() {
        ITavoProject* p = nullptr;
        ctrl->GetProject(&p);
        return p;
    }

    // Another editor, as its own process: safety_child with the project file and its mode.
    QProcess* startChild(const QString& projectFile, const char* mode) {
        auto* p = new QProcess;
        children.push_back(p);
        p->start(QStringLiteral(SAFETY_CHILD), {shippedConfig(), work, projectFile, QString::fromLatin1(mode)});
        EXPECT_TRUE(p->waitForStarted(10'000));
        return p;
    }
    // The first line of the child's output that starts with prefix (empty, and a failure, when the
    // child ends or a minute passes without one).
    static QString waitForLine(QProcess* p, const QString& prefix) {
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        while (clock.elapsed() < 60'000) {
            if (!p->waitForReadyRead(500) && p->state() != QProcess::Running)
                break;
            out += p->readAllStandardOutput();
            for (const QByteArray& line : out.split('\n'))
                if (line.startsWith(prefix.toUtf8()))
                    return QString::fromLocal8Bit(line);
        }
        ADD_FAILURE() << "no '" << prefix.toStdString() << "' from the other editor: " << out.toStdString()
                      << p->readAllStandardError().toStdString();
        return {};
    }

    static inline QString work, data;
    QString folder;
    std::unique_ptr<IPictavoCtrl, CtrlReleaser> ctrl;
    ITavoUISafety* safety = nullptr;
    std::vector<QProcess*> children;

private:
    static inline QString s_prefix;
};

} // namespace uitest
