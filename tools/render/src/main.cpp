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
#include "engine/engine_poll.h"
#include "media/tavo_media.h"
#include "option_file/profile_store.h"
#include "plug/application_folder.h"
#include "render/export_run.h"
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
    void operator()(IPictavoEngine* engine) const { StopAndClosePictavoEngine(engine); }
};
using EnginePtr = std::unique_ptr<IPictavoEngine, EngineCloser>;

// ---- The export, driven by the event loop through the shared export run.

struct RunResult {
    int exitCode = kExitOk;
    std::string error;
};

class ConverterRun {
public:
    ConverterRun(ExportRun& run, const RenderOptions& options)
        : m_run(run), m_options(options), m_printer(stderr, ::isatty(STDERR_FILENO) == 1) {}

    // Starts the export and runs the event loop until it has ended, failed or been stopped.
    RunResult run(QWidget* window) {
        const MediaFormat& f = m_options.format;
        const pt::Rect rect{0, 0, f.width > 0 ? f.width : 320, f.height > 0 ? f.height : 240};
        m_fps = f.frameRate1000 > 0 ? f.frameRate1000 / 1000.0 : 25.0;
        QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] { onSignal(); });
        if (const CheckResult started = m_run.start(0, window, &rect); !started)
            return {started.exitCode, started.error};
        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
        QCoreApplication::exec();
        return m_result;
    }

private:
    ProgressSample sample() const {
        const ExportProgress& p = m_run.progress();
        ProgressSample s;
        s.done = p.done;
        s.total = p.total;
        s.elapsed = p.elapsed;
        s.frames = static_cast<int64_t>(p.done * m_fps + 0.5);
        return s;
    }

    void poll() {
        if (m_ended)
            return;
        switch (m_run.poll()) {
        case ExportRun::Outcome::Running:
            if (!m_options.quiet)
                m_printer.update(sample());
            return;
        case ExportRun::Outcome::Finished: {
            const ProgressSample s = sample();
            end({}, &s);
            return;
        }
        default:
            end({m_run.errorCode(), m_run.error()});
        }
    }

    // The first signal stops the export; any later one finds it ended and changes nothing, so a
    // second Ctrl-C cannot cut the clean-up short.
    void onSignal() {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
        }
        if (m_ended)
            return;
        m_run.stop();
        end({kExitInterrupted, stopMessage(g_stopSignal)});
    }

    void end(RunResult result, const ProgressSample* last = nullptr) {
        m_ended = true;
        if (!m_options.quiet) {
            if (last)
                m_printer.finish(*last);
            else if (::isatty(STDERR_FILENO) == 1)
                std::fputc('\n', stderr); // leave the bar's line
        }
        m_result = std::move(result);
        QCoreApplication::exit(m_result.exitCode);
    }

    ExportRun& m_run;
    const RenderOptions& m_options;
    ProgressPrinter m_printer;
    double m_fps = 25;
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
            const char16_t* problem = GetTavoProjectLoadProblem();
            failure = {kExitInput, "cannot read the project " + quoted(o.project) + ": " +
                                       (problem ? pt::toUtf8(problem) : std::string("not a project file"))};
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
    SlideshowRequest request;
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

// The project to save may not be a file the project reads (a picture, the music, a video).
bool savedProjectIsNoInput(ITavoProject* project, const RunTargets& targets, const RenderOptions& o,
                           RunResult& failure) {
    if (o.saveProject.empty())
        return true;
    if (const auto input = inputAt(targets.project, projectMediaFiles(project))) {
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
    EngineSession engineLib;
    if (!engineLib.started)
        return report(kExitFailed, "cannot start the engine library");
    IPictavoEngine* raw = nullptr;
    if (FAILED(CreatePictavoEngine(&raw)) || !raw)
        return report(kExitFailed, "cannot create the engine");
    EnginePtr engine(raw);
    ExportRun exportRun(engine.get());
    if (const CheckResult checked = exportRun.check(o.output, project.get()); !checked)
        return report(checked.exitCode, checked.error);
    if (!savedProjectIsNoInput(project.get(), targets, o, failure) || stopRequested(failure))
        return report(failure.exitCode, failure.error);
    if (!o.saveProject.empty() &&
        FAILED(SaveTavoProject(project.get(), pt::toUtf16(targets.project.resolved.string()).c_str())))
        return report(kExitOutput, "cannot save the project to " + quoted(o.saveProject));
    if (FAILED(engine->SetSource(project.get())) || FAILED(engine->SetMediaFormat(&o.format)))
        return report(kExitFailed, "the engine refused the project or the output format");
    if (stopRequested(failure))
        return report(failure.exitCode, failure.error);
    QWidget window; // never shown: the export only needs a parent for the engine
    ConverterRun run(exportRun, o);
    const RunResult result = run.run(&window);
    if (result.exitCode != kExitOk)
        return report(result.exitCode, result.error);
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
