/*
 * Checks a movie's destination against the files it is made from, then drives one engine export
 * into a temporary file beside that destination and moves it into place only when the export has
 * finished. check must come first: it fills m_target, which start refuses to run without. poll is
 * then called repeatedly; it refreshes the progress and, once the engine stops, either fails or
 * commits. stop, fail and the destructor all discard the temporary, and updateClock keeps the
 * working time without the paused spans.
 */
#include "render/export_run.h"

#include "component/text.h"
#include "engine/pictavo_engine.h"
#include "render/progress.h"
#include "render/project_media.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo::render {
namespace {

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

} // namespace

// Resolves the destination first, then refuses when the resolved file is one of the inputs,
// because the movie would overwrite a source it is still reading.
CheckResult checkExportDestination(const fs::path& destination, const std::vector<fs::path>& inputs,
                                   OutputTarget& target) {
    if (CheckResult r = resolveOutput(destination, "output file", target); !r)
        return r;
    if (const auto input = inputAt(target, inputs))
        return {kExitOutput, "the output file " + quoted(destination) + " is " + quoted(*input) +
                                 ", which the movie is made from; writing the movie would destroy it"};
    return {};
}

ExportRun::ExportRun(IPictavoEngine* engine) : m_engine(engine) {}

// A running export is stopped before discarding, so the engine no longer writes the temporary
// while it is removed.
ExportRun::~ExportRun() {
    if (m_outcome == Outcome::Running)
        stop();
    discard();
}

// The project's media files join extraInputs so that none can be the destination; missing media
// fail with kExitInput before the destination is looked at.
CheckResult ExportRun::check(const fs::path& destination, ITavoProject* project,
                             const std::vector<fs::path>& extraInputs) {
    std::vector<fs::path> inputs = extraInputs;
    if (project)
        for (const fs::path& file : projectMediaFiles(project))
            inputs.push_back(file);
    if (project)
        if (const std::string missing = missingMediaProblem(project, true); !missing.empty())
            return {kExitInput, missing};
    return checkExportDestination(destination, inputs, m_target);
}

CheckResult ExportRun::start(int32_t showVideo, QWidget* window, const pt::Rect* destination) {
    if (m_target.resolved.empty())
        return {kExitOutput, "no destination was checked"};
    const fs::path folder = m_target.resolved.parent_path();
    removeStaleTemporaries(folder);
    const std::string ext = m_target.resolved.extension().string();
    std::string name = temporaryPattern(m_target.resolved, ::getpid());
    // mkstemps leaves the last ext.size() characters of the pattern as a fixed suffix (4 for
    // ".mp4"), so the temporary keeps the destination's extension; only its name is kept, for the
    // engine to write to.
    const int fd = ::mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd < 0)
        return {kExitOutput, "cannot write into the folder " + quoted(folder) + ": " + std::strerror(errno)};
    ::close(fd);
    m_temp = name;
    m_error.clear();
    // Clears whatever an earlier run on this object left behind.
    m_errorCode = kExitOk;
    m_progress = {};
    m_started = false;
    m_worked = 0;
    const std::u16string path = pt::toUtf16(m_temp.string());
    const HRESULT hr = m_engine->Export(path.c_str(), showVideo, window, nullptr, destination);
    if (FAILED(hr)) {
        // The message is taken before discard clears m_temp, because readable needs m_temp to put
        // the destination's name in place of the temporary one.
        const std::string why = engineError("the export could not start");
        m_engine->Stop();
        discard();
        m_outcome = Outcome::Failed;
        m_error = why;
        m_errorCode = kExitFailed;
        return {kExitFailed, why};
    }
    m_outcome = Outcome::Running;
    updateClock(true);
    return {};
}

// Time since m_since counts only when the clock was running: running 3 s and then pausing adds 3
// s, and the paused span adds nothing.
void ExportRun::updateClock(bool running) {
    const auto now = std::chrono::steady_clock::now();
    if (m_clockRunning)
        m_worked += std::chrono::duration<double>(now - m_since).count();
    m_since = now;
    m_clockRunning = running;
}

ExportRun::Outcome ExportRun::poll() {
    if (m_outcome != Outcome::Running)
        return m_outcome;
    const PictavoEnginePoll p = PollPictavoEngine(m_engine, m_started);
    updateClock(p.state != kPlayPaused);
    ProgressSample s;
    // Engine positions are in 100-ns units: 150000000 becomes 15 s.
    s.done = static_cast<double>(p.current) / 1e7;
    s.total = static_cast<double>(p.length) / 1e7;
    s.elapsed = m_worked;
    m_progress.done = s.done;
    m_progress.total = s.total;
    m_progress.elapsed = s.elapsed;
    m_progress.remaining = secondsLeft(s);
    // For current 30 and length 120 this gives 25; it is clamped to 0..100 and is 0 while the
    // length is unknown.
    m_progress.percent = p.length > 0 ? static_cast<int>(std::clamp<int64_t>(p.current * 100 / p.length, 0, 100)) : 0;
    m_progress.paused = p.state == kPlayPaused;
    if (p.state != kPlayStopped)
        return m_outcome;

    // The graph has ended: either the whole movie was written or something failed.
    updateClock(false);
    // engineError is evaluated before fail runs, so the temporary is still known when the message
    // is made readable.
    if (FAILED(m_engine->GetLastError(nullptr))) {
        fail(engineError("the export failed"));
        return m_outcome;
    }
    m_engine->Stop(); // the renderer has finished its file; nothing of the graph holds it now
    if (std::string why = commit(); !why.empty()) {
        fail(std::move(why), kExitOutput);
        return m_outcome;
    }
    // A finished export reports the whole length, whatever the last poll saw.
    m_progress.done = m_progress.total;
    m_progress.percent = 100;
    m_progress.remaining = 0;
    m_outcome = Outcome::Finished;
    return m_outcome;
}

bool ExportRun::pause() {
    int32_t state = kPlayStopped;
    // Only a running engine is paused; PlayPause toggles, so checking the state first keeps pause
    // from resuming.
    if (m_outcome != Outcome::Running || FAILED(m_engine->GetState(&state)) || state != kPlayRunning)
        return false;
    m_engine->PlayPause();
    updateClock(false);
    m_progress.paused = true;
    return true;
}

bool ExportRun::resume() {
    int32_t state = kPlayStopped;
    if (m_outcome != Outcome::Running || FAILED(m_engine->GetState(&state)) || state != kPlayPaused)
        return false;
    m_engine->PlayPause();
    updateClock(true);
    m_progress.paused = false;
    return true;
}

void ExportRun::stop() {
    if (m_outcome != Outcome::Running)
        return;
    // Stopping releases the graph before its unfinished files are removed.
    m_engine->Stop();
    updateClock(false);
    discard();
    m_outcome = Outcome::Stopped;
}

void ExportRun::fail(std::string message, int code) {
    m_engine->Stop();
    discard();
    m_error = std::move(message);
    m_errorCode = code;
    m_outcome = Outcome::Failed;
}

std::string ExportRun::commit() {
    const fs::path& target = m_target.resolved;
    const std::string given = quoted(m_target.given);
    // O_NOFOLLOW rejects a temporary that has become a symbolic link; it must also be a regular,
    // non-empty file.
    const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat written {};
    if (fd < 0 || ::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode) || written.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return "the export ended without writing " + given;
    }
    // What is at the destination now must still be a regular file or nothing.
    struct stat old {};
    // lstat examines the destination itself and does not follow a link, so anything but a regular
    // file or nothing stops the replacement.
    const bool replacing = ::lstat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        ::close(fd);
        return "the destination " + given + " is no longer a regular file; nothing was replaced";
    }
    if (replacing) {
        // The new file takes the replaced file's group and permission bits; an owner of -1 leaves
        // the owner unchanged, and failures are ignored.
        [[maybe_unused]] const int owner = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    const bool synced = ::fsync(fd) == 0;
    // errno is saved because close may change it before the message is built.
    const int syncError = errno;
    ::close(fd);
    if (!synced)
        return "cannot write " + given + " to disk: " + std::strerror(syncError);
    if (::rename(m_temp.c_str(), target.c_str()) != 0)
        return "cannot move the movie onto " + given + ": " + std::strerror(errno);
    // Cleared so that discard can no longer delete the file that now sits at the destination.
    m_temp.clear();
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void ExportRun::discard() {
    if (m_temp.empty())
        return;
    removeRunFiles(m_temp);
    ::unlink(m_temp.c_str());
    m_temp.clear();
}

std::string ExportRun::readable(std::string message) const {
    const std::string temp = m_temp.string();
    const std::string given = m_target.given.string();
    // Every occurrence of the temporary path becomes the given name; the empty check prevents an
    // endless loop on an empty pattern.
    for (size_t at; !temp.empty() && (at = message.find(temp)) != std::string::npos;)
        message.replace(at, temp.size(), given);
    return message;
}

std::string ExportRun::engineError(const std::string& fallback) const {
    const char16_t* message = nullptr;
    m_engine->GetLastError(&message);
    if (message && *message)
        return readable(pt::toUtf8(message));
    return fallback;
}

} // namespace pictavo::render
