// The settings dialog of "PictavoSettings", driven as a user drives it: the resolution input and
// the audio bit-rate rules as a table (each answered by the dialog's message or accepted into the
// profile), save as (new id, name clash), delete with Cancel afterwards, and the descriptions.
#include "main_window/i_pictavo_settings.h"
#include "mui_harness.h"
#include "option_file/profile_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

using namespace mui;

namespace {

// A user profile whose choice lists also offer values that break the rules, so that the checks
// can be reached through the dialog.
void writeRuleProfiles() {
    // Profile 1001 in group 6: its lists offer 1280*720 and the bit rates 120, 400 and 576, which
    // break the rules, so the checks can be reached by picking them.
    mui::writeUserProfiles(R"(  <Profile>
    <ProfileId>1001</ProfileId><Groups>6</Groups><ProfileName>Rules</ProfileName>
    <FormatExt>.mpg</FormatExt><FormatName>mpeg</FormatName><AudioFormat>0</AudioFormat>
    <VideoCodecName>mpeg2video</VideoCodecName><Width>720</Width><Height>576</Height>
    <KeepOriFrameRate>0</KeepOriFrameRate><FrameRate>25000</FrameRate><VideoBitRate>4000000</VideoBitRate>
    <AudioCodecName>mp2</AudioCodecName><SampleRate>44100</SampleRate><AudioBitRate>128000</AudioBitRate>
    <Channel>2</Channel><ExtraParam/><Resolutions>720*576,1280*720</Resolutions>
    <FrameRates>-1$Keep source frame rate,25000$25 fps</FrameRates>
    <VideoCodecs>mpeg2video$MPEG-2</VideoCodecs><VideoBitRates>4000000$4000 kbps</VideoBitRates>
    <SampleRates>22050$22050 Hz,44100$44100 Hz,48000$48000 Hz</SampleRates><Channels>2$Stereo</Channels>
    <AudioCodecs>mp2$MP2,ac3$AC-3</AudioCodecs>
    <AudioBitRates>56000$56,120000$120,128000$128,400000$400,448000$448,576000$576</AudioBitRates>
  </Profile>
)");
}

// Each SetUp rewrites the user file with the rule profile, so an edit or deletion made by one test
// is undone before the next.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        loadModules();
        writeRuleProfiles();
        *m_settings.fill() = static_cast<I_PictavoSettings*>(Plug::CreatePlug("PictavoSettings"));
        ASSERT_TRUE(m_settings);
        // Passes the running QApplication, unlike the settings-only tests, which pass null.
        m_settings->SetApplication(&app());
        ASSERT_TRUE(m_settings->LoadProfiles());
        ASSERT_NE(m_settings->FindProfile(1001), nullptr);
    }

    // Runs the dialog on the user profile; script works it and closes it.
    bool show(const std::function<void(QDialog*)>& script, int32_t* group = nullptr,
              int32_t* profile = nullptr) {
        // Defaults to the rule profile written by writeRuleProfiles.
        int32_t g = 6, p = 1001;
        // The answer must be registered before ShowSettings, because ShowSettings blocks in the
        // dialog's own loop and the timer fires from there. Matching only the object name
        // TSettingsMuiForm1 keeps a message box or the save-as form from being taken for it.
        onModal<QDialog>([&](QDialog* d) { script(d); }, nullptr, 15000, "TSettingsMuiForm1");
        const bool ok = m_settings->ShowSettings(group ? group : &g, profile ? profile : &p);
        return ok;
    }

    PlugPtr<I_PictavoSettings> m_settings;
};

template <class T> T* in(QDialog* d, const char* name) {
    return d->findChild<T*>(QLatin1String(name));
}

// When the label is not in the list, findText gives -1 and the combo is left without a choice.
void pick(QDialog* d, const char* combo, const QString& label) {
    auto* c = in<QComboBox>(d, combo);
    c->setCurrentIndex(c->findText(label));
}

} // namespace

TEST_F(SettingsDialogTest, ResolutionAndAudioBitRateRulesDecideWhatOkAccepts) {
    const QString resolutionMessage = QString::fromUtf8(kResolutionMessage);
    const struct Case {
        const char* resolution;
        const char* codec;
        const char* sampleRate;
        const char* bitRate;
        // Cases: x, X and * all separate width and height. MP2 120 fails because 120/16 = 7.5, and
        // 400 is a multiple of 16 but above 384. AC-3 576 is above 448 at 48000 Hz, and 448 is
        // above 224 at 22050 Hz.
        QString message; // empty: accepted
    } cases[] = {
        {"1280x720", "MP2", "44100 Hz", "128", {}},
        {"1280X720", "MP2", "44100 Hz", "128", {}},
        {"1280*720", "MP2", "44100 Hz", "128", {}},
        {"1281*720", "MP2", "44100 Hz", "128", resolutionMessage},
        {"1920*1282", "MP2", "44100 Hz", "128", resolutionMessage},
        {"2000*1000", "MP2", "44100 Hz", "128", resolutionMessage},
        {"62*62", "MP2", "44100 Hz", "128", resolutionMessage},
        {"720*576", "MP2", "44100 Hz", "120", QStringLiteral("Audio Bitrate must be multiples of 16.")},
        {"720*576", "MP2", "44100 Hz", "400", QStringLiteral("Audio Bitrate is larger than 384 kbps.")},
        {"720*576", "MP2", "22050 Hz", "56", {}},
        {"720*576", "AC-3", "48000 Hz", "448", {}},
        {"720*576", "AC-3", "48000 Hz", "576", QStringLiteral("Audio Bitrate is larger than 448 kbps.")},
        {"720*576", "AC-3", "22050 Hz", "448", QStringLiteral("Audio Bitrate is larger than 224 kbps.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resolution) + " " + c.codec + " " + c.sampleRate + " " + c.bitRate);
        QString message;
        const bool ok = show([&](QDialog* d) {
            in<QComboBox>(d, "CmbVRes")->setEditText(QString::fromLatin1(c.resolution));
            pick(d, "CmbACode", QString::fromLatin1(c.codec));
            pick(d, "CmbARate", QString::fromLatin1(c.sampleRate));
            pick(d, "CmbABit", QString::fromLatin1(c.bitRate));
            if (!c.message.isEmpty()) {
                // Registered before the click, because the click opens the message box and blocks
                // until it is answered.
                answer(QMessageBox::Ok, &message);
                in<QPushButton>(d, "ptSBOk")->click();
                waitFor([&] { return !message.isEmpty(); }, 3000);
                EXPECT_TRUE(d->isVisible()) << "a refused value keeps the dialog open";
                // Cancel closes the dialog, so ShowSettings answers false for every refused case.
                in<QPushButton>(d, "ptSBCancel")->click();
            } else {
                in<QPushButton>(d, "ptSBOk")->click();
            }
        });
        EXPECT_EQ(ok, c.message.isEmpty());
        EXPECT_EQ(message, c.message);
        const ProfileSetting* p = m_settings->FindProfile(1001);
        if (c.message.isEmpty()) {
            // The typed separator is normalised before comparing: "1280X720" becomes "1280*720",
            // which must match width*height of the stored profile.
            EXPECT_EQ(QStringLiteral("%1*%2").arg(p->width).arg(p->height),
                      QString::fromLatin1(c.resolution).replace(u'x', u'*').replace(u'X', u'*'));
            // The list labels are in kbps, so "128" must be stored as 128000.
            EXPECT_EQ(p->audioBitRate, QString::fromLatin1(c.bitRate).toInt() * 1000);
        }
    }
}

TEST_F(SettingsDialogTest, ResolutionAcceptsOnlyDigitsStarAndX) {
    show([&](QDialog* d) {
        QLineEdit* edit = in<QComboBox>(d, "CmbVRes")->lineEdit();
        edit->clear();
        // The editor filters keystrokes: 'a' and ';' are dropped, so "64a0x48;0" leaves "640x480".
        QTest::keyClicks(edit, QStringLiteral("64a0x48;0"));
        EXPECT_EQ(edit->text(), QStringLiteral("640x480"));
        // Moving the focus to the audio bit-rate list is what switches the description label to
        // that list.
        in<QComboBox>(d, "CmbABit")->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(in<QLabel>(d, "LabelDesc")->text().contains(QStringLiteral("Audio Bitrate")));
        in<QPushButton>(d, "ptSBCancel")->click();
    });
}

// OK writes an edited user profile to the store at once: the next start reads it back.
TEST_F(SettingsDialogTest, OkKeepsAnEditedUserProfileForTheNextStart) {
    ASSERT_TRUE(show([&](QDialog* d) {
        pick(d, "CmbARate", QStringLiteral("22050 Hz"));
        pick(d, "CmbABit", QStringLiteral("56"));
        in<QPushButton>(d, "ptSBOk")->click();
    }));
    PlugPtr<I_PictavoSettings> restarted;
    *restarted.fill() = static_cast<I_PictavoSettings*>(Plug::CreatePlug("PictavoSettings"));
    // A fresh instance reads only the file, so this proves OK wrote the edit at once.
    ASSERT_TRUE(restarted && restarted->LoadProfiles());
    const ProfileSetting* p = restarted->FindProfile(1001);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sampleRate, 22050);
    EXPECT_EQ(p->audioBitRate, 56000);
}

TEST_F(SettingsDialogTest, SaveAsAddsAUserProfileAndRefusesAnExistingName) {
    int32_t group = 6, profile = 1001;
    QString clash;
    const bool ok = show(
        [&](QDialog* d) {
            // Registered inside the dialog's script, before Add opens the save-as form, which
            // blocks until it closes.
            onModal<QDialog>(
                [&](QDialog* saveAs) {
                    ASSERT_EQ(saveAs->objectName(), QStringLiteral("TSettingSaveAsForm1"));
                    auto* name = in<QLineEdit>(saveAs, "edtProfileName");
                    EXPECT_EQ(name->text(), QStringLiteral("Rules"));
                    // Reuses a shipped profile's name, so the first OK is refused with the clash
                    // message and the form stays open for a second try.
                    name->setText(QStringLiteral("DVD MPEG-2 PAL 720x576")); // a shipped name
                    answer(QMessageBox::Ok, &clash);
                    in<QPushButton>(saveAs, "ptSBOK")->click();
                    waitFor([&] { return !clash.isEmpty(); }, 3000);
                    name->setText(QStringLiteral("My DVD"));
                    in<QPushButton>(saveAs, "ptSBOK")->click();
                },
                nullptr, 15000, "TSettingSaveAsForm1");
            // Returns once the save-as form is closed; the new profile is then the current choice.
            in<QPushButton>(d, "ptSBAdd")->click();
            EXPECT_EQ(in<QComboBox>(d, "CmbProfile")->currentText(), QStringLiteral("My DVD"));
            in<QPushButton>(d, "ptSBOk")->click();
        },
        &group, &profile);
    EXPECT_TRUE(ok);
    EXPECT_EQ(clash, QStringLiteral("The profile name exists, please enter a new one."));
    EXPECT_EQ(group, 6);
    ASSERT_NE(m_settings->FindProfile(profile), nullptr);
    EXPECT_EQ(QString::fromStdU16String(m_settings->FindProfile(profile)->name), QStringLiteral("My DVD"));
    // The new profile gets an id above that of the existing user profile 1001, and ShowSettings
    // writes it back through the pointer.
    EXPECT_GT(profile, 1001);
}

TEST_F(SettingsDialogTest, DeletingTheOpenedProfileThenCancelStillClosesWithOk) {
    int32_t group = 6, profile = 1001;
    const bool ok = show(
        [&](QDialog* d) {
            EXPECT_TRUE(in<QPushButton>(d, "ptSBDelete")->isEnabled());
            // Confirms the delete question that the Delete button raises.
            answer(QMessageBox::Yes);
            in<QPushButton>(d, "ptSBDelete")->click();
            in<QPushButton>(d, "ptSBCancel")->click();
        },
        &group, &profile);
    // Cancel after a delete still answers true, because the opened profile no longer exists.
    EXPECT_TRUE(ok) << "the caller must re-read its choice";
    EXPECT_EQ(m_settings->FindProfile(1001), nullptr);
    // Shipped profiles cannot be deleted.
    int32_t shippedGroup = 1, shipped = 1;
    show(
        [&](QDialog* d) {
            EXPECT_FALSE(in<QPushButton>(d, "ptSBDelete")->isEnabled());
            in<QPushButton>(d, "ptSBCancel")->click();
        },
        &shippedGroup, &shipped);
}

// OK with a list that has no choice says which one, instead of doing nothing without a word.
TEST_F(SettingsDialogTest, OkNamesAListWithoutAChoice) {
    const struct {
        const char* list;
        QString message;
    } cases[] = {{"CmbVBit", QStringLiteral("Please choose the video bit rate.")},
                 {"CmbABit", QStringLiteral("Please choose the audio bit rate.")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        QString message;
        const bool ok = show([&](QDialog* d) {
            // Index -1 leaves the list without a choice, so OK must name that list instead of
            // accepting.
            in<QComboBox>(d, c.list)->setCurrentIndex(-1);
            answer(QMessageBox::Ok, &message);
            in<QPushButton>(d, "ptSBOk")->click();
            waitFor([&] { return !message.isEmpty(); }, 3000);
            EXPECT_TRUE(d->isVisible());
            in<QPushButton>(d, "ptSBCancel")->click();
        });
        // Cancel closes the dialog after the refusal, so ShowSettings answers false.
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, c.message);
    }
}
