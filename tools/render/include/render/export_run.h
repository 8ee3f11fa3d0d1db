// The one export run of the application: what the converter (pictavo-render) and the main window's
// create mode both drive to turn a project into a movie file.
//
//   ExportRun run(engine);                       // engine: source and format already set
//   if (auto r = run.check(destination, project); !r) ... r.error names the file
//   if (auto r = run.start(showVideo, window, rect); !r) ...
//   then, from the caller's event loop, poll() until it answers Finished or Failed;
//   pause(), resume() and stop() in between.
//
// The checks: the destination leads to a regular file or a new name in a folder that can be
// written (symbolic links followed to the file they name; a folder, a FIFO, a device or a socket
// refused, see resolveOutput), it is none of the files the project reads (compared by device and
// inode, whatever the spelling), and every file the project reads can be used (missingMediaProblem).
// The movie is written under a hidden temporary name beside the destination (see temporaryPattern);
// temporaries of runs whose process is gone are removed first. When the engine stops without
// error the temporary is flushed to disk, given the mode and group of the file it replaces and
// renamed onto the destination; on a failure or a stop it is removed with whatever the encoder left
// beside it. Every message names the destination as the caller gave it, never the temporary.
//
// The engine and the project are borrowed. One thread: the engine's (a Qt event loop must run
// there, as the engine needs).
#pragma once

#include "engine/engine_poll.h"
#include "render/output_guard.h"
#include "render/render_options.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class IPictavoEngine;
class ITavoProject;
class QWidget;
namespace pt {
struct Rect;
}

namespace pictavo::render {

// The destination of an export: where it leads (see resolveOutput) and that it is none of inputs.
// Failures have kExitOutput and a message naming the destination (and the input it is).
CheckResult checkExportDestination(const std::filesystem::path& destination,
                                   const std::vector<std::filesystem::path>& inputs, OutputTarget& target);

// The state of a run as its callers show it.
struct ExportProgress {
    double done = 0;       // seconds of the movie written
    double total = 0;      // the movie's length, seconds
    double elapsed = 0;    // seconds the run has been working (pauses not counted)
    double remaining = -1; // seconds left at the measured speed; negative while unknown
    int percent = 0;       // 0..100, truncated
    bool paused = false;
};

class ExportRun {
public:
    enum class Outcome { NotStarted, Running, Finished, Failed, Stopped };

    explicit ExportRun(IPictavoEngine* engine);
    // Stops a run still going and removes its temporary file.
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    // Checks the destination against the project's files and the project's files themselves
    // (project may be null: the destination alone, with extraInputs). Keeps the destination.
    CheckResult check(const std::filesystem::path& destination, ITavoProject* project,
                      const std::vector<std::filesystem::path>& extraInputs = {});
    // Removes dead runs' temporaries beside the destination, reserves this run's and starts the
    // engine's export into it. kExitOutput when the folder cannot be written, kExitFailed when the
    // engine refuses (its message, naming the destination).
    CheckResult start(int32_t showVideo, QWidget* window, const pt::Rect* destination);
    // Polls the engine once. When the engine has stopped: Finished once the movie is at its
    // destination, Failed (see error()) when the engine reported an error or the movie could not
    // be put there. Later calls answer the same.
    Outcome poll();
    // Running -> paused and back; false when the engine was not in the state to leave.
    bool pause();
    bool resume();
    // Stops the engine and removes what the run wrote; the outcome becomes Stopped.
    void stop();

    Outcome outcome() const { return m_outcome; }
    const ExportProgress& progress() const { return m_progress; }
    // Why the run failed, in one line naming the destination; empty otherwise.
    const std::string& error() const { return m_error; }
    // kExitOutput when the movie was made but could not be put at its destination, else
    // kExitFailed (with a failure), kExitOk without one.
    int errorCode() const { return m_errorCode; }
    // The destination as given, and the file that receives the movie (a link's target).
    const OutputTarget& target() const { return m_target; }
    // The hidden file being written (empty before start and after the end).
    const std::filesystem::path& temporary() const { return m_temp; }

private:
    void fail(std::string message, int code = kExitFailed);
    std::string commit();
    void discard();
    std::string readable(std::string message) const;
    std::string engineError(const std::string& fallback) const;
    void updateClock(bool running);

    IPictavoEngine* m_engine;
    OutputTarget m_target;
    std::filesystem::path m_temp;
    Outcome m_outcome = Outcome::NotStarted;
    ExportProgress m_progress;
    std::string m_error;
    int m_errorCode = kExitOk;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_since{};
    bool m_clockRunning = false;
    double m_worked = 0;
};

} // namespace pictavo::render
