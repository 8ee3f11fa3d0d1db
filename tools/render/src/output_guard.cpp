/*
 * Checks where a render may write its result and keeps that write from destroying one of its own
 * inputs. resolveOutput follows symbolic links by hand to the real name. It accepts only a regular
 * file or a new name in a writable folder, and fills an OutputTarget whose resolved path lies in a
 * canonical folder. fileIdentity, sameTarget and inputAt compare targets by device and inode, so
 * hard links and other spellings of one file count as the same file. temporaryPattern builds
 * hidden scratch names that carry the process id, and temporaryOwner and the removal helpers later
 * read that id back to find the files of one run.
 */
#include "render/output_guard.h"

#include "component/own_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo::render {
namespace {

constexpr std::string_view kTemporaryMark = ".rendering-";
constexpr int kMaxLinkHops = 40; // as the kernel's own limit

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Removes the regular files of this user in folder whose names pick accepts.
template <class Pick> int removeWhere(const fs::path& folder, Pick pick) {
    int removed = 0;
    std::error_code ec;
    // The iterator takes the error code, so an unreadable folder or a failing step ends the loop
    // quietly and the count so far is returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!pick(name))
            continue;
        struct stat st {};
        // lstat does not follow a symbolic link, so a link is never removed through its target;
        // only regular files owned by the effective user are unlinked.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace

CheckResult resolveOutput(const fs::path& given, const char* what, OutputTarget& out) {
    // out is reset first, so a failing call leaves exists false and resolved empty.
    out = OutputTarget{};
    out.given = given;
    const std::string named = std::string("the ") + what + " " + quoted(given);
    std::error_code ec;
    fs::path p = fs::absolute(given, ec);
    if (ec || given.empty() || !p.has_filename())
        return {kExitOutput, named + " is not a file name"};
    // Links are followed one at a time, so a link pointing at a name that does not exist yet
    // resolves to that name and the new file is made where the link points; at most kMaxLinkHops
    // links are followed.
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            // A missing final name is accepted as a file to create; any other lstat failure is an
            // error.
            if (errno == ENOENT)
                break; // a new name
            return {kExitOutput, "cannot examine " + named + ": " + std::strerror(errno)};
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= kMaxLinkHops)
                return {kExitOutput, named + " is a loop of symbolic links"};
            const fs::path link = fs::read_symlink(p, ec);
            if (ec)
                return {kExitOutput, "cannot read the symbolic link " + named + ": " + ec.message()};
            // A relative link is read against the folder holding the link, e.g. /out/a.mp4 ->
            // ../b.mp4 gives /out/../b.mp4.
            p = link.is_absolute() ? link : p.parent_path() / link;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return {kExitOutput,
                    named + (S_ISDIR(st.st_mode)
                                 ? " is a folder"
                                 : std::string(" is ") + pt::files::fileKindText(st.st_mode) + ", not a file it may replace")};
        out.exists = true;
        break;
    }
    // Checked again because a link text such as 'dir/' leaves a path with no file name.
    if (!p.has_filename())
        return {kExitOutput, named + " is not a file name"};
    // Only the folder is made canonical; the final name is kept as it stands, since it may not
    // exist yet.
    const fs::path folder = fs::canonical(p.parent_path(), ec);
    if (ec || !fs::is_directory(folder, ec))
        return {kExitOutput, "the folder " + quoted(p.parent_path()) + " does not exist"};
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return {kExitOutput, "cannot write into the folder " + quoted(folder)};
    out.resolved = folder / p.filename();
    // An existing file must itself be writable, on top of the folder.
    if (out.exists && ::access(out.resolved.c_str(), W_OK) != 0)
        return {kExitOutput, "cannot replace " + quoted(given) + ": it is write-protected"};
    return {};
}

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool sameTarget(const OutputTarget& a, const OutputTarget& b) {
    if (a.exists && b.exists) {
        // Both files exist, so identities are compared and two names for one inode count as one
        // target.
        const auto ia = fileIdentity(a.resolved), ib = fileIdentity(b.resolved);
        return ia && ib && *ia == *ib;
    }
    // When either file is new, only the resolved paths can be compared.
    return a.resolved == b.resolved;
}

std::optional<fs::path> inputAt(const OutputTarget& target, const std::vector<fs::path>& inputs) {
    if (!target.exists)
        return std::nullopt;
    const auto id = fileIdentity(target.resolved);
    if (!id)
        return std::nullopt;
    // An input that cannot be stat'ed gives nullopt, which never equals the output's identity.
    for (const fs::path& input : inputs)
        if (fileIdentity(input) == id)
            return input;
    return std::nullopt;
}

std::string temporaryPattern(const fs::path& target, pid_t pid) {
    // For /out/movie.mp4 and pid 1234 this gives /out/.movie.rendering-1234-XXXXXX.mp4: a hidden,
    // marked name that keeps the extension after the six X placeholders.
    return (target.parent_path() / ("." + target.stem().string() + std::string(kTemporaryMark) +
                                    std::to_string(pid) + "-XXXXXX" + target.extension().string()))
        .string();
}

std::optional<pid_t> temporaryOwner(std::string_view name) { return pt::files::temporaryOwner(name, kTemporaryMark); }

int removeStaleTemporaries(const fs::path& folder) {
    return pt::files::removeStaleTemporaries(folder.string(), kTemporaryMark);
}

int removeRunFiles(const fs::path& temporary) {
    const std::string prefix = temporary.filename().string();
    // Only a name that carries the temporary mark and an owner pid is used as a prefix, so a plain
    // file name never widens the removal; every file in that folder whose name begins with the
    // temporary's name is a candidate.
    if (!temporaryOwner(prefix))
        return 0;
    return removeWhere(temporary.parent_path(),
                       [&prefix](const std::string& name) { return name.starts_with(prefix); });
}

} // namespace pictavo::render
