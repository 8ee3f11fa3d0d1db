// CFFEngineWrapper against stand-in engine modules (each missing one export or failing to start)
// and against the real engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "component/text.h"
#include "codec/ff_engine_wrapper.h"

namespace {

const std::string kTrace = std::string(PICTAVO_TEST_DIR) + "/fake-engine-trace.txt";

std::u16string fake(const char* name) { return pt::toUtf16(std::string(PICTAVO_TEST_DIR) + "/fake_engines/" + name); }

std::string takeTrace() {
    std::ifstream in(kTrace);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(kTrace.c_str());
    return ss.str();
}

class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("FAKE_ENGINE_TRACE", kTrace.c_str(), 1);
        std::remove(kTrace.c_str());
    }
};

} // namespace

TEST_F(WrapperTest, LoadsOnceAndPassesTheLogPath) {
    CFFEngineWrapper w;
    EXPECT_EQ(w.CreateDecodeEngine(nullptr), -1) << "nothing loaded yet";
    ASSERT_TRUE(w.Load(fake("complete.so").c_str(), u"/tmp/d\u00e9j\u00e0/FFEngine.log"));
    EXPECT_TRUE(w.Load(fake("complete.so").c_str(), nullptr)) << "a second Load is a no-op";
    IFFDecodeEngine* d = nullptr;
    IFFEncodeEngine* e = nullptr;
    EXPECT_EQ(w.CreateDecodeEngine(&d), 7) << "the engine's own result";
    EXPECT_EQ(w.CreateEncodeEngine(&e), 8);
    w.Unload();
    EXPECT_FALSE(w.IsLoaded());
    EXPECT_EQ(w.CreateEncodeEngine(&e), -1);
    EXPECT_EQ(takeTrace(), "init /tmp/d\xc3\xa9j\xc3\xa0/FFEngine.log\ncreate-decode (null)\ncreate-encode (null)\nuninit (null)\n");
}

TEST_F(WrapperTest, NullLogPathGivesTheEngineNull) {
    {
        CFFEngineWrapper w;
        ASSERT_TRUE(w.Load(fake("complete.so").c_str(), nullptr));
    } // the destructor unloads
    EXPECT_EQ(takeTrace(), "init (null)\nuninit (null)\n");
}

TEST_F(WrapperTest, IncompleteOrFailingModulesAreUnloaded) {
    const struct {
        const char* module;
        const char* trace;
    } cases[] = {
        {"no_init.so", "uninit (null)\n"}, // uninitialise is still called when it was resolved
        {"no_uninit.so", ""},
        {"no_decode.so", "uninit (null)\n"},
        {"no_encode.so", "uninit (null)\n"},
        {"init_fails.so", "init (null)\nuninit (null)\n"},
        {"missing.so", ""},
    };
    for (const auto& c : cases) {
        CFFEngineWrapper w;
        EXPECT_FALSE(w.Load(fake(c.module).c_str(), nullptr)) << c.module;
        EXPECT_FALSE(w.IsLoaded()) << c.module;
        IFFDecodeEngine* d = nullptr;
        EXPECT_EQ(w.CreateDecodeEngine(&d), -1) << c.module;
        EXPECT_EQ(takeTrace(), c.trace) << c.module;
    }
}

TEST_F(WrapperTest, FindsTheRealEngineInTheApplicationFolder) {
    CFFEngineWrapper w;
    const std::u16string dll = pt::toUtf16(PICTAVO_APP_DIR "/libFFEngine.so");
    const std::u16string log = pt::toUtf16(std::string(PICTAVO_TEST_DIR) + "/wrapper-test.log");
    ASSERT_TRUE(w.Load(dll.c_str(), log.c_str()));
    IFFDecodeEngine* d = nullptr;
    ASSERT_EQ(w.CreateDecodeEngine(&d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetStreamCount(), 0);
    d->Destroy();
    IFFEncodeEngine* e = nullptr;
    ASSERT_EQ(w.CreateEncodeEngine(&e), 0);
    e->Destroy();
}
