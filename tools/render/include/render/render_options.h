// The command line of the headless converter: what to render, where, and in which output format.
//
//   pictavo-render PROJECT.ptprj -o OUT.mp4 [output options]
//   pictavo-render --slideshow FOLDER [--music FILE] [--caption TEXT]... -o OUT.mp4
//                  [--picture-seconds N] [--fit stretch|fit|fill|blur] [--save-project P.ptprj]
//                  [output options]
//   pictavo-render --list-profiles
//
// Output options: --profile NAME, --size WxH, --fps N (0 or "source": the project's own rate),
// --vcodec NAME, --vbitrate N[k|M], --acodec NAME, --abitrate N[k|M], --rate HZ, --channels N,
// --format NAME; and --quiet. "--name value" and "--name=value" are both accepted. The output
// format starts from an MP4 H.264/AAC 720p movie; a profile replaces it whole, and each single
// option given beside it then overrides its one field, wherever it stands on the line.
//
// Functions here are pure apart from the file checks and the codec-engine probe; one thread.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "data/media_format.h"
#include "settings/clip_settings.h"

class ProfileStore;

namespace pictavo::render {

// Exit codes of the converter.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,      // the export itself failed
    kExitUsage = 2,       // bad options, unknown profile, codec or format
    kExitInput = 3,       // a missing or unreadable project, folder or media file
    kExitOutput = 4,      // the destination cannot be written
    kExitInterrupted = 130,
};

enum class RenderMode { Project, Slideshow, ListProfiles, Help };

struct RenderOptions {
    RenderMode mode = RenderMode::Project;
    std::filesystem::path project;      // Project mode: the project file
    std::filesystem::path folder;       // Slideshow mode: the pictures and videos
    std::filesystem::path music;        // Slideshow mode, optional
    bool musicGiven = false;            // --music was on the line (an empty name is a missing input)
    std::vector<std::string> captions;  // Slideshow mode, optional, in order (UTF-8); --caption repeats
    std::filesystem::path saveProject;  // Slideshow mode, optional: also save the built project
    int64_t pictureDuration = 0;        // Slideshow mode: --picture-seconds in 100-ns units; 0: default
    pt::settings::FitMode fit = pt::settings::FitMode::BlurFill; // Slideshow mode: --fit
    std::filesystem::path output;       // -o
    std::string profile;                // --profile, as given
    MediaFormat format{};               // the output format after profile and overrides
    bool quiet = false;
};

struct ParsedOptions {
    int exitCode = kExitOk; // kExitOk when options holds the result
    std::string error;      // one line, without the program name
    RenderOptions options;
};

// The converter's own default: MP4 (H.264 at 4,000 kbit/s, 1280 x 720, 25 fps; AAC at 128 kbit/s,
// 44,100 Hz, stereo).
MediaFormat defaultRenderFormat();

// Reads the arguments (without the program name). profiles is consulted for --profile and may be
// null when the profiles could not be loaded (then --profile fails with that message). The
// container is --format when given (an output extension of another known container is refused),
// else the profile's (its extension must be the output's), else the one the output's extension
// stands for, with that container's usual codecs unless --vcodec or --acodec say otherwise; an
// output name without an extension, or with one that stands for no container, is refused. Checks
// the values by the settings' rules (checkOutputFormat) but not the files: see checkRenderFiles.
ParsedOptions parseRenderOptions(std::span<const std::string> args, const ProfileStore* profiles,
                                 const std::string& profilesError = {});

struct CheckResult {
    int exitCode = kExitOk;
    std::string error;
    explicit operator bool() const { return exitCode == kExitOk; }
};

struct OutputTarget;

// Why an input file cannot be read, in one line with kExitInput: an empty name, a name that does not
// exist, a folder, anything but a regular file (a FIFO, a device, a socket: reading those may block
// or never end), or no read permission. what names the role ("project", "music file").
CheckResult inputFileProblem(const std::filesystem::path& file, const char* what);

// The files of a parsed command line: the project (or folder, or music) exists, is a regular file
// (a folder for --slideshow) and can be read; the destination leads to a regular file or a new name
// in a folder that can be written (see resolveOutput) and is none of the inputs named on the line
// (compared by identity). The same for --save-project, which may not be the destination either.
// The resolved destinations go to *output and *saveProject when given.
CheckResult checkRenderFiles(const RenderOptions& options, OutputTarget* output = nullptr,
                             OutputTarget* saveProject = nullptr);

// Asks the codec engine (loaded from enginePath) whether it can write the output format: the
// container and each encoder. kExitUsage with the name that is not available.
CheckResult checkEncoderNames(const MediaFormat& format, const std::filesystem::path& output,
                              const std::u16string& enginePath);

// The text of --list-profiles: every group with its profiles beneath it (name, container, codecs,
// size), then profiles in no listed group.
std::string formatProfileList(const ProfileStore& store);

// The usage text of --help.
std::string renderUsage();

} // namespace pictavo::render
