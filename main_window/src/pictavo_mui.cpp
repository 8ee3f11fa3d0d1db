#include "pictavo_mui.h"

#include "component/text.h"
#include "main_form.h"
#include "mui_context.h"
#include "option_file.h"
#include "option_file/profile_store.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstring>
#include <exception>

namespace {

constexpr const char* kContextProperty = "pictavo.MuiContext";
// A host that embeds the plug-in (the tests) may name another application folder here.
constexpr const char* kApplicationFolderProperty = "pictavo.applicationFolder";

QString moduleApplicationFolder() {
    static const int anchor = 0;
    QString folder = QString::fromStdString(pictavoApplicationFolderOf(&anchor).string());
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

MuiContext* muiContext() {
    if (!qApp)
        return nullptr;
    return reinterpret_cast<MuiContext*>(qApp->property(kContextProperty).value<quintptr>());
}

void publishMuiContext(MuiContext* context) {
    if (qApp)
        qApp->setProperty(kContextProperty, QVariant::fromValue(reinterpret_cast<quintptr>(context)));
}

std::filesystem::path userOptionFile(const MuiContext& context, const char* relative) {
    const ProfileFolders folders{std::filesystem::path(context.dataFolder.toStdString()),
                                 pictavoUserConfigFolder()};
    return seedUserFile(folders, relative);
}

void PictavoMui::Release() {
    if (--m_refs == 0)
        delete this;
}

bool PictavoMui::SetArguments(int32_t argc, char** argv) {
    m_argc = argc;
    m_argv = argv;
    return true;
}

bool PictavoMui::Run(const char* icon, const char* productTitle) {
    // The launcher's process has no application object yet; a host that made one keeps it.
    static char fallbackName[] = "pictavo";
    static char* fallbackArgv[] = {fallbackName, nullptr};
    int fallbackArgc = 1;
    std::unique_ptr<QApplication> ownApp;
    if (!QApplication::instance())
        ownApp =
            std::make_unique<QApplication>(m_argv ? m_argc : fallbackArgc, m_argv ? m_argv : fallbackArgv);

    MuiContext context;
    const QString override = qApp->property(kApplicationFolderProperty).toString();
    context.applicationFolder = override.isEmpty() ? moduleApplicationFolder()
                                                   : (override.endsWith(u'/') ? override : override + u'/');
    context.productTitle = QString::fromUtf8(productTitle ? productTitle : "Pictavo");
    context.dataFolder =
        context.applicationFolder + QStringLiteral("sys/soft/") + context.productTitle + u'/';
    context.vendorFolderName = QString::fromLatin1(kVendorFolderName);
    context.homePage = QString::fromLatin1(kHomePage);
    context.support = QString::fromLatin1(kSupportAddress);
    context.legalNotice = QString::fromUtf8(kLegalNotice);
    if (icon)
        context.icon = QIcon(QString::fromUtf8(icon));
    {
        OptionFile config;
        if (config.valid() && config.load((context.dataFolder + QStringLiteral("config.xml")).toStdString()))
            context.version = QString::fromStdU16String(config.text(u"product\\version"));
    }
    // The command line holds a project file to open and "--quit-after-start" (close the window as
    // soon as it has opened: a check that the program starts); the application object has taken
    // its own options out of the list already.
    bool quitAfterStart = false;
    for (int i = 1; m_argv && i < m_argc && m_argv[i]; ++i) {
        if (std::strcmp(m_argv[i], "--quit-after-start") == 0)
            quitAfterStart = true;
        else if (context.projectToOpen.isEmpty())
            context.projectToOpen = QString::fromLocal8Bit(m_argv[i]);
    }
    publishMuiContext(&context);
    const QString oldName = QApplication::applicationDisplayName();
    // The window's end ends Run, not the application: a host's other loops and dialogs go on.
    const bool quitOnLastWindow = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationDisplayName(context.productTitle);
    if (!context.icon.isNull())
        QApplication::setWindowIcon(context.icon);

    try {
        QPointer<TMainForm> form = new TMainForm(context);
        form->CreateHandler();
        form->show();
        // The loop ends when the window has closed (closing it quits the loop below).
        QEventLoop loop;
        QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
        form->setAttribute(Qt::WA_DeleteOnClose);
        if (quitAfterStart)
            QTimer::singleShot(0, form, [form] { form->close(); });
        if (form)
            loop.exec();
        delete form.data();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, context.productTitle, QString::fromUtf8(e.what()));
    }
    publishMuiContext(nullptr);
    QApplication::setApplicationDisplayName(oldName);
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    return true;
}
