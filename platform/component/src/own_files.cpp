#include "component/own_files.h"

#include "component/input_file.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace pt::files {
namespace {

constexpr int kMaxLinkHops = 40; // the kernel's own limit
constexpr size_t kMaxTemporaryStem = 180; // leaves room for the mark within NAME_MAX

std::string quoted(const std::string& p) { return "\"" + p + "\""; }

Result fail(int error, std::string message) { return Result{error ? error : EIO, std::move(message)}; }

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new temporary beside name in folder, created exclusively (never through a link). Returns the
// descriptor and sets *path; -1 with errno set on failure.
int createTemporary(const std::string& folder, const std::string& name, std::string_view mark, mode_t mode,
                    std::string* path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string stem = "." + name.substr(0, kMaxTemporaryStem) + std::string(mark) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += kLetters[random() % (sizeof kLetters - 1)];
        *path = join(folder, candidate);
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolder(const std::string& folder) {
    if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

std::string readSmall(const char* path) {
    std::string text;
    if (FILE* f = std::fopen(path, "re")) {
        char buffer[1024];
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

std::string firstLine(std::string text) {
    if (const size_t end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    return text;
}

// The start time of a process (field 22 of /proc/<pid>/stat), 0 when it cannot be read.
uint64_t startTimeOf(int64_t pid) {
    const std::string stat = readSmall(("/proc/" + std::to_string(pid) + "/stat").c_str());
    // The command name in field 2 may hold spaces and parentheses: count from the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    size_t at = close + 1;
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    if (at == std::string::npos)
        return 0;
    return std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

std::string bootId() {
    static const std::string id = firstLine(readSmall("/proc/sys/kernel/random/boot_id"));
    return id;
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

std::string lockText(const Holder& h) {
    // The first two lines (process id, host) are what earlier versions wrote.
    return std::to_string(h.pid) + "\n" + h.host + "\n" + std::to_string(h.started) + "\n" + h.boot + "\n";
}

} // namespace

const char* fileKindText(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

Result resolveDocument(const std::string& given, std::string* resolved, bool* exists) {
    *exists = false;
    if (given.empty() || given.back() == '/')
        return fail(EINVAL, quoted(given) + " is not a file name");
    std::string p = given;
    if (p.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return fail(errno, "cannot find the current folder");
        p = join(cwd, p);
    }
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT)
                break; // a new name
            return fail(errno, "cannot examine " + quoted(given) + ": " + std::strerror(errno));
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= kMaxLinkHops)
                return fail(ELOOP, quoted(given) + " is a loop of symbolic links");
            char target[PATH_MAX];
            const ssize_t n = ::readlink(p.c_str(), target, sizeof target - 1);
            if (n <= 0)
                return fail(errno, "cannot read the symbolic link " + quoted(given) + ": " + std::strerror(errno));
            const std::string link(target, static_cast<size_t>(n));
            p = link.front() == '/' ? link : join(folderOf(p), link);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                        quoted(given) + " is " + fileKindText(st.st_mode) + ", not a file that may be replaced");
        *exists = true;
        break;
    }
    const std::string name = nameOf(p);
    if (name.empty() || name == "." || name == "..")
        return fail(EINVAL, quoted(given) + " is not a file name");
    char folder[PATH_MAX];
    if (!::realpath(folderOf(p).c_str(), folder))
        return fail(errno, "the folder " + quoted(folderOf(p)) + " does not exist");
    *resolved = join(folder, name);
    return {};
}

Result writeFile(const std::string& path, std::string_view bytes, const WriteOptions& options) {
    std::string target = path;
    bool exists = false;
    struct stat old {};
    if (options.kind == WriteKind::Document) {
        if (Result r = resolveDocument(path, &target, &exists); !r)
            return r;
        if (exists && ::stat(target.c_str(), &old) != 0)
            exists = false;
    } else {
        if (path.empty() || path.back() == '/')
            return fail(EINVAL, quoted(path) + " is not a file name");
        if (::lstat(path.c_str(), &old) == 0) {
            if (!S_ISREG(old.st_mode) || old.st_uid != ::geteuid())
                return fail(EEXIST, quoted(path) + " is " +
                                        (S_ISREG(old.st_mode) ? "another user's file" : fileKindText(old.st_mode)) +
                                        ", not a file of yours; it is left alone");
            exists = true;
        } else if (errno != ENOENT) {
            return fail(errno, "cannot examine " + quoted(path) + ": " + std::strerror(errno));
        }
    }
    // Write-protected: no write permission for anyone, or none for this user (root is not stopped
    // by the permission bits, but a file nobody may write stays as it is).
    if (exists && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return fail(EACCES, "cannot replace " + quoted(path) + ": it is write-protected");

    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    removeStaleTemporaries(folder, options.mark);
    std::string temporary;
    const mode_t mode = options.kind == WriteKind::Document ? 0666 : options.newMode;
    const int fd = createTemporary(folder, name, options.mark, mode, &temporary);
    if (fd < 0)
        return fail(errno, "cannot write into the folder " + quoted(folder) + ": " + std::strerror(errno));
    bool ok = writeAll(fd, bytes);
    int error = ok ? 0 : errno;
    std::string step = "write";
    if (ok && exists) {
        (void)::fchmod(fd, old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid); // root saving a user's file keeps it theirs
    } else if (ok && options.kind == WriteKind::Own) {
        (void)::fchmod(fd, options.newMode); // whatever the umask
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
        step = "flush";
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
        step = "close";
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
        step = "rename";
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(error, "cannot write " + quoted(path) + " (" + step + "): " + std::strerror(error));
    }
    syncFolder(folder);
    return {};
}

bool isOwnRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

Result makePrivateFolder(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return fail(EINVAL, quoted(path) + " is not an absolute folder name");
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return fail(errno, "cannot examine the folder " + quoted(path) + ": " + std::strerror(errno));
        // The parents as any folder of the user's; the folder itself private from the start.
        for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
            if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
                return fail(errno, "cannot make the folder " + quoted(path.substr(0, at)) + ": " + std::strerror(errno));
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(errno, "cannot make the folder " + quoted(path) + ": " + std::strerror(errno));
        if (::lstat(path.c_str(), &st) != 0)
            return fail(errno, "cannot examine the folder " + quoted(path) + ": " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode))
        return fail(EEXIST, "the folder " + quoted(path) + " is a symbolic link; it is not used");
    if (!S_ISDIR(st.st_mode))
        return fail(ENOTDIR, quoted(path) + " is not a folder");
    if (st.st_uid != ::geteuid())
        return fail(EACCES, "the folder " + quoted(path) + " belongs to another user; it is not used");
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return fail(errno, "the folder " + quoted(path) + " may be written by others and cannot be made private: " +
                               std::strerror(errno));
    return {};
}

std::optional<std::string> readOwnFile(const std::string& path, size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        std::string data(std::min<size_t>(static_cast<size_t>(st.st_size), maxBytes), '\0');
        data.resize(readFully(fd, data.data(), data.size()));
        text = std::move(data);
    }
    ::close(fd);
    return text;
}

// ---- temporaries ----

std::optional<pid_t> temporaryOwner(std::string_view name, std::string_view mark) {
    if (name.size() < 2 || name.front() != '.' || mark.empty())
        return std::nullopt;
    // The name itself may hold the mark: the temporary's is the last one followed by digits and '-'.
    for (size_t at = name.rfind(mark); at != std::string_view::npos && at > 0; at = name.rfind(mark, at - 1)) {
        size_t i = at + mark.size();
        int64_t pid = 0;
        size_t digits = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10) {
            pid = pid * 10 + (name[i] - '0');
            ++i;
            ++digits;
        }
        // Six random characters follow the '-'.
        if (digits > 0 && pid > 0 && pid <= INT32_MAX && i < name.size() && name[i] == '-' && name.size() - i - 1 >= 6)
            return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

bool processGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

bool isEarlierSaveTemporary(std::string_view name) {
    constexpr std::string_view kPrefix = ".tmp-";
    if (name.size() != kPrefix.size() + 16 || name.substr(0, kPrefix.size()) != kPrefix)
        return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int removeStaleTemporaries(const std::string& folder, std::string_view mark) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const pid_t self = ::getpid();
    const bool saves = mark == kSaveMark;
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = join(folder, name);
        if (saves && isEarlierSaveTemporary(name)) {
            // No process to ask: one untouched for long is no save in progress.
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                now - st.st_mtime >= kEarlierTemporaryAge && ::unlink(path.c_str()) == 0)
                ++removed;
            continue;
        }
        const auto owner = temporaryOwner(name, mark);
        if (!owner || *owner == self || !processGone(*owner))
            continue;
        if (isOwnRegularFile(path) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// ---- locks ----

Holder thisProcess() {
    static const Holder self = [] {
        Holder h;
        h.pid = ::getpid();
        h.started = startTimeOf(h.pid);
        h.boot = bootId();
        h.host = hostName();
        return h;
    }();
    return self;
}

std::optional<Holder> readLock(const std::string& path) {
    // Another user's lock (a shared folder) is read too, but never through a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char buffer[1024];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    std::string lines[4];
    size_t line = 0;
    for (ssize_t i = 0; i < n && line < 4; ++i) {
        if (buffer[i] == '\n')
            ++line;
        else if (buffer[i] != '\r')
            lines[line] += buffer[i];
    }
    Holder h;
    char* end = nullptr;
    h.pid = std::strtoll(lines[0].c_str(), &end, 10);
    if (lines[0].empty() || *end || h.pid <= 0 || lines[1].empty())
        return std::nullopt;
    h.host = lines[1];
    h.started = std::strtoull(lines[2].c_str(), nullptr, 10);
    h.boot = lines[3];
    return h;
}

bool holderAlive(const Holder& holder) {
    const Holder self = thisProcess();
    if (holder.host != self.host)
        return true; // another computer's editor: it cannot be checked from here
    if (holder.pid == self.pid && holder.started == self.started && holder.boot == self.boot)
        return true;
    // Proven alive only by the same boot and the same process start: a lock of an earlier version
    // (without them), of an earlier boot, or of a process id that now belongs to another program
    // names no live editor.
    if (holder.boot.empty() || holder.boot != self.boot || holder.started == 0 || holder.pid > INT32_MAX)
        return false;
    if (processGone(static_cast<pid_t>(holder.pid)))
        return false;
    return startTimeOf(holder.pid) == holder.started;
}

bool lockHeldByOther(const std::string& path) {
    const auto holder = readLock(path);
    return holder && !(*holder == thisProcess()) && holderAlive(*holder);
}

LockOutcome takeLock(const std::string& path, std::string* why) {
    const auto failed = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return LockOutcome::Failed;
    };
    const Holder self = thisProcess();
    const std::string folder = folderOf(path);
    const std::string text = lockText(self);
    removeStaleTemporaries(folder, ".locking-");
    std::string temporary;
    const int fd = createTemporary(folder, nameOf(path), ".locking-", 0644, &temporary);
    if (fd < 0)
        return failed("cannot write the lock " + quoted(path) + ": " + std::strerror(errno));
    const bool written = writeAll(fd, text) && ::fchmod(fd, 0644) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return failed("cannot write the lock " + quoted(path) + ": " + std::strerror(error));
    }
    struct Cleanup {
        const std::string& file;
        ~Cleanup() { ::unlink(file.c_str()); }
    } cleanup{temporary};
    // link() creates the name only when nothing is there (a link at the name is not followed).
    if (::link(temporary.c_str(), path.c_str()) == 0)
        return LockOutcome::Taken;
    if (errno == EPERM || errno == ENOSYS || errno == EMLINK || errno == EOPNOTSUPP) {
        // A file system without hard links: create the name exclusively and fill it.
        const int lock = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (lock >= 0) {
            const bool whole = writeAll(lock, text);
            ::close(lock);
            if (whole)
                return LockOutcome::Taken;
            ::unlink(path.c_str());
            return failed("cannot write the lock " + quoted(path) + ": " + std::strerror(ENOSPC));
        }
    }
    if (errno != EEXIST)
        return failed("cannot write the lock " + quoted(path) + ": " + std::strerror(errno));
    if (const auto holder = readLock(path)) {
        if (*holder == self)
            return LockOutcome::Taken;
        if (holderAlive(*holder))
            return LockOutcome::Held;
    }
    // A lock of nobody alive (or something that is no lock): replaced, never followed.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return failed("cannot take over the lock " + quoted(path) + ": " + std::strerror(errno));
    // Two editors taking over at once: the later rename wins, the other one sees it.
    const auto now = readLock(path);
    if (!now || !(*now == self))
        return LockOutcome::Held;
    return LockOutcome::TakenOver;
}

void releaseLock(const std::string& path) {
    const auto holder = readLock(path);
    if (holder && *holder == thisProcess())
        ::unlink(path.c_str());
}

} // namespace pt::files
