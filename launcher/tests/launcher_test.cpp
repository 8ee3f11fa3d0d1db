// The launcher's loading order, unloading order and exit codes, on a temporary application folder
// assembled from a copy of the launcher and probe modules that log what happens to them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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
    std::string stdoutText;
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

    RunResult run(const std::string& args = "", const fs::path& executable = "pictavo") {
        RunResult r;
        const fs::path log = m_app / "probe.log";
        const fs::path err = m_app / "stderr.txt";
        const fs::path out = m_app / "stdout.txt";
        std::string cmd = "PICTAVO_PROBE_LOG='" + log.string() + "' '" + (m_app / executable).string() + "' " +
                          args + " 2>'" + err.string() + "' >'" + out.string() + "'";
        int status = std::system(cmd.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            r.log.push_back(line);
        std::stringstream s;
        s << std::ifstream(err).rdbuf();
        r.stderrText = s.str();
        std::stringstream o;
        o << std::ifstream(out).rdbuf();
        r.stdoutText = o.str();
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

// Installed under a prefix: the executable in bin/, the application folder in lib/pictavo/.
TEST_F(LauncherTest, InstalledUnderAPrefixLoadsTheModulesOfLibPictavo) {
    fs::create_directories(m_app / "bin");
    fs::rename(m_app / "pictavo", m_app / "bin/pictavo");
    put("probe.so", "lib/pictavo/dll/a.so");
    put("probe_mui.so", "lib/pictavo/PlugDll/mui.so");
    fs::create_directories(m_app / "share/pictavo");
    std::ofstream(m_app / "share/pictavo/pictavo.png") << "png";
    fs::create_directories(m_app / "lib/pictavo/sys/soft");
    fs::create_symlink("../../../../share/pictavo", m_app / "lib/pictavo/sys/soft/Pictavo");
    RunResult r = run("", "bin/pictavo");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<std::string> expected = {"load a.so",        "load mui.so", "arguments 1",
                                               "run Pictavo icon", "release",     "unload mui.so",
                                               "unload a.so"};
    EXPECT_EQ(r.log, expected);
}

// An application folder wins over an installation beside it, so a copy of build/app put anywhere
// runs its own modules.
TEST_F(LauncherTest, AnApplicationFolderBesideAnInstallationKeepsItsOwnModules) {
    fs::create_directories(m_app / "bin");
    fs::rename(m_app / "pictavo", m_app / "bin/pictavo");
    put("probe_mui.so", "bin/PlugDll/own.so");
    put("probe_mui.so", "lib/pictavo/PlugDll/installed.so");
    RunResult r = run("", "bin/pictavo");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.front(), "load own.so");
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "load installed.so"), 0);
}

// --help and --version answer without loading anything (no display, no modules needed).
TEST_F(LauncherTest, HelpAndVersionAnswerWithoutLoadingModules) {
    put("probe_mui.so", "PlugDll/mui.so");
    for (const char* option : {"--help", "-h", "--version"}) {
        RunResult r = run(std::string("project.ptprj ") + option);
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_TRUE(r.log.empty()) << option;
        EXPECT_EQ(r.stderrText, "") << option;
        if (std::string(option) == "--version")
            EXPECT_EQ(r.stdoutText.rfind("pictavo ", 0), 0u) << r.stdoutText;
        else
            EXPECT_NE(r.stdoutText.find("--quit-after-start"), std::string::npos) << r.stdoutText;
    }
}

TEST_F(LauncherTest, EmptyApplicationFolderFailsCleanly) {
    RunResult r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.log.empty());
}

} // namespace
