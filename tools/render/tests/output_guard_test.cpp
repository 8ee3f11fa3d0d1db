// The converter's guards: the temporary files of runs and of runs that died.
#include "render/output_guard.h"
#include "unprivileged.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace pictavo::render;

namespace {

TEST(OutputGuardTest, TemporaryNamesCarryTheirProcess) {
    const std::string pattern = temporaryPattern("/x/my.rendering-7-show.mp4", 4242);
    EXPECT_EQ(pattern, "/x/.my.rendering-7-show.rendering-4242-XXXXXX.mp4");
    EXPECT_EQ(temporaryOwner(fs::path(pattern).filename().string()), 4242);
    EXPECT_EQ(temporaryOwner(".show.rendering-4242-a1b2c3.mp4.part"), 4242);
    for (const char* other : {"show.mp4", ".show.rendering-abc-a1b2c3.mp4", ".show.rendering-42-ab",
                              ".hidden", "show.rendering-42-a1b2c3.mp4"})
        EXPECT_FALSE(temporaryOwner(other).has_value()) << other;
}

TEST(OutputGuardTest, OnlyTemporariesOfDeadRunsAreRemoved) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "output-guard";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead), alive = std::to_string(getppid());
    const std::vector<std::string> files = {
        ".a.rendering-" + gone + "-q1w2e3.mp4",  ".a.rendering-" + gone + "-q1w2e3.mp4.part",
        ".b.rendering-" + alive + "-q1w2e3.mp4", "a.mp4",
        ".c.rendering-" + gone + "-short",       "keep.rendering-" + gone + "-q1w2e3.mp4"};
    for (const std::string& f : files)
        std::ofstream(dir / f) << "x";
    fs::create_directory(dir / (".d.rendering-" + gone + "-q1w2e3.mp4")); // not a file: left alone
    EXPECT_EQ(removeStaleTemporaries(dir), 2);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {files[2], files[3], files[4], files[5],
                                         ".d.rendering-" + gone + "-q1w2e3.mp4"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// A movie the user may not write is refused rather than replaced through its folder (which the
// rename of the finished file would otherwise allow); a writable one, and a new name, are accepted.
// Access rights hold back only an unprivileged user: checked as one (see unprivileged.h).
TEST(OutputGuardTest, WriteProtectedMovieIsRefused) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "output-guard-rights";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "protected.mp4") << "an older movie";
    std::ofstream(dir / "mine.mp4") << "an older movie";
    fs::create_symlink("protected.mp4", dir / "link.mp4");
    unprivileged::run({dir}, dir / "home", [&] {
        fs::permissions(dir / "protected.mp4", fs::perms::owner_read | fs::perms::group_read);
        for (const char* name : {"protected.mp4", "link.mp4"}) {
            OutputTarget target;
            const CheckResult r = resolveOutput(dir / name, "movie", target);
            EXPECT_EQ(r.exitCode, kExitOutput) << name;
            EXPECT_EQ(r.error, "cannot replace '" + (dir / name).string() + "': it is write-protected") << name;
        }
        for (const char* name : {"mine.mp4", "new.mp4"}) {
            OutputTarget target;
            const CheckResult r = resolveOutput(dir / name, "movie", target);
            EXPECT_EQ(r.exitCode, kExitOk) << name << ": " << r.error;
            EXPECT_EQ(target.exists, std::string(name) == "mine.mp4");
        }
    });
}

} // namespace
