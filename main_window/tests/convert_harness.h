// What the tests of create mode share: a small output profile, create mode prepared with it, and
// a project of pictures, a video and a caption.
#pragma once

#include "data/project.h"
#include "mui_harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace mui {

// A user profile small enough to convert in a moment: MP4, 160 × 120, 10 frames per second.
inline void writeSmallProfile() {
    mui::writeUserProfiles(R"(  <Profile>
    <ProfileId>1001</ProfileId><Groups>6</Groups><ProfileName>Tiny test movie</ProfileName>
    <FormatExt>.mp4</FormatExt><FormatName>mp4</FormatName><AudioFormat>0</AudioFormat>
    <VideoCodecName>libx264</VideoCodecName><Width>160</Width><Height>120</Height>
    <KeepOriFrameRate>0</KeepOriFrameRate><FrameRate>10000</FrameRate><VideoBitRate>200000</VideoBitRate>
    <AudioCodecName>aac</AudioCodecName><SampleRate>44100</SampleRate><AudioBitRate>64000</AudioBitRate>
    <Channel>2</Channel><ExtraParam/><Resolutions>160*120</Resolutions><FrameRates>10000$10 fps</FrameRates>
    <VideoCodecs>libx264$H.264</VideoCodecs><VideoBitRates>200000$200 kbps</VideoBitRates>
    <SampleRates>44100$44100 Hz</SampleRates><Channels>2$Stereo</Channels><AudioCodecs>aac$AAC</AudioCodecs>
    <AudioBitRates>64000$64 kbps</AudioBitRates>
  </Profile>
)");
}

template <class T> T* child(const char* name) {
    return form()->findChild<T*>(QLatin1String(name));
}

// Create mode with the small profile and a destination in dir; the folder is not opened at the end.
inline void prepareCreateMode(const QString& output) {
    trigger("PrjConvert");
    auto* groups = child<QComboBox>("CmbProfileGrp");
    groups->setCurrentIndex(groups->findText(QStringLiteral("My profiles")));
    auto* profiles = child<QComboBox>("CmbProfile");
    ASSERT_EQ(profiles->currentText(), QStringLiteral("Tiny test movie"));
    child<QLineEdit>("edtOutputPath")->setText(output);
    child<QCheckBox>("cbOpenFolder")->setChecked(false);
}

inline bool engineRuns() {
    return form()->property("hasEngine").toBool();
}

inline void addProject(const std::string& picture1) {
    IPictavoCtrl* c = ctrl();
    ASSERT_EQ(c->AddVisualFile(0, -1, u16(picture1).c_str(), 0), S_OK);
    ASSERT_EQ(c->AddVisualFile(0, -1, u16(picture(2)).c_str(), 0), S_OK);
    ASSERT_EQ(c->AddVisualFile(0, -1, u16(fixtures::numberedMp4()).c_str(), 0), S_OK);
    ASSERT_EQ(c->AddText(0, -1, u"The end"), S_OK);
}

inline QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace mui
