// Start-up of the main window without one of the filter modules: the Notice message, and the
// window still opens. A process of its own, so that no earlier registration of the filters in
// this process hides the missing module.
#include "component/registry.h"
#include "mui_harness.h"

#include <filesystem>

using namespace mui;
namespace fs = std::filesystem;

TEST(MainWindowStart, AMissingFilterModuleGivesTheNoticeAndTheWindowStillOpens) {
    // An application folder with every piece but the text source's module.
    const QString dir = scratch(QStringLiteral("missing-filter"));
    const fs::path app(PICTAVO_APP_DIR);
    for (const auto& entry : fs::directory_iterator(app)) {
        const std::string name = entry.path().filename().string();
        if (name != "PtTextSource.so")
            fs::create_symlink(entry.path(), fs::path(dir.toStdString()) / name);
    }
    const std::string registry = (dir + QStringLiteral("/components.list")).toStdString();
    pt::setRegistryPath(registry);
    mui::app().setProperty("pictavo.applicationFolder", dir);
    QString text, title;
    answer(QMessageBox::Ok, &text, &title);
    bool opened = false;
    runWindow([&](QWidget* f) { opened = f->isVisible(); });
    mui::app().setProperty("pictavo.applicationFolder", QVariant());
    pt::setRegistryPath("");
    EXPECT_TRUE(opened);
    EXPECT_EQ(title, QStringLiteral("Notice"));
    EXPECT_EQ(text, QStringLiteral(
                        "Create component failed, try to run the \"RegFilters.bat\" under the application "
                        "folder to resolve this problem."));
}
