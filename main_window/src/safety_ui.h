// SafetyUi: the main window's face of the project control's safety services (ITavoUISafety): the
// Edit menu's Undo and Redo with the name of their step, the modified state of the history, the
// question about automatic saves an editor left behind, and the offer to locate media that moved.
//
// Threads: the user-interface thread only (the control tells its listener there).
#pragma once

#include "ui/tavo_ui.h"
#include "ui/tavo_ui_safety.h"

#include <QObject>
#include <QString>
#include <optional>

class QAction;
class QWidget;

class SafetyUi : public QObject, private ITavoUISafetyListener {
    Q_OBJECT
public:
    // window: the parent of the questions; undo and redo: the Edit menu's actions (borrowed).
    SafetyUi(QWidget* window, const QString& title, QAction* undo, QAction* redo);
    ~SafetyUi() override;

    // Listens to ctrl's safety services; false (and nothing to offer) when it has none.
    bool attach(IPictavoCtrl* ctrl);
    void detach();
    ITavoUISafety* safety() const { return m_safety; }
    bool isModified() const;
    bool isReadOnly() const;
    // Whether the history may be used now (no playback, no conversion); the actions follow.
    void setFree(bool free);
    void undo();
    void redo();

    // Asks about each automatic save worth offering, newest first, until one is to be recovered
    // (returned); those answered Discard are removed, Later keeps them for the next start.
    std::optional<TavoAutosaveInfo> chooseRecovery();
    // Recovers it into the control; false after telling the user it could not be.
    bool recover(const TavoAutosaveInfo& info);
    // Offers to locate the open project's missing media files, one file dialog a file.
    void offerRelink();

signals:
    // The history, the modified state or the read-only state changed.
    void changed();

private:
    void OnSafetyChanged() override;
    void refresh();
    QStringList missingMedia() const;

    QWidget* m_window;
    QString m_title;
    QAction* m_undo;
    QAction* m_redo;
    ITavoUISafety* m_safety = nullptr;
    bool m_free = true;
};
