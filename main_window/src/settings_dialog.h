// The settings dialog of the output profiles (TSettingsMuiForm1) and its save-as dialog
// (TSettingSaveAsForm1), on the settings plug-in's profile store.
//
// The settings dialog shows the values of one profile with the choices the profile offers, checks
// what the user picked (resolution, the audio bit-rate rules of the codec) and writes it into the
// profile on OK, saves it as a new user profile, or deletes a user profile. Profiles are borrowed
// from the plug-in. Threads: the user-interface thread only.
#pragma once

#include "main_window/i_pictavo_settings.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TSettingsMuiForm1 : public QDialog {
    Q_OBJECT
public:
    TSettingsMuiForm1(I_PictavoSettings& settings, int32_t groupId, int32_t profileId, QWidget* parent);
    // Fills the lists and selects the group and profile; false when no profile could be made
    // current (the dialog is then not shown).
    bool Initialise();
    int32_t currentGroupId() const { return m_groupId; }
    int32_t currentProfileId() const { return m_profileId; }
    ProfileSetting* currentProfile() const { return m_profile; }
    // Checks the dialog's values and writes them into profile; false (profile unchanged) with the
    // message shown when a value breaks a rule, or silently when a choice is missing.
    bool ApplyTo(ProfileSetting& profile);
    // The description the dialog shows now.
    QString description() const;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void groupSelected();
    void profileSelected();
    void ok();
    void saveAs();
    void deleteProfile();
    void fillChoices();
    void message(const QString& text);

    I_PictavoSettings& m_settings;
    int32_t m_groupId, m_profileId;
    const int32_t m_openedProfileId;
    ProfileSetting* m_profile = nullptr;
    bool m_openedDeleted = false;
    bool m_filling = false;

    QComboBox* m_cmbProfileGrp;
    QComboBox* m_cmbProfile;
    QComboBox* m_cmbVCode;
    QComboBox* m_cmbVRes;
    QComboBox* m_cmbVRate;
    QComboBox* m_cmbVBit;
    QComboBox* m_cmbACode;
    QComboBox* m_cmbARate;
    QComboBox* m_cmbAChan;
    QComboBox* m_cmbABit;
    QLabel* m_labelDesc;
    QPushButton* m_btnDelete;
};

class TSettingSaveAsForm1 : public QDialog {
    Q_OBJECT
public:
    // copy: the profile to add (borrowed); its name starts the edit.
    TSettingSaveAsForm1(I_PictavoSettings& settings, ProfileSetting& copy, QWidget* parent);
    // The profile the plug-in added, after the dialog closed with OK.
    ProfileSetting* added() const { return m_added; }

private:
    void ok();

    I_PictavoSettings& m_settings;
    ProfileSetting& m_copy;
    QLineEdit* m_name;
    ProfileSetting* m_added = nullptr;
};
