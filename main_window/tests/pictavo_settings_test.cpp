// The settings plug-in as the main window meets it: the modules of the application folder are
// loaded as the launcher loads them, "PictavoSettings" is created by name and driven through its
// slots on the shipped data folder, with the user's profiles in the test's own XDG config folder.
#include "main_window/i_pictavo_settings.h"
#include "plug/plug_auto_ptr.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test starts from an emptied user folder and a freshly created settings object, so a profile
// added by one test is never loaded by the next.
class PictavoSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Opens the two modules once for the whole suite with RTLD_NOW, so an unresolved symbol
        // fails here rather than at first use; the handles are never closed, so the modules stay
        // loaded for every test.
        for (const char* module : {"libSaveOptionXml.so", "libPictavoMui.so"}) {
            const std::string path = std::string(PICTAVO_APP_DIR) + "/PlugDll/" + module;
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(handle, nullptr) << dlerror();
        }
    }

    void SetUp() override {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        m_userFolder = fs::path(config) / "Pictavo";
        // Removing the user folder before anything loads makes LoadProfiles start without a user
        // file; the first test then checks that one gets seeded.
        fs::remove_all(m_userFolder);
        *m_settings.fill() = static_cast<I_PictavoSettings*>(Plug::CreatePlug("PictavoSettings"));
        ASSERT_TRUE(m_settings);
    }

    fs::path m_userFolder;
    PlugPtr<I_PictavoSettings> m_settings;
};

// Loads without an application object; the counts are lower bounds, so adding shipped profiles or
// groups keeps the test passing.
TEST_F(PictavoSettingsTest, LoadsTheShippedProfilesOfItsApplicationFolder) {
    EXPECT_TRUE(m_settings->Reserved());
    EXPECT_TRUE(m_settings->SetApplication(nullptr));
    ASSERT_TRUE(m_settings->LoadProfiles());
    ASSERT_GE(m_settings->GetGroupCount(), 4);
    ASSERT_GE(m_settings->GetProfileCount(), 18);

    const ProfileGroup* first = m_settings->GetGroupAt(0);
    EXPECT_EQ(m_settings->FindGroup(first->id), first);
    const ProfileSetting* profile = m_settings->GetProfileAt(0);
    EXPECT_EQ(m_settings->FindProfile(profile->id), profile);
    // No group or profile has id -5, so both lookups must answer null rather than some nearby
    // entry.
    EXPECT_EQ(m_settings->FindProfile(-5), nullptr);
    EXPECT_EQ(m_settings->FindGroup(-5), nullptr);
    // Profile 0 comes from the shipped file, so it is not a user profile and deleting it is
    // refused.
    EXPECT_FALSE(m_settings->IsUserProfile(profile));
    EXPECT_FALSE(m_settings->DeleteUserProfile(const_cast<ProfileSetting*>(profile)));

    // The user's file was seeded into the user's folder.
    EXPECT_TRUE(fs::exists(m_userFolder / "Profile" / "UserProfile.xml"));
}

TEST_F(PictavoSettingsTest, UserProfilesAreAddedSavedAndDeletedInTheUsersFolder) {
    ASSERT_TRUE(m_settings->LoadProfiles());
    const int32_t shipped = m_settings->GetProfileCount();
    ProfileSetting copy = *m_settings->GetProfileAt(2);
    // The copy still carries the shipped name, so adding it is refused as a name clash, just as a
    // null profile is.
    EXPECT_EQ(m_settings->AddUserProfile(&copy), nullptr) << "the name exists";
    EXPECT_EQ(m_settings->AddUserProfile(nullptr), nullptr);

    copy.name = u"My 720p";
    copy.videoBitRate = 3000000;
    ProfileSetting* mine = m_settings->AddUserProfile(&copy);
    ASSERT_NE(mine, nullptr);
    // The user folder was emptied in SetUp, so this is the first user profile and is expected to
    // get id 1001.
    EXPECT_EQ(mine->id, 1001);
    EXPECT_TRUE(m_settings->IsUserProfile(mine));
    EXPECT_EQ(m_settings->GetProfileCount(), shipped + 1);
    // User profiles are appended after the shipped ones, at index shipped.
    EXPECT_EQ(m_settings->GetProfileAt(shipped), mine);

    // A second instance, as at the next start, sees it.
    PlugPtr<I_PictavoSettings> next;
    *next.fill() = static_cast<I_PictavoSettings*>(Plug::CreatePlug("PictavoSettings"));
    // A separate instance can only see the profile if AddUserProfile already wrote it to the
    // user's file.
    ASSERT_TRUE(next->LoadProfiles());
    ProfileSetting* again = next->FindProfile(1001);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name, u"My 720p");
    EXPECT_EQ(again->videoBitRate, 3000000);
    // Deleting through the second instance rewrites the file as well, as the reload of the first
    // instance below shows.
    EXPECT_TRUE(next->DeleteUserProfile(again));
    EXPECT_EQ(next->GetProfileCount(), shipped);

    // Reloading replaces the first instance's in-memory list, so its copy of 1001 disappears.
    ASSERT_TRUE(m_settings->LoadProfiles());
    EXPECT_EQ(m_settings->FindProfile(1001), nullptr);
}

TEST_F(PictavoSettingsTest, ShowSettingsAnswersFalseForUnknownIdsWithoutADialog) {
    ASSERT_TRUE(m_settings->LoadProfiles());
    int32_t group = -7;
    int32_t profile = m_settings->GetProfileAt(0)->id;
    EXPECT_FALSE(m_settings->ShowSettings(&group, &profile));
    // A false answer leaves both ids as they were.
    EXPECT_EQ(group, -7) << "the ids are left alone";
    group = m_settings->GetGroupAt(0)->id;
    profile = -7;
    EXPECT_FALSE(m_settings->ShowSettings(&group, &profile));
    EXPECT_EQ(profile, -7);
    // A null group pointer is refused the same way.
    EXPECT_FALSE(m_settings->ShowSettings(nullptr, &profile));
}

TEST_F(PictavoSettingsTest, TheModuleAlsoPublishesTheMainWindow) {
    I_Plug* mui = Plug::CreatePlug("PictavoMui");
    // The raw I_Plug is not held by a PlugPtr, so Release balances the creation by hand.
    ASSERT_NE(mui, nullptr);
    mui->Release();
}

} // namespace
