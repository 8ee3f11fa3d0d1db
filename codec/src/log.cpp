#include "log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ffe {
namespace {

// The state outlives static destruction: a module that still holds the engine when the process
// exits may stop it after this module's own statics are gone.
struct LogState {
    std::mutex mutex;
    int starts = 0;
    FILE* file = nullptr;
    std::string path;
};
LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

void rotateLocked();

void writeLocked(const char* text) {
    if (!state().file)
        return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const size_t n = std::strlen(text);
    const bool newline = n > 0 && text[n - 1] == '\n';
    std::fprintf(state().file, "%s.%03ld %s%s", stamp, ts.tv_nsec / 1'000'000, text, newline ? "" : "\n");
    std::fflush(state().file);
    rotateLocked();
}

// FFmpeg's messages at warning level and above go into our log (FFmpeg may call this from its
// worker threads).
void avLogCallback(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
    std::lock_guard lock(state().mutex);
    if (!state().file)
        return;
    std::string text = "ffmpeg: ";
    text += line;
    writeLocked(text.c_str());
}

bool makeDirs(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || (dir[i] == '/' && i > 0)) {
            partial = dir.substr(0, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// Opens the log for appending: a regular file of this user (a link, a FIFO or another user's file
// is not written to), private to the user, on a descriptor above standard error so that it can
// never stand in for a closed terminal.
FILE* openLogFile(const std::string& path, std::string* why) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        makeDirs(path.substr(0, slash));
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        *why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        *why = path + ": not a file of this user";
        ::close(fd);
        return nullptr;
    }
    if (fd <= 2) {
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = high;
        if (fd < 0)
            return nullptr;
    }
    FILE* file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}

// Keeps the log bounded: past kMaxLogBytes the file becomes "<log>.1" (replacing an older one) and
// a new file begins. Another process may have turned it over already: then only reopen.
void rotateLocked() {
    LogState& s = state();
    struct stat own {
    }, named{};
    if (!s.file || ::fstat(fileno(s.file), &own) != 0 || own.st_size < kMaxLogBytes)
        return;
    if (::lstat(s.path.c_str(), &named) == 0 && named.st_ino == own.st_ino && named.st_dev == own.st_dev)
        ::rename(s.path.c_str(), (s.path + ".1").c_str());
    std::fclose(s.file);
    std::string why;
    s.file = openLogFile(s.path, &why);
}

} // namespace

void logStart(const char* logPath) {
    std::lock_guard lock(state().mutex);
    if (state().starts++ > 0)
        return;
    // FFmpeg's messages go to the log, or nowhere when there is none (never to the terminal).
    av_log_set_callback(avLogCallback);
    if (!logPath || !*logPath)
        return;
    std::string why;
    state().file = openLogFile(logPath, &why);
    if (!state().file)
        return; // no log rather than one in a place that was not asked for
    state().path = logPath;
    writeLocked("codec engine started");
}

void logStop() {
    std::lock_guard lock(state().mutex);
    if (state().starts == 0 || --state().starts > 0)
        return;
    av_log_set_callback(av_log_default_callback);
    if (state().file) {
        writeLocked("codec engine stopped");
        std::fclose(state().file);
        state().file = nullptr;
    }
    state().path.clear();
}

std::string logFilePath() {
    std::lock_guard lock(state().mutex);
    return state().path;
}

void logLine(const char* fmt, ...) {
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::lock_guard lock(state().mutex);
    writeLocked(line);
}

} // namespace ffe
