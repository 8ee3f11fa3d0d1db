// pictavo-render: converts a saved project, or a slideshow built from a folder, into a movie file
// through the same engine as the desktop application. See renderUsage() for the command line and
// render_options.h for the exit codes.
//
// The movie is written under a hidden temporary name beside the destination and moved onto it only
// when the export has finished without error; a failed or interrupted export removes what it wrote
// and leaves a file that was there before untouched.
#include "component/text.h"
#include "data/tavo_data.h"
#include "engine/pictavo_engine.h"
#include "media/tavo_media.h"
#include "option_file/profile_store.h"
#include "render/progress.h"
#include "render/project_media.h"
#include "render/render_options.h"
#include "render/slideshow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <malloc.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace pictavo::render;

namespace {

constexpr char kProgram[] = "pictavo-render";

int report(int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return code;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// The folder of this executable: the application folder with dll/, PlugDll/ and sys/.
fs::path applicationFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : self.parent_path();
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

// ---- Signals: the handler only writes the signal number into a pipe; the event loop reads it.

int g_signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool installStopSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

// A second Ctrl-C while the first is being handled ends the process the ordinary way.
void restoreDefaultSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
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
    explicit PendingOutput(fs::path target) : m_target(std::move(target)) {}
    ~PendingOutput() { discard(); }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Reserves a hidden name in the destination's folder, keeping the extension. False with errno.
    bool reserve() {
        const std::string ext = m_target.extension().string();
        std::string name =
            (m_target.parent_path() / ("." + m_target.stem().string() + ".rendering-XXXXXX" + ext)).string();
        const int fd = ::mkstemps(name.data(), static_cast<int>(ext.size()));
        if (fd < 0)
            return false;
        ::close(fd);
        m_temp = name;
        return true;
    }
    const fs::path& temp() const { return m_temp; }

    // Moves the finished movie onto the destination. Empty on success, else why not.
    std::string commit() {
        std::error_code ec;
        if (fs::file_size(m_temp, ec) == 0 || ec)
            return "the export ended without writing " + quoted(m_target);
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
            return "cannot move the movie onto " + quoted(m_target) + ": " + std::strerror(errno);
        m_temp.clear();
        return {};
    }

    // Removes the temporary file and the encoder's own unfinished file beside it.
    void discard() {
        if (m_temp.empty())
            return;
        ::unlink(m_temp.c_str());
        ::unlink((m_temp.string() + ".part").c_str());
        m_temp.clear();
    }

    // The engine's messages name the temporary file; the user knows the destination.
    std::string readable(std::string message) const {
        const std::string temp = m_temp.string();
        for (size_t at; !temp.empty() && (at = message.find(temp)) != std::string::npos;)
            message.replace(at, temp.size(), m_target.string());
        return message;
    }

private:
    fs::path m_target;
    fs::path m_temp;
};

std::string hresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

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
        if (!installStopSignals())
            return {kExitFailed, std::string("cannot watch for Ctrl-C: ") + std::strerror(errno)};
        QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] { onSignal(); });

        m_clock.start();
        const std::u16string path = pt::toUtf16(m_output.temp().string());
        const HRESULT hr = m_engine->Export(path.c_str(), 0, window, nullptr, &rect);
        if (FAILED(hr))
            return {kExitFailed, engineError("the export could not start (" + hresultText(hr) + ")")};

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
        const HRESULT hr = m_engine->GetLastError(&message);
        if (message && *message)
            return m_output.readable(pt::toUtf8(message));
        if (FAILED(hr))
            return fallback + " (" + hresultText(hr) + ")";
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

    void onSignal() {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
        }
        if (m_ended)
            return;
        restoreDefaultSignals();
        // Stopping releases the graph; whatever the renderer finished on the way is removed below.
        m_engine->Stop();
        end({kExitInterrupted,
             byte == SIGTERM ? "stopped; no movie was written" : "interrupted; no movie was written"},
            false);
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

// Loads the project file, or builds the slideshow; saves it when asked.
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
    if (!o.saveProject.empty()) {
        const fs::path target = fs::absolute(o.saveProject, ec);
        if (FAILED(SaveTavoProject(built.project.get(), pt::toUtf16(target.string()).c_str()))) {
            failure = {kExitOutput, "cannot save the project to " + quoted(o.saveProject)};
            return nullptr;
        }
    }
    return std::move(built.project);
}

int convert(const RenderOptions& o, const fs::path& appFolder, int& argc, char** argv) {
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
    if (const std::string missing = missingMediaProblem(project.get()); !missing.empty())
        return report(kExitInput, missing);

    EngineSession engineLib;
    if (!engineLib.started)
        return report(kExitFailed, "cannot start the engine library");
    IPictavoEngine* raw = nullptr;
    if (FAILED(CreatePictavoEngine(&raw)) || !raw)
        return report(kExitFailed, "cannot create the engine");
    EnginePtr engine(raw);
    if (FAILED(engine->SetSource(project.get())) || FAILED(engine->SetMediaFormat(&o.format)))
        return report(kExitFailed, "the engine refused the project or the output format");

    PendingOutput output(fs::absolute(o.output));
    if (!output.reserve())
        return report(kExitOutput, "cannot write into the folder " +
                                       quoted(fs::absolute(o.output).parent_path()) + ": " +
                                       std::strerror(errno));
    QWidget window; // never shown: the export only needs a parent for the engine
    ExportRun run(engine.get(), output, o);
    const RunResult result = run.run(&window);
    engine.reset(); // releases the graph before its unfinished files are removed
    if (result.exitCode != kExitOk) {
        output.discard();
        return report(result.exitCode, result.error);
    }
    if (!o.quiet)
        std::fprintf(stderr, "%s: wrote %s\n", kProgram, o.output.c_str());
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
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
            else
                std::fputs(formatProfileList(*store).c_str(), stdout);
        } else if (const CheckResult files = checkRenderFiles(o); !files) {
            code = report(files.exitCode, files.error);
        } else if (const CheckResult names = checkEncoderNames(
                       o.format, o.output, pt::toUtf16((appFolder / "libFFEngine.so").string()));
                   !names) {
            code = report(names.exitCode, names.error);
        } else {
            code = convert(o, appFolder, argc, argv);
        }
    }
    store.reset();
    optionModule.reset();
    return code;
}
