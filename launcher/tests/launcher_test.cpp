// The launcher's loading order, unloading order and exit codes, on a temporary application folder
// assembled from a copy of the launcher and probe modules that log what happens to them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::vector<std::string> log;
    std::string stderrText;
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_app = fs::path(PICTAVO_TEST_DIR) / "launcher-app" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_app);
        fs::create_directories(m_app);
        fs::copy_file(fs::path(PICTAVO_APP_DIR) / "pictavo", m_app / "pictavo");
    }

    void put(const std::string& module, const fs::path& target) {
        fs::create_directories((m_app / target).parent_path());
        fs::copy_file(fs::path(PICTAVO_TEST_DIR) / "launcher" / module, m_app / target);
    }

    RunResult run(const std::string& args = "") {
        RunResult r;
        const fs::path log = m_app / "probe.log";
        const fs::path err = m_app / "stderr.txt";
        std::string cmd = "PICTAVO_PROBE_LOG='" + log.string() + "' '" + (m_app / "pictavo").string() + "' " +
                          args + " 2>'" + err.string() + "'";
        int status = std::system(cmd.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            r.log.push_back(line);
        std::stringstream s;
        s << std::ifstream(err).rdbuf();
        r.stderrText = s.str();
        return r;
    }

    fs::path m_app;
};

TEST_F(LauncherTest, LoadsBothFoldersInOrderRunsAndUnloadsInReverse) {
    put("probe.so", "dll/b.so");
    put("probe.so", "dll/A.SO"); // any letter case of the suffix
    put("probe.so", "dll/c.so");
    put("probe.so", "dll/readme.txt");
    put("probe_mui.so", "PlugDll/mui.so");
    put("probe.so", "PlugDll/z.So");
    put("probe.so", "PlugDll/sub/hidden.so"); // subfolders are not searched
    std::ofstream(m_app / "dll" / "broken.so") << "not a module";

    RunResult r = run("--some argument");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<std::string> expected = {
        "load A.SO",   "load b.so",   "load c.so", "load mui.so", "load z.So", "arguments 3", "run Pictavo no-icon", "release",
        "unload z.So", "unload mui.so", "unload c.so", "unload b.so", "unload A.SO"};
    EXPECT_EQ(r.log, expected);
    EXPECT_EQ(r.stderrText, "");
}

TEST_F(LauncherTest, MissingDllFolderStillLoadsPlugins) {
    put("probe_mui.so", "PlugDll/mui.so");
    RunResult r = run();
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> expected = {"load mui.so", "arguments 1", "run Pictavo no-icon", "release",
                                               "unload mui.so"};
    EXPECT_EQ(r.log, expected);
}

TEST_F(LauncherTest, PassesTheIconWhenTheDataFolderHasOne) {
    put("probe_mui.so", "PlugDll/mui.so");
    fs::create_directories(m_app / "sys/soft/Pictavo");
    std::ofstream(m_app / "sys/soft/Pictavo/pictavo.png") << "png";
    RunResult r = run();
    ASSERT_GE(r.log.size(), 3u);
    EXPECT_EQ(r.log[2], "run Pictavo icon");
}

TEST_F(LauncherTest, WithoutTheMainPluginSaysSoUnloadsAndFails) {
    put("probe.so", "dll/a.so");
    put("probe.so", "PlugDll/b.so");
    RunResult r = run();
    EXPECT_NE(r.exitCode, 0);
    const std::vector<std::string> expected = {"load a.so", "load b.so", "unload b.so", "unload a.so"};
    EXPECT_EQ(r.log, expected);
    EXPECT_NE(r.stderrText.find("PictavoMui"), std::string::npos) << r.stderrText;
    EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
}

TEST_F(LauncherTest, EmptyApplicationFolderFailsCleanly) {
    RunResult r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.log.empty());
}

} // namespace
