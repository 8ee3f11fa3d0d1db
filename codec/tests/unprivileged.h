// Checks of access rights, for test programs that may run as root (CI does): the part of a test that
// needs permissions to hold runs in a child process that has dropped to an unprivileged user, with
// its fixture handed to that user first. A non-root test runs the part in place.
//
// The child runs the part with the test's own assertions; their failures print as usual and the
// child's exit status carries them back, where the parent fails the test. Only the calling thread
// exists in the child: the part must not wait on threads the parent started, and whatever it needs
// (an engine, a window) it makes itself.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace unprivileged {

// The user the child becomes: the conventional "nobody", with its own group.
constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;

// Hands path and everything below it to the unprivileged user (without following links).
inline bool handOver(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (::lchown(path.c_str(), kUid, kGid) != 0)
        return false;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it); it.increment(ec))
            if (::lchown(it->path().c_str(), kUid, kGid) != 0)
                return false;
    return !ec;
}

// Runs part as an unprivileged user: in place when this process is not root, otherwise in a child
// that hands `owned` over (each a file or folder), points the XDG folders and HOME into `home` (made
// and handed over too) and drops every privilege before running it. The test fails when the part
// failed or the child could not drop its rights. Returns true when the part ran and passed.
inline bool run(const std::vector<std::filesystem::path>& owned, const std::filesystem::path& home,
                const std::function<void()>& part) {
    if (::geteuid() != 0) {
        part();
        return !::testing::Test::HasFailure();
    }
    namespace fs = std::filesystem;
    fs::create_directories(home);
    for (const fs::path& p : owned)
        EXPECT_TRUE(handOver(p)) << "cannot hand " << p << " to uid " << kUid;
    EXPECT_TRUE(handOver(home)) << "cannot hand " << home << " to uid " << kUid;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("HOME", home.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const fs::path dir = home / name;
            fs::create_directories(dir);
            ::setenv(name, dir.c_str(), 1);
        }
        ::unsetenv("XDG_RUNTIME_DIR");
        if (::chown(home.c_str(), kUid, kGid) != 0 || !handOver(home) || ::setgroups(0, nullptr) != 0 ||
            ::setresgid(kGid, kGid, kGid) != 0 || ::setresuid(kUid, kUid, kUid) != 0 || ::geteuid() == 0) {
            std::fprintf(stderr, "unprivileged: cannot drop to uid %d\n", int(kUid));
            std::_Exit(3);
        }
        part();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "the part run as uid " << kUid << " failed (its failures are printed above; "
                        << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status)))
                        << ")";
    return passed;
}

} // namespace unprivileged
