#include "option_file/profile_store.h"

#include "component/own_files.h"
#include "component/text.h"
#include "option_file.h"
#include "option_file/profile_format.h"
#include "option_file/profile_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kGroupElement = u"ProfileGroup";
constexpr const char16_t* kProfileElement = u"Profile";
constexpr const char* kGroupFile = "ProfileGroup.xml";
constexpr const char* kProfileFile = "Profile.xml";
constexpr const char* kUserProfileFile = "UserProfile.xml";
constexpr const char* kProfileFolder = "Profile";

// The keys of a profile after "ProfileId" and "Groups", in the order they are read and written.
struct ProfileKey {
    const char16_t* key;
    int32_t ProfileSetting::*intField = nullptr;
    std::u16string ProfileSetting::*textField = nullptr;
};

const ProfileKey kProfileKeys[] = {
    {u"ProfileName", nullptr, &ProfileSetting::name},
    {u"FormatExt", nullptr, &ProfileSetting::fileExtension},
    {u"FormatName", nullptr, &ProfileSetting::formatName},
    {u"AudioFormat", &ProfileSetting::audioOnly},
    {u"VideoCodecName", nullptr, &ProfileSetting::videoCodec},
    {u"Width", &ProfileSetting::width},
    {u"Height", &ProfileSetting::height},
    {u"KeepOriFrameRate", &ProfileSetting::keepSourceFrameRate},
    {u"FrameRate", &ProfileSetting::frameRate},
    {u"VideoBitRate", &ProfileSetting::videoBitRate},
    {u"AudioCodecName", nullptr, &ProfileSetting::audioCodec},
    {u"SampleRate", &ProfileSetting::sampleRate},
    {u"AudioBitRate", &ProfileSetting::audioBitRate},
    {u"Channel", &ProfileSetting::channels},
    {u"ExtraParam", nullptr, &ProfileSetting::extraParameters},
    {u"Resolutions", nullptr, &ProfileSetting::resolutionChoices},
    {u"FrameRates", nullptr, &ProfileSetting::frameRateChoices},
    {u"VideoCodecs", nullptr, &ProfileSetting::videoCodecChoices},
    {u"VideoBitRates", nullptr, &ProfileSetting::videoBitRateChoices},
    {u"SampleRates", nullptr, &ProfileSetting::sampleRateChoices},
    {u"Channels", nullptr, &ProfileSetting::channelChoices},
    {u"AudioCodecs", nullptr, &ProfileSetting::audioCodecChoices},
    {u"AudioBitRates", nullptr, &ProfileSetting::audioBitRateChoices},
};

bool contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

ProfileStore::ProfileStore(ProfileFolders folders) : m_folders(std::move(folders)) {}
ProfileStore::~ProfileStore() = default;

fs::path ProfileStore::shippedFile(std::string_view name) const {
    return m_folders.shipped / kProfileFolder / std::string(name);
}

fs::path ProfileStore::userProfileFile() const {
    return m_folders.user / kProfileFolder / kUserProfileFile;
}

void ProfileStore::fail(std::string message) {
    std::fprintf(stderr, "pictavo: %s\n", pt::escapeForTerminal(message).c_str());
    m_lastError = std::move(message);
}

bool ProfileStore::load() {
    m_groups.clear();
    m_profiles.clear();
    m_userGroup = nullptr;
    m_highestId = kFirstHighestId;
    m_lastError.clear();

    OptionFile file;
    if (!file.valid()) {
        fail("output profiles cannot be read: the option-file component \"SaveOptionXml\" is not loaded");
        return false;
    }

    const fs::path groupFile = shippedFile(kGroupFile);
    if (file.load(groupFile)) {
        for (bool more = file->FindFirst(kGroupElement); more; more = file->FindNext()) {
            auto group = std::make_unique<ProfileGroup>();
            group->id = file.integer(u"GroupId");
            group->name = file.text(u"GroupName");
            group->userGroup = file.integer(u"UserGroup");
            if (!m_userGroup && group->userGroup != 0)
                m_userGroup = group.get();
            m_groups.push_back(std::move(group));
        }
    } else {
        fail("cannot read the profile groups from " + groupFile.string());
    }

    loadProfiles(file, shippedFile(kProfileFile));
    loadProfiles(file, seedUserFile(m_folders, fs::path(kProfileFolder) / kUserProfileFile));
    return m_userGroup && !m_groups.empty() && !m_profiles.empty();
}

void ProfileStore::loadProfiles(OptionFile& file, const fs::path& path) {
    if (!file.load(path)) {
        std::error_code ec;
        // A user who never saved a profile has no file: that is no error.
        if (fs::exists(path, ec) || path == shippedFile(kProfileFile))
            fail("cannot read the output profiles from " + path.string());
        return;
    }
    for (bool more = file->FindFirst(kProfileElement); more; more = file->FindNext()) {
        if (file->TestKey(u"Disabled"))
            continue;
        auto profile = std::make_unique<ProfileSetting>();
        profile->id = file.integer(u"ProfileId");
        profile->groups = parseGroupList(file.text(u"Groups"));
        for (const ProfileKey& k : kProfileKeys) {
            if (k.intField)
                (*profile).*k.intField = file.integer(k.key);
            else
                (*profile).*k.textField = file.text(k.key);
        }
        // A profile file can be written by hand: it gets the same checks as the settings dialog
        // makes, so that a profile cannot ask for a movie of a thousand seconds a frame or a
        // picture of 4000 x 4000.
        MediaFormat format{};
        fillMediaFormat(*profile, format);
        if (const ProfileCheck check = checkOutputFormat(format, false); !check) {
            fail("the output profile '" + pt::toUtf8(profile->name) + "' in " + path.string() +
                 " is left out: " + check.message);
            continue;
        }
        if (profile->id == 0)
            profile->id = static_cast<int32_t>(m_profiles.size());
        m_highestId = std::max(m_highestId, profile->id);
        m_profiles.push_back(std::move(profile));
    }
}

ProfileSetting* ProfileStore::findProfile(int32_t id) const {
    for (const auto& p : m_profiles)
        if (p->id == id)
            return p.get();
    return nullptr;
}

ProfileGroup* ProfileStore::findGroup(int32_t id) const {
    for (const auto& g : m_groups)
        if (g->id == id)
            return g.get();
    return nullptr;
}

ProfileSetting* ProfileStore::findProfileByName(std::u16string_view name) const {
    for (const auto& p : m_profiles)
        if (p->name == name)
            return p.get();
    return nullptr;
}

bool ProfileStore::isUserProfile(const ProfileSetting* profile) const {
    return profile && m_userGroup && contains(profile->groups, m_userGroup->id);
}

ProfileSetting* ProfileStore::addUserProfile(const ProfileSetting& templ) {
    if (findProfileByName(templ.name) || !m_userGroup)
        return nullptr;
    auto profile = std::make_unique<ProfileSetting>(templ);
    profile->groups = {m_userGroup->id};
    profile->id = ++m_highestId;
    ProfileSetting* added = profile.get();
    m_profiles.push_back(std::move(profile));
    saveUserProfiles();
    return added;
}

bool ProfileStore::deleteUserProfile(const ProfileSetting* profile) {
    // Only a profile this store still holds is looked at: another pointer may be gone already.
    auto it =
        std::find_if(m_profiles.begin(), m_profiles.end(), [&](const auto& p) { return p.get() == profile; });
    if (it == m_profiles.end() || !isUserProfile(it->get()))
        return false;
    m_profiles.erase(it);
    saveUserProfiles();
    return true;
}

bool ProfileStore::saveUserProfiles() {
    OptionFile file;
    if (!file.valid()) {
        fail("user profiles not saved: the option-file component \"SaveOptionXml\" is not loaded");
        return false;
    }
    if (m_folders.user.empty()) {
        fail("user profiles not saved: there is no home folder to keep them in");
        return false;
    }
    const fs::path path = userProfileFile();
    file.load(path); // only to remember the path: the content is rewritten whole
    file->ClearAll();
    for (const auto& p : m_profiles) {
        if (!isUserProfile(p.get()))
            continue;
        file->AddElement(kProfileElement);
        file->SetInt(u"ProfileId", p->id);
        file->SetText(u"Groups", formatGroupList(p->groups).c_str());
        for (const ProfileKey& k : kProfileKeys) {
            if (k.intField)
                file->SetInt(k.key, (*p).*k.intField);
            else
                file->SetText(k.key, ((*p).*k.textField).c_str());
        }
    }
    if (!file->SaveFile()) {
        fail("cannot write the user profiles to " + path.string());
        return false;
    }
    return true;
}

OptionFileModule::OptionFileModule(const fs::path& applicationFolder) {
    const fs::path module = applicationFolder / "PlugDll" / "libSaveOptionXml.so";
    m_handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error =
            "cannot load the option-file component " + module.string() + ": " + (why ? why : "unknown error");
    }
}

OptionFileModule::~OptionFileModule() {
    if (m_handle)
        dlclose(m_handle);
}

fs::path pictavoApplicationFolderOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return fs::current_path();
    std::error_code ec;
    fs::path module = fs::weakly_canonical(fs::path(info.dli_fname), ec);
    if (ec)
        module = fs::path(info.dli_fname);
    fs::path folder = module.parent_path();
    if (folder.filename() == "dll" || folder.filename() == "PlugDll")
        folder = folder.parent_path();
    return folder;
}

fs::path pictavoDataFolder(const fs::path& applicationFolder) {
    return applicationFolder / "sys" / "soft" / "Pictavo";
}

fs::path pictavoUserConfigFolder() {
    // Never a shared folder such as /tmp, where another user could plant the profiles.
    const std::string base = pt::xdgFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? fs::path() : fs::path(base) / "Pictavo";
}

fs::path seedUserFile(const ProfileFolders& folders, const fs::path& relative) {
    const fs::path shipped = folders.shipped / relative;
    if (folders.user.empty())
        return shipped;
    const fs::path user = folders.user / relative;
    std::error_code ec;
    if (fs::exists(user, ec))
        return user;
    std::ifstream in(shipped, std::ios::binary);
    if (!in)
        return user;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return shipped;
    fs::create_directories(user.parent_path(), ec);
    // Written whole beside it and renamed, so an interrupted copy never looks like the user's file;
    // never through a link or over another user's file at that name.
    const pt::files::Result r =
        pt::files::writeFile(user.string(), bytes, {.kind = pt::files::WriteKind::Own, .newMode = 0644});
    if (r)
        return user;
    std::fprintf(stderr, "pictavo: %s\n", pt::escapeForTerminal(r.message).c_str());
    return shipped;
}
