// What the tests of pictavo-render as a process share: running it (and ffmpeg, ffprobe) as a child
// with its output and error read through pipes, probing a file, and checking a one-line error.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Passed to posix_spawnp so each child starts with this process's own environment.
extern char** environ;

namespace clitest {

namespace fs = std::filesystem;

// PICTAVO_APP_DIR must expand to a string literal, since it is pasted onto the literal after it.
inline const std::string kRender = PICTAVO_APP_DIR "/pictavo-render";

// Removes whatever an earlier run left in PICTAVO_TEST_DIR/render-cli/name and recreates it empty,
// so two tests must not share a name.
inline fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "render-cli" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A child process with its standard output and error read through pipes.
class Child {
public:
    // If either pipe cannot be made, or spawning fails, pid() stays -1. Only the child gets the
    // write ends as descriptors 1 and 2, and O_CLOEXEC keeps the original pipe descriptors out of
    // it. Standard input is /dev/null, and posix_spawnp searches PATH for bare names such as
    // ffmpeg.
    explicit Child(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The write ends were closed just above; only then does read see end of file when the
        // child exits, which lets wait() stop pumping.
        m_out = out[0];
        m_err = err[0];
    }
    // A child not yet waited for is killed and reaped before its pipes are closed.
    ~Child() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_out >= 0)
            ::close(m_out);
        if (m_err >= 0)
            ::close(m_err);
    }
    pid_t pid() const { return m_pid; }
    const std::string& out() const { return m_outText; }
    const std::string& err() const { return m_errText; }

    // Reads until the error text contains needle, the child ends or the time is up.
    bool waitForError(const std::string& needle, std::chrono::seconds limit) {
        // Each round waits up to 200 ms; once the time is up or both pipes have closed, the answer
        // is whether the needle arrived in what was read.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_errText.find(needle) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !pump(200))
                return m_errText.find(needle) != std::string::npos;
        }
        return true;
    }

    // Reads everything and returns the exit code (128 + n for a signal n).
    int wait() {
        // Both pipes are drained before waitpid, or a child blocked writing to a full pipe would
        // never exit.
        while (pump(1000)) {
        }
        if (!m_status) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            // A child killed by SIGKILL (9) gives 137. The status is cached, so later calls and
            // the destructor do not wait again.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *m_status;
    }

private:
    // One round of reading; false once both pipes are closed.
    bool pump(int timeoutMs) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (m_out < 0 && m_err < 0)
            return false;
        if (::poll(fds, 2, timeoutMs) <= 0)
            return true;
        for (auto [fd, text] : {std::pair{&m_out, &m_outText}, std::pair{&m_err, &m_errText}}) {
            if (*fd < 0)
                continue;
            const int index = fd == &m_out ? 0 : 1;
            // At end of file poll may report only POLLHUP; the read then returns 0 and that pipe
            // is closed.
            if (!(fds[index].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n > 0) {
                text->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(*fd);
                *fd = -1;
            }
        }
        return m_out >= 0 || m_err >= 0;
    }

    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    std::string m_outText, m_errText;
    std::optional<int> m_status;
};

struct Outcome {
    int code;
    std::string out, err;
};

inline Outcome run(const std::vector<std::string>& args) {
    Child child(args);
    const int code = child.wait();
    return {code, child.out(), child.err()};
}

inline Outcome render(std::vector<std::string> args) {
    args.insert(args.begin(), kRender);
    return run(args);
}

inline void ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome r = run(all);
    // A fatal assertion here only returns from ffmpeg; the calling test goes on past it.
    ASSERT_EQ(r.code, 0) << r.err;
}

using Probe = std::map<std::string, std::string>;
inline std::string field(const Probe& p, const std::string& key) {
    const auto it = p.find(key);
    // A missing key gives a placeholder naming it, so a failed comparison shows which field was
    // absent; number() reads that placeholder as 0.
    return it == p.end() ? "<missing " + key + ">" : it->second;
}
inline double number(const Probe& p, const std::string& key) { return std::atof(field(p, key).c_str()); }

// "key=value" lines of ffprobe, stream by stream ("0.codec_name") and for the container.
inline Probe probe(const fs::path& file) {
    // -count_frames makes ffprobe decode each stream so nb_read_frames is filled; ffprobe's exit
    // code is not checked.
    const Outcome r = run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                       "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels:format=format_name,"
                       "duration",
                       "-of", "flat", file.string()});
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Flat keys such as streams.stream.0.codec_name lose their 15-character prefix and become
        // 0.codec_name; format keys keep theirs.
        if (key.starts_with("streams.stream."))
            key = key.substr(15);
        else if (key.starts_with("format."))
            key = "format." + key.substr(7);
        // A value that starts with a quote loses its first and last character.
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        values[key] = value;
    }
    return values;
}

// Files of a folder, names only, sorted.
inline std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline void expectOneLine(const Outcome& r, const std::string& part) {
    EXPECT_NE(r.err.find(part), std::string::npos) << "stderr: " << r.err;
    // Exactly one newline means the message is a single line ending in a newline; rfind from
    // position 0 checks the prefix.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_EQ(r.err.rfind("pictavo-render: ", 0), 0u) << r.err;
}

} // namespace clitest
