#include "safety_ui.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QWidget>
#include <sys/stat.h>
#include <vector>

namespace {

std::u16string u16(const QString& s) {
    return s.toStdU16String();
}

// What stands at a media file's name when it is there but is no regular file ("a folder", "a FIFO
// (named pipe)", "a device"); empty when nothing is there or it is a regular file.
QString notMediaKind(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QObject::tr("a folder");
    if (S_ISFIFO(st.st_mode))
        return QObject::tr("a FIFO (named pipe)");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QObject::tr("a device");
    return QObject::tr("not a regular file");
}

} // namespace

SafetyUi::SafetyUi(QWidget* window, const QString& title, QAction* undo, QAction* redo)
    : QObject(window), m_window(window), m_title(title), m_undo(undo), m_redo(redo) {
    m_undo->setEnabled(false);
    m_redo->setEnabled(false);
}

SafetyUi::~SafetyUi() {
    detach();
}

bool SafetyUi::attach(IPictavoCtrl* ctrl) {
    detach();
    if (!ctrl || GetTavoUISafety(ctrl, &m_safety) != S_OK) {
        m_safety = nullptr;
        return false;
    }
    m_safety->SetListener(this);
    refresh();
    return true;
}

void SafetyUi::detach() {
    if (m_safety)
        m_safety->SetListener(nullptr);
    m_safety = nullptr;
}

bool SafetyUi::isModified() const {
    return m_safety && m_safety->IsModified() != 0;
}

bool SafetyUi::isReadOnly() const {
    return m_safety && m_safety->IsReadOnly();
}

void SafetyUi::setFree(bool free) {
    m_free = free;
    refresh();
}

void SafetyUi::OnSafetyChanged() {
    refresh();
    emit changed();
}

void SafetyUi::refresh() {
    const char16_t* undo = m_safety ? m_safety->UndoName() : nullptr;
    const char16_t* redo = m_safety ? m_safety->RedoName() : nullptr;
    m_undo->setText(undo ? tr("Undo %1").arg(QString::fromUtf16(undo)) : tr("Undo"));
    m_undo->setEnabled(undo && m_free);
    m_redo->setText(redo ? tr("Redo %1").arg(QString::fromUtf16(redo)) : tr("Redo"));
    m_redo->setEnabled(redo && m_free);
}

void SafetyUi::undo() {
    if (m_safety && m_free)
        m_safety->Undo();
}

void SafetyUi::redo() {
    if (m_safety && m_free)
        m_safety->Redo();
}

// ---- automatic saves ----

std::optional<TavoAutosaveInfo> SafetyUi::chooseRecovery() {
    if (!m_safety)
        return std::nullopt;
    int32_t count = 0;
    const HRESULT listed = ListTavoUIAutosaves(nullptr, 0, &count);
    if (listed == E_ACCESSDENIED) {
        QMessageBox::warning(m_window, m_title,
                             tr("Automatic saves are not offered: their folder belongs to another user, is a link "
                                "or cannot be made private."));
        return std::nullopt;
    }
    if (listed != S_OK || count <= 0)
        return std::nullopt;
    std::vector<TavoAutosaveInfo> list(static_cast<size_t>(count));
    if (ListTavoUIAutosaves(list.data(), count, &count) != S_OK)
        return std::nullopt;
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(list.size()); ++i) {
        const TavoAutosaveInfo& info = list[static_cast<size_t>(i)];
        const QString name = QString::fromUtf16(info.projectName);
        const QString when = QDateTime::fromSecsSinceEpoch(info.savedAt).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        QMessageBox box(QMessageBox::Question, m_title, tr("Recover unsaved changes of \"%1\"?").arg(name),
                        QMessageBox::NoButton, m_window);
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
        if (box.clickedButton() == recover)
            return info; // one project at a time: the others are offered at the next start
    }
    return std::nullopt;
}

bool SafetyUi::recover(const TavoAutosaveInfo& info) {
    if (m_safety && m_safety->RecoverAutosave(info.autosavePath) >= 0)
        return true;
    QMessageBox::warning(m_window, m_title,
                         tr("The changes of \"%1\" could not be recovered.").arg(QString::fromUtf16(info.projectName)));
    return false;
}

// ---- media that moved ----

QStringList SafetyUi::missingMedia() const {
    int32_t count = 0;
    std::u16string buffer(1 << 16, u'\0');
    QStringList files;
    if (!m_safety || m_safety->GetMissingMedia(buffer.data(), static_cast<int32_t>(buffer.size()), &count) != S_OK)
        return files;
    for (const char16_t* p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1)
        files << QString::fromUtf16(p);
    return files;
}

void SafetyUi::offerRelink() {
    if (!m_safety)
        return;
    QStringList missing = missingMedia();
    if (missing.isEmpty())
        return;
    QStringList shown;
    bool allGone = true;
    for (const QString& f : missing.mid(0, 5)) {
        const QString kind = notMediaKind(f);
        allGone = allGone && kind.isEmpty();
        shown << QStringLiteral("\u2022 ") + QDir::toNativeSeparators(f) +
                     (kind.isEmpty() ? QString() : tr(" (%1, not a media file)").arg(kind));
    }
    if (missing.size() > 5)
        shown << tr("and %1 more").arg(missing.size() - 5);
    const QString text =
        allGone ? (missing.size() == 1 ? tr("A media file of this project cannot be found.")
                                       : tr("%1 media files of this project cannot be found.").arg(missing.size()))
                : (missing.size() == 1 ? tr("A media file of this project cannot be used.")
                                       : tr("%1 media files of this project cannot be used.").arg(missing.size()));
    QMessageBox box(QMessageBox::Warning, m_title, text, QMessageBox::Cancel, m_window);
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
            m_window, tr("Locate \"%1\"").arg(oldInfo.fileName()), start + u'/' + oldInfo.fileName(),
            tr("%1 (%1);;All files (*)").arg(oldInfo.fileName()));
        if (found.isEmpty())
            return; // the clips stay marked
        int32_t relinked = 0;
        if (m_safety->RelinkMedia(u16(old).c_str(), u16(found).c_str(), &relinked) < 0) {
            QMessageBox::warning(m_window, m_title,
                                 tr("\"%1\" cannot be read.").arg(QDir::toNativeSeparators(found)));
            return;
        }
        missing = missingMedia();
    }
}
