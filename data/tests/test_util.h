// Helpers shared by the TavoData tests: records, a project fixture with empty tracks, time units.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "data/tavo_data.h"

namespace tavotest {

// The time unit of the data library is the 100-ns tick, so 5 * kSec = 50,000,000 is the value a
// 5-second clip saves as its duration.
constexpr int64_t kSec = 10000000;

// Widens each char to one char16_t without decoding, so only ASCII text, such as the paths and
// values these tests use, comes out as written.
inline std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// PICTAVO_APP_DIR must expand to a string literal, since it is joined to the rest at compile time.
inline std::u16string shippedSchemaFolder() { return u16(PICTAVO_APP_DIR "/sys/soft/Pictavo/TavoData/"); }

inline TavoStreamInfo videoInfo(int64_t duration) {
    // The record is zero-filled first, so every field not set below is 0; size carries the
    // record's byte size.
    TavoStreamInfo s{};
    s.size = sizeof s;
    s.streamIndex = 0;
    s.kind = 1;
    s.duration = duration;
    s.frameRate = 25.0;
    s.width = 640;
    s.height = 480;
    return s;
}

inline TavoStreamInfo audioInfo(int64_t duration) {
    TavoStreamInfo s{};
    s.size = sizeof s;
    s.streamIndex = 1;
    s.kind = 2;
    s.duration = duration;
    s.sampleRate = 44100;
    return s;
}

inline TavoImageInfo imageInfo(int64_t duration) {
    TavoImageInfo i{};
    i.size = sizeof i;
    i.width = 800;
    i.height = 600;
    i.duration = duration;
    return i;
}

// Copies action with its terminating null into the fixed d.action array, so the string must fit
// there; reserved carries the record's byte size.
inline TavoTransDesc transDesc(int64_t duration, const char16_t* action = u"{AF279B30-86EB-11D1-81BF-0000F87557DB}") {
    TavoTransDesc d{};
    d.reserved = sizeof d;
    std::u16string a(action);
    std::memcpy(d.action, a.c_str(), (a.size() + 1) * sizeof(char16_t));
    d.duration = duration;
    return d;
}

inline TavoTextStyle textStyle(int64_t duration) {
    TavoTextStyle s{};
    s.duration = duration;
    std::u16string font = u"Arial";
    std::memcpy(s.fontName, font.c_str(), (font.size() + 1) * sizeof(char16_t));
    s.fontSize = 24;
    s.foreColor = 0xFFFFFF;
    s.foreOpacity = 100;
    s.shadowEnable = 1;
    s.shadowColor = 0x000000;
    s.shadowOffsetX = 2.5;
    s.shadowOffsetY = -1.25;
    s.backgroundColor = 0x123456;
    return s;
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any earlier content; binary mode keeps the text's line endings unchanged.
inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder under the test directory.
inline std::filesystem::path scratchDir(const std::string& name) {
    // Any leftovers of an earlier run under the same name are removed before the folder is made
    // again.
    auto dir = std::filesystem::path(PICTAVO_TEST_DIR) / "tavo-data" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A project file with empty tracks (the editing controls start from such a template).
inline std::string templateProject(int videoTracks = 1, int textTracks = 3, int audioTracks = 1) {
    // Each group's tracks get levels 0 to n - 1, which videoTrack, textTrack and audioTrack look
    // up by level.
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Pictavo><Version>1.0</Version><Id></Id><Name/><Location/>"
                    "<Video><Background><Id/><File/></Background>";
    for (int i = 0; i < videoTracks; ++i)
        s += "<Track level=\"" + std::to_string(i) + "\"/>";
    s += "</Video><Text>";
    for (int i = 0; i < textTracks; ++i)
        s += "<Track level=\"" + std::to_string(i) + "\"/>";
    s += "</Text><Audio>";
    for (int i = 0; i < audioTracks; ++i)
        s += "<Track level=\"" + std::to_string(i) + "\"/>";
    s += "</Audio></Pictavo>";
    return s;
}

// Owns a project made through the exports, loaded from a template with empty tracks.
class ProjectHolder {
public:
    // An empty xml skips loading and leaves the project as CreateTavoProject made it, for tests
    // that load their own text. A load counts when its result is not negative, so S_FALSE passes
    // too.
    explicit ProjectHolder(const std::string& xml = templateProject()) {
        EXPECT_EQ(CreateTavoProject(&project), S_OK);
        if (!xml.empty()) {
            // The process id too: test programs run side by side and may share a heap address.
            auto dir = scratchDir("template-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(reinterpret_cast<uintptr_t>(this)));
            writeFile(dir / "t.ptprj", xml);
            EXPECT_GE(LoadTavoProject(project, u16((dir / "t.ptprj").string()).c_str()), 0);
            std::filesystem::remove_all(dir);
        }
        project->GetVideoGroup(&video);
        project->GetTextGroup(&text);
        project->GetAudioGroup(&audio);
    }
    ~ProjectHolder() {
        if (project)
            CloseTavoProject(&project);
    }
    // A missing level fails the expectation and returns null.
    ITavoVideoTrack* videoTrack(uint32_t level = 0) {
        ITavoVideoTrack* t = nullptr;
        EXPECT_EQ(video->GetTrackByLevel(level, &t), S_OK);
        return t;
    }
    ITavoTextTrack* textTrack(uint32_t level = 0) {
        ITavoTextTrack* t = nullptr;
        EXPECT_EQ(text->GetTrackByLevel(level, &t), S_OK);
        return t;
    }
    ITavoAudioTrack* audioTrack(uint32_t level = 0) {
        ITavoAudioTrack* t = nullptr;
        EXPECT_EQ(audio->GetTrackByLevel(level, &t), S_OK);
        return t;
    }

    ITavoProject* project = nullptr;
    ITavoVideoGroup* video = nullptr;
    ITavoTextGroup* text = nullptr;
    ITavoAudioGroup* audio = nullptr;
};

// hr starts as E_FAIL, so a getter that never writes it fails the expectation instead of passing
// by chance; v is returned even then.
template <class Clip>
int64_t i64(Clip* c, const char16_t* path) {
    HRESULT hr = E_FAIL;
    int64_t v = c->GetPropertyBag()->GetInt64Value(path, &hr);
    EXPECT_EQ(hr, S_OK) << "reading int64";
    return v;
}
template <class Clip>
int64_t start(Clip* c) { return i64(c, u"/Time/Render/Start"); }
template <class Clip>
int64_t duration(Clip* c) { return i64(c, u"/Time/Render/Duration"); }

} // namespace tavotest
