// Create mode of the main window: the profile choice, the destination, and the conversion run
// (ConversionRun, on the export run the converter uses) with its progress, pause, continue, stop,
// the message at the end and the optional shut-down.
#include "component/text.h"
#include "conversion_run.h"
#include "convert_widgets.h"
#include "main_form.h"
#include "option_file.h"
#include "option_file/profile_format.h"
#include "render/progress.h"
#include "skin_button.h"
#include "ui/tavo_ui_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Converts a UTF-16 string from the settings plug-in to a QString.
QString qs(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The parts of a destination path: its folder (ending with '/') and its file name without the
// extension. Only an absolute path has a "drive".
struct PathParts {
    bool absolute = false;
    QString folder; // "/a/b/" (empty when the path has no folder part)
    QString name;   // base name without extension
};

// Splits at the last '/' and then at the last '.' of the file part. "/home/u/out.v1.mp4" gives
// folder "/home/u/" and name "out.v1". "clip" gives an empty folder and name "clip". ".mp4" keeps
// ".mp4" as its name, because a dot at index 0 is not cut. "/a/b/" gives an empty name.
PathParts splitPath(const QString& text) {
    PathParts parts;
    parts.absolute = text.startsWith(u'/');
    const int slash = text.lastIndexOf(u'/');
    parts.folder = slash >= 0 ? text.left(slash + 1) : QString();
    QString file = text.mid(slash + 1);
    const int dot = file.lastIndexOf(u'.');
    parts.name = dot > 0 ? file.left(dot) : file;
    return parts;
}

// The stacked rows have this fixed height; the preview area above takes the rest.
constexpr int kRowHeight = 120;  // the settings and conversion rows
constexpr int kRowWidth = 966;   // their centred inner panels
const QMargins kPreviewMargins(100, 30, 100, 30); // ImagePreview inside PanelConverting

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #E8ECF2; font-weight: bold;"));
    return label;
}

// A centred inner panel of at most kRowWidth pixels in row.
QWidget* centredRow(QWidget* row, const char* name) {
    auto* inner = new QWidget(row);
    inner->setObjectName(QLatin1String(name));
    inner->setMaximumWidth(kRowWidth);
    auto* around = new QHBoxLayout(row);
    around->setContentsMargins(0, 0, 0, 0);
    around->addStretch(1);
    around->addWidget(inner, 100);
    around->addStretch(1);
    return inner;
}

} // namespace

// With no project file the name is "PtProject". completeBaseName drops only the last suffix:
// "/p/trip.v2.ptp" gives "trip.v2".
QString TMainForm::movieName() const {
    return m_projectPath.isEmpty() ? QStringLiteral("PtProject") : QFileInfo(m_projectPath).completeBaseName();
}

void TMainForm::buildCreatePanels() {
    m_panelCreate = new SkinPanel(mainui::kFrame, this, QStringLiteral("PanelCreate"));
    auto* createLayout = new QVBoxLayout(m_panelCreate);
    createLayout->setContentsMargins(0, 0, 0, 0);
    createLayout->setSpacing(5);
    m_panelConverting = new SkinPanel(mainui::kPreviewArea, m_panelCreate, QStringLiteral("PanelConverting"));
    // The window filters this panel's resizes so that eventFilter can move the conversion's video
    // rectangle.
    m_panelConverting->installEventFilter(this);
    auto* convertingMargins = new QHBoxLayout;
    convertingMargins->setContentsMargins(5, 5, 5, 0);
    convertingMargins->addWidget(m_panelConverting);
    createLayout->addLayout(convertingMargins, 1);
    // The image is inset by kPreviewMargins. previewImageRect computes the same rectangle, so the
    // video of a run appears where this picture was.
    m_imagePreview = new SkinPanel(mainui::kPreviewArea, m_panelConverting, QStringLiteral("ImagePreview"));
    m_imagePreview->setPicture(QStringLiteral("imageview.png"), false);
    auto* previewLayout = new QVBoxLayout(m_panelConverting);
    previewLayout->setContentsMargins(kPreviewMargins);
    previewLayout->addWidget(m_imagePreview);

    // The settings row and the conversion row share one place at the bottom.
    m_rows = new QStackedWidget(m_panelCreate);
    m_rows->setFixedHeight(kRowHeight);
    createLayout->addWidget(m_rows);
    m_panelConverted = new SkinPanel(mainui::kToolbar, m_rows, QStringLiteral("PanelConverted"));
    m_panelConvert = new SkinPanel(mainui::kToolbar, m_rows, QStringLiteral("PanelConvert"));
    m_rows->addWidget(m_panelConverted);
    m_rows->addWidget(m_panelConvert);
    buildSettingsRow();
    buildConvertRow();

    // The run is a child of the window. Its progress fills the bar and labels. Its pause state
    // decides which of Pause and Continue is visible, and its end goes to finishConversion.
    m_run = new ConversionRun(this);
    connect(m_run, &ConversionRun::progressed, this, &TMainForm::showProgress);
    connect(m_run, &ConversionRun::pausedChanged, this, [this](bool paused) {
        m_btnContinue->setVisible(paused);
        m_btnPause->setVisible(!paused);
    });
    connect(m_run, &ConversionRun::finished, this, &TMainForm::finishConversion);
}

void TMainForm::buildSettingsRow() {
    QWidget* row = centredRow(m_panelConverted, "TntPanel2");
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(20, 16, 16, 16);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(14);
    m_cmbProfileGrp = new QComboBox(row);
    m_cmbProfileGrp->setObjectName(QStringLiteral("CmbProfileGrp"));
    m_cmbProfileGrp->setMaxVisibleItems(35);
    m_cmbProfileGrp->setMinimumWidth(150);
    m_cmbProfile = new QComboBox(row);
    m_cmbProfile->setObjectName(QStringLiteral("CmbProfile"));
    m_cmbProfile->setMaxVisibleItems(35);
    m_cmbProfile->setMinimumWidth(220);
    auto* settings = new SkinButton(QStringLiteral("settings.png"), {}, row, tr("Settings"));
    settings->setObjectName(QStringLiteral("sBtnSettings"));
    m_edtOutputPath = new QLineEdit(row);
    m_edtOutputPath->setObjectName(QStringLiteral("edtOutputPath"));
    auto* browse = new SkinButton(QStringLiteral("browse.png"), {}, row, tr("Browse"));
    browse->setObjectName(QStringLiteral("sBtnBrowse"));
    auto* openFolder = new SkinButton(QStringLiteral("open_folder.png"), {}, row, tr("Open Folder"));
    openFolder->setObjectName(QStringLiteral("sBtnOpenFolder"));
    auto* start = new SkinButton(QStringLiteral("start.png"), {}, row);
    start->setObjectName(QStringLiteral("SBtnStart"));
    start->setToolTip(tr("Start"));
    start->setFixedSize(90, 80);
    // The six controls of both rows get the same 26-pixel height.
    for (QWidget* w : std::initializer_list<QWidget*>{m_cmbProfileGrp, m_cmbProfile, settings, m_edtOutputPath,
                                                      browse, openFolder})
        w->setFixedHeight(26);
    grid->addWidget(rowLabel(tr("Profile"), row), 0, 0);
    grid->addWidget(m_cmbProfileGrp, 0, 1);
    grid->addWidget(m_cmbProfile, 0, 2);
    grid->addWidget(settings, 0, 3);
    grid->addWidget(rowLabel(tr("Destination"), row), 1, 0);
    grid->addWidget(m_edtOutputPath, 1, 1, 1, 2);
    grid->addWidget(browse, 1, 3);
    grid->addWidget(openFolder, 1, 4);
    // The Start button spans both grid rows in the last column.
    grid->addWidget(start, 0, 5, 2, 1, Qt::AlignCenter);
    // Only column 2 stretches, so the profile list and the right half of the destination field
    // take any extra width.
    grid->setColumnStretch(2, 1);

    connect(settings, &QAbstractButton::clicked, this, &TMainForm::sBtnSettings);
    connect(browse, &QAbstractButton::clicked, this, &TMainForm::sBtnBrowse);
    connect(openFolder, &QAbstractButton::clicked, this, &TMainForm::sBtnOpenFolder);
    // The button triggers the named action rather than the slot, so a click and a test's trigger
    // take the same path.
    QAction* startAction = makeAction("StartConvert", tr("Start"), &TMainForm::StartConvert);
    connect(start, &QAbstractButton::clicked, startAction, &QAction::trigger);
    // clear, addItem and setCurrentIndex all emit currentIndexChanged. m_fillingProfiles mutes
    // these reactions while the code rebuilds the lists itself.
    connect(m_cmbProfileGrp, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingProfiles)
            selectGroup();
    });
    connect(m_cmbProfile, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingProfiles)
            selectProfile();
    });
}

void TMainForm::buildConvertRow() {
    QWidget* row = centredRow(m_panelConvert, "TntPanel1");
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(30, 16, 16, 12);
    column->setSpacing(8);
    auto* progressLine = new QHBoxLayout;
    progressLine->setSpacing(12);
    m_progress = new ConvertProgress(row);
    m_progress->setFixedHeight(24);
    m_progress->SetImage2(QStringLiteral("progress.png"));
    m_progressText = rowLabel(QStringLiteral("0 %"), row);
    m_progressText->setObjectName(QStringLiteral("ProgressText"));
    m_progressText->setMinimumWidth(48);
    m_progressTime = new QLabel(row);
    m_progressTime->setObjectName(QStringLiteral("ProgressTime"));
    m_progressTime->setStyleSheet(QStringLiteral("color: #E8ECF2;"));
    progressLine->addWidget(m_progress, 1);
    progressLine->addWidget(m_progressText);
    progressLine->addWidget(m_progressTime);
    column->addLayout(progressLine);

    auto* lower = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->setSpacing(2);
    const QString checkStyle = QStringLiteral("color: #E8ECF2;");
    m_cbShutDown = new QCheckBox(tr("Shut down computer when conversion completed"), row);
    m_cbShutDown->setObjectName(QStringLiteral("cbShutDown"));
    m_cbShutDown->setStyleSheet(checkStyle);
    m_cbOpenFolder = new QCheckBox(tr("Open output folder when conversion completed"), row);
    m_cbOpenFolder->setObjectName(QStringLiteral("cbOpenFolder"));
    m_cbOpenFolder->setStyleSheet(checkStyle);
    // Opening the output folder is on by default; shutting down is off.
    m_cbOpenFolder->setChecked(true);
    checks->addWidget(m_cbShutDown);
    checks->addWidget(m_cbOpenFolder);
    lower->addLayout(checks);
    lower->addStretch(1);
    m_btnPause = new SkinButton(QStringLiteral("pause.png"), {}, row, tr("Pause"));
    m_btnPause->setObjectName(QStringLiteral("ptSBPause"));
    m_btnContinue = new SkinButton(QStringLiteral("continue.png"), {}, row, tr("Continue"));
    m_btnContinue->setObjectName(QStringLiteral("ptSBContinue"));
    // Continue starts hidden. pausedChanged and showConvertPanel keep exactly one of Pause and
    // Continue visible.
    m_btnContinue->hide();
    m_btnStop = new SkinButton(QStringLiteral("stop.png"), {}, row, tr("Stop"));
    m_btnStop->setObjectName(QStringLiteral("ptSBStop"));
    for (SkinButton* b : {m_btnPause, m_btnContinue, m_btnStop}) {
        b->setFixedSize(120, 36);
        lower->addWidget(b);
    }
    column->addLayout(lower);
    connect(m_btnPause, &QAbstractButton::clicked,
            makeAction("PauseConvert", tr("Pause"), &TMainForm::PauseConvert), &QAction::trigger);
    connect(m_btnContinue, &QAbstractButton::clicked,
            makeAction("ContinueConvert", tr("Continue"), &TMainForm::ContinueConvert), &QAction::trigger);
    connect(m_btnStop, &QAbstractButton::clicked,
            makeAction("StopConvert", tr("Stop"), &TMainForm::StopConvert), &QAction::trigger);
}

// On a 1014×500 panel the margins of 100 and 30 leave an 814×440 rectangle at (100, 30).
QRect TMainForm::previewImageRect() const {
    return m_panelConverting->rect().marginsRemoved(kPreviewMargins);
}

// Only called once m_run exists, as eventFilter checks for it.
void TMainForm::placePreviewImage() {
    m_run->setVideoRect(previewImageRect());
}

// ---- profiles ----

void TMainForm::fillProfileGroups() {
    // m_groupIds runs parallel to the combo box: item i has group id m_groupIds[i].
    m_fillingProfiles = true;
    m_groupIds.clear();
    m_cmbProfileGrp->clear();
    if (m_settings) {
        for (int32_t i = 0; i < m_settings->GetGroupCount(); ++i) {
            const ProfileGroup* g = m_settings->GetGroupAt(i);
            m_groupIds.push_back(g->id);
            m_cmbProfileGrp->addItem(qs(g->name));
        }
    }
    // The group chosen last is restored by exact text; otherwise the first group is chosen, or -1
    // when the list is empty. selectGroup is then called directly, since the signal was muted.
    const int match = m_cmbProfileGrp->findText(m_context.lastProfileGroup, Qt::MatchExactly);
    m_cmbProfileGrp->setCurrentIndex(match >= 0 ? match : (m_cmbProfileGrp->count() ? 0 : -1));
    m_fillingProfiles = false;
    selectGroup();
}

void TMainForm::selectGroup() {
    const int index = m_cmbProfileGrp->currentIndex();
    if (index < 0 || !m_settings)
        return;
    // The profiles of this group are those whose groups list holds the id, in the order the
    // settings plug-in gives them. m_profileIds is parallel to the profile list.
    const int32_t groupId = m_groupIds[static_cast<size_t>(index)];
    m_fillingProfiles = true;
    m_profileIds.clear();
    m_cmbProfile->clear();
    for (int32_t i = 0; i < m_settings->GetProfileCount(); ++i) {
        const ProfileSetting* p = m_settings->GetProfileAt(i);
        if (std::find(p->groups.begin(), p->groups.end(), groupId) == p->groups.end())
            continue;
        m_profileIds.push_back(p->id);
        m_cmbProfile->addItem(qs(p->name));
    }
    if (m_cmbProfile->count() > 0) {
        // The profile chosen last is restored by name, otherwise the first one. The flag is
        // cleared before selectProfile so its reactions run.
        const int match = m_cmbProfile->findText(m_context.lastProfile, Qt::MatchExactly);
        m_cmbProfile->setCurrentIndex(match >= 0 ? match : 0);
        m_fillingProfiles = false;
        selectProfile();
        return;
    }
    m_fillingProfiles = false;
    // A group without profiles: go back to the group chosen last, unless that is this one (which
    // would select the same empty group again and again).
    const int last = m_cmbProfileGrp->findText(m_context.lastProfileGroup, Qt::MatchExactly);
    if (last >= 0 && last != index)
        m_cmbProfileGrp->setCurrentIndex(last);
}

void TMainForm::selectProfile() {
    const int index = m_cmbProfile->currentIndex();
    if (index < 0)
        return;
    // The choice is kept as an id for currentProfile's fallback and as names in the context. If
    // the option file is valid, the names are also written to the user's config.xml.
    m_lastProfileId = m_profileIds[static_cast<size_t>(index)];
    m_context.lastProfileGroup = m_cmbProfileGrp->currentText();
    m_context.lastProfile = m_cmbProfile->currentText();
    OptionFile file;
    if (file.valid()) {
        file.load(userOptionFile(m_context, "config.xml"));
        file->SetText(u"product\\profile_grp", m_context.lastProfileGroup.toStdU16String().c_str());
        file->SetText(u"product\\profile", m_context.lastProfile.toStdU16String().c_str());
        file->SaveFile();
    }
    // The destination takes the new profile's extension, and the preview takes its frame shape.
    adaptOutputPath();
    applyProfileShape();
}

void TMainForm::applyProfileShape() {
    const ProfileSetting* profile = currentProfile();
    // An audio profile has no frame: the preview keeps the shape it has.
    if (m_preview && profile && !profile->audioOnly && profile->width > 0 && profile->height > 0)
        SetTavoPreviewShape(m_preview, profile->width, profile->height);
}

// Returns null without the settings plug-in. Otherwise it returns the listed profile, falling back
// to the last selected id when nothing is listed or the id is not found, for example after a group
// without profiles.
ProfileSetting* TMainForm::currentProfile() const {
    if (!m_settings)
        return nullptr;
    const int index = m_cmbProfile->currentIndex();
    ProfileSetting* p =
        index >= 0 ? m_settings->FindProfile(m_profileIds[static_cast<size_t>(index)]) : nullptr;
    return p ? p : m_settings->FindProfile(m_lastProfileId);
}

// Only a non-empty absolute path is adapted; a relative one stays as typed. With profile extension
// ".mp4", "/v/out.avi" becomes "/v/out.mp4", and "/v/" becomes "/v/" plus movieName() plus ".mp4".
void TMainForm::adaptOutputPath() {
    const QString text = m_edtOutputPath->text();
    const ProfileSetting* profile = currentProfile();
    if (text.isEmpty() || !profile)
        return;
    const PathParts parts = splitPath(text);
    if (!parts.absolute)
        return;
    const QString ext = qs(profile->fileExtension);
    const QString name = parts.name.isEmpty() ? movieName() : parts.name;
    m_edtOutputPath->setText(parts.folder + name + ext);
}

// The folder comes from the preferences' general\destination. Failing that, an Output folder under
// the vendor folder in Documents is used and created. With neither, the field stays as it is.
void TMainForm::prepareOutputPath() {
    QString folder;
    OptionFile file;
    if (file.valid() && file.load(userOptionFile(m_context, "Profile/preferences.xml")))
        folder = QString::fromStdU16String(file.text(u"general\\destination"));
    if (folder.isEmpty()) {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!docs.isEmpty()) {
            folder = docs + u'/' + QLatin1String(kVendorFolderName) + QStringLiteral("/Output");
            QDir().mkpath(folder);
        }
    }
    if (folder.isEmpty())
        return;
    const ProfileSetting* profile = currentProfile();
    // The automatic name is recorded so that followProjectName can tell it from a name the user
    // typed.
    m_autoName = movieName();
    m_edtOutputPath->setText(folder + QStringLiteral("/") + m_autoName +
                             (profile ? qs(profile->fileExtension) : QString()));
}

void TMainForm::sBtnSettings() {
    // Both lists need a selection. The dialog gets the ids by pointer and may change them to the
    // user's new choice.
    if (!m_settings || m_cmbProfileGrp->currentIndex() < 0 || m_cmbProfile->currentIndex() < 0)
        return;
    int32_t groupId = m_groupIds[static_cast<size_t>(m_cmbProfileGrp->currentIndex())];
    int32_t profileId = m_profileIds[static_cast<size_t>(m_cmbProfile->currentIndex())];
    m_settings->ShowSettings(&groupId, &profileId);
    // The dialog may have added or deleted profiles: fill both lists again and select its choice.
    m_fillingProfiles = true;
    m_groupIds.clear();
    m_cmbProfileGrp->clear();
    for (int32_t i = 0; i < m_settings->GetGroupCount(); ++i) {
        m_groupIds.push_back(m_settings->GetGroupAt(i)->id);
        m_cmbProfileGrp->addItem(qs(m_settings->GetGroupAt(i)->name));
    }
    // The group is found again by id, since its position may have changed; otherwise the first
    // group is chosen. Storing the chosen profile's name makes selectGroup's text match select it.
    const auto group = std::find(m_groupIds.begin(), m_groupIds.end(), groupId);
    m_cmbProfileGrp->setCurrentIndex(group != m_groupIds.end() ? int(group - m_groupIds.begin())
                                                               : (m_groupIds.empty() ? -1 : 0));
    if (ProfileSetting* chosen = m_settings->FindProfile(profileId))
        m_context.lastProfile = qs(chosen->name);
    m_fillingProfiles = false;
    selectGroup();
}

void TMainForm::sBtnBrowse() {
    const ProfileSetting* profile = currentProfile();
    // The dialog opens in the folder of the current destination, with the profile's extension as
    // its filter, or ".*" without a profile. Overwriting is not confirmed here; StartConvert asks
    // about it.
    QFileDialog dialog(this, tr("Please Select Output Folder"),
                       QFileInfo(m_edtOutputPath->text()).absolutePath());
    dialog.setObjectName(QStringLiteral("OutputDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(
        tr("Video File (*%1)").arg(profile ? qs(profile->fileExtension) : QStringLiteral(".*")));
    dialog.selectFile(movieName());
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The extension of the profile replaces one the user typed, so the name never ends up with two.
    const QString chosen = dialog.selectedFiles().first();
    // With a ".mp4" profile, choosing "/m/holiday.avi" gives "/m/holiday.mp4". An empty name falls
    // back to movieName().
    const PathParts parts = splitPath(chosen);
    m_edtOutputPath->setText(parts.folder +
                             (parts.name.isEmpty() ? movieName() : parts.name) +
                             (profile ? qs(profile->fileExtension) : QString()));
}

void TMainForm::sBtnOpenFolder() {
    const QString text = m_edtOutputPath->text();
    const PathParts parts = splitPath(text);
    // Only an absolute destination opens. An absolute path with no folder part opens the root
    // folder.
    if (text.isEmpty() || !parts.absolute) {
        QMessageBox::information(this, m_context.productTitle, tr("Please input valid directory."));
        return;
    }
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(parts.folder.isEmpty() ? QStringLiteral("/") : parts.folder));
}

// The destination's name follows the project's while the user has not typed another.
void TMainForm::followProjectName() {
    const QString text = m_edtOutputPath->text();
    const PathParts parts = splitPath(text);
    // The name follows only while it equals the last automatic name or is empty. With the
    // automatic name "PtProject", saving the project as "/p/trip.ptp" turns "/out/PtProject.mp4"
    // into "/out/trip.mp4". A typed "final" stays.
    if (!parts.absolute || (parts.name != m_autoName && !parts.name.isEmpty()))
        return;
    const ProfileSetting* profile = currentProfile();
    m_autoName = movieName();
    m_edtOutputPath->setText(parts.folder + m_autoName + (profile ? qs(profile->fileExtension) : QString()));
}

// ---- the conversion run ----

void TMainForm::showConvertPanel(bool converting) {
    // While converting, the picture is hidden and the video is drawn in the converting panel. On
    // leaving, the progress resets to 0 with a remaining time of -1.
    m_rows->setCurrentWidget(converting ? m_panelConvert : m_panelConverted);
    m_imagePreview->setVisible(!converting);
    m_btnPause->show();
    m_btnContinue->hide();
    if (!converting)
        showProgress(0, 0, -1);
    updateActions();
}

void TMainForm::showProgress(int percent, double elapsed, double remaining) {
    m_progress->Setprocess(percent);
    m_progressText->setText(QStringLiteral("%1 %").arg(percent));
    // The time text is empty whenever the run is not active.
    m_progressTime->setText(m_run->isActive() ? tr("%1 elapsed, %2 left")
                                                    .arg(QString::fromStdString(pictavo::render::formatClock(elapsed)),
                                                         QString::fromStdString(pictavo::render::formatClock(remaining)))
                                              : QString());
}

void TMainForm::StartConvert() {
    // Checks run in order: a non-empty path, an absolute path, a folder that exists or can be
    // made, a profile, the project control and project, and a video group with a non-zero render
    // duration.
    const QString text = m_edtOutputPath->text().trimmed();
    if (text.isEmpty()) {
        QMessageBox::information(this, tr("Create Video"), tr("Please input valid directory."));
        return;
    }
    const PathParts parts = splitPath(text);
    if (!parts.absolute) {
        QMessageBox::information(this, m_context.productTitle, tr("Please input valid directory."));
        return;
    }
    const QString folder = parts.folder.isEmpty() ? QStringLiteral("/") : parts.folder;
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, m_context.productTitle,
                             tr("The folder \"%1\" cannot be created.").arg(folder));
        return;
    }
    const ProfileSetting* profile = currentProfile();
    ITavoProject* project = nullptr;
    // A missing profile, project control or project ends the start without a message.
    if (!profile || !m_ctrl || m_ctrl->GetProject(&project) < 0 || !project)
        return;
    ITavoVideoGroup* video = nullptr;
    project->GetVideoGroup(&video);
    if (!video || video->GetRenderDuration() == 0) {
        QMessageBox::information(this, tr("Create"), tr("There is no video or picture to create"));
        return;
    }
    MediaFormat format{};
    fillMediaFormat(*profile, format);
    // The file name is rebuilt with the profile's extension and shown in the field. "/v/out.avi"
    // becomes "/v/out.mp4"; "/v/" becomes "/v/PtProject.mp4" when no project file is open.
    const QString output = folder + (parts.name.isEmpty() ? movieName() : parts.name) + qs(profile->fileExtension);
    m_edtOutputPath->setText(output);

    // The same checks as the converter's: the destination is no input, no folder, FIFO or device,
    // and every file of the project can be read.
    if (const QString refused = m_run->prepare(project, format, output); !refused.isEmpty()) {
        showConversionFailure(output, refused);
        return;
    }
    // Only after prepare can the run tell whether the file exists. Declining the replacement
    // cancels what prepare set up.
    if (m_run->replacesFile() &&
        QMessageBox::question(this, tr("Create"), tr("The file is already exists,replace it?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        m_run->cancel();
        return;
    }
    // The run draws its video into the converting panel, at the place of the preview picture.
    if (const QString failed = m_run->start(m_panelConverting, previewImageRect()); !failed.isEmpty()) {
        showConversionFailure(output, failed);
        return;
    }
    // From here until the run has ended nothing may change the project.
    showConvertPanel(true);
}

void TMainForm::showConversionFailure(const QString& file, const QString& why) {
    // An empty reason is shown as a general failure.
    QMessageBox box(QMessageBox::Critical, m_context.productTitle,
                    tr("The movie \"%1\" could not be made: %2.")
                        .arg(file, why.isEmpty() ? tr("the conversion failed") : why),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ConvertFailedBox"));
    box.exec();
}

void TMainForm::finishConversion(bool ok, const QString& file, const QString& why) {
    // The settings row comes back before any message. The shut-down dialog's exec blocks until it
    // powers off or is cancelled. Only then do the output folder and the ready box open.
    showConvertPanel(false);
    m_imagePreview->update();
    if (!ok) {
        showConversionFailure(file, why);
        return;
    }
    if (m_cbShutDown->isChecked()) {
        TAutoShutDownForm shutDown([this] { PowerOff(); }, this);
        shutDown.exec();
    }
    if (m_cbOpenFolder->isChecked())
        sBtnOpenFolder();
    showMovieReady(file);
}

void TMainForm::showMovieReady(const QString& file) {
    // The box deletes itself when closed and does not block the window. The lambda keeps its own
    // copy of the file path.
    auto* box = new QMessageBox(QMessageBox::Information, m_context.productTitle, tr("The movie is ready"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("MovieReadyBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setInformativeText(QDir::toNativeSeparators(file));
    QPushButton* play = box->addButton(tr("Play"), QMessageBox::ActionRole);
    play->setObjectName(QStringLiteral("PlayMovie"));
    QPushButton* folder = box->addButton(tr("Open Folder"), QMessageBox::ActionRole);
    folder->setObjectName(QStringLiteral("OpenMovieFolder"));
    QPushButton* close = box->addButton(tr("Close"), QMessageBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseMovieReady"));
    box->setDefaultButton(play);
    connect(box, &QMessageBox::buttonClicked, this, [play, folder, file](QAbstractButton* clicked) {
        // The desktop's player and file manager; tests record these through a URL handler.
        if (clicked == play)
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        else if (clicked == folder)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
    });
    box->show();
}

void TMainForm::PowerOff() {
    if (QObject* standIn = qApp->property("pictavo.powerOff").value<QObject*>()) {
        QMetaObject::invokeMethod(standIn, "powerOff");
        return;
    }
    requestSystemPowerOff();
}

void TMainForm::PauseConvert() {
    m_run->pause();
}

void TMainForm::ContinueConvert() {
    m_run->resume();
}

// An inactive run is ignored. pause() tells whether this call paused the run, so answering No
// resumes only a run that was running before.
void TMainForm::StopConvert() {
    if (!m_run->isActive())
        return;
    const bool paused = m_run->pause();
    if (QMessageBox::question(this, m_context.productTitle, tr("Are you sure to stop converting"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        // Yes stops the run and returns to the settings row.
        m_run->stop(); // a stopped movie is incomplete: its file is removed with the run
        showConvertPanel(false);
        return;
    }
    if (paused)
        m_run->resume();
    m_panelConverting->update();
}

bool TMainForm::askStopConversion(bool& pausedHere) {
    // The run is paused before the question. If it is no longer active after the pause, the answer
    // is yes without asking.
    pausedHere = m_run->pause();
    if (!m_run->isActive())
        return true;
    if (QMessageBox::question(this, m_context.productTitle, tr("Are you sure to stop converting"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        return true;
    // On No the run goes on if this call paused it, and pausedHere is cleared so the caller does
    // not resume it a second time.
    if (pausedHere)
        m_run->resume();
    pausedHere = false;
    return false;
}
