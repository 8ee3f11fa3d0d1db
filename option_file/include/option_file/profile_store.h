// The output profile store: profile groups and profiles loaded from the shipped files, the user's
// own profiles kept in a file of their own, lookups, and adding and deleting user profiles. The
// settings plug-in "PictavoSettings" and the converter tool both sit on it.
//
// Files (read and written only through the option-file component "SaveOptionXml", which must be
// registered in the process: load PlugDll/libSaveOptionXml.so first, as the launcher does):
//   <shipped>/Profile/ProfileGroup.xml   elements "ProfileGroup" (GroupId, GroupName, UserGroup)
//   <shipped>/Profile/Profile.xml        elements "Profile" (ProfileId, Groups, ProfileName, …);
//                                        an element with a "Disabled" key is skipped
//   <user>/Profile/UserProfile.xml       the user's profiles, same layout, rewritten whole on every
//                                        add and delete. The shipped folder may be read-only: on
//                                        first use this file is seeded from
//                                        <shipped>/Profile/UserProfile.xml.
//
// Ids: profiles without an id get the number of profiles loaded before them; the highest id
// starts at 1000, so user profiles get 1001, 1002, … unless higher ids were loaded.
//
// The store owns every group and profile; pointers it returns stay valid until the profile is
// deleted, load() runs again, or the store is destroyed. Threads: one thread at a time.
#pragma once

#include "component/export.h"
#include "option_file/profile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where the profile files live.
struct ProfileFolders {
    std::filesystem::path shipped; // the data folder (…/sys/soft/Pictavo)
    std::filesystem::path user;    // the user's folder (…/.config/Pictavo)
};

class PT_EXPORT ProfileStore {
public:
    static constexpr int32_t kFirstHighestId = 1000;

    explicit ProfileStore(ProfileFolders folders);
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Loads the groups, the shipped profiles and then the user's profiles, replacing whatever was
    // loaded before. A file that cannot be read contributes nothing; a profile whose values break
    // the settings' rules (checkOutputFormat) is left out, and lastError() says which and why. True when a
    // user group exists and at least one group and one profile were loaded.
    bool load();

    int32_t groupCount() const { return static_cast<int32_t>(m_groups.size()); }
    ProfileGroup* groupAt(int32_t index) const { return m_groups[static_cast<size_t>(index)].get(); }
    int32_t profileCount() const { return static_cast<int32_t>(m_profiles.size()); }
    ProfileSetting* profileAt(int32_t index) const { return m_profiles[static_cast<size_t>(index)].get(); }

    // The first profile or group with that id, or null.
    ProfileSetting* findProfile(int32_t id) const;
    ProfileGroup* findGroup(int32_t id) const;
    // The first profile whose name is exactly name, or null.
    ProfileSetting* findProfileByName(std::u16string_view name) const;

    // The first group whose user-group flag is set, or null.
    ProfileGroup* userGroup() const { return m_userGroup; }
    int32_t highestId() const { return m_highestId; }

    // Adds a copy of the template (all but its id and groups) as a user profile in the user group
    // with the next id, and saves the user profiles. Null, adding nothing, when a profile of
    // exactly that name (same letters, same case) exists or there is no user group. A failure to
    // write the file keeps the profile for this session and is told by lastError().
    ProfileSetting* addUserProfile(const ProfileSetting& templ);
    // Removes a user profile of this store and saves the user profiles; false for a profile that
    // is not in the user group or not in this store.
    bool deleteUserProfile(const ProfileSetting* profile);
    // True when the profile's groups contain the user group's id.
    bool isUserProfile(const ProfileSetting* profile) const;

    // Rewrites the user's file with exactly the profiles of the user group, in list order. False
    // (with lastError()) when the component is missing or the file cannot be written.
    bool saveUserProfiles();

    // The user's profile file, and the shipped file it is seeded from.
    std::filesystem::path userProfileFile() const;
    std::filesystem::path shippedFile(std::string_view name) const;

    // The last problem with a file or the option-file component, in one line; empty when none.
    const std::string& lastError() const { return m_lastError; }

private:
    void loadProfiles(class OptionFile& file, const std::filesystem::path& path);
    void fail(std::string message);

    ProfileFolders m_folders;
    int32_t m_highestId = kFirstHighestId;
    std::vector<std::unique_ptr<ProfileGroup>> m_groups;
    std::vector<std::unique_ptr<ProfileSetting>> m_profiles;
    ProfileGroup* m_userGroup = nullptr;
    std::string m_lastError;
};

// Loads the option-file module (<application folder>/PlugDll/libSaveOptionXml.so) into a process
// that has no launcher to do it, such as the headless converter, so that "SaveOptionXml" can be
// created; unloads it again when destroyed. Destroy it after every store and option-file instance
// is gone. A process whose launcher loaded the module already needs none.
//
//   OptionFileModule module(applicationFolder);
//   ProfileStore store({pictavoDataFolder(applicationFolder), pictavoUserConfigFolder()});
//   if (!module.loaded() || !store.load()) … module.error() / store.lastError()
class PT_EXPORT OptionFileModule {
public:
    explicit OptionFileModule(const std::filesystem::path& applicationFolder);
    ~OptionFileModule();
    OptionFileModule(const OptionFileModule&) = delete;
    OptionFileModule& operator=(const OptionFileModule&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    // Why loading failed, in one line; empty when loaded.
    const std::string& error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

// The product's folders. The data folder of an application folder is <app>/sys/soft/Pictavo.
// The application folder of a module is the folder of the module, or its parent when the module
// lies in "dll" or "PlugDll" (address: any address inside the module). The user's configuration
// folder is $XDG_CONFIG_HOME/Pictavo, or ~/.config/Pictavo when XDG_CONFIG_HOME is unset or not an
// absolute path (the home folder from the password database when HOME is unset); empty when there
// is no home folder at all (then the shipped files are read and nothing is saved).
PT_EXPORT std::filesystem::path pictavoApplicationFolderOf(const void* address);
PT_EXPORT std::filesystem::path pictavoDataFolder(const std::filesystem::path& applicationFolder);
PT_EXPORT std::filesystem::path pictavoUserConfigFolder();

// Makes sure <user>/<relative> exists, copying <shipped>/<relative> there when it does not yet.
// Returns the file to read: the user's file when it exists (also after seeding), otherwise the
// shipped one (for instance when the user's folder cannot be written).
PT_EXPORT std::filesystem::path seedUserFile(const ProfileFolders& folders,
                                             const std::filesystem::path& relative);
