// "PictavoSettings": the settings plug-in over the profile store, with the settings dialog.
#include "pictavo_settings.h"

#include "settings_dialog.h"

#include <QApplication>
#include <QWidget>

namespace {

// Folders of the application this module was loaded from: its data folder and the user's.
ProfileFolders moduleFolders() {
    static const int anchor = 0;
    return {pictavoDataFolder(pictavoApplicationFolderOf(&anchor)), pictavoUserConfigFolder()};
}

} // namespace

PictavoSettings::PictavoSettings() : m_store(moduleFolders()) {}

bool PictavoSettings::InitInstance() {
    return true;
}

int32_t PictavoSettings::AddRef() {
    return ++m_refs;
}

void PictavoSettings::Release() {
    if (--m_refs == 0)
        delete this;
}

bool PictavoSettings::Reserved() {
    return true;
}

bool PictavoSettings::SetApplication(QObject* application) {
    m_application = application;
    return true;
}

bool PictavoSettings::LoadProfiles() {
    return m_store.load();
}
int32_t PictavoSettings::GetGroupCount() {
    return m_store.groupCount();
}
ProfileGroup* PictavoSettings::GetGroupAt(int32_t index) {
    return m_store.groupAt(index);
}
int32_t PictavoSettings::GetProfileCount() {
    return m_store.profileCount();
}
ProfileSetting* PictavoSettings::GetProfileAt(int32_t index) {
    return m_store.profileAt(index);
}

ProfileSetting* PictavoSettings::AddUserProfile(const ProfileSetting* templ) {
    return templ ? m_store.addUserProfile(*templ) : nullptr;
}

bool PictavoSettings::DeleteUserProfile(ProfileSetting* profile) {
    return m_store.deleteUserProfile(profile);
}
bool PictavoSettings::IsUserProfile(const ProfileSetting* profile) {
    return m_store.isUserProfile(profile);
}

bool PictavoSettings::ShowSettings(int32_t* groupId, int32_t* profileId) {
    if (!groupId || !profileId || !m_store.findGroup(*groupId) || !m_store.findProfile(*profileId))
        return false;
    TSettingsMuiForm1 dialog(*this, *groupId, *profileId, QApplication::activeWindow());
    if (!dialog.Initialise())
        return false;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // OK keeps what was changed in a user profile: the store is written now (atomically), not at
    // some later save-as or delete.
    if (const ProfileSetting* chosen = m_store.findProfile(dialog.currentProfileId());
        chosen && m_store.isUserProfile(chosen))
        m_store.saveUserProfiles();
    *groupId = dialog.currentGroupId();
    *profileId = dialog.currentProfileId();
    return true;
}

ProfileSetting* PictavoSettings::FindProfile(int32_t id) {
    return m_store.findProfile(id);
}
ProfileGroup* PictavoSettings::FindGroup(int32_t id) {
    return m_store.findGroup(id);
}
