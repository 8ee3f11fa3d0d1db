// The main window's part in keeping the user's work safe: the Edit menu's undo and redo, the
// modified mark from the control's history, the offer to recover automatic saves, relinking media
// that moved, and the recent projects.
#include "main_form.h"

#include "component/text.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace {

constexpr int kRecentCount = 10;

std::u16string u16(const QString& s) {
    return s.toStdU16String();
}

} // namespace

void TMainForm::setupSafety() {
    loadRecent();
    rebuildRecentMenu();
    if (!m_ctrl || GetTavoUISafety(m_ctrl, &m_safety) != S_OK) {
        m_safety = nullptr;
        return;
    }
    m_safetyListener = std::make_unique<SafetyListener>(*this);
    m_safety->SetListener(m_safetyListener.get());
    onSafetyChanged();
}

bool TMainForm::isReadOnlyProject() const {
    return m_safety && m_safety->IsReadOnly();
}

void TMainForm::onSafetyChanged() {
    if (!m_safety)
        return;
    // A failed automatic save is told once, without stopping the user's work.
    const char16_t* problem = m_safety->AutosaveProblem();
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
    const bool modified = m_safety->IsModified() != 0;
    if (modified != m_modified) {
        m_modified = modified;
        updateTitle();
    }
    const char16_t* undo = m_safety->UndoName();
    const char16_t* redo = m_safety->RedoName();
    const bool free = !m_playing && !m_converting;
    if (m_actUndo) {
        m_actUndo->setText(undo ? tr("Undo %1").arg(QString::fromUtf16(undo)) : tr("Undo"));
        m_actUndo->setEnabled(undo && free);
    }
    if (m_actRedo) {
        m_actRedo->setText(redo ? tr("Redo %1").arg(QString::fromUtf16(redo)) : tr("Redo"));
        m_actRedo->setEnabled(redo && free);
    }
}

void TMainForm::Undo() {
    if (m_safety && !m_playing && !m_converting)
        m_safety->Undo();
    updateActions();
}

void TMainForm::Redo() {
    if (m_safety && !m_playing && !m_converting)
        m_safety->Redo();
    updateActions();
}

// ---- automatic saves ----

bool TMainForm::OfferRecovery() {
    if (!m_ctrl || !m_safety)
        return false;
    int32_t count = 0;
    const HRESULT listed = ListTavoUIAutosaves(nullptr, 0, &count);
    if (listed == E_ACCESSDENIED) {
        QMessageBox::warning(this, m_context.productTitle,
                             tr("Automatic saves are not offered: their folder belongs to another user, is a link "
                                "or cannot be made private."));
        return false;
    }
    if (listed != S_OK || count <= 0)
        return false;
    std::vector<TavoAutosaveInfo> list(static_cast<size_t>(count));
    if (ListTavoUIAutosaves(list.data(), count, &count) != S_OK)
        return false;
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(list.size()); ++i) {
        const TavoAutosaveInfo& info = list[static_cast<size_t>(i)];
        const QString name = QString::fromUtf16(info.projectName);
        const QString when = QDateTime::fromSecsSinceEpoch(info.savedAt).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        QMessageBox box(QMessageBox::Question, m_context.productTitle,
                        tr("Recover unsaved changes of \"%1\"?").arg(name), QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("RecoverBox"));
        box.setInformativeText(tr("Pictavo closed without saving them; they were saved automatically at %1.")
                                   .arg(when));
        QPushButton* recover = box.addButton(tr("Recover"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
        QPushButton* later = box.addButton(tr("Later"), QMessageBox::RejectRole);
        box.setDefaultButton(recover);
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == discard) {
            DiscardTavoUIAutosave(info.autosavePath);
            continue;
        }
        if (box.clickedButton() != recover)
            continue;
        if (m_modified && !maybeSave())
            return false;
        const HRESULT hr = m_safety->RecoverAutosave(info.autosavePath);
        if (hr < 0) {
            QMessageBox::warning(this, m_context.productTitle,
                                 tr("The changes of \"%1\" could not be recovered.").arg(name));
            return false; // the open project stays as it was
        }
        m_projectPath = QString::fromUtf16(info.projectPath);
        m_textCounter = 0;
        m_modified = true;
        onSafetyChanged();
        updateTitle();
        updateActions();
        OfferRelink();
        return true; // one project at a time: the others are offered at the next start
    }
    return false;
}

// ---- media that moved ----

void TMainForm::OfferRelink() {
    if (!m_safety)
        return;
    const auto missingNow = [this] {
        int32_t count = 0;
        std::u16string buffer(1 << 16, u'\0');
        QStringList files;
        if (m_safety->GetMissingMedia(buffer.data(), static_cast<int32_t>(buffer.size()), &count) != S_OK)
            return files;
        for (const char16_t* p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1)
            files << QString::fromUtf16(p);
        return files;
    };
    QStringList missing = missingNow();
    if (missing.isEmpty())
        return;
    QStringList shown;
    for (const QString& f : missing.mid(0, 5))
        shown << QStringLiteral("\u2022 ") + QDir::toNativeSeparators(f);
    if (missing.size() > 5)
        shown << tr("and %1 more").arg(missing.size() - 5);
    QMessageBox box(QMessageBox::Warning, m_context.productTitle,
                    missing.size() == 1 ? tr("A media file of this project cannot be found.")
                                        : tr("%1 media files of this project cannot be found.").arg(missing.size()),
                    QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("MissingMediaBox"));
    box.setInformativeText(shown.join(u'\n') +
                           tr("\n\nLocate them now? Files found in the same folder are relinked together. "
                              "Until then the clips are marked and cannot be converted."));
    QPushButton* locate = box.addButton(tr("Locate…"), QMessageBox::AcceptRole);
    box.setDefaultButton(locate);
    box.exec();
    if (box.clickedButton() != locate)
        return;
    while (!missing.isEmpty()) {
        const QString old = missing.first();
        const QFileInfo oldInfo(old);
        QString start = oldInfo.absolutePath();
        while (!start.isEmpty() && !QFileInfo(start).isDir())
            start = QFileInfo(start).absolutePath() == start ? QString() : QFileInfo(start).absolutePath();
        if (start.isEmpty())
            start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString found = QFileDialog::getOpenFileName(
            this, tr("Locate \"%1\"").arg(oldInfo.fileName()), start + u'/' + oldInfo.fileName(),
            tr("%1 (%1);;All files (*)").arg(oldInfo.fileName()));
        if (found.isEmpty())
            return; // the clips stay marked
        int32_t relinked = 0;
        if (m_safety->RelinkMedia(u16(old).c_str(), u16(found).c_str(), &relinked) < 0) {
            QMessageBox::warning(this, m_context.productTitle,
                                 tr("\"%1\" cannot be read.").arg(QDir::toNativeSeparators(found)));
            return;
        }
        missing = missingNow();
    }
}

// ---- recent projects ----

void TMainForm::loadRecent() {
    m_recent.clear();
    std::u16string buffer(1 << 16, u'\0');
    int32_t count = 0;
    if (ReadTavoUIRecentProjects(buffer.data(), static_cast<int32_t>(buffer.size()), &count) != S_OK)
        return;
    for (const char16_t* p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1)
        m_recent << QString::fromUtf16(p);
}

void TMainForm::saveRecent() const {
    std::u16string list;
    for (const QString& path : m_recent)
        list += path.toStdU16String() + u'\0';
    list += u'\0';
    WriteTavoUIRecentProjects(list.c_str()); // a failure is told on standard error; the menu still works
}

void TMainForm::addRecent(const QString& path) {
    if (path.isEmpty())
        return;
    loadRecent(); // another window may have added some
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentCount)
        m_recent.removeLast();
    saveRecent();
    rebuildRecentMenu();
}

void TMainForm::rebuildRecentMenu() {
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    int n = 0;
    bool anyGone = false;
    for (const QString& path : m_recent) {
        const QFileInfo info(path);
        QAction* a = m_recentMenu->addAction(QStringLiteral("&%1  %2").arg(++n % 10).arg(info.fileName()));
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setStatusTip(QDir::toNativeSeparators(path));
        a->setObjectName(QStringLiteral("Recent%1").arg(n));
        if (!info.isFile()) {
            a->setEnabled(false); // gone: shown, but it cannot be opened
            a->setText(a->text() + tr(" (missing)"));
            anyGone = true;
            continue;
        }
        connect(a, &QAction::triggered, this, [this, path] {
            if (m_ctrl && !m_engine && maybeSave())
                openFrom(path);
        });
    }
    if (m_recent.isEmpty()) {
        m_recentMenu->addAction(tr("No recent projects"))->setEnabled(false);
        return;
    }
    m_recentMenu->addSeparator();
    QAction* prune = m_recentMenu->addAction(tr("Remove Missing Projects"));
    prune->setObjectName(QStringLiteral("RecentRemoveMissing"));
    prune->setEnabled(anyGone);
    connect(prune, &QAction::triggered, this, [this] {
        loadRecent();
        m_recent.erase(std::remove_if(m_recent.begin(), m_recent.end(),
                                      [](const QString& p) { return !QFileInfo(p).isFile(); }),
                       m_recent.end());
        saveRecent();
        rebuildRecentMenu();
    });
    QAction* clear = m_recentMenu->addAction(tr("Clear List"));
    clear->setObjectName(QStringLiteral("RecentClear"));
    connect(clear, &QAction::triggered, this, [this] {
        m_recent.clear();
        saveRecent();
        rebuildRecentMenu();
    });
}
