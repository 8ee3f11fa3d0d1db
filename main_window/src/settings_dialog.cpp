/*
 * Builds and runs the output-profile settings dialog and its save-as dialog on the settings
 * plug-in's profile store. Initialise fills the group list, groupSelected lists the profiles of
 * the chosen group, and profileSelected makes one profile current and fills the value lists from
 * its choices through fillChoices. The m_filling flag keeps the combo signals from re-entering
 * these steps while the code itself refills or selects items. OK, Save as and Delete all go
 * through ApplyTo or the store. The opened profile's id is remembered so that deleting it makes
 * even Cancel end the dialog as accepted.
 */
#include "settings_dialog.h"

#include "mui_context.h"
#include "option_file/profile_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString qs(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

QString appTitle() {
    // Falls back to the plain product name when no MUI context is set up.
    const MuiContext* context = muiContext();
    return context ? context->productTitle : QStringLiteral("Pictavo");
}

// Fills a combo box from a choice list: labels shown, values kept as item data (text for codecs,
// integers otherwise).
void fillCombo(QComboBox* box, const std::u16string& list, bool textValues) {
    // Clearing first makes a refill replace the old choices rather than add to them.
    box->clear();
    for (const ProfileChoice& c : splitChoices(list)) {
        // Item data keeps the type the profile stores: codec names as text, the rest as integers,
        // so findData in selectValue matches the profile's own values.
        if (textValues)
            box->addItem(qs(c.label), qs(c.value));
        else
            box->addItem(qs(c.label), qs(c.value).toInt());
    }
}

void selectValue(QComboBox* box, const QVariant& value) {
    // findData gives -1 when the profile's value is not among its choices, leaving the box with no
    // selection; ApplyTo then names that list instead of writing a stale value.
    box->setCurrentIndex(box->findData(value));
}

} // namespace

TSettingsMuiForm1::TSettingsMuiForm1(I_PictavoSettings& settings, int32_t groupId, int32_t profileId,
                                     QWidget* parent)
    : QDialog(parent), m_settings(settings), m_groupId(groupId), m_profileId(profileId),
      m_openedProfileId(profileId) {
    setObjectName(QStringLiteral("TSettingsMuiForm1"));
    setWindowTitle(tr("Settings"));
    // Every value box gets an object name, which the help text lookup in eventFilter and the tests
    // find it by, and this dialog as its event filter for focus changes.
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setMaxVisibleItems(20);
        c->installEventFilter(this);
        return c;
    };
    m_cmbProfileGrp = combo("CmbProfileGrp");
    m_cmbProfileGrp->setMinimumWidth(150);
    m_cmbProfile = combo("CmbProfile");
    m_cmbProfile->setMinimumWidth(300);
    m_cmbVCode = combo("CmbVCode");
    m_cmbVRes = combo("CmbVRes");
    m_cmbVRes->setEditable(true);
    // Only digits, '*', 'x' and 'X' can be typed; the whole text must match, and an empty text is
    // allowed, so checkResolution decides whether it is a real size.
    m_cmbVRes->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9*xX]*")), m_cmbVRes));
    // An editable combo box gives keyboard focus to its line edit, not to itself, so the edit
    // needs the filter too for the resolution help to appear.
    m_cmbVRes->lineEdit()->installEventFilter(this);
    m_cmbVRate = combo("CmbVRate");
    m_cmbVBit = combo("CmbVBit");
    m_cmbACode = combo("CmbACode");
    m_cmbARate = combo("CmbARate");
    m_cmbAChan = combo("CmbAChan");
    m_cmbABit = combo("CmbABit");

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Settings"), this);
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 3);
    tf.setBold(true);
    title->setFont(tf);
    layout->addWidget(title);
    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(new QLabel(tr("Profile:"), this));
    profileRow->addWidget(m_cmbProfileGrp);
    profileRow->addWidget(m_cmbProfile, 1);
    layout->addLayout(profileRow);

    auto* values = new QHBoxLayout;
    auto* video = new QGroupBox(tr("Video Settings"), this);
    auto* vf = new QFormLayout(video);
    vf->addRow(tr("Encoder"), m_cmbVCode);
    vf->addRow(tr("Resolution"), m_cmbVRes);
    vf->addRow(tr("Frame Rate"), m_cmbVRate);
    vf->addRow(tr("Video Bitrate"), m_cmbVBit);
    auto* audio = new QGroupBox(tr("Audio Settings"), this);
    auto* af = new QFormLayout(audio);
    af->addRow(tr("Encoder"), m_cmbACode);
    af->addRow(tr("Sample Rate"), m_cmbARate);
    af->addRow(tr("Channels"), m_cmbAChan);
    af->addRow(tr("Audio Bitrate"), m_cmbABit);
    values->addWidget(video, 1);
    values->addWidget(audio, 1);
    layout->addLayout(values);

    auto* help = new QGroupBox(tr("Help"), this);
    auto* hl = new QVBoxLayout(help);
    m_labelDesc = new QLabel(help);
    m_labelDesc->setObjectName(QStringLiteral("LabelDesc"));
    m_labelDesc->setWordWrap(true);
    m_labelDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labelDesc->setMinimumHeight(70);
    m_labelDesc->setText(tr("Click a setting to read what it means."));
    hl->addWidget(m_labelDesc);
    layout->addWidget(help, 1);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("Save as..."), this);
    add->setObjectName(QStringLiteral("ptSBAdd"));
    add->setToolTip(tr("Click here to save\nselected settings as..."));
    m_btnDelete = new QPushButton(tr("Delete"), this);
    m_btnDelete->setObjectName(QStringLiteral("ptSBDelete"));
    auto* okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("ptSBOk"));
    okButton->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ptSBCancel"));
    buttons->addWidget(add);
    buttons->addWidget(m_btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(592, 467);

    connect(add, &QPushButton::clicked, this, &TSettingsMuiForm1::saveAs);
    connect(m_btnDelete, &QPushButton::clicked, this, &TSettingsMuiForm1::deleteProfile);
    connect(okButton, &QPushButton::clicked, this, &TSettingsMuiForm1::ok);
    connect(cancel, &QPushButton::clicked, this, &TSettingsMuiForm1::reject);
    // Both handlers skip while m_filling is set, because clear, addItem and setCurrentIndex emit
    // currentIndexChanged during a refill.
    connect(m_cmbProfileGrp, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            groupSelected();
    });
    connect(m_cmbProfile, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            profileSelected();
    });
}

bool TSettingsMuiForm1::Initialise() {
    // Guards the group box's signal while it is refilled, so groupSelected runs once, below, after
    // the selection is settled.
    m_filling = true;
    m_cmbProfileGrp->clear();
    int select = -1;
    for (int32_t i = 0; i < m_settings.GetGroupCount(); ++i) {
        const ProfileGroup* g = m_settings.GetGroupAt(i);
        m_cmbProfileGrp->addItem(qs(g->name), g->id);
        // Picks the first group whose id is the wanted one; with no match the first group is used,
        // and with no groups at all the index stays -1.
        if (g->id == m_groupId && select < 0)
            select = i;
    }
    if (select < 0 && m_cmbProfileGrp->count() > 0)
        select = 0;
    m_cmbProfileGrp->setCurrentIndex(select);
    m_filling = false;
    // Called directly because the signal was muted; it also reaches profileSelected, which sets
    // m_profile, the result returned here.
    groupSelected();
    return m_profile != nullptr;
}

void TSettingsMuiForm1::groupSelected() {
    const int index = m_cmbProfileGrp->currentIndex();
    m_filling = true;
    m_cmbProfile->clear();
    // With no group selected the profile list stays empty and profileSelected returns without a
    // current profile.
    if (index >= 0) {
        const int32_t groupId = m_cmbProfileGrp->itemData(index).toInt();
        int select = -1;
        for (int32_t i = 0; i < m_settings.GetProfileCount(); ++i) {
            ProfileSetting* p = m_settings.GetProfileAt(i);
            // Only profiles whose group list holds the selected group id are listed, so one
            // profile can appear in several groups.
            if (std::find(p->groups.begin(), p->groups.end(), groupId) == p->groups.end())
                continue;
            m_cmbProfile->addItem(qs(p->name), p->id);
            // The profile with the wanted id is preselected; otherwise the first listed one is,
            // for example after a group change away from the current profile's group.
            if (p->id == m_profileId) {
                m_profile = p;
                select = m_cmbProfile->count() - 1;
            }
        }
        if (select < 0 && m_cmbProfile->count() > 0)
            select = 0;
        m_cmbProfile->setCurrentIndex(select);
    }
    m_filling = false;
    // Runs even when the list is empty; profileSelected then returns at index -1.
    profileSelected();
}

void TSettingsMuiForm1::profileSelected() {
    const int index = m_cmbProfile->currentIndex();
    if (index < 0)
        return;
    // Looks the profile up again by the id stored as item data, so a profile the store no longer
    // finds is ignored and the previous one stays current.
    ProfileSetting* p = m_settings.FindProfile(m_cmbProfile->itemData(index).toInt());
    if (!p)
        return;
    // The current group and profile ids follow every selection, so currentGroupId and
    // currentProfileId report what the user picked last.
    m_groupId = m_cmbProfileGrp->currentData().toInt();
    m_profileId = p->id;
    m_profile = p;
    // Only user profiles may be deleted; the button is disabled for the others.
    m_btnDelete->setEnabled(m_settings.IsUserProfile(p));
    fillChoices();
}

void TSettingsMuiForm1::fillChoices() {
    const ProfileSetting& p = *m_profile;
    fillCombo(m_cmbVCode, p.videoCodecChoices, true);
    m_cmbVRes->clear();
    for (const ProfileChoice& c : splitChoices(p.resolutionChoices))
        m_cmbVRes->addItem(qs(c.value));
    fillCombo(m_cmbVRate, p.frameRateChoices, false);
    fillCombo(m_cmbVBit, p.videoBitRateChoices, false);
    fillCombo(m_cmbACode, p.audioCodecChoices, true);
    fillCombo(m_cmbABit, p.audioBitRateChoices, false);
    fillCombo(m_cmbAChan, p.channelChoices, false);
    fillCombo(m_cmbARate, p.sampleRateChoices, false);
    // A profile with audioOnly set keeps its video lists filled but disabled, and ApplyTo neither
    // checks nor writes them.
    const bool video = p.audioOnly == 0;
    for (QComboBox* c : {m_cmbVCode, m_cmbVRes, m_cmbVRate, m_cmbVBit})
        c->setEnabled(video);
    if (video) {
        selectValue(m_cmbVCode, qs(p.videoCodec));
        // The size is shown as width*height, for example 160 and 120 as "160*120", the form
        // checkResolution reads back.
        m_cmbVRes->setEditText(QStringLiteral("%1*%2").arg(p.width).arg(p.height));
        selectValue(m_cmbVRate, p.frameRate);
        selectValue(m_cmbVBit, p.videoBitRate);
    } else {
        // An empty edit text keeps an audio-only profile from showing a size it does not use.
        m_cmbVRes->setEditText({});
    }
    selectValue(m_cmbACode, qs(p.audioCodec));
    selectValue(m_cmbAChan, p.channels);
    selectValue(m_cmbARate, p.sampleRate);
    selectValue(m_cmbABit, p.audioBitRate);
}

bool TSettingsMuiForm1::eventFilter(QObject* watched, QEvent* event) {
    // Only focus changes update the help text; every event still goes on to the base filter, so
    // nothing is consumed here.
    if (event->type() == QEvent::FocusIn) {
        static const struct {
            const char* name;
            const char* text;
        } kDescriptions[] = {
            {"CmbVCode",
             "The \"Encoder\" stands for Video Codec, Force the Video Codec to convert media files to that "
             "format."},
            {"CmbVRes",
             "\"Resolution\" means the video size in Width(pixels)*Height(pixels). How sharp your display is "
             "is dependent on the resolution, and high amount of pixels in a small monitor will have very "
             "sharp display."},
            {"CmbVRate",
             "\"Frame Rate\" means one still picture -- by changing still pictures eg. frames quickly, human "
             "eye \"thinks\" that the video is smooth and can't separate pictures from each others and "
             "instead sees smooth video."},
            {"CmbVBit",
             "The \"Video Bitrate\" refers to either a constant number of bits used to Encode each second of "
             "video, or the average number per second (in kbit/s). The Video Bitrate is bigger, the image "
             "quality is better."},
            {"CmbACode",
             "The \"Encoder\" stands for Audio Codec, Force the Audio Codec to convert media files to that "
             "format."},
            {"CmbABit",
             "The \"Audio Bitrate\" refers to either a constant number of bits used to Encode each second of "
             "audio, or the average number per second (in kbit/s). The Audio Bitrate is bigger, the sound "
             "quality is better."},
            {"CmbAChan",
             "In audio, a channel is a stream of audio that is to be played by one speaker. Stereo audio for "
             "example, like that on common CDs, consists of two channels."},
            {"CmbARate",
             "\"Sample Rate\" refers to the sampling Frequency of an analog to digital conversion (or analog "
             "capture). Sample Rate is measured in samples per second, where 1 Sample per second is "
             "equivalent to a sampling frequency of 1Hz."},
        };
        // Focus on the resolution's line edit is treated as focus on the resolution box, whose
        // object name is the one in the table.
        QObject* box = watched == m_cmbVRes->lineEdit() ? m_cmbVRes : watched;
        for (const auto& d : kDescriptions)
            if (box->objectName() == QLatin1String(d.name))
                m_labelDesc->setText(QString::fromUtf8(d.text));
    }
    return QDialog::eventFilter(watched, event);
}

QString TSettingsMuiForm1::description() const {
    return m_labelDesc->text();
}

void TSettingsMuiForm1::message(const QString& text) {
    QMessageBox::information(this, appTitle(), text);
}

bool TSettingsMuiForm1::ApplyTo(ProfileSetting& profile) {
    int32_t width = 0, height = 0;
    const bool video = profile.audioOnly == 0;
    if (video) {
        // The resolution text is parsed first, filling width and height; a rejected text shows the
        // check's message.
        const ProfileCheck res = checkResolution(m_cmbVRes->currentText().toStdU16String(), width, height);
        if (!res) {
            message(QString::fromUtf8(res.message.c_str()));
            return false;
        }
    }
    // A list without a choice is named, so that OK never does nothing without a word.
    const struct {
        QComboBox* list;
        QString what;
        bool needed;
    } lists[] = {{m_cmbVCode, tr("video codec"), video},   {m_cmbVRate, tr("frame rate"), video},
                 {m_cmbVBit, tr("video bit rate"), video}, {m_cmbACode, tr("audio codec"), true},
                 {m_cmbAChan, tr("channels"), true},       {m_cmbARate, tr("sample rate"), true},
                 {m_cmbABit, tr("audio bit rate"), true}};
    for (const auto& l : lists)
        if (l.needed && l.list->currentIndex() < 0) {
            message(tr("Please choose the %1.").arg(l.what));
            return false;
        }
    const std::u16string audioCodec = m_cmbACode->currentData().toString().toStdU16String();
    const int32_t channels = m_cmbAChan->currentData().toInt();
    const int32_t sampleRate = m_cmbARate->currentData().toInt();
    const int32_t audioBitRate = m_cmbABit->currentData().toInt();
    // The audio bit rate is checked together with the codec, sample rate and channel count chosen,
    // since the rule depends on all four.
    const ProfileCheck bitRate = checkAudioBitRate(audioCodec, audioBitRate, sampleRate, channels);
    if (!bitRate) {
        message(QString::fromUtf8(bitRate.message.c_str()));
        return false;
    }
    if (video) {
        profile.videoCodec = m_cmbVCode->currentData().toString().toStdU16String();
        profile.width = width;
        profile.height = height;
        profile.frameRate = m_cmbVRate->currentData().toInt();
        // A negative frame rate choice stands for keeping the source frame rate, so the flag is
        // derived from it rather than chosen separately.
        profile.keepSourceFrameRate = profile.frameRate < 0 ? 1 : 0;
        profile.videoBitRate = m_cmbVBit->currentData().toInt();
    }
    profile.audioCodec = audioCodec;
    profile.channels = channels;
    profile.sampleRate = sampleRate;
    profile.audioBitRate = audioBitRate;
    return true;
}

void TSettingsMuiForm1::ok() {
    // Without a current profile, or when a check fails, OK leaves the dialog open.
    if (m_profile && ApplyTo(*m_profile))
        accept();
}

// Cancel and Escape both end here; after the opened profile was deleted the dialog is accepted so
// the caller reads the new current ids.
void TSettingsMuiForm1::reject() {
    // When the profile the dialog opened with was deleted, the caller must re-read its choice.
    if (m_openedDeleted)
        accept();
    else
        QDialog::reject();
}

void TSettingsMuiForm1::saveAs() {
    if (!m_profile)
        return;
    // The dialog's values go into a copy, so Save as never changes the profile that was current.
    ProfileSetting copy = *m_profile;
    if (!ApplyTo(copy))
        return;
    // The save-as dialog adds the copy to the store under the name the user gives.
    TSettingSaveAsForm1 dialog(m_settings, copy, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.added())
        return;
    ProfileSetting* added = dialog.added();
    // The new profile's first group becomes current, or the current group stays when it has none;
    // Initialise then reselects both.
    m_groupId = added->groups.empty() ? m_groupId : added->groups.front();
    m_profileId = added->id;
    // Cleared so that Initialise's result reflects only a profile found by the new ids.
    m_profile = nullptr;
    Initialise();
}

void TSettingsMuiForm1::deleteProfile() {
    if (!m_profile)
        return;
    QMessageBox box(QMessageBox::Information, appTitle(), tr("Are you sure to delete the profile?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    if (box.exec() != QMessageBox::Yes)
        return;
    // Remembers that the profile the dialog opened with is gone, which reject turns into an
    // accepted close.
    if (m_profile->id == m_openedProfileId)
        m_openedDeleted = true;
    // The name is taken before DeleteUserProfile, after which the profile object is not used
    // again.
    const QString name = qs(m_profile->name);
    m_settings.DeleteUserProfile(m_profile);
    m_profile = nullptr;
    // The list item is found by its shown name and removed with the signal muted, so no selection
    // of the deleted item runs.
    const int item = m_cmbProfile->findText(name, Qt::MatchExactly);
    if (item >= 0) {
        m_filling = true;
        m_cmbProfile->removeItem(item);
        m_filling = false;
    }
    // When the item was removed and others remain, the first one becomes current; otherwise all
    // lists are rebuilt from the first group with no wanted ids.
    if (item >= 0 && m_cmbProfile->count() > 0) {
        m_filling = true;
        m_cmbProfile->setCurrentIndex(0);
        m_filling = false;
        profileSelected();
    } else {
        m_groupId = -1;
        m_profileId = -1;
        Initialise();
    }
}

TSettingSaveAsForm1::TSettingSaveAsForm1(I_PictavoSettings& settings, ProfileSetting& copy, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_copy(copy) {
    setObjectName(QStringLiteral("TSettingSaveAsForm1"));
    setWindowTitle(tr("Save as ..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The new profile's name:"), this));
    m_name = new QLineEdit(qs(copy.name), this);
    m_name->setObjectName(QStringLiteral("edtProfileName"));
    m_name->setMinimumWidth(300);
    layout->addWidget(m_name);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("ptSBOK"));
    okButton->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ptSBCancel"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &TSettingSaveAsForm1::ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSettingSaveAsForm1::ok() {
    const QString name = m_name->text();
    // An empty name leaves the dialog open without a message.
    if (name.isEmpty())
        return;
    // The name is written into the caller's copy on every attempt, so a rejected name stays in it
    // until the next try.
    m_copy.name = name.toStdU16String();
    // A null result is taken as a name already in use; the dialog stays open for another name.
    m_added = m_settings.AddUserProfile(&m_copy);
    if (m_added) {
        accept();
        return;
    }
    QMessageBox::information(this, appTitle(), tr("The profile name exists, please enter a new one."));
}
