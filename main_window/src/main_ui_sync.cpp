#include "main_ui_sync.h"

#include "data/project.h"
#include "main_form.h"

void TFullScreen::SetWindows(QWidget* mainWindow, QWidget* preview) {
    m_main = mainWindow;
    m_preview = preview;
}

void TFullScreen::EnterFullScreen() {
    if (m_on || !m_preview)
        return;
    m_parent = m_preview->parentWidget();
    m_saved = m_preview->geometry();
    m_wasVisible = m_preview->isVisible();
    m_on = true;
    // The preview area leaves the window and becomes a window of its own on the screen; its
    // children (the preview window) follow it.
    m_preview->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    m_preview->showFullScreen();
}

void TFullScreen::LeaveFullScreen() {
    if (!m_on)
        return;
    m_on = false;
    if (!m_preview)
        return;
    m_preview->hide();
    m_preview->setParent(m_parent, Qt::Widget);
    m_preview->setGeometry(m_saved);
    m_preview->setVisible(m_wasVisible);
    if (m_main) {
        m_main->activateWindow();
        m_main->update();
    }
}

HRESULT TavoMainUISync::OnSyncNotify(ITavoUISyncView*, uint32_t classCode, uint32_t event, void* object) {
    switch (classCode) {
    case kTavoKindProject:
        m_form.OnProjectSync(event);
        break;
    case kTavoKindVideoGroup:
    case kTavoKindTextGroup:
    case kTavoKindAudioGroup:
    case kTavoKindVideoTrack:
    case kTavoKindTextTrack:
    case kTavoKindAudioTrack:
    case kTavoKindVideoBackground:
        break;
    case kTavoKindVideoClip:
    case kTavoKindTransition:
    case kTavoKindTextClip:
    case kTavoKindAudioClip:
        m_form.OnClipSync(classCode, event, object);
        break;
    default:
        if (event == SyncFullScreenOn)
            m_fullScreen.EnterFullScreen();
        else if (event == SyncFullScreenOff)
            m_fullScreen.LeaveFullScreen();
        break;
    }
    // Whatever changes the project's content marks it as changed (title and the save question).
    if (event == SyncAdded || event == SyncRemoved || event == SyncTimeChanged ||
        event == SyncPropertyChanged)
        m_form.OnProjectChanged();
    return 0;
}
