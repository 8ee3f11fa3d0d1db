// The engine's log: in the user's cache folder, private, bounded, never written through a link or
// on a standard descriptor, and its lines say what failed. A program of its own, since the log is
// process-wide.
#include "codec/ff_engine_wrapper.h"
#include "component/text.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Loads the engine with the log at path, makes it log one failure, and unloads it.
void logOneFailure(const std::u16string& path) {
    CFFEngineWrapper w;
    const std::u16string dll = pt::toUtf16(PICTAVO_APP_DIR "/libFFEngine.so");
    ASSERT_TRUE(w.Load(dll.c_str(), path.c_str()));
    IFFDecodeEngine* d = nullptr;
    ASSERT_EQ(w.CreateDecodeEngine(&d), 0);
    EXPECT_NE(d->Open("/nonexistent/holiday.mp4"), 0);
    d->Destroy();
    w.Unload();
}

} // namespace

TEST(EngineLogTest, LivesPrivateInTheUsersCacheFolderAndStaysBounded) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    ASSERT_NE(cache, nullptr) << "the test runs with a private XDG_CACHE_HOME";
    const std::string path = std::string(cache) + "/Pictavo/FFEngine.log";
    EXPECT_EQ(pt::toUtf8(CFFEngineWrapper::DefaultLogPath()), path);
    fs::remove_all(std::string(cache) + "/Pictavo");

    // With standard output closed the log still never takes its place.
    const int saved = ::dup(1);
    ::close(1);
    logOneFailure(CFFEngineWrapper::DefaultLogPath());
    EXPECT_EQ(::fcntl(1, F_GETFD), -1) << "descriptor 1 stays closed";
    ::dup2(saved, 1);
    ::close(saved);

    EXPECT_NE(readText(path).find("cannot open \"/nonexistent/holiday.mp4\": No such file or directory"),
              std::string::npos)
        << readText(path);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions(), fs::perms::owner_all);

    // Past its bound the log is turned over: one older generation is kept.
    { std::ofstream(path, std::ios::app) << std::string(1 << 20, 'x') << "\n"; }
    logOneFailure(CFFEngineWrapper::DefaultLogPath());
    EXPECT_TRUE(fs::exists(path + ".1"));
    EXPECT_LT(fs::file_size(path), 64u * 1024);
    EXPECT_NE(readText(path).find("codec engine stopped"), std::string::npos);

    // A link in the log's place is not written through.
    const std::string target = std::string(cache) + "/other-file";
    std::ofstream(target) << "kept";
    fs::remove(path);
    fs::create_symlink(target, path);
    logOneFailure(CFFEngineWrapper::DefaultLogPath());
    EXPECT_EQ(readText(target), "kept");
}
