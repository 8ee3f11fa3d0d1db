// Create mode of the main window: the profile choice, the destination, and the conversion run
// with its progress, pause, continue, stop, finish and the optional shut-down.
//
// The movie is written to a hidden temporary file beside the destination and renamed over it only
// when the engine reports no error, so a failed or stopped conversion leaves nothing at the
// destination (and an existing file there stays as it was until the new one is complete).
#include "component/text.h"
#include "convert_widgets.h"
#include "main_form.h"
#include "option_file.h"
#include "option_file/profile_format.h"
#include "render/output_guard.h"
#include "skin_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString qs(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The parts of a destination path: its folder (ending with '/') and its file name without and with
// the extension. Only an absolute path has a "drive".
struct PathParts {
    bool absolute = false;
    QString folder; // "/a/b/" (empty when the path has no folder part)
    QString name;   // base name without extension
};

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

constexpr const char* kDefaultName = "PtProject";

} // namespace

void TMainForm::buildCreatePanels() {
    m_panelCreate = new SkinPanel(mainui::kFrame, this, QStringLiteral("PanelCreate"));
    m_panelCreate->hide();
    m_panelConverting = new SkinPanel(mainui::kPreviewArea, m_panelCreate, QStringLiteral("PanelConverting"));
    m_panelConverting->installEventFilter(this);
    m_imagePreview = new SkinPanel(mainui::kPreviewArea, m_panelConverting, QStringLiteral("ImagePreview"));
    m_imagePreview->setPicture(QStringLiteral("imageview.png"), false);

    // The settings row.
    m_panelConverted = new SkinPanel(mainui::kToolbar, m_panelCreate, QStringLiteral("PanelConverted"));
    m_settingsRow = new QWidget(m_panelConverted);
    m_settingsRow->setObjectName(QStringLiteral("TntPanel2"));
    const QString labelStyle = QStringLiteral("color: #E8ECF2; font-weight: bold;");
    auto* profileLabel = new QLabel(tr("Profile"), m_settingsRow);
    profileLabel->setStyleSheet(labelStyle);
    profileLabel->setGeometry(20, 20, 80, 26);
    m_cmbProfileGrp = new QComboBox(m_settingsRow);
    m_cmbProfileGrp->setObjectName(QStringLiteral("CmbProfileGrp"));
    m_cmbProfileGrp->setGeometry(110, 20, 170, 26);
    m_cmbProfileGrp->setMaxVisibleItems(35);
    m_cmbProfile = new QComboBox(m_settingsRow);
    m_cmbProfile->setObjectName(QStringLiteral("CmbProfile"));
    m_cmbProfile->setGeometry(290, 20, 300, 26);
    m_cmbProfile->setMaxVisibleItems(35);
    auto* settings = new SkinButton(QStringLiteral("settings.png"), {}, m_settingsRow, tr("Settings"));
    settings->setObjectName(QStringLiteral("sBtnSettings"));
    settings->setGeometry(600, 20, 110, 26);
    auto* destLabel = new QLabel(tr("Destination"), m_settingsRow);
    destLabel->setStyleSheet(labelStyle);
    destLabel->setGeometry(20, 66, 90, 26);
    m_edtOutputPath = new QLineEdit(m_settingsRow);
    m_edtOutputPath->setObjectName(QStringLiteral("edtOutputPath"));
    m_edtOutputPath->setGeometry(110, 66, 480, 26);
    auto* browse = new SkinButton(QStringLiteral("browse.png"), {}, m_settingsRow, tr("Browse"));
    browse->setObjectName(QStringLiteral("sBtnBrowse"));
    browse->setGeometry(600, 66, 110, 26);
    auto* openFolder =
        new SkinButton(QStringLiteral("open_folder.png"), {}, m_settingsRow, tr("Open Folder"));
    openFolder->setObjectName(QStringLiteral("sBtnOpenFolder"));
    openFolder->setGeometry(720, 66, 120, 26);
    auto* start = new SkinButton(QStringLiteral("start.png"), {}, m_settingsRow);
    start->setObjectName(QStringLiteral("SBtnStart"));
    start->setToolTip(tr("Start"));
    start->setGeometry(860, 16, 90, 80);
    connect(settings, &QAbstractButton::clicked, this, &TMainForm::sBtnSettings);
    connect(browse, &QAbstractButton::clicked, this, &TMainForm::sBtnBrowse);
    connect(openFolder, &QAbstractButton::clicked, this, &TMainForm::sBtnOpenFolder);
    QAction* startAction = makeAction("StartConvert", tr("Start"), &TMainForm::StartConvert);
    connect(start, &QAbstractButton::clicked, startAction, &QAction::trigger);
    connect(m_cmbProfileGrp, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingProfiles)
            selectGroup();
    });
    connect(m_cmbProfile, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingProfiles)
            selectProfile();
    });

    // The conversion row.
    m_panelConvert = new SkinPanel(mainui::kToolbar, m_panelCreate, QStringLiteral("PanelConvert"));
    m_panelConvert->hide();
    m_convertRow = new QWidget(m_panelConvert);
    m_convertRow->setObjectName(QStringLiteral("TntPanel1"));
    m_progress = new ConvertProgress(m_convertRow);
    m_progress->setGeometry(30, 16, 831, 24);
    m_progress->SetImage2(QStringLiteral("progress.png"));
    m_progress->SetExtRange(0, m_progress->width());
    m_progressText = new QLabel(QStringLiteral("0 %"), m_convertRow);
    m_progressText->setObjectName(QStringLiteral("ProgressText"));
    m_progressText->setStyleSheet(labelStyle);
    m_progressText->setGeometry(870, 16, 80, 24);
    const QString checkStyle = QStringLiteral("color: #E8ECF2;");
    m_cbShutDown = new QCheckBox(tr("Shut down computer when conversion completed"), m_convertRow);
    m_cbShutDown->setObjectName(QStringLiteral("cbShutDown"));
    m_cbShutDown->setStyleSheet(checkStyle);
    m_cbShutDown->setGeometry(30, 54, 460, 24);
    m_cbOpenFolder = new QCheckBox(tr("Open output folder when conversion completed"), m_convertRow);
    m_cbOpenFolder->setObjectName(QStringLiteral("cbOpenFolder"));
    m_cbOpenFolder->setStyleSheet(checkStyle);
    m_cbOpenFolder->setChecked(true);
    m_cbOpenFolder->setGeometry(30, 80, 460, 24);
    m_btnPause = new SkinButton(QStringLiteral("pause.png"), {}, m_convertRow, tr("Pause"));
    m_btnPause->setObjectName(QStringLiteral("ptSBPause"));
    m_btnPause->setGeometry(640, 60, 120, 36);
    m_btnContinue = new SkinButton(QStringLiteral("continue.png"), {}, m_convertRow, tr("Continue"));
    m_btnContinue->setObjectName(QStringLiteral("ptSBContinue"));
    m_btnContinue->setGeometry(640, 60, 120, 36);
    m_btnContinue->hide();
    m_btnStop = new SkinButton(QStringLiteral("stop.png"), {}, m_convertRow, tr("Stop"));
    m_btnStop->setObjectName(QStringLiteral("ptSBStop"));
    m_btnStop->setGeometry(770, 60, 120, 36);
    connect(m_btnPause, &QAbstractButton::clicked,
            makeAction("PauseConvert", tr("Pause"), &TMainForm::PauseConvert), &QAction::trigger);
    connect(m_btnContinue, &QAbstractButton::clicked,
            makeAction("ContinueConvert", tr("Continue"), &TMainForm::ContinueConvert), &QAction::trigger);
    connect(m_btnStop, &QAbstractButton::clicked,
            makeAction("StopConvert", tr("Stop"), &TMainForm::StopConvert), &QAction::trigger);
}

void TMainForm::layoutCreate() {
    const int w = m_panelCreate->width(), h = m_panelCreate->height();
    constexpr int kRowHeight = 120;
    m_panelConverted->setGeometry(0, h - kRowHeight, w, kRowHeight);
    m_panelConvert->setGeometry(0, h - kRowHeight, w, kRowHeight);
    const int rowWidth = 966;
    m_settingsRow->setGeometry((w - rowWidth) / 2, 0, rowWidth, kRowHeight);
    m_convertRow->setGeometry((w - rowWidth) / 2, 0, rowWidth, kRowHeight);
    m_panelConverting->setGeometry(5, 5, w - 10, h - kRowHeight - 5);
    placePreviewImage();
}

QRect TMainForm::previewImageRect() const {
    return QRect(100, 30, m_panelConverting->width() - 200, m_panelConverting->height() - 60);
}

void TMainForm::placePreviewImage() {
    m_imagePreview->setGeometry(previewImageRect());
    if (m_engine) {
        const QRect r = previewImageRect();
        const pt::Rect rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        m_engine->SetVideoPosition(nullptr, &rect);
    }
}

// ---- profiles ----

void TMainForm::fillProfileGroups() {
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
    const int match = m_cmbProfileGrp->findText(m_context.lastProfileGroup, Qt::MatchExactly);
    m_cmbProfileGrp->setCurrentIndex(match >= 0 ? match : (m_cmbProfileGrp->count() ? 0 : -1));
    m_fillingProfiles = false;
    selectGroup();
}

void TMainForm::selectGroup() {
    const int index = m_cmbProfileGrp->currentIndex();
    if (index < 0 || !m_settings)
        return;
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
    adaptOutputPath();
}

ProfileSetting* TMainForm::currentProfile() const {
    if (!m_settings)
        return nullptr;
    const int index = m_cmbProfile->currentIndex();
    ProfileSetting* p =
        index >= 0 ? m_settings->FindProfile(m_profileIds[static_cast<size_t>(index)]) : nullptr;
    return p ? p : m_settings->FindProfile(m_lastProfileId);
}

void TMainForm::adaptOutputPath() {
    const QString text = m_edtOutputPath->text();
    const ProfileSetting* profile = currentProfile();
    if (text.isEmpty() || !profile)
        return;
    const PathParts parts = splitPath(text);
    if (!parts.absolute)
        return;
    const QString ext = qs(profile->fileExtension);
    const QString name = parts.name.isEmpty() ? QLatin1String(kDefaultName) : parts.name;
    m_edtOutputPath->setText(parts.folder + name + ext);
}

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
    m_edtOutputPath->setText(folder + QStringLiteral("/") + QLatin1String(kDefaultName) +
                             (profile ? qs(profile->fileExtension) : QString()));
}

void TMainForm::sBtnSettings() {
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
    QFileDialog dialog(this, tr("Please Select Output Folder"),
                       QFileInfo(m_edtOutputPath->text()).absolutePath());
    dialog.setObjectName(QStringLiteral("OutputDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(
        tr("Video File (*%1)").arg(profile ? qs(profile->fileExtension) : QStringLiteral(".*")));
    dialog.selectFile(QLatin1String(kDefaultName));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The extension of the profile replaces one the user typed, so the name never ends up with two.
    const QString chosen = dialog.selectedFiles().first();
    const PathParts parts = splitPath(chosen);
    m_edtOutputPath->setText(parts.folder +
                             (parts.name.isEmpty() ? QLatin1String(kDefaultName) : parts.name) +
                             (profile ? qs(profile->fileExtension) : QString()));
}

void TMainForm::sBtnOpenFolder() {
    const QString text = m_edtOutputPath->text();
    const PathParts parts = splitPath(text);
    if (text.isEmpty() || !parts.absolute) {
        QMessageBox::information(this, m_context.productTitle, tr("Please input valid directory."));
        return;
    }
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(parts.folder.isEmpty() ? QStringLiteral("/") : parts.folder));
}

// ---- the conversion run ----

void TMainForm::showConvertPanel(bool converting) {
    m_panelConvert->setVisible(converting);
    m_panelConverted->setVisible(!converting);
    m_imagePreview->setVisible(!converting);
    m_btnPause->show();
    m_btnContinue->hide();
    if (!converting) {
        m_progress->Setprocess(0);
        m_progressText->setText(QStringLiteral("0 %"));
    }
    updateActions();
}

void TMainForm::StartConvert() {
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
    if (!profile || !m_ctrl || m_ctrl->GetProject(&project) < 0 || !project)
        return;
    MediaFormat format{};
    fillMediaFormat(*profile, format);
    ITavoVideoGroup* video = nullptr;
    project->GetVideoGroup(&video);
    if (!video || video->GetRenderDuration() == 0) {
        QMessageBox::information(this, tr("Create"), tr("There is no video or picture to create"));
        return;
    }
    const QString ext = qs(profile->fileExtension);
    const QString output = folder + (parts.name.isEmpty() ? QLatin1String(kDefaultName) : parts.name) + ext;
    m_edtOutputPath->setText(output);
    if (QFileInfo::exists(output) &&
        QMessageBox::question(this, tr("Create"), tr("The file is already exists,replace it?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    closeEngine(); // a left-over engine of an attempt that stopped before the export
    if (CreatePictavoEngine(&m_engine) < 0 || !m_engine)
        return;
    m_engine->SetSource(project);
    m_engine->SetMediaFormat(&format);

    // The engine writes a hidden file beside the destination; it becomes the movie on success.
    const std::string pattern = pictavo::render::temporaryPattern(fs::path(output.toStdString()), getpid());
    std::string temp = pattern;
    const int fd =
        mkstemps(temp.data(), static_cast<int>(fs::path(output.toStdString()).extension().string().size()));
    if (fd < 0) {
        QMessageBox::warning(
            this, m_context.productTitle,
            tr("The movie cannot be written to \"%1\": the folder cannot be written to.").arg(folder));
        closeEngine();
        return;
    }
    ::close(fd);
    m_outputFile = output;
    m_tempFile = QString::fromStdString(temp);
    m_converting = false;
    const QRect r = previewImageRect();
    const pt::Rect rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    const HRESULT hr = m_engine->Export(pt::toUtf16(temp).c_str(), 1, m_panelConverting, nullptr, &rect);
    if (hr < 0) {
        finishConversion(true, {});
        return;
    }
    showConvertPanel(true);
    m_convertTimer.start();
}

void TMainForm::ConvertTimer() {
    if (!m_engine)
        return;
    int32_t state = kPlayStopped;
    int64_t current = 0, length = 0;
    m_engine->GetState(&state);
    m_engine->GetPosition(&current, &length);
    const double percent = length > 0 ? static_cast<double>(current * 100 / length) : 0.0;
    m_progress->Setprocess(percent);
    m_progressText->setText(QStringLiteral("%1 %").arg(static_cast<int>(percent)));
    if (!m_converting && (current > 0 || state == kPlayRunning || state == kPlayPaused))
        m_converting = true;
    if (state != kPlayStopped)
        return;
    // Export leaves the engine running, so a stopped engine has ended by itself: the whole movie
    // was written, or an error ended it (also one before any progress was seen, or a movie short
    // enough to end between two ticks).
    const char16_t* message = nullptr;
    const bool failed = m_engine->GetLastError(&message) < 0;
    finishConversion(failed, message ? QString::fromUtf16(message) : QString());
}

void TMainForm::finishConversion(bool failed, const QString& why) {
    m_convertTimer.stop();
    QString reason = why;
    if (failed && reason.isEmpty() && m_engine) {
        const char16_t* message = nullptr;
        m_engine->GetLastError(&message);
        reason = message ? QString::fromUtf16(message) : QString();
    }
    m_converting = false;
    // The movie's file is ours to keep or remove here, not the engine's clean-up.
    const fs::path temp = m_tempFile.toStdString();
    m_tempFile.clear();
    closeEngine();
    showConvertPanel(false);
    updateActions();
    std::error_code ec;
    if (!failed) {
        fs::rename(temp, fs::path(m_outputFile.toStdString()), ec);
        if (ec) {
            failed = true;
            reason = tr("the finished movie could not be moved to its name (%1)")
                         .arg(QString::fromStdString(ec.message()));
        }
    }
    if (failed) {
        pictavo::render::removeRunFiles(temp);
        QMessageBox box(QMessageBox::Critical, m_context.productTitle,
                        tr("The movie \"%1\" could not be made: %2.")
                            .arg(m_outputFile, reason.isEmpty() ? tr("the conversion failed") : reason),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("ConvertFailedBox"));
        box.exec();
        return;
    }
    if (m_cbShutDown->isChecked()) {
        TAutoShutDownForm shutDown([this] { PowerOff(); }, this);
        shutDown.exec();
    }
    if (m_cbOpenFolder->isChecked())
        sBtnOpenFolder();
}

void TMainForm::PowerOff() {
    if (QObject* standIn = qApp->property("pictavo.powerOff").value<QObject*>()) {
        QMetaObject::invokeMethod(standIn, "powerOff");
        return;
    }
    requestSystemPowerOff();
}

void TMainForm::closeEngine() {
    if (!m_engine)
        return;
    m_engine->Stop();
    m_engine->ClearSource();
    ClosePictavoEngine(&m_engine);
    m_engine = nullptr;
    if (!m_tempFile.isEmpty()) {
        pictavo::render::removeRunFiles(fs::path(m_tempFile.toStdString()));
        m_tempFile.clear();
    }
}

void TMainForm::PauseConvert() {
    int32_t state = kPlayStopped;
    if (!m_engine || m_engine->GetState(&state) < 0 || state != kPlayRunning)
        return;
    m_engine->PlayPause();
    m_btnContinue->show();
    m_btnPause->hide();
    m_convertTimer.stop();
}

void TMainForm::ContinueConvert() {
    int32_t state = kPlayStopped;
    if (!m_engine || m_engine->GetState(&state) < 0 || state != kPlayPaused)
        return;
    m_engine->PlayPause();
    m_btnPause->show();
    m_btnContinue->hide();
    m_convertTimer.start();
}

void TMainForm::StopConvert() {
    if (!m_engine)
        return;
    int32_t state = kPlayStopped;
    m_engine->GetState(&state);
    const bool wasPaused = state == kPlayPaused;
    if (state == kPlayRunning) {
        m_engine->PlayPause();
        m_converting = false;
        m_convertTimer.stop();
    }
    if (QMessageBox::question(this, m_context.productTitle, tr("Are you sure to stop converting"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        closeEngine(); // a stopped movie is incomplete: its file is removed with the engine
        showConvertPanel(false);
        m_convertTimer.stop();
        m_converting = false;
        updateActions();
        return;
    }
    m_engine->GetState(&state);
    if (state == kPlayPaused && !wasPaused) {
        m_engine->PlayPause();
        m_convertTimer.start();
        m_converting = true;
    }
    m_panelConverting->update();
}

bool TMainForm::exitConversion() {
    int32_t state = kPlayStopped;
    m_engine->GetState(&state);
    if (state == kPlayRunning)
        m_engine->PlayPause();
    m_convertTimer.stop();
    if (m_converting) {
        if (QMessageBox::question(this, m_context.productTitle, tr("Are you sure to stop converting"),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            m_engine->GetState(&state);
            if (state == kPlayPaused) {
                m_engine->PlayPause();
                m_convertTimer.start();
                m_converting = true;
            }
            return false;
        }
    }
    closeEngine();
    m_converting = false;
    return true;
}
