// The engine's log: lines say what failed; an unwritable log path falls back to the XDG state
// folder. A program of its own, since the log is process-wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "component/text.h"
#include "codec/ff_engine_wrapper.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(EngineLogTest, UnwritableFolderFallsBackToTheStateFolder) {
    const char* state = std::getenv("XDG_STATE_HOME");
    ASSERT_NE(state, nullptr) << "the test runs with a private XDG_STATE_HOME";
    const std::string fallback = std::string(state) + "/Pictavo/FFEngine.log";
    std::remove(fallback.c_str());

    CFFEngineWrapper w;
    const std::u16string dll = pt::toUtf16(PICTAVO_APP_DIR "/libFFEngine.so");
    ASSERT_TRUE(w.Load(dll.c_str(), u"/proc/pictavo-not-writable/FFEngine.log"));
    IFFDecodeEngine* d = nullptr;
    ASSERT_EQ(w.CreateDecodeEngine(&d), 0);
    EXPECT_NE(d->Open("/nonexistent/holiday.mp4"), 0);
    d->Destroy();
    w.Unload();

    const std::string log = readText(fallback);
    EXPECT_NE(log.find("/proc/pictavo-not-writable/FFEngine.log"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot open \"/nonexistent/holiday.mp4\": No such file or directory"), std::string::npos)
        << log;
}
