// What the engine tests share: the libraries started once per program, a QApplication on the
// offscreen platform, projects made through TavoData, and running an engine until its graph stops.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "component/text.h"
#include "data/tavo_data.h"
#include "engine/pictavo_engine.h"
#include "media/tavo_media.h"
#include "render/slideshow.h"

// fontconfig keeps a few allocations of its configuration unreachable at exit; that is the
// library's own. Read only by the leak checker of sanitizer builds (one definition per program).
extern "C" __attribute__((visibility("default"), used)) inline const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace enginetest {

namespace fs = std::filesystem;
constexpr int64_t kSec = 10'000'000;
inline const fs::path kSamples = fs::path(PICTAVO_SOURCE_DIR) / "resources" / "samples";

// Starts Qt (offscreen), the data, media and engine libraries, once.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "engine_test";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QApplication>(argc, argv);
        ASSERT_EQ(LoadTavoDataInfoLib(pt::toUtf16(PICTAVO_APP_DIR "/sys/soft/Pictavo/TavoData/").c_str()), S_OK);
        ASSERT_EQ(InitTavoMediaLib(), S_OK);
        ASSERT_EQ(InitTavoEngineLib(), S_OK);
    }
    void TearDown() override {
        UninitTavoEngineLib();
        UninitTavoMediaLib();
        m_app.reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
};

// An engine closed at the end of the scope.
struct Engine {
    IPictavoEngine* e = nullptr;
    Engine() { EXPECT_EQ(CreatePictavoEngine(&e), S_OK); }
    ~Engine() {
        if (e) {
            e->Stop();
            e->ClearSource();
            ClosePictavoEngine(&e);
        }
    }
    IPictavoEngine* operator->() const { return e; }
};

// Runs the event loop until the engine's state is 0 (true) or the limit passes (false), polling the
// state on a timer as the engine's callers do.
inline bool waitForStop(IPictavoEngine* e, int limitMs = 120000) {
    QEventLoop loop;
    QTimer poll;
    bool stopped = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        int32_t state = 2;
        if (SUCCEEDED(e->GetState(&state)) && state == 0) {
            stopped = true;
            loop.quit();
        }
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    return stopped;
}

inline fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "engine" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::string lastError(IPictavoEngine* e) {
    const char16_t* text = nullptr;
    e->GetLastError(&text);
    return text ? pt::toUtf8(text) : std::string();
}

inline MediaFormat mp4Format(int width = 320, int height = 240) {
    MediaFormat f = DefaultMediaFormat();
    SetMediaFormatText(f.formatName, "mp4");
    SetMediaFormatText(f.videoCodecName, "libx264");
    SetMediaFormatText(f.audioCodecName, "aac");
    f.width = width;
    f.height = height;
    f.frameRate1000 = 25000;
    f.videoBitRate = 1000000;
    f.sampleRate = 44100;
    f.channels = 2;
    f.audioBitRate = 128000;
    return f;
}

} // namespace enginetest
