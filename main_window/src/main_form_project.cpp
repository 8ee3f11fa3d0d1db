// The main window's project commands (new, open, save, close, add, zoom, ratio, help) and its
// reactions to the project control's notifications.
#include "main_form.h"

#include "about_box.h"
#include "component/text.h"
#include "conversion_run.h"
#include "data/project.h"
#include "data/tavo_data.h"
#include "main_ui_sync.h"
#include "option_file.h"
#include "recent_projects.h"
#include "safety_ui.h"
#include "settings/clip_settings.h"
#include "skin_button.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <sys/statvfs.h>

// Returns 0 both when there is no control or project and when the project is empty, so callers
// treat "no project" and "nothing to render" alike.
int64_t TMainForm::renderDuration() const {
    ITavoProject* project = nullptr;
    if (!m_ctrl || m_ctrl->GetProject(&project) < 0 || !project)
        return 0;
    return project->GetRenderDuration();
}

// Recomputes the enabled state of every project command from the control, playback and conversion
// state. It is called after each change that can affect them, so a new command stays unchanged
// unless it is listed here.
void TMainForm::updateActions() {
    // Actions are found by object name, and a name with no matching QAction is skipped silently,
    // so a misspelled name leaves that action as it was.
    const auto enable = [this](const char* name, bool on) {
        if (QAction* a = findChild<QAction*>(QLatin1String(name)))
            a->setEnabled(on);
    };
    ITavoProject* project = nullptr;
    const bool hasProject = m_ctrl && m_ctrl->GetProject(&project) >= 0 && project;
    // A project counts as empty when its render duration is 0. For example, an emptied but
    // modified project has Save enabled but Convert and Close disabled.
    const bool notEmpty = hasProject && project->GetRenderDuration() != 0;
    // A running conversion holds the project: nothing may change or replace it, and create mode
    // stays until the run has ended.
    const bool busy = conversionBusy();
    enable("PrjEdit", !busy);
    enable("PrjConvert", notEmpty && !m_playing);
    // A project emptied by deleting every clip can still be saved.
    enable("PrjSave", notEmpty || (hasProject && m_modified));
    enable("PrjSaveAs", notEmpty || (hasProject && m_modified));
    enable("PrjClose", notEmpty && !busy);
    enable("PrjNew", m_ctrl != nullptr && !busy);
    enable("PrjOpen", m_ctrl != nullptr && !busy);
    enable("PrjAddVideo", !m_playing && !busy && hasProject);
    enable("PrjAddAudio", !m_playing && !busy && hasProject);
    enable("PrjAddText", !m_playing && !busy && hasProject);
    // The safety UI gets the same playing and busy test that the add commands use.
    m_safetyUi->setFree(!m_playing && !busy);
}

QStringList TMainForm::recentProjects() const {
    return m_recentProjects ? m_recentProjects->paths() : QStringList();
}

void TMainForm::updateTitle() {
    // For example, a read-only project at /x/trip.ptprj gives "trip.ptprj (read-only)[*] – " plus
    // the product title. Qt shows the [*] placeholder only while setWindowModified is true.
    QString name = m_projectPath.isEmpty() ? tr("Untitled") : QFileInfo(m_projectPath).fileName();
    if (isReadOnlyProject())
        name += tr(" (read-only)");
    setWindowTitle(name + QStringLiteral("[*] \u2013 ") + m_context.productTitle);
    setWindowModified(m_modified);
}

// Edit mode cannot be entered while a conversion holds the project.
void TMainForm::PrjEdit() {
    if (!conversionBusy())
        showMode(false);
}

// An empty project has nothing to convert. The project name is followed before create mode is
// shown.
void TMainForm::PrjConvert() {
    if (renderDuration() == 0)
        return;
    followProjectName();
    showMode(true);
}

void TMainForm::ActBtnVideo() {
    showTab(0);
}
void TMainForm::ActBtnAudio() {
    showTab(1);
}
// The transition and properties tabs open only while OnClipSync has marked a matching selection.
void TMainForm::ActBtnTransition() {
    if (m_transitionSelected)
        showTab(2);
}
void TMainForm::ActBtnProperties() {
    if (m_itemSelected)
        showTab(3);
}

// ---- the sync view's reactions ----

void TMainForm::forgetPanelTransition() {
    // The panel is cleared only if its form exists, but the pointer is always reset so the
    // SyncRemoving comparison cannot match an object that is gone.
    if (m_materialUI && m_transitionFormCreated)
        m_materialUI->ShowTransition(nullptr);
    m_panelTransition = nullptr;
}

// Only closing, play started and play stopped are handled. Any other event returns without
// recomputing the actions.
void TMainForm::OnProjectSync(uint32_t event) {
    if (event == SyncProjectClosing) {
        // Every object of the project goes (also when undo puts an earlier state in its place):
        // the transition panel must not keep one.
        forgetPanelTransition();
        return;
    }
    if (event == SyncPlayStarted) {
        // While playing, view 1 is shown, the hint panel replaces the manage panel and the create
        // button is disabled. updateActions then disables Convert and the add commands because
        // m_playing is true.
        m_playing = true;
        showView(1);
        m_panelHint->show();
        m_panelManage->hide();
        m_btnCreate->setEnabled(false);
    } else if (event == SyncPlayStopped) {
        m_panelHint->hide();
        m_panelManage->show();
        m_btnCreate->setEnabled(true);
        m_playing = false;
    } else {
        return;
    }
    updateActions();
}

void TMainForm::OnClipSync(uint32_t classCode, uint32_t event, void* object) {
    // A transition selection drives both the sync view's highlight and the transition panel, while
    // other kinds only set the item flag.
    const bool transition = classCode == kTavoKindTransition;
    switch (event) {
    // Reset picks the tab by kind: video gives 0, audio gives 1, and a transition gives 2 only if
    // one is selected. Other kinds leave the tab as it is.
    case SyncReset:
        if (classCode == kTavoKindVideoClip)
            showTab(0);
        else if (transition)
            ActBtnTransition();
        else if (classCode == kTavoKindAudioClip)
            showTab(1);
        break;
    case SyncSelected:
        if (transition) {
            if (m_sync)
                m_sync->setSelectedTransition(static_cast<ITavoVideoTrans*>(object));
            // The panel shows the transition before its tab appears.
            if (m_materialUI && m_transitionFormCreated) {
                m_materialUI->ShowTransition(static_cast<ITavoVideoTrans*>(object));
                // m_panelTransition is stored only when the panel really shows the transition, so
                // later comparisons match what is displayed.
                m_panelTransition = object;
            }
            m_transitionSelected = true;
            ActBtnTransition();
        } else {
            m_itemSelected = true;
            ActBtnProperties();
        }
        break;
    case SyncRemoving:
        // A clip takes its outgoing transition with it.
        if (classCode == kTavoKindVideoClip && object && m_panelTransition) {
            ITavoVideoTrans* next = nullptr;
            // Only an exact S_OK counts; any other result is treated as having no next transition.
            if (static_cast<ITavoVideoClip*>(object)->GetNextTransition(&next) == S_OK && next == m_panelTransition)
                forgetPanelTransition();
        }
        break;
    // Clearing the flags stops ActBtnTransition and ActBtnProperties from opening those tabs; the
    // tab now shown is not changed.
    case SyncDeselected:
        if (transition) {
            if (m_sync)
                m_sync->setSelectedTransition(nullptr);
            m_transitionSelected = false;
        } else {
            m_itemSelected = false;
        }
        break;
    default:
        break;
    }
}

void TMainForm::OnProjectChanged() {
    // With the control's history the modified state is the history's (undoing back to the saved
    // state clears it); it is told through onSafetyChanged.
    if (m_safetyUi->safety()) {
        onSafetyChanged(); // a change in progress counts at once
    } else if (!m_modified) {
        m_modified = true;
        updateTitle();
    }
    // Recomputed on every change, because the render duration may reach or leave zero.
    updateActions();
}

// Stops playback only. m_playing is left as it is and is cleared by OnProjectSync on
// SyncPlayStopped.
void TMainForm::BtnBackToEdit() {
    if (!m_playing)
        return;
    if (m_preview)
        m_preview->StopPlayback();
    m_panelHint->hide();
    m_panelManage->show();
}

void TMainForm::BtnStopPreviewAndCreate() {
    if (!m_playing)
        return;
    BtnBackToEdit();
    PrjConvert();
}

// ---- project commands ----

QString TMainForm::projectsFolder() const {
    // Falls back to the home folder when there is no documents location. The vendor folder is then
    // appended after a '/'.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QDir::homePath() : docs) + u'/' + QLatin1String(kVendorFolderName);
}

QString TMainForm::askProjectFile(bool save, const QString& proposedName) {
    // The folder is created so the dialog can start in it; a failed mkpath is ignored.
    QDir().mkpath(projectsFolder());
    QFileDialog dialog(this, save ? tr("Save Project") : tr("Open Project"), projectsFolder());
    dialog.setObjectName(save ? QStringLiteral("SaveProjectDialog") : QStringLiteral("OpenProjectDialog"));
    dialog.setNameFilter(tr("Pictavo project File (*.ptprj *.PTPRJ)"));
    // In save mode, a name typed without a suffix gets ".ptprj" appended.
    dialog.setDefaultSuffix(QStringLiteral("ptprj"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(proposedName);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // An empty string means the dialog was cancelled, and every caller tests isEmpty.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

namespace {
// Why a project could not be opened or saved, in words.
QString reasonOf(HRESULT hr, const QString& path, bool save) {
    // When opening, a missing or unreadable file is reported before the error code is looked at.
    QFileInfo info(path);
    if (!save && !info.exists())
        return QObject::tr("the file does not exist");
    if (!save && !info.isReadable())
        return QObject::tr("the file cannot be read (permission denied)");
    // A write-protect error on an existing file is reported here. The same code for a file that
    // does not exist falls through to the folder message below.
    if (save && info.exists() && (hr == E_WRITE_PROTECT || !info.isWritable()))
        return QObject::tr("the file is write-protected");
    if (save && hr == E_DISK_FULL)
        return QObject::tr("the disk is full");
    if (save && (hr == E_WRITE_PROTECT || !QFileInfo(info.absolutePath()).isWritable()))
        return QObject::tr("the folder cannot be written to");
    if (hr == static_cast<HRESULT>(0x80070002))
        return QObject::tr("the file cannot be found");
    if (hr == E_OUTOFMEMORY)
        return QObject::tr("there is not enough memory");
    // Last resort for saving: statvfs reporting f_bavail == 0 (no blocks free for unprivileged
    // use) gives "disk is full" even when hr did not say so.
    if (save) {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(info.absolutePath()).constData(), &disk) == 0 && disk.f_bavail == 0)
            return QObject::tr("the disk is full");
        return QObject::tr("the file could not be written");
    }
    // When opening, the loader's own problem text is used if there is one, before the generic
    // message.
    if (const char16_t* problem = GetTavoProjectLoadProblem())
        return QObject::tr("it is damaged: %1").arg(QString::fromUtf16(problem));
    return QObject::tr("it is not a Pictavo project or it is damaged");
}
} // namespace

bool TMainForm::saveTo(const QString& path) {
    if (!m_ctrl)
        return false;
    // The path goes through toStdString (UTF-8) and then to UTF-16 for the control.
    const HRESULT hr = m_ctrl->SaveProject(pt::toUtf16(path.toStdString()).c_str());
    if (hr < 0) {
        QMessageBox::warning(
            this, m_context.productTitle,
            tr("The project could not be saved to \"%1\": %2.").arg(path, reasonOf(hr, path, true)));
        return false; // the old file is intact and the project stays marked as changed
    }
    // The path changes, the mark clears and the recent list gets the absolute path only after a
    // successful save, so Save As switches the window to the new file.
    m_projectPath = path;
    m_modified = false;
    m_recentProjects->add(QFileInfo(path).absoluteFilePath());
    updateTitle();
    return true;
}

bool TMainForm::openFrom(const QString& path) {
    if (!m_ctrl)
        return false;
    const QFileInfo info(path);
    // Checked before the control is called. E_FAIL makes reasonOf decide from the file's state
    // alone.
    if (!info.isFile() || !info.isReadable()) {
        QMessageBox::warning(
            this, m_context.productTitle,
            tr("The project \"%1\" could not be opened: %2.").arg(path, reasonOf(E_FAIL, path, false)));
        return false;
    }
    const QString absolute = info.absoluteFilePath();
    const std::u16string path16 = pt::toUtf16(absolute.toStdString());
    HRESULT hr = m_ctrl->OpenProject(path16.c_str());
    // Read-only opening is offered only when a safety UI exists; otherwise the locked code is
    // reported as an ordinary failure below.
    if (hr == TAVOUI_E_PROJECT_LOCKED && m_safetyUi->safety()) {
        QMessageBox box(QMessageBox::Question, m_context.productTitle,
                        tr("\"%1\" is open in another Pictavo window.").arg(info.fileName()),
                        QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("ProjectLockedBox"));
        box.setInformativeText(tr("You can open it read-only and save your changes under another name."));
        QPushButton* readOnly = box.addButton(tr("Open Read-Only"), QMessageBox::AcceptRole);
        box.setDefaultButton(readOnly);
        box.exec();
        if (box.clickedButton() != readOnly)
            return false; // the open project stays
        // hr is replaced by the read-only attempt's result, so a failure there is reported below.
        hr = m_safetyUi->safety()->OpenProjectReadOnly(path16.c_str());
    }
    if (hr < 0) {
        QMessageBox::warning(
            this, m_context.productTitle,
            tr("The project \"%1\" could not be opened: %2.").arg(path, reasonOf(hr, path, false)));
        return false; // the control keeps the open project when the new one cannot be opened
    }
    m_projectPath = absolute;
    m_modified = false;
    // Resetting the counter makes sample texts start again at sample 0.
    m_textCounter = 0;
    m_recentProjects->add(absolute);
    updateTitle();
    updateActions();
    // Relinking is offered after the title and actions already show the new project.
    OfferRelink();
    return true;
}

void TMainForm::newProject() {
    // PrjNew checks m_ctrl before calling this.
    m_ctrl->CloseProject();
    m_ctrl->NewProject();
    m_projectPath.clear();
    m_modified = false;
    updateTitle();
    updateActions();
}

// Returns true when the caller may go on replacing the project (it was unmodified, saved or
// discarded). It returns false on Cancel or on a failed or cancelled save.
bool TMainForm::maybeSave() {
    commitPendingEdits();
    if (!m_modified)
        return true;
    const QString name =
        m_projectPath.isEmpty() ? tr("the new project") : QFileInfo(m_projectPath).fileName();
    QMessageBox box(QMessageBox::Warning, m_context.productTitle, tr("Save changes to \"%1\"?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save: {
        QString path = m_projectPath;
        // For an untitled project, cancelling the file dialog gives an empty path and returns
        // false, the same as Cancel.
        if (path.isEmpty())
            path = askProjectFile(true, QStringLiteral("PtProject.ptprj"));
        return !path.isEmpty() && saveTo(path);
    }
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void TMainForm::PrjNew() {
    if (!m_ctrl || conversionBusy())
        return;
    // Committed before m_modified is read, so text being typed leads to the save question.
    commitPendingEdits();
    if (m_modified) {
        // The save question covers the confirmation: Discard or Save is the answer yes.
        if (!maybeSave())
            return;
    } else if (renderDuration() != 0) {
        if (QMessageBox::question(this, m_context.productTitle,
                                  tr("Are you sure to close current project to begin a new project?"),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    newProject();
}

void TMainForm::PrjClose() {
    PrjNew();
}

void TMainForm::PrjOpen() {
    // maybeSave runs before the file dialog, so if the user saves and then cancels the dialog, the
    // current project stays open, already saved.
    if (!m_ctrl || conversionBusy() || !maybeSave())
        return;
    const QString path = askProjectFile(false, {});
    if (!path.isEmpty())
        openFrom(path);
}

void TMainForm::PrjSave() {
    if (!m_ctrl)
        return;
    // A read-only project is never written to its own path; a new file is asked for instead.
    if (m_projectPath.isEmpty() || isReadOnlyProject()) {
        const QString path = askProjectFile(true, QStringLiteral("PtProject.ptprj"));
        if (!path.isEmpty())
            saveTo(path);
    } else {
        saveTo(m_projectPath);
    }
}

void TMainForm::PrjSaveAs() {
    if (!m_ctrl)
        return;
    // Save As proposes "*.ptprj" rather than the current file name.
    const QString path = askProjectFile(true, QStringLiteral("*.ptprj"));
    if (!path.isEmpty())
        saveTo(path);
}

void TMainForm::PrjAddVideo() {
    if (m_ctrl && !m_playing && !conversionBusy())
        m_ctrl->BrowseAddVisual(0, -1);
}

void TMainForm::PrjAddAudio() {
    if (m_ctrl && !m_playing && !conversionBusy())
        m_ctrl->BrowseAddAudio(0, -1);
}

void TMainForm::PrjAddText() {
    if (!m_ctrl || m_playing || conversionBusy())
        return;
    // Samples cycle through three: counters 0, 1, 2, 3 give samples 0, 1, 2, 0.
    m_ctrl->AddSampleText(m_textCounter % 3, -1);
    ++m_textCounter;
    showView(1);
}

// The timeline keeps the one zoom factor (Ctrl+wheel changes it too, and it stops at the
// scale's limits); the buttons start from it.
void TMainForm::ZoomIn() {
    // Zoom in halves the timeline's current factor and zoom out doubles it.
    if (m_timeline)
        m_timeline->SetZoom(m_timeline->GetZoom() / 2);
    showView(1);
}

void TMainForm::ZoomOut() {
    if (m_timeline)
        m_timeline->SetZoom(m_timeline->GetZoom() * 2);
    showView(1);
}

void TMainForm::ZoomToFit() {
    showView(1);
    if (m_timeline)
        m_timeline->ZoomToFit();
}

void TMainForm::commitPendingEdits() {
    if (m_ctrl)
        CommitTavoUIPendingEdits(m_ctrl); // what is being typed counts before the question or switch
}

void TMainForm::setRatio(int mode) {
    if (m_preview)
        m_preview->SetAspectRatio(mode);
    (mode == 0 ? m_ratio43 : m_ratio169)->setChecked(true);
    OptionFile file;
    // Without a usable option file, the ratio applies to this session only.
    if (!file.valid())
        return;
    // The load result is not checked here; the value is set and saved either way.
    file.load(userOptionFile(m_context, "Profile/preferences.xml"));
    file->SetText(u"general\\previewRatio", mode == 0 ? u"4:3" : u"16:9");
    file->SaveFile();
}

void TMainForm::setNewClipFit(uint32_t mode, bool save) {
    // The control must accept the mode first; if it refuses, the checks and the file are left
    // unchanged.
    if (SetTavoNewClipFit(mode) != S_OK)
        return;
    // Only the action at index mode is checked and null entries are skipped, so a mode beyond the
    // array's size checks none.
    for (uint32_t m = 0; m < m_newClipFit.size(); ++m)
        if (m_newClipFit[m])
            m_newClipFit[m]->setChecked(m == mode);
    OptionFile file;
    // Loading passes save as false, so the value just read is not written back.
    if (!save || !file.valid())
        return;
    file.load(userOptionFile(m_context, "Profile/preferences.xml"));
    const std::string name = pt::settings::fitModeName(pt::settings::FitMode(mode));
    file->SetText(u"general\\newClipFit", QString::fromLatin1(name.c_str()).toStdU16String().c_str());
    file->SaveFile();
}

void TMainForm::loadNewClipFit() {
    // BlurFill is used when the file is missing or cannot be loaded, or when the stored value does
    // not parse.
    pt::settings::FitMode mode = pt::settings::FitMode::BlurFill;
    OptionFile file;
    if (file.valid() && file.load(userOptionFile(m_context, "Profile/preferences.xml"))) {
        const std::u16string stored = file.text(u"general\\newClipFit");
        if (!pt::settings::parseFitMode(QString::fromStdU16String(stored).toStdString(), &mode))
            mode = pt::settings::FitMode::BlurFill;
    }
    setNewClipFit(uint32_t(mode), false);
}

void TMainForm::Ratio43() {
    setRatio(0);
}
void TMainForm::Ratio169() {
    setRatio(1);
}

void TMainForm::ActHelpContent() {
    // dataFolder is concatenated directly, so it must end with a separator.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_context.dataFolder + QStringLiteral("help/index.html")));
}
void TMainForm::ActSupport() {
    QDesktopServices::openUrl(QUrl(m_context.support));
}
void TMainForm::ActHomepage() {
    QDesktopServices::openUrl(QUrl(m_context.homePage));
}
void TMainForm::ActAbout() {
    TAboutForm about(m_context, this);
    about.exec();
}

