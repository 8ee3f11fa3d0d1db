// The main window's part in keeping the user's work safe, on SafetyUi (safety_ui.cpp): the
// modified mark from the control's history, undo and redo, and the recovery of automatic saves.
#include "main_form.h"

#include "safety_ui.h"

void TMainForm::setupSafety() {
    if (m_safetyUi->attach(m_ctrl))
        onSafetyChanged();
}

bool TMainForm::isReadOnlyProject() const {
    return m_safetyUi && m_safetyUi->isReadOnly();
}

void TMainForm::onSafetyChanged() {
    if (!m_safetyUi->safety())
        return;
    const bool modified = m_safetyUi->isModified();
    if (modified != m_modified) {
        m_modified = modified;
        updateTitle();
    }
}

void TMainForm::Undo() {
    if (!m_playing && !conversionBusy())
        m_safetyUi->undo();
    updateActions();
}

void TMainForm::Redo() {
    if (!m_playing && !conversionBusy())
        m_safetyUi->redo();
    updateActions();
}

bool TMainForm::OfferRecovery() {
    if (!m_ctrl)
        return false;
    const std::optional<TavoAutosaveInfo> chosen = m_safetyUi->chooseRecovery();
    if (!chosen || (m_modified && !maybeSave()))
        return false;
    if (!m_safetyUi->recover(*chosen)) {
        newProject();
        return false;
    }
    m_projectPath = QString::fromUtf16(chosen->projectPath);
    m_textCounter = 0;
    m_modified = true;
    onSafetyChanged();
    updateTitle();
    updateActions();
    OfferRelink();
    return true;
}

void TMainForm::OfferRelink() {
    m_safetyUi->offerRelink();
}
