// TavoMainUISync, the main window's listener on the project control, and TFullScreen, the switch
// that lets the preview area fill the screen.
//
// Threads: the user-interface thread only (the control notifies synchronously on it).
#pragma once

#include "ui/tavo_ui.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class TMainForm;

// Shows one widget of the main window (the preview area) full screen and puts it back exactly
// where it was. Enter while on and leave while off change nothing.
class TFullScreen {
public:
    // The main window and the widget that goes full screen (both borrowed).
    void SetWindows(QWidget* mainWindow, QWidget* preview);
    void EnterFullScreen();
    void LeaveFullScreen();
    bool isOn() const { return m_on; }

private:
    QPointer<QWidget> m_main, m_preview, m_parent;
    QRect m_saved;
    bool m_on = false;
    bool m_wasVisible = false;
};

class TavoMainUISync final : public ITavoUISyncView {
public:
    explicit TavoMainUISync(TMainForm& form) : m_form(form) {}
    virtual ~TavoMainUISync() = default;

    // Project play events, clip and transition selection, full screen; see TMainForm.
    HRESULT OnSyncNotify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) override;
    HRESULT OnLanguageChanged() override { return 0; }

    TFullScreen& fullScreen() { return m_fullScreen; }
    ITavoVideoTrans* selectedTransition() const { return m_transition; }
    void setSelectedTransition(ITavoVideoTrans* transition) { m_transition = transition; }

private:
    TMainForm& m_form;
    TFullScreen m_fullScreen;
    ITavoVideoTrans* m_transition = nullptr;
};
