// The main window's part in keeping the user's work safe, on SafetyUi (safety_ui.cpp): the
// modified mark from the control's history, undo and redo, and the recovery of automatic saves.
#include "main_form.h"

#include "safety_ui.h"

#include <QMessageBox>

void TMainForm::setupSafety() {
    if (m_safetyUi->attach(m_ctrl))
        onSafetyChanged();
}

bool TMainForm::isReadOnlyProject() const {
    return m_safetyUi && m_safetyUi->isReadOnly();
}

void TMainForm::onSafetyChanged() {
    ITavoUISafety* safety = m_safetyUi->safety();
    if (!safety)
        return;
    // A failed automatic save is told once, without stopping the user's work.
    const char16_t* problem = safety->AutosaveProblem();
    const QString problemText = problem ? QString::fromUtf16(problem) : QString();
    if (problemText != m_autosaveProblem) {
        m_autosaveProblem = problemText;
        if (!problemText.isEmpty()) {
            auto* box = new QMessageBox(QMessageBox::Warning, m_context.productTitle,
                                        tr("Your changes could not be saved automatically."), QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("AutosaveProblemBox"));
            box->setInformativeText(problemText + tr("\n\nPictavo tries again every minute; save the project to keep "
                                                     "your changes."));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        }
    }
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
    if (!m_safetyUi->recover(*chosen))
        return false; // the open project stays as it was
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
