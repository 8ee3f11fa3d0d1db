// pictavo-render: converts a saved project, or a slideshow built from a folder, into a movie file
// through the same engine as the desktop application. See renderUsage() for the command line and
// render_options.h for the exit codes.
//
// The movie is written under a hidden temporary name beside the destination (the file a symbolic
// link names, when the destination is one) and moved onto it only when the export has finished
// without error, flushed to disk, with the permissions of the file it replaces; a failed or stopped
// export removes what it wrote and leaves a file that was there before untouched. Every signal that
// would end the process stops the export as Ctrl-C does; temporary files of runs that were killed
// outright are removed by the next run into the same folder.
#include "component/text.h"
#include "data/tavo_data.h"
#include "engine/pictavo_engine.h"
#include "media/tavo_media.h"
#include "option_file/profile_store.h"
#include "plug/application_folder.h"
#include "render/output_guard.h"
#include "render/progress.h"
#include "render/project_media.h"
#include "render/render_options.h"
#include "render/slideshow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace pictavo::render;

namespace {

constexpr char kProgram[] = "pictavo-render";

// One line on standard error; names in it may hold anything, so control characters are escaped.
int report(int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, pt::escapeForTerminal(message).c_str());
    return code;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// The application folder with dll/, PlugDll/ and sys/: this executable's folder, or
// <prefix>/lib/pictavo when it is installed in <prefix>/bin.
fs::path applicationFolder() {
    return pictavo::applicationFolderFor(pictavo::executableFolder());
}

// Qt's notes about the desktop session (no runtime folder, no display) mean nothing to a user of a
// command-line tool; everything else still reaches standard error.
void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const bool session = message.startsWith(QLatin1String("QStandardPaths:")) ||
                         (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0);
    if (type == QtWarningMsg && session)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// ---- Signals: the handler only notes the first signal and writes its number into a pipe; the
// event loop (or, before the export, the next check point) acts on it.

int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int signal) {
    const int saved = errno;
    if (g_stopSignal == 0)
        g_stopSignal = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Every signal whose default action ends the process. A signal that was ignored when the program
// started (nohup) stays ignored. A write beyond the file-size limit fails as any write does instead
// of ending the process (SIGXFSZ), and a closed pipe likewise (SIGPIPE).
bool installStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    std::vector<int> stopSignals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                    SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        stopSignals.push_back(s);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : stopSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) != 0)
            continue;
        if (old.sa_handler == SIG_IGN && s != SIGTERM)
            continue;
        if (::sigaction(s, &sa, nullptr) != 0 && s == SIGTERM)
            return false;
    }
    return true;
}

std::string stopMessage(int signal) {
    if (signal == SIGINT)
        return "interrupted; no movie was written";
    const char* name = sigabbrev_np(signal);
    return std::string("stopped by SIG") + (name ? name : std::to_string(signal)) + "; no movie was written";
}

// Standard input, output and error that are closed are opened on /dev/null, so that no file this
// process opens later takes their place and receives what is meant for the terminal.
void keepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// ---- The library sessions, ended in reverse order of their start.

struct MediaSession {
    bool started = false;
    MediaSession() { started = SUCCEEDED(InitTavoMediaLib()); }
    ~MediaSession() {
        if (started)
            UninitTavoMediaLib();
    }
};

struct EngineSession {
    bool started = false;
    EngineSession() { started = SUCCEEDED(InitTavoEngineLib()); }
    ~EngineSession() {
        if (started)
            UninitTavoEngineLib();
    }
};

struct EngineCloser {
    void operator()(IPictavoEngine* engine) const {
        if (engine) {
            engine->Stop();
            engine->ClearSource();
            ClosePictavoEngine(&engine);
        }
    }
};
using EnginePtr = std::unique_ptr<IPictavoEngine, EngineCloser>;

// ---- The movie's temporary file beside the destination.

class PendingOutput {
public:
    explicit PendingOutput(OutputTarget target) : m_target(std::move(target)) {}
    ~PendingOutput() { discard(); }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Removes what killed runs left in the destination's folder and reserves a hidden name there,
    // keeping the extension. False with errno.
    bool reserve() {
        removeStaleTemporaries(m_target.resolved.parent_path());
        const std::string ext = m_target.resolved.extension().string();
        std::string name = temporaryPattern(m_target.resolved, ::getpid());
        const int fd = ::mkstemps(name.data(), static_cast<int>(ext.size()));
        if (fd < 0)
            return false;
        ::close(fd);
        m_temp = name;
        return true;
    }
    const fs::path& temp() const { return m_temp; }

    // Moves the finished movie onto the destination: flushed to disk first, with the permissions
    // of the file it replaces. Empty on success, else why not.
    std::string commit() {
        const fs::path& target = m_target.resolved;
        const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat written {};
        if (fd < 0 || ::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode) || written.st_size == 0) {
            if (fd >= 0)
                ::close(fd);
            return "the export ended without writing " + quoted(m_target.given);
        }
        // What is at the destination now must still be a regular file or nothing.
        struct stat old {};
        const bool replacing = ::lstat(target.c_str(), &old) == 0;
        if (replacing && !S_ISREG(old.st_mode)) {
            ::close(fd);
            return "the destination " + quoted(m_target.given) +
                   " is no longer a regular file; nothing was replaced";
        }
        if (replacing) {
            [[maybe_unused]] const int owner = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            ::fchmod(fd, old.st_mode & 07777);
        }
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced)
            return "cannot write " + quoted(m_target.given) + " to disk: " + std::strerror(errno);
        if (::rename(m_temp.c_str(), target.c_str()) != 0)
            return "cannot move the movie onto " + quoted(m_target.given) + ": " + std::strerror(errno);
        m_temp.clear();
        // The rename itself reaches the disk with the folder.
        if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return {};
    }

    // Removes the temporary file and whatever the encoder left unfinished beside it.
    void discard() {
        if (m_temp.empty())
            return;
        removeRunFiles(m_temp);
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }

    // The engine's messages name the temporary file; the user knows the destination.
    std::string readable(std::string message) const {
        const std::string temp = m_temp.string();
        const std::string given = m_target.given.string();
        for (size_t at; !temp.empty() && (at = message.find(temp)) != std::string::npos;)
            message.replace(at, temp.size(), given);
        return message;
    }

private:
    OutputTarget m_target;
    fs::path m_temp;
};

// ---- The export run, driven by the event loop.

struct RunResult {
    int exitCode = kExitOk;
    std::string error;
};

class ExportRun {
public:
    ExportRun(IPictavoEngine* engine, PendingOutput& output, const RenderOptions& options)
        : m_engine(engine), m_output(output), m_options(options),
          m_printer(stderr, ::isatty(STDERR_FILENO) == 1) {}

    // Starts the export and runs the event loop until it has ended, failed or been stopped.
    RunResult run(QWidget* window) {
        const MediaFormat& f = m_options.format;
        const pt::Rect rect{0, 0, f.width > 0 ? f.width : 320, f.height > 0 ? f.height : 240};
        m_fps = f.frameRate1000 > 0 ? f.frameRate1000 / 1000.0 : 25.0;
        QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] { onSignal(); });

        m_clock.start();
        const std::u16string path = pt::toUtf16(m_output.temp().string());
        const HRESULT hr = m_engine->Export(path.c_str(), 0, window, nullptr, &rect);
        if (FAILED(hr))
            return {kExitFailed, engineError("the export could not start")};

        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
        QCoreApplication::exec();
        return m_result;
    }

private:
    std::string engineError(const std::string& fallback) const {
        const char16_t* message = nullptr;
        m_engine->GetLastError(&message);
        if (message && *message)
            return m_output.readable(pt::toUtf8(message));
        return fallback;
    }

    ProgressSample sample() {
        ProgressSample s;
        int64_t current = 0, length = 0;
        if (SUCCEEDED(m_engine->GetPosition(&current, &length))) {
            m_done = static_cast<double>(current) / 1e7;
            m_total = static_cast<double>(length) / 1e7;
        }
        s.done = m_done;
        s.total = m_total;
        s.elapsed = static_cast<double>(m_clock.elapsed()) / 1000.0;
        s.frames = static_cast<int64_t>(m_done * m_fps);
        return s;
    }

    void poll() {
        if (m_ended)
            return;
        int32_t state = kPlayStopped;
        m_engine->GetState(&state);
        if (state != kPlayStopped) {
            const ProgressSample s = sample();
            if (!m_options.quiet)
                m_printer.update(s);
            return;
        }
        // The graph has ended: either the whole movie was written or something failed.
        const char16_t* message = nullptr;
        const HRESULT hr = m_engine->GetLastError(&message);
        if (FAILED(hr)) {
            end({kExitFailed, engineError("the export failed")}, false);
            return;
        }
        ProgressSample s = sample();
        s.done = s.total > 0 ? s.total : s.done;
        s.frames = static_cast<int64_t>(s.done * m_fps + 0.5);
        end({}, true, &s);
    }

    // The first signal stops the export; any later one finds it ended and changes nothing, so a
    // second Ctrl-C cannot cut the clean-up short.
    void onSignal() {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
        }
        if (m_ended)
            return;
        // Stopping releases the graph; whatever the renderer finished on the way is removed below.
        m_engine->Stop();
        end({kExitInterrupted, stopMessage(g_stopSignal)}, false);
    }

    void end(RunResult result, bool finished, const ProgressSample* last = nullptr) {
        m_ended = true;
        if (!m_options.quiet) {
            if (last)
                m_printer.finish(*last);
            else if (::isatty(STDERR_FILENO) == 1)
                std::fputc('\n', stderr); // leave the bar's line
        }
        if (finished) {
            const std::string why = m_output.commit();
            if (!why.empty())
                result = {kExitOutput, why};
        }
        m_result = std::move(result);
        QCoreApplication::exit(m_result.exitCode);
    }

    IPictavoEngine* m_engine;
    PendingOutput& m_output;
    const RenderOptions& m_options;
    ProgressPrinter m_printer;
    QElapsedTimer m_clock;
    double m_fps = 25;
    double m_done = 0;
    double m_total = 0;
    bool m_ended = false;
    RunResult m_result;
};

// The destinations of a run, resolved by checkRenderFiles.
struct RunTargets {
    OutputTarget movie;
    OutputTarget project; // --save-project; empty when not asked for
};

bool stopRequested(RunResult& failure) {
    if (g_stopSignal == 0)
        return false;
    failure = {kExitInterrupted, stopMessage(g_stopSignal)};
    return true;
}

// Loads the project file, or builds the slideshow.
ProjectPtr openProject(const RenderOptions& o, RunResult& failure) {
    if (o.mode == RenderMode::Project) {
        ITavoProject* raw = nullptr;
        if (FAILED(CreateTavoProject(&raw)) || !raw) {
            failure = {kExitFailed, "cannot create a project"};
            return nullptr;
        }
        ProjectPtr project(raw);
        if (LoadTavoProject(raw, pt::toUtf16(o.project.string()).c_str()) != S_OK) {
            failure = {kExitInput, "cannot read the project " + quoted(o.project) + ": not a project file"};
            return nullptr;
        }
        if (project->GetRenderDuration() <= 0) {
            failure = {kExitInput, "the project " + quoted(o.project) + " has nothing to show"};
            return nullptr;
        }
        return project;
    }
    // Absolute paths, so that a saved project opens from any working folder.
    std::error_code ec;
    SlideshowSpec request;
    request.folder = fs::absolute(o.folder, ec);
    if (!o.music.empty())
        request.music = fs::absolute(o.music, ec);
    request.pictureDuration = o.pictureDuration;
    request.fit = o.fit;
    for (const std::string& caption : o.captions) {
        if (request.caption.empty())
            request.caption = pt::toUtf16(caption);
        else
            request.moreCaptions.push_back(pt::toUtf16(caption));
    }
    SlideshowBuild built = buildSlideshow(request);
    for (const std::string& warning : built.warnings)
        report(0, warning);
    if (!built.project) {
        failure = {kExitInput, built.error};
        return nullptr;
    }
    return std::move(built.project);
}

// Neither destination may be a file the project reads (a picture, the music, a video of the show).
bool destinationsAreNoInput(ITavoProject* project, const RunTargets& targets, const RenderOptions& o,
                            RunResult& failure) {
    const std::vector<fs::path> inputs = projectMediaFiles(project);
    if (const auto input = inputAt(targets.movie, inputs)) {
        failure = {kExitOutput, "the output file " + quoted(o.output) + " is " + quoted(*input) +
                                    ", which the movie is made from; writing the movie would destroy it"};
        return false;
    }
    if (!o.saveProject.empty())
        if (const auto input = inputAt(targets.project, inputs)) {
            failure = {kExitOutput, "the project to save " + quoted(o.saveProject) + " is " + quoted(*input) +
                                        ", which the movie is made from; saving would destroy it"};
            return false;
        }
    return true;
}

int convert(const RenderOptions& o, const RunTargets& targets, const fs::path& appFolder, int& argc,
            char** argv) {
    // The engine draws into widgets; without a display the offscreen platform does.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(filterQtMessages);
    QApplication app(argc, argv);

    const std::u16string schemas = pt::toUtf16((pictavoDataFolder(appFolder) / "TavoData").string() + "/");
    if (FAILED(LoadTavoDataInfoLib(schemas.c_str())))
        return report(kExitFailed, "cannot load the project schemas from " + pt::toUtf8(schemas));
    MediaSession media;
    if (!media.started)
        return report(kExitFailed, "cannot start the media inspection library");

    RunResult failure;
    ProjectPtr project = openProject(o, failure);
    if (!project)
        return report(failure.exitCode, failure.error);
    if (const std::string missing = missingMediaProblem(project.get(), true); !missing.empty())
        return report(kExitInput, missing);
    if (!destinationsAreNoInput(project.get(), targets, o, failure) || stopRequested(failure))
        return report(failure.exitCode, failure.error);
    if (!o.saveProject.empty() &&
        FAILED(SaveTavoProject(project.get(), pt::toUtf16(targets.project.resolved.string()).c_str())))
        return report(kExitOutput, "cannot save the project to " + quoted(o.saveProject));

    EngineSession engineLib;
    if (!engineLib.started)
        return report(kExitFailed, "cannot start the engine library");
    IPictavoEngine* raw = nullptr;
    if (FAILED(CreatePictavoEngine(&raw)) || !raw)
        return report(kExitFailed, "cannot create the engine");
    EnginePtr engine(raw);
    if (FAILED(engine->SetSource(project.get())) || FAILED(engine->SetMediaFormat(&o.format)))
        return report(kExitFailed, "the engine refused the project or the output format");

    PendingOutput output(targets.movie);
    if (!output.reserve())
        return report(kExitOutput, "cannot write into the folder " +
                                       quoted(targets.movie.resolved.parent_path()) + ": " +
                                       std::strerror(errno));
    if (stopRequested(failure))
        return report(failure.exitCode, failure.error);
    QWidget window; // never shown: the export only needs a parent for the engine
    ExportRun run(engine.get(), output, o);
    const RunResult result = run.run(&window);
    engine.reset(); // releases the graph before its unfinished files are removed
    if (result.exitCode != kExitOk) {
        output.discard();
        return report(result.exitCode, result.error);
    }
    if (!o.quiet)
        report(0, "wrote " + o.output.string());
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    keepStandardDescriptors();
    if (!installStopSignals())
        return report(kExitFailed, std::string("cannot watch for Ctrl-C: ") + std::strerror(errno));
    // Frame buffers and pictures (hundreds of kilobytes to tens of megabytes each) come and go
    // with every clip. A fixed threshold keeps every such block in memory of its own, handed back
    // when it is freed; left to move, the threshold climbs after the first large free and those
    // blocks then scatter through the heap, so that a long show's memory creeps up clip by clip.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const fs::path appFolder = applicationFolder();

    // Profiles are read only when the command line asks for them.
    bool wantsProfiles = false;
    for (const std::string& a : args)
        wantsProfiles =
            wantsProfiles || a == "--list-profiles" || a == "--profile" || a.starts_with("--profile=");
    std::optional<OptionFileModule> optionModule;
    std::optional<ProfileStore> store;
    std::string profilesError;
    if (wantsProfiles) {
        optionModule.emplace(appFolder);
        if (!optionModule->loaded()) {
            profilesError = optionModule->error();
        } else {
            store.emplace(ProfileFolders{pictavoDataFolder(appFolder), pictavoUserConfigFolder()});
            if (!store->load()) {
                profilesError = store->lastError().empty() ? "no profiles found" : store->lastError();
                store.reset();
            }
        }
    }

    int code = kExitOk;
    std::string line;
    {
        const ParsedOptions parsed = parseRenderOptions(args, store ? &*store : nullptr, profilesError);
        const RenderOptions& o = parsed.options;
        if (parsed.exitCode != kExitOk) {
            code = report(parsed.exitCode, parsed.error);
        } else if (o.mode == RenderMode::Help) {
            std::fputs(renderUsage().c_str(), stdout);
        } else if (o.mode == RenderMode::ListProfiles) {
            if (!store)
                code = report(kExitUsage, "output profiles are not available: " + profilesError);
            else // profile names come from the user's own file: escaped line by line
                for (std::istringstream lines(formatProfileList(*store)); std::getline(lines, line);)
                    std::printf("%s\n", pt::escapeForTerminal(line).c_str());
        } else {
            RunTargets targets;
            const CheckResult files = checkRenderFiles(o, &targets.movie, &targets.project);
            const CheckResult names =
                files ? checkEncoderNames(o.format, o.output,
                                          pt::toUtf16((appFolder / "libFFEngine.so").string()))
                      : files;
            RunResult stop;
            if (!names)
                code = report(names.exitCode, names.error);
            else if (stopRequested(stop))
                code = report(stop.exitCode, stop.error);
            else
                code = convert(o, targets, appFolder, argc, argv);
        }
    }
    store.reset();
    optionModule.reset();
    return code;
}
