// The profile store: loading groups and profiles, the id rules, user profiles added, deleted and
// saved in the user's folder, seeding from the shipped file, and the shipped files themselves.
#include "component/text.h"
#include "option_file/profile_rules.h"
#include "option_file/profile_store.h"
#include "test_support.h"

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

const char* kGroups = R"(<?xml version="1.0"?>
<ProfileGroups>
  <ProfileGroup><GroupId>1</GroupId><GroupName>Video</GroupName><UserGroup>0</UserGroup></ProfileGroup>
  <ProfileGroup><GroupId>7</GroupId><GroupName>Mine</GroupName><UserGroup>1</UserGroup></ProfileGroup>
  <ProfileGroup><GroupId>8</GroupId><GroupName>Also user</GroupName><UserGroup>1</UserGroup></ProfileGroup>
</ProfileGroups>)";

std::string profileXml(const std::string& inner) {
    return "<Profile>" + inner + "</Profile>";
}
std::string profilesXml(const std::vector<std::string>& profiles) {
    std::string s = "<?xml version=\"1.0\"?>\n<Profiles>";
    for (const auto& p : profiles)
        s += profileXml(p);
    return s + "</Profiles>\n";
}

class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadOptionFileModule();
        m_dir = freshFolder("profile_store");
        m_folders = {m_dir / "shipped", m_dir / "user"};
        writeFile(m_folders.shipped / "Profile" / "ProfileGroup.xml", kGroups);
    }

    void shipProfiles(const std::vector<std::string>& profiles) {
        writeFile(m_folders.shipped / "Profile" / "Profile.xml", profilesXml(profiles));
    }
    void userProfiles(const std::vector<std::string>& profiles) {
        writeFile(m_folders.user / "Profile" / "UserProfile.xml", profilesXml(profiles));
    }

    static std::vector<int32_t> ids(const ProfileStore& store) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < store.profileCount(); ++i)
            out.push_back(store.profileAt(i)->id);
        return out;
    }
    static std::vector<std::u16string> names(const ProfileStore& store) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < store.profileCount(); ++i)
            out.push_back(store.profileAt(i)->name);
        return out;
    }

    fs::path m_dir;
    ProfileFolders m_folders;
};

TEST_F(ProfileStoreTest, LoadsGroupsAndProfilesInFileOrderWithTheIdRules) {
    shipProfiles({
        "<ProfileId>5</ProfileId><Groups> 1 ,, x, "
        "7\t</Groups><ProfileName>Five</ProfileName><Width>640</Width>"
        "<FrameRate>25000</FrameRate><ExtraParam>a=b</ExtraParam><FrameRates>25000$25 fps</FrameRates>",
        "<Groups>1</Groups><ProfileName>No id</ProfileName>", // gets the count loaded before it: 1
        "<ProfileId>9</ProfileId><ProfileName>Hidden</ProfileName><Disabled>1</Disabled>",
        "<ProfileId>3</ProfileId><ProfileName>Three</ProfileName><AudioFormat>1</AudioFormat>",
    });
    userProfiles({"<ProfileId>1200</ProfileId><Groups>7</Groups><ProfileName>Users</ProfileName>"});

    ProfileStore store(m_folders);
    ASSERT_TRUE(store.load());
    ASSERT_EQ(store.groupCount(), 3);
    EXPECT_EQ(store.groupAt(1)->name, u"Mine");
    ASSERT_NE(store.userGroup(), nullptr);
    EXPECT_EQ(store.userGroup()->id, 7) << "the first flagged group is the user group";

    EXPECT_EQ(ids(store), (std::vector<int32_t>{5, 1, 3, 1200}));
    EXPECT_EQ(names(store), (std::vector<std::u16string>{u"Five", u"No id", u"Three", u"Users"}));
    const ProfileSetting* five = store.findProfile(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->groups, (std::vector<int32_t>{1, 7}));
    EXPECT_EQ(five->width, 640);
    EXPECT_EQ(five->frameRate, 25000);
    EXPECT_EQ(five->extraParameters, u"a=b");
    EXPECT_EQ(five->frameRateChoices, u"25000$25 fps");
    EXPECT_EQ(five->height, 0);
    EXPECT_EQ(store.findProfile(3)->audioOnly, 1);
    EXPECT_EQ(store.findProfile(9), nullptr);
    EXPECT_EQ(store.findGroup(8)->name, u"Also user");
    EXPECT_EQ(store.findGroup(2), nullptr);
    EXPECT_EQ(store.highestId(), 1200);
    EXPECT_TRUE(store.isUserProfile(five)); // it lists the user group
    EXPECT_FALSE(store.isUserProfile(store.findProfile(3)));

    // Loading again replaces what was loaded.
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.profileCount(), 4);
    EXPECT_EQ(store.groupCount(), 3);
}

TEST_F(ProfileStoreTest, UserProfilesGetIdsFrom1001AndNamesMustDifferExactly) {
    shipProfiles({"<ProfileId>1</ProfileId><Groups>1</Groups><ProfileName>MP4 720p</ProfileName>"
                  "<FormatName>mp4</FormatName><Width>1280</Width><Height>720</Height>"});
    ProfileStore store(m_folders);
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.highestId(), 1000);

    ProfileSetting templ = *store.findProfile(1);
    EXPECT_EQ(store.addUserProfile(templ), nullptr) << "same name as a shipped profile";
    EXPECT_EQ(store.profileCount(), 1);
    EXPECT_FALSE(fs::exists(store.userProfileFile()));

    templ.name = u"mp4 720P"; // other letter case: a different name
    templ.id = 77;
    templ.groups = {1, 3};
    ProfileSetting* first = store.addUserProfile(templ);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1001);
    EXPECT_EQ(first->groups, std::vector<int32_t>{7});
    EXPECT_EQ(first->width, 1280);
    EXPECT_EQ(first->formatName, u"mp4");
    EXPECT_TRUE(store.isUserProfile(first));

    templ.name = u"MP4 720p copy";
    ProfileSetting* second = store.addUserProfile(templ);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, 1002);
    templ.name = u"mp4 720P";
    EXPECT_EQ(store.addUserProfile(templ), nullptr) << "same name as a user profile";
    templ.name = u"mp4 720P "; // a longer name
    EXPECT_NE(store.addUserProfile(templ), nullptr);

    // Written to the user's folder at once, never to the shipped one.
    ASSERT_TRUE(fs::exists(store.userProfileFile()));
    EXPECT_FALSE(fs::exists(m_folders.shipped / "Profile" / "UserProfile.xml"));
    const std::string xml = readFile(store.userProfileFile());
    EXPECT_NE(xml.find("<Groups>7</Groups>"), std::string::npos) << xml;

    ProfileStore reloaded(m_folders);
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(ids(reloaded), (std::vector<int32_t>{1, 1001, 1002, 1003}));
    EXPECT_EQ(reloaded.findProfile(1001)->name, u"mp4 720P");
    EXPECT_EQ(reloaded.findProfile(1001)->height, 720);
    templ.name = u"next";
    EXPECT_EQ(reloaded.addUserProfile(templ)->id, 1004);
}

TEST_F(ProfileStoreTest, DeletingRewritesExactlyTheRemainingUserProfiles) {
    shipProfiles({"<ProfileId>1</ProfileId><Groups>1</Groups><ProfileName>Shipped</ProfileName>"});
    userProfiles({
        "<ProfileId>1001</ProfileId><Groups>7</Groups><ProfileName>First</ProfileName><Width>320</Width>"
        "<AudioCodecs>aac$AAC</AudioCodecs>",
        "<ProfileId>1002</ProfileId><Groups>7</Groups><ProfileName>Second</ProfileName><Width>640</Width>"
        "<ExtraParam>crf=20</ExtraParam>",
    });
    ProfileStore store(m_folders);
    ASSERT_TRUE(store.load());

    EXPECT_FALSE(store.deleteUserProfile(store.findProfile(1))) << "shipped profiles stay";
    EXPECT_FALSE(store.deleteUserProfile(nullptr));
    ProfileSetting stranger = *store.findProfile(1001);
    EXPECT_FALSE(store.deleteUserProfile(&stranger)) << "not a profile of this store";

    const ProfileSetting* first = store.findProfile(1001);
    ASSERT_TRUE(store.deleteUserProfile(first));
    EXPECT_EQ(names(store), (std::vector<std::u16string>{u"Shipped", u"Second"}));
    EXPECT_FALSE(store.deleteUserProfile(first)) << "gone: the pointer is not even looked at";

    ProfileStore reloaded(m_folders);
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(names(reloaded), (std::vector<std::u16string>{u"Shipped", u"Second"}));
    const ProfileSetting* second = reloaded.findProfile(1002);
    EXPECT_EQ(second->width, 640);
    EXPECT_EQ(second->extraParameters, u"crf=20");
    EXPECT_EQ(second->groups, std::vector<int32_t>{7});

    // Deleting the last one leaves a file without profiles, and the next id is still above it.
    ASSERT_TRUE(reloaded.deleteUserProfile(reloaded.findProfile(1002)));
    ProfileStore empty(m_folders);
    ASSERT_TRUE(empty.load());
    EXPECT_EQ(empty.profileCount(), 1);
    EXPECT_EQ(readFile(empty.userProfileFile()).find("<Profile>"), std::string::npos);
}

TEST_F(ProfileStoreTest, ProfilesBreakingTheSettingsRulesAreLeftOutWithAReason) {
    shipProfiles({"<ProfileId>1</ProfileId><Groups>1</Groups><ProfileName>Shipped</ProfileName>"});
    const std::string good =
        "<Groups>7</Groups><Width>640</Width><Height>480</Height>"
        "<SampleRate>44100</SampleRate><Channel>2</Channel><AudioBitRate>128000</AudioBitRate>";
    userProfiles({
        "<ProfileId>1001</ProfileId><ProfileName>Good</ProfileName>" + good + "<FrameRate>25000</FrameRate>",
        "<ProfileId>1002</ProfileId><ProfileName>Slow</ProfileName>" + good + "<FrameRate>1</FrameRate>",
        "<ProfileId>1003</ProfileId><ProfileName>Huge</ProfileName><Groups>7</Groups><Width>4000</"
        "Width><Height>4000</Height>",
        "<ProfileId>1004</ProfileId><ProfileName>Loud</ProfileName><Groups>7</Groups><Channel>64</Channel>",
        "<ProfileId>1005</ProfileId><ProfileName>Heavy</ProfileName><Groups>7</"
        "Groups><VideoBitRate>2000000000</VideoBitRate>",
    });
    ProfileStore store(m_folders);
    ASSERT_TRUE(store.load());
    EXPECT_EQ(names(store), (std::vector<std::u16string>{u"Shipped", u"Good"}));
    EXPECT_NE(store.lastError().find("'Heavy'"), std::string::npos) << store.lastError();
    EXPECT_NE(store.lastError().find("the video bit rate 2e+06 kbit/s is outside"), std::string::npos)
        << store.lastError();
}

TEST_F(ProfileStoreTest, TheUsersFileIsSeededFromTheShippedOneOnce) {
    shipProfiles({"<ProfileId>1</ProfileId><Groups>1</Groups><ProfileName>Shipped</ProfileName>"});
    writeFile(
        m_folders.shipped / "Profile" / "UserProfile.xml",
        profilesXml({"<ProfileId>1001</ProfileId><Groups>7</Groups><ProfileName>Seeded</ProfileName>"}));
    struct ReadOnly { // the shipped folder is read-only while the store works
        fs::path dir;
        explicit ReadOnly(fs::path d) : dir(std::move(d)) {
            fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        ~ReadOnly() { fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add); }
    };
    {
        ReadOnly guard(m_folders.shipped);
        ProfileStore store(m_folders);
        ASSERT_TRUE(store.load());
        EXPECT_EQ(names(store), (std::vector<std::u16string>{u"Shipped", u"Seeded"}));
        ASSERT_TRUE(fs::exists(store.userProfileFile()));
        ProfileSetting templ;
        templ.name = u"Added";
        ASSERT_NE(store.addUserProfile(templ), nullptr);
        EXPECT_EQ(store.lastError(), "");
    }
    // The shipped seed is untouched and no longer read: the user's file wins.
    EXPECT_EQ(readFile(m_folders.shipped / "Profile" / "UserProfile.xml").find("Added"), std::string::npos);
    writeFile(
        m_folders.shipped / "Profile" / "UserProfile.xml",
        profilesXml({"<ProfileId>1500</ProfileId><Groups>7</Groups><ProfileName>Late seed</ProfileName>"}));
    ProfileStore store(m_folders);
    ASSERT_TRUE(store.load());
    EXPECT_EQ(names(store), (std::vector<std::u16string>{u"Shipped", u"Seeded", u"Added"}));
}

// Seeding writes the user's file like every file of the application's own: never through a link,
// whether at the name itself or at the name a copy used to be made under.
TEST_F(ProfileStoreTest, SeedingNeverWritesThroughALink) {
    const fs::path relative = fs::path("Profile") / "UserProfile.xml";
    writeFile(m_folders.shipped / relative,
              profilesXml({"<ProfileId>1001</ProfileId><Groups>7</Groups><ProfileName>Seeded</ProfileName>"}));
    const fs::path victim = m_dir / "victim";
    const fs::path user = m_folders.user / relative;
    const struct {
        const char* what;
        fs::path link;   // planted, pointing at the victim
        bool victimExists;
    } rows[] = {
        {"a link at the temporary copy's old name", user.string() + ".seed", true},
        {"a link at the name, to an absent file", user, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(m_folders.user);
        fs::remove(victim);
        fs::create_directories(user.parent_path());
        if (row.victimExists)
            writeFile(victim, "the victim's own");
        fs::create_symlink(victim, row.link);
        const fs::path got = seedUserFile(m_folders, relative);
        if (row.victimExists)
            EXPECT_EQ(readFile(victim), "the victim's own");
        else
            EXPECT_FALSE(fs::exists(victim)) << "nothing created at the link's target";
        EXPECT_TRUE(fs::is_symlink(row.link)) << "the link is left alone";
        if (row.link == user) {
            EXPECT_EQ(got, m_folders.shipped / relative) << "the shipped file is read instead";
        } else {
            EXPECT_EQ(got, user);
            EXPECT_FALSE(fs::is_symlink(user));
            EXPECT_NE(readFile(user).find("Seeded"), std::string::npos);
        }
    }
}

TEST_F(ProfileStoreTest, MissingOrBrokenFilesContributeNothing) {
    // No profile file at all, and no user group: loading reports false.
    writeFile(m_folders.shipped / "Profile" / "ProfileGroup.xml",
              "<g><ProfileGroup><GroupId>1</GroupId><GroupName>Only</GroupName></ProfileGroup></g>");
    ProfileStore store(m_folders);
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.groupCount(), 1);
    EXPECT_EQ(store.userGroup(), nullptr);
    EXPECT_NE(store.lastError().find("Profile.xml"), std::string::npos) << store.lastError();
    ProfileSetting templ;
    templ.name = u"x";
    EXPECT_EQ(store.addUserProfile(templ), nullptr) << "no user group to put it in";

    // A broken user file: the shipped profiles still load.
    writeFile(m_folders.shipped / "Profile" / "ProfileGroup.xml", kGroups);
    shipProfiles({"<ProfileId>1</ProfileId><Groups>1</Groups><ProfileName>Shipped</ProfileName>"});
    writeFile(m_folders.user / "Profile" / "UserProfile.xml", "<Profiles><Profile><ProfileId>10");
    ProfileStore broken(m_folders);
    EXPECT_TRUE(broken.load());
    EXPECT_EQ(names(broken), std::vector<std::u16string>{u"Shipped"});
}

// Damaged profile files (bytes flipped, cut short, spliced) never crash or hang the store: every
// load either reads what it can or contributes nothing, and the store stays usable.
TEST_F(ProfileStoreTest, DamagedFilesNeverBreakTheStore) {
    const std::string shipped = readFile(pictavoDataFolder(PICTAVO_APP_DIR) / "Profile" / "Profile.xml");
    ASSERT_FALSE(shipped.empty());
    std::mt19937 random(20261212);
    for (int round = 0; round < 90; ++round) {
        std::string damaged = shipped;
        switch (round % 3) {
        case 0: // flip a few bytes
            for (int i = 0; i < 8; ++i)
                damaged[random() % damaged.size()] = static_cast<char>(random());
            break;
        case 1: // cut short
            damaged.resize(random() % damaged.size());
            break;
        default: // splice a piece of the file into another place
            const size_t from = random() % damaged.size(), to = random() % damaged.size();
            damaged.insert(to, damaged.substr(from, random() % 200));
            break;
        }
        writeFile(m_folders.shipped / "Profile" / "Profile.xml", damaged);
        writeFile(m_folders.user / "Profile" / "UserProfile.xml", damaged);
        ProfileStore store(m_folders);
        store.load();
        for (int32_t i = 0; i < store.profileCount(); ++i)
            EXPECT_NE(store.findProfile(store.profileAt(i)->id), nullptr);
        ProfileSetting templ;
        templ.name = u"after damage " + pt::toUtf16(std::to_string(round));
        ProfileSetting* added = store.addUserProfile(templ);
        ASSERT_NE(added, nullptr);
        EXPECT_GT(added->id, 1000);
    }
}

TEST(OptionFileModuleTest, LoadsFromAnApplicationFolderOrSaysWhyNot) {
    const fs::path empty = freshFolder("profile_store");
    OptionFileModule missing(empty);
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.error().find((empty / "PlugDll" / "libSaveOptionXml.so").string()), std::string::npos)
        << missing.error();

    OptionFileModule module(PICTAVO_APP_DIR);
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_EQ(module.error(), "");
    ProfileStore store({pictavoDataFolder(PICTAVO_APP_DIR), empty / "user"});
    EXPECT_TRUE(store.load()) << store.lastError();
}

// The shipped files of the data folder: they load, ids are unique shipped ids, every profile is in a
// group that exists and not in the user group, and every value a profile starts with is one of its
// own choices and passes the dialog's rules, so that the settings dialog shows it and accepts it.
TEST(ShippedProfiles, AreConsistentWithTheirChoicesAndTheRules) {
    loadOptionFileModule();
    const fs::path user = freshFolder("profile_store");
    ProfileStore store({pictavoDataFolder(PICTAVO_APP_DIR), user});
    ASSERT_TRUE(store.load()) << store.lastError();
    ASSERT_NE(store.userGroup(), nullptr);
    EXPECT_GE(store.groupCount(), 4);
    EXPECT_GE(store.profileCount(), 18);

    std::set<int32_t> seen;
    std::set<std::u16string> seenNames;
    auto hasChoice = [](const std::u16string& list, const std::u16string& value) {
        for (const auto& c : splitChoices(list))
            if (c.value == value)
                return true;
        return false;
    };
    auto num = [](int32_t v) { return pt::toUtf16(std::to_string(v)); };
    for (int32_t i = 0; i < store.profileCount(); ++i) {
        const ProfileSetting& p = *store.profileAt(i);
        SCOPED_TRACE(pt::toUtf8(p.name));
        EXPECT_TRUE(seen.insert(p.id).second) << "duplicate id " << p.id;
        EXPECT_TRUE(seenNames.insert(p.name).second);
        EXPECT_GT(p.id, 0);
        EXPECT_LE(p.id, 1000);
        EXPECT_FALSE(p.groups.empty());
        for (int32_t g : p.groups)
            EXPECT_NE(store.findGroup(g), nullptr) << g;
        EXPECT_FALSE(store.isUserProfile(&p));
        EXPECT_EQ(p.fileExtension.substr(0, 1), u".");
        EXPECT_FALSE(p.formatName.empty());
        if (!p.audioOnly) {
            int32_t w = 0, h = 0;
            const std::u16string res = num(p.width) + u"*" + num(p.height);
            EXPECT_TRUE(checkResolution(res, w, h)) << pt::toUtf8(res);
            EXPECT_TRUE(hasChoice(p.resolutionChoices, res));
            for (const auto& c : splitChoices(p.resolutionChoices))
                EXPECT_TRUE(checkResolution(c.value, w, h)) << pt::toUtf8(c.value);
            EXPECT_TRUE(hasChoice(p.videoCodecChoices, p.videoCodec));
            EXPECT_TRUE(hasChoice(p.frameRateChoices, num(p.frameRate)));
            EXPECT_TRUE(hasChoice(p.videoBitRateChoices, num(p.videoBitRate)));
            EXPECT_GT(p.frameRate, 0);
        }
        EXPECT_TRUE(hasChoice(p.audioCodecChoices, p.audioCodec));
        EXPECT_TRUE(hasChoice(p.sampleRateChoices, num(p.sampleRate)));
        EXPECT_TRUE(hasChoice(p.channelChoices, num(p.channels)));
        EXPECT_TRUE(hasChoice(p.audioBitRateChoices, num(p.audioBitRate)));
        EXPECT_TRUE(checkAudioBitRate(p.audioCodec, p.audioBitRate, p.sampleRate, p.channels));
    }
}

} // namespace
