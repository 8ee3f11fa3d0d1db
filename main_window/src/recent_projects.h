// RecentProjects: the Edit menu's list of the ten projects opened or saved last, kept in
// $XDG_CONFIG_HOME/Pictavo/recent-projects (one absolute path a line, newest first) and shared by
// every Pictavo window (each change reads the file again first). Projects that are gone stay in
// the list, shown as missing, until "Remove Missing Projects".
//
// Threads: the user-interface thread only.
#pragma once

#include <QObject>
#include <QStringList>

class QMenu;

class RecentProjects : public QObject {
    Q_OBJECT
public:
    // Fills menu (borrowed) from the file.
    RecentProjects(QMenu* menu, QObject* parent);
    // Puts path (absolute) first.
    void add(const QString& path);
    const QStringList& paths() const { return m_paths; }

signals:
    // The user chose a project of the list that exists.
    void openRequested(const QString& path);

private:
    void load();
    void save() const;
    void rebuildMenu();

    QMenu* m_menu;
    QStringList m_paths;
};
