#include "recent_projects.h"

#include "ui/tavo_ui_safety.h"

#include <string>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>

namespace {

constexpr int kRecentCount = 10;

} // namespace

RecentProjects::RecentProjects(QMenu* menu, QObject* parent) : QObject(parent), m_menu(menu) {
    load();
    rebuildMenu();
}


void RecentProjects::load() {
    m_paths.clear();
    std::u16string buffer(1 << 16, u'\0');
    int32_t count = 0;
    if (ReadTavoUIRecentProjects(buffer.data(), static_cast<int32_t>(buffer.size()), &count) != S_OK)
        return;
    for (const char16_t* p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1)
        m_paths << QString::fromUtf16(p);
}

void RecentProjects::save() const {
    std::u16string list;
    for (const QString& path : m_paths)
        list += path.toStdU16String() + u'\0';
    list += u'\0';
    WriteTavoUIRecentProjects(list.c_str()); // a failure is told on standard error; the menu still works
}

void RecentProjects::add(const QString& path) {
    if (path.isEmpty())
        return;
    load(); // another window may have added some
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > kRecentCount)
        m_paths.removeLast();
    save();
    rebuildMenu();
}

void RecentProjects::rebuildMenu() {
    if (!m_menu)
        return;
    m_menu->clear();
    int n = 0;
    bool anyGone = false;
    for (const QString& path : m_paths) {
        const QFileInfo info(path);
        QAction* a = m_menu->addAction(QStringLiteral("&%1  %2").arg(++n % 10).arg(info.fileName()));
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setStatusTip(QDir::toNativeSeparators(path));
        a->setObjectName(QStringLiteral("Recent%1").arg(n));
        if (!info.isFile()) {
            a->setEnabled(false); // gone: shown, but it cannot be opened
            a->setText(a->text() + tr(" (missing)"));
            anyGone = true;
            continue;
        }
        connect(a, &QAction::triggered, this, [this, path] { emit openRequested(path); });
    }
    if (m_paths.isEmpty()) {
        m_menu->addAction(tr("No recent projects"))->setEnabled(false);
        return;
    }
    m_menu->addSeparator();
    QAction* prune = m_menu->addAction(tr("Remove Missing Projects"));
    prune->setObjectName(QStringLiteral("RecentRemoveMissing"));
    prune->setEnabled(anyGone);
    connect(prune, &QAction::triggered, this, [this] {
        load();
        m_paths.erase(std::remove_if(m_paths.begin(), m_paths.end(),
                                      [](const QString& p) { return !QFileInfo(p).isFile(); }),
                       m_paths.end());
        save();
        rebuildMenu();
    });
    QAction* clear = m_menu->addAction(tr("Clear List"));
    clear->setObjectName(QStringLiteral("RecentClear"));
    connect(clear, &QAction::triggered, this, [this] {
        m_paths.clear();
        save();
        rebuildMenu();
    });
}
