/*
 * Turns the render tool's command line into RenderOptions and checks the files it names before any
 * work starts. parseRenderOptions splits the arguments and settles the mode. It then builds the
 * output MediaFormat in layers: the built-in default, then a named profile, then each single
 * option, then the container the output's extension stands for. A final pass applies the same
 * format rules the settings use. checkRenderFiles then looks at the inputs and outputs on disk,
 * and checkEncoderNames opens a throwaway encoder to see that the codec and format names really
 * work.
 */
#include "render/render_options.h"

#include "codec/ff_engine.h"
#include "codec/ff_engine_wrapper.h"
#include "component/text.h"
#include "data/tavo_data.h"
#include "option_file/profile_format.h"
#include "option_file/profile_rules.h"
#include "option_file/profile_store.h"
#include "render/output_guard.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo::render {
namespace {

// Every option error goes through here, so all get kExitUsage unless the caller changes the code
// afterwards.
ParsedOptions usageError(std::string message) {
    ParsedOptions r;
    r.exitCode = kExitUsage;
    r.error = std::move(message);
    return r;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    int64_t value = 0;
    // The whole text must be the number: from_chars takes no leading spaces or '+', and an
    // overflowing value gives result_out_of_range, so both are refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "4000k", "4M", "128000", "1.5M" in bits per second.
std::optional<int32_t> parseBitRate(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    double scale = 1;
    const char last = text.back();
    // Only one suffix letter is read, in either case; '4000k' gives 4000 × 1000 = 4000000 and
    // '1.5M' gives 1500000.
    if (last == 'k' || last == 'K')
        scale = 1e3;
    else if (last == 'm' || last == 'M')
        scale = 1e6;
    if (scale != 1)
        text.remove_suffix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    // Rounded to whole bits and kept between 1000 and 500000000, which also fits in int32_t.
    const double bits = std::round(value * scale);
    if (bits < 1000 || bits > 500e6)
        return std::nullopt;
    return static_cast<int32_t>(bits);
}

// "25", "29.97", "30000/1001" in frames per second x 1000; "0" and "source" keep the source rate.
std::optional<int32_t> parseFrameRate(std::string_view text) {
    // Only these exact spellings mean the source rate; '0.0' is parsed as a number and refused by
    // the range check below.
    if (text == "source" || text == "0")
        return 0;
    double fps = 0;
    const size_t slash = text.find('/');
    auto number = [](std::string_view t) -> std::optional<double> {
        double v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
            return std::nullopt;
        return v;
    };
    if (slash == std::string_view::npos) {
        const auto v = number(text);
        if (!v)
            return std::nullopt;
        fps = *v;
    } else {
        const auto n = number(text.substr(0, slash)), d = number(text.substr(slash + 1));
        // A zero or negative denominator is refused before dividing.
        if (!n || !d || *d <= 0)
            return std::nullopt;
        // '30000/1001' gives 29.97003, stored as lround(29970.03) = 29970; '29.97' gives the same
        // value.
        fps = *n / *d;
    }
    if (fps < 1 || fps > 240)
        return std::nullopt;
    return static_cast<int32_t>(std::lround(fps * 1000));
}

bool validName(const std::string& name, size_t limit) {
    // With a limit of 32 a name holds at most 31 characters, which matches the 31 bytes copied
    // into the format fields plus the closing zero.
    return !name.empty() && name.size() < limit &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

const ProfileSetting* findProfile(const ProfileStore& store, const std::string& name) {
    const std::u16string wanted = pt::toUtf16(name);
    // An exact match wins; otherwise a case-insensitive match is used only when it is the only
    // one.
    if (const ProfileSetting* p = store.findProfileByName(wanted))
        return p;
    const ProfileSetting* found = nullptr;
    for (int32_t i = 0; i < store.profileCount(); ++i) {
        const ProfileSetting* p = store.profileAt(i);
        if (pt::equalsNoCase(p->name, wanted)) {
            if (found)
                return nullptr; // ambiguous without the exact case
            found = p;
        }
    }
    return found;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The containers a file extension stands for: the format written for it when nothing else says
// which, the other names of that format, and the codecs that go into it by default.
struct Container {
    const char* ext;
    const char* format;
    std::initializer_list<const char*> names; // every name that writes this container
    bool audioOnly;
    const char* videoCodec;
    const char* audioCodec;
};

const Container kContainers[] = {
    {".mp4", "mp4", {"mp4"}, false, "libx264", "aac"},
    {".m4v", "mp4", {"mp4", "ipod"}, false, "libx264", "aac"},
    {".mov", "mov", {"mov"}, false, "libx264", "aac"},
    {".mkv", "matroska", {"matroska", "mkv"}, false, "libx264", "aac"},
    {".webm", "webm", {"webm"}, false, "libvpx-vp9", "libopus"},
    {".avi", "avi", {"avi"}, false, "mpeg4", "libmp3lame"},
    {".wmv", "wmv", {"wmv", "asf"}, false, "wmv2", "wmav2"},
    {".asf", "asf", {"wmv", "asf"}, false, "wmv2", "wmav2"},
    {".mpg", "dvd", {"dvd", "mpeg", "vob", "svcd", "vcd"}, false, "mpeg2video", "mp2"},
    {".mpeg", "dvd", {"dvd", "mpeg", "vob", "svcd", "vcd"}, false, "mpeg2video", "mp2"},
    {".ts", "mpegts", {"mpegts", "ts"}, false, "libx264", "aac"},
    {".m2ts", "mpegts", {"mpegts", "ts"}, false, "libx264", "aac"},
    {".flv", "flv", {"flv"}, false, "libx264", "aac"},
    {".3gp", "3gp", {"3gp"}, false, "libx264", "aac"},
    {".ogv", "ogg", {"ogg", "ogv"}, false, "libtheora", "libvorbis"},
    {".mp3", "mp3", {"mp3"}, true, "", "libmp3lame"},
    {".m4a", "ipod", {"ipod", "mp4"}, true, "", "aac"},
    {".wav", "wav", {"wav"}, true, "", "pcm_s16le"},
    {".flac", "flac", {"flac"}, true, "", "flac"},
    {".ogg", "ogg", {"ogg"}, true, "", "libvorbis"},
    {".opus", "opus", {"opus", "ogg"}, true, "", "libopus"},
};

// Compared exactly, so the caller passes the extension lowercased and with its dot, e.g. '.mp4'.
const Container* containerOfExtension(const std::string& ext) {
    for (const Container& c : kContainers)
        if (ext == c.ext)
            return &c;
    return nullptr;
}

// True when the format name is one this table knows (some extension writes it).
bool knownFormat(const std::string& format) {
    for (const Container& c : kContainers)
        for (const char* n : c.names)
            if (format == n)
                return true;
    return false;
}

// Space-separated in table order, for use in error messages.
std::string knownExtensions() {
    std::string list;
    for (const Container& c : kContainers)
        list += std::string(list.empty() ? "" : " ") + c.ext;
    return list;
}

} // namespace

// stat follows symbolic links, so a link is judged by what it points to; ENOTDIR, a non-folder
// inside the path, also counts as missing.
CheckResult inputFileProblem(const fs::path& file, const char* what) {
    if (file.empty())
        return {kExitInput, std::string("no ") + what + " given (the name is empty)"};
    const std::string named = std::string("the ") + what + " " + quoted(file);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {kExitInput, named + " does not exist"};
        return {kExitInput, "cannot read " + named + ": " + std::strerror(errno)};
    }
    if (S_ISDIR(st.st_mode))
        return {kExitInput, named + " is a folder"};
    if (!S_ISREG(st.st_mode))
        return {kExitInput, named + " is not a regular file (" +
                                (S_ISFIFO(st.st_mode)   ? "a FIFO"
                                 : S_ISSOCK(st.st_mode) ? "a socket"
                                                        : "a device") +
                                ")"};
    // Checked after the kind, so a folder or device is reported as such and not as unreadable.
    if (::access(file.c_str(), R_OK) != 0)
        return {kExitInput, "cannot read " + named + ": permission denied"};
    return {};
}

namespace {

std::string describe(const ProfileSetting& p) {
    std::ostringstream s;
    s << pt::toUtf8(p.formatName);
    if (!p.audioOnly) {
        s << ", " << pt::toUtf8(p.videoCodec) << " " << p.width << "x" << p.height;
        // The rate is stored times 1000, so 25000 prints as 25 fps, e.g. 'mp4, libx264 1280x720 25
        // fps, aac'.
        if (!p.keepSourceFrameRate && p.frameRate > 0)
            s << " " << p.frameRate / 1000.0 << " fps";
    }
    s << ", " << pt::toUtf8(p.audioCodec);
    return s.str();
}

} // namespace

// These are the defaults the usage text states; a profile and the single options are laid over
// them.
MediaFormat defaultRenderFormat() {
    MediaFormat f{};
    SetMediaFormatText(f.formatName, "mp4");
    f.audioOnly = 0;
    SetMediaFormatText(f.videoCodecName, "libx264");
    f.width = 1280;
    f.height = 720;
    f.frameRate1000 = 25000;
    f.videoBitRate = 4000000;
    SetMediaFormatText(f.audioCodecName, "aac");
    f.sampleRate = 44100;
    f.channels = 2;
    f.audioBitRate = 128000;
    return f;
}

ParsedOptions parseRenderOptions(std::span<const std::string> args, const ProfileStore* profiles,
                                 const std::string& profilesError) {
    ParsedOptions result;
    RenderOptions& o = result.options;
    // Single output options, applied after the profile.
    std::optional<std::string> pictureSeconds, fitName;
    // Raw texts of the single options; they are parsed only after the mode checks and the profile,
    // so their errors come after those.
    std::optional<std::string> size, fps, vcodec, vbitrate, acodec, abitrate, rate, channels, format;
    std::vector<std::string> positional;
    // Keys already used, to refuse an option given twice; -o and --output share one key.
    std::set<std::string> seen;
    bool slideshow = false;

    // Every option that needs a value, given either as the next argument or after '='.
    static const std::set<std::string> kWithValue = {
        "-o",         "--output",   "--profile", "--size",    "--fps",     "--vcodec",      "--vbitrate", "--acodec",
        "--abitrate", "--rate",     "--channels", "--format", "--slideshow", "--music",     "--caption",  "--save-project",
        "--picture-seconds", "--fit"};
    static const std::set<std::string> kFlags = {"--quiet", "-q", "--list-profiles", "--help", "-h"};

    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> value;
        // Only long options take '--name=value'; '-o=x' is not split and ends as an unknown
        // option.
        if (arg.size() > 2 && arg.starts_with("--")) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // After '--' all remaining arguments are positional, even those that start with '-'.
        if (arg == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (kFlags.count(arg)) {
            if (value)
                return usageError("option " + arg + " takes no value");
            // Both mode flags overwrite o.mode, so the last of --list-profiles and --help wins
            // when both appear.
            if (arg == "--quiet" || arg == "-q")
                o.quiet = true;
            else if (arg == "--list-profiles")
                o.mode = RenderMode::ListProfiles;
            else
                o.mode = RenderMode::Help;
            continue;
        }
        if (kWithValue.count(arg)) {
            if (!value) {
                if (i + 1 >= args.size())
                    return usageError("option " + arg + " needs a value");
                // The next argument is taken as the value even if it starts with '-', so '-o -x'
                // names a file '-x'.
                value = args[++i];
            }
            const std::string key = arg == "--output" ? "-o" : arg;
            // Captions may be given several times: they follow one another through the show.
            if (key != "--caption" && !seen.insert(key).second)
                return usageError("option " + arg + " given twice");
            const std::string& v = *value;
            if (key == "-o") o.output = v;
            else if (key == "--profile") o.profile = v;
            else if (key == "--size") size = v;
            else if (key == "--fps") fps = v;
            else if (key == "--vcodec") vcodec = v;
            else if (key == "--vbitrate") vbitrate = v;
            else if (key == "--acodec") acodec = v;
            else if (key == "--abitrate") abitrate = v;
            else if (key == "--rate") rate = v;
            else if (key == "--channels") channels = v;
            else if (key == "--format") format = v;
            else if (key == "--slideshow") { slideshow = true; o.folder = v;
            } else if (key == "--music") {
                o.music = v;
                o.musicGiven = true;
            } else if (key == "--caption")
                o.captions.push_back(v);
            else if (key == "--save-project") o.saveProject = v;
            else if (key == "--picture-seconds") pictureSeconds = v;
            else if (key == "--fit") fitName = v;
            continue;
        }
        // A lone '-' stays positional; the message quotes the argument as given, any '=value'
        // included.
        if (arg.size() > 1 && arg[0] == '-')
            return usageError("unknown option " + args[i] + " (see --help)");
        positional.push_back(args[i]);
    }

    // Help skips every later check, including a missing project or output.
    if (o.mode == RenderMode::Help)
        return result;
    // Passing a project, folder or output with --list-profiles is refused instead of being
    // dropped.
    if (o.mode == RenderMode::ListProfiles) {
        if (!positional.empty() || slideshow || !o.output.empty())
            return usageError("--list-profiles takes no project and no output");
        return result;
    }
    if (slideshow) {
        o.mode = RenderMode::Slideshow;
        if (!positional.empty())
            return usageError("--slideshow takes no project file: " + positional.front());
        // An empty folder name is treated as a missing input, so it gets kExitInput and not the
        // usage code.
        if (o.folder.empty()) {
            ParsedOptions r = usageError("no folder given to --slideshow (the name is empty)");
            r.exitCode = kExitInput;
            return r;
        }
    } else {
        // Outside a slideshow these options have nothing to act on, so they are refused instead of
        // ignored.
        if (o.musicGiven || !o.captions.empty() || !o.saveProject.empty() || pictureSeconds || fitName)
            return usageError(
                "--music, --caption, --picture-seconds, --fit and --save-project go with --slideshow");
        if (positional.empty())
            return usageError("no project given (see --help)");
        if (positional.size() > 1)
            return usageError("more than one project given: " + positional[1]);
        o.project = positional.front();
    }
    // Required in both remaining modes, slideshow and project.
    if (o.output.empty())
        return usageError("no output file given (-o OUT.mp4)");
    if (pictureSeconds) {
        // A picture must hold the transitions into and out of it.
        double seconds = 0;
        const std::string& t = *pictureSeconds;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seconds);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !(seconds >= 4 && seconds <= 3600))
            return usageError("--picture-seconds " + t + ": give seconds from 4 to 3600");
        // Rounded to a tenth of a second, then multiplied by 1000000: 4.25 gives llround(42.5) =
        // 43, so 43000000.
        o.pictureDuration = static_cast<int64_t>(std::llround(seconds * 10)) * 1000000;
    }

    // parseFitMode fills o.fit and reports whether the name was known.
    if (fitName && !pt::settings::parseFitMode(*fitName, &o.fit))
        return usageError("--fit " + *fitName + ": give stretch, fit, fill or blur");

    // The output format: default, then the profile, then the single options.
    o.format = defaultRenderFormat();
    std::string profileExt;
    // A profile replaces the default format as a whole; profileExt is kept for the extension check
    // further down.
    if (!o.profile.empty()) {
        if (!profiles)
            return usageError("output profiles are not available" + (profilesError.empty() ? std::string() : ": " + profilesError));
        const ProfileSetting* p = findProfile(*profiles, o.profile);
        if (!p)
            return usageError("no output profile named '" + o.profile + "' (see --list-profiles)");
        fillMediaFormat(*p, o.format);
        profileExt = lowerAscii(pt::toUtf8(p->fileExtension));
    }
    MediaFormat& f = o.format;
    if (size) {
        int32_t w = 0, h = 0;
        // The resolution goes through the profile rules' own check, and its message is passed on.
        const ProfileCheck check = checkResolution(pt::toUtf16(*size), w, h);
        if (!check)
            return usageError("--size " + *size + ": " + check.message);
        f.width = w;
        f.height = h;
    }
    if (fps) {
        const auto v = parseFrameRate(*fps);
        if (!v)
            return usageError("--fps " + *fps + ": give frames per second from 1 to 240, or 'source'");
        f.frameRate1000 = *v;
    }
    if (vbitrate) {
        const auto v = parseBitRate(*vbitrate);
        if (!v)
            return usageError("--vbitrate " + *vbitrate + ": give bits per second such as 4000k or 4M");
        f.videoBitRate = *v;
    }
    if (abitrate) {
        const auto v = parseBitRate(*abitrate);
        if (!v)
            return usageError("--abitrate " + *abitrate + ": give bits per second such as 128k");
        f.audioBitRate = *v;
    }
    if (rate) {
        const auto v = parseInteger(*rate);
        if (!v || *v < 8000 || *v > 192000)
            return usageError("--rate " + *rate + ": give a sample rate from 8000 to 192000 Hz");
        f.sampleRate = static_cast<int32_t>(*v);
    }
    if (channels) {
        const auto v = parseInteger(*channels);
        if (!v || *v < 1 || *v > 8)
            return usageError("--channels " + *channels + ": give 1 to 8 channels");
        f.channels = static_cast<int32_t>(*v);
    }
    // Each name given is limited to letters, digits, '_' and '-' and copied with at most 31
    // characters, so the field always ends in a zero.
    for (auto [given, field, what] : {std::tuple{&vcodec, f.videoCodecName, "--vcodec"},
                                      std::tuple{&acodec, f.audioCodecName, "--acodec"},
                                      std::tuple{&format, f.formatName, "--format"}}) {
        if (!*given)
            continue;
        if (!validName(**given, 32))
            return usageError(std::string(what) + " " + **given + ": not a codec or format name");
        std::strncpy(field, (*given)->c_str(), 31);
        field[31] = 0;
    }
    // The container: the one asked for, else the profile's, else the one the extension stands for.
    const std::string ext = lowerAscii(o.output.extension().string());
    const Container* byExtension = containerOfExtension(ext);
    const std::string name = "the output name " + quoted(o.output);
    // With --format only a contradiction is refused: a known extension paired with a format the
    // table knows but does not list for it, e.g. out.mkv with --format mp4. An unknown extension,
    // or a format the table does not know, passes on to the later checks, and the table's codecs
    // are not applied.
    if (format) {
        const std::string asked = lowerAscii(*format);
        if (byExtension && knownFormat(asked) &&
            std::none_of(byExtension->names.begin(), byExtension->names.end(),
                         [&](const char* n) { return asked == n; }))
            return usageError(name + " ends in '" + ext + "', which is not a " + *format +
                              " file; name it for the format or leave --format out");
    } else if (!o.profile.empty()) {
        // The extension must equal the profile's, both lowercased; an empty profile extension
        // accepts any name.
        if (!profileExt.empty() && ext != profileExt)
            return usageError(name + (ext.empty() ? " has no extension" : " ends in '" + ext + "'") +
                              ", but the profile '" + o.profile + "' writes " + profileExt +
                              " files; name it " + o.output.stem().string() + profileExt);
    } else if (ext.empty()) {
        return usageError(name + " has no extension, so the kind of movie is not known; add one (" +
                          knownExtensions() + ") or give --format");
    } else if (!byExtension) {
        return usageError(name + " ends in '" + ext +
                          "', a kind of file that cannot be written; use one of " + knownExtensions() +
                          " or give --format");
    } else {
        // Only here does the extension choose the format, the audio-only flag and any codec not
        // given by --vcodec or --acodec; e.g. out.webm gives webm with libvpx-vp9 and libopus.
        SetMediaFormatText(f.formatName, byExtension->format);
        f.audioOnly = byExtension->audioOnly ? 1 : 0;
        if (!vcodec && !byExtension->audioOnly)
            SetMediaFormatText(f.videoCodecName, byExtension->videoCodec);
        if (!acodec)
            SetMediaFormatText(f.audioCodecName, byExtension->audioCodec);
    }
    // The same rules as the settings dialog and the profile store apply.
    const ProfileCheck check = checkOutputFormat(f);
    if (!check)
        return usageError(check.message);
    return result;
}

// Checks on disk the files the parsed options name; the resolved output and save targets go to
// outputOut and saveOut, either of which may be null.
CheckResult checkRenderFiles(const RenderOptions& o, OutputTarget* outputOut, OutputTarget* saveOut) {
    std::vector<fs::path> inputs;
    if (o.mode == RenderMode::Project) {
        if (CheckResult r = inputFileProblem(o.project, "project"); !r)
            return r;
        // A project of thousands of clips is a few megabytes: a huge file is no project, and
        // reading it whole would take the memory of its size.
        std::error_code ec;
        // The sizes in the message are shifted right by 20 bits, so they show whole megabytes
        // rounded down.
        if (const auto size = fs::file_size(o.project, ec); !ec && size > uint64_t(kTavoMaxProjectFileBytes))
            return {kExitInput, "the project " + quoted(o.project) + " is " + std::to_string(size >> 20) +
                                    " MB, larger than a project file may be (" +
                                    std::to_string(kTavoMaxProjectFileBytes >> 20) + " MB); it is not read"};
        inputs.push_back(o.project);
    } else if (o.mode == RenderMode::Slideshow) {
        // R_OK and X_OK are both needed so that the folder's entries can be listed and reached.
        std::error_code ec;
        if (!fs::is_directory(o.folder, ec))
            return {kExitInput, "the folder " + quoted(o.folder) + " does not exist"};
        if (::access(o.folder.c_str(), R_OK | X_OK) != 0)
            return {kExitInput, "cannot read the folder " + quoted(o.folder)};
        // musicGiven sends an empty --music name to inputFileProblem, which reports it as empty.
        if (!o.music.empty() || o.musicGiven)
            if (CheckResult r = inputFileProblem(o.music, "music file"); !r)
                return r;
        if (!o.music.empty())
            inputs.push_back(o.music);
    } else {
        // Help and the profile listing touch no files, and the out-parameters are left as they
        // were.
        return {};
    }
    OutputTarget output, saved;
    if (CheckResult r = resolveOutput(o.output, "output file", output); !r)
        return r;
    // Compared by file identity, so a hard link to the project or music, or another spelling of
    // its name, is caught.
    if (const auto input = inputAt(output, inputs))
        return {kExitOutput, "the output file " + quoted(o.output) + " is the input " + quoted(*input) +
                                 "; writing the movie would destroy it"};
    if (!o.saveProject.empty()) {
        if (CheckResult r = resolveOutput(o.saveProject, "project to save", saved); !r)
            return r;
        // Two names for one file are refused as bad options, not as an output that cannot be
        // written.
        if (sameTarget(saved, output))
            return {kExitUsage, "--save-project and -o name the same file"};
        if (const auto input = inputAt(saved, inputs))
            return {kExitOutput, "the project to save " + quoted(o.saveProject) + " is the input " +
                                     quoted(*input) + "; saving would destroy it"};
    }
    // The out-parameters are written only when every check has passed.
    if (outputOut)
        *outputOut = output;
    if (saveOut)
        *saveOut = saved;
    return {};
}

namespace {

// A new scratch folder: in $TMPDIR when that names an absolute folder, else in /tmp, else beside
// the output (never relative to the working folder). Empty when none can be made.
fs::path makeProbeFolder(const fs::path& output) {
    std::vector<fs::path> candidates;
    // Only an absolute TMPDIR is used, so the probe never lands relative to the working folder.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/')
        candidates.emplace_back(tmp);
    candidates.emplace_back("/tmp");
    std::error_code ec;
    // The output's own folder, made absolute, is the last choice.
    const fs::path beside = fs::absolute(output, ec).parent_path();
    if (!ec && !beside.empty())
        candidates.push_back(beside);
    for (const fs::path& base : candidates) {
        if (!fs::is_directory(base, ec))
            continue;
        std::string pattern = (base / "pictavo-probe-XXXXXX").string();
        // mkdtemp fills the six X's in place and creates the folder, so the returned path is the
        // one made; a base where it fails is skipped for the next.
        if (::mkdtemp(pattern.data()))
            return pattern;
    }
    return {};
}

} // namespace

// Takes a format already accepted by parseRenderOptions; it returns kExitFailed when the engine or
// a scratch folder is missing, and kExitUsage when the names do not open.
CheckResult checkEncoderNames(const MediaFormat& format, const fs::path& output, const std::u16string& enginePath) {
    CFFEngineWrapper engine;
    if (!engine.Load(enginePath.c_str(), nullptr))
        return {kExitFailed, "cannot load the codec engine " + pt::toUtf8(enginePath)};
    // Probe in a scratch folder so that nothing appears beside the real output.
    std::error_code ec;
    const fs::path folder = makeProbeFolder(output);
    if (folder.empty())
        return {kExitFailed, "cannot make a temporary folder in $TMPDIR, /tmp or beside " + quoted(output)};
    // The probe file carries the output's extension inside the scratch folder.
    const std::string probe = (folder / ("probe" + output.extension().string())).string();
    auto opens = [&](int32_t mask) {
        FFEncodeParams p{};
        p.size = sizeof p;
        p.streamMask = mask;
        std::memcpy(p.formatName, format.formatName, sizeof p.formatName);
        std::memcpy(p.videoCodecName, format.videoCodecName, sizeof p.videoCodecName);
        std::memcpy(p.audioCodecName, format.audioCodecName, sizeof p.audioCodecName);
        p.bpp32 = 1;
        p.width = format.width;
        p.height = format.height;
        p.videoBitRate = format.videoBitRate;
        // A rate of 0, meaning keep the source rate, is probed as 25000, i.e. 25 fps.
        p.frameRate1000 = format.frameRate1000 > 0 ? format.frameRate1000 : 25000;
        p.sampleRate = format.sampleRate;
        p.audioBitRate = format.audioBitRate;
        p.channels = format.channels;
        std::memcpy(p.extra, format.extra, sizeof p.extra);
        IFFEncodeEngine* encoder = nullptr;
        if (engine.CreateEncodeEngine(&encoder) != 0 || !encoder)
            return false;
        const bool ok = encoder->Open(probe.c_str(), &p) >= 0;
        // Closed and destroyed whether or not Open succeeded; the probe file is left for the
        // folder removal.
        encoder->Close();
        encoder->Destroy();
        return ok;
    };
    const bool video = !format.audioOnly;
    const int32_t all = video ? (kFFStreamVideo | kFFStreamAudio) : kFFStreamAudio;
    CheckResult result;
    // When the full set of streams fails, each stream is tried alone to tell which name is at
    // fault. If video opens alone but audio does not, the audio codec is named; if neither opens,
    // the format is blamed.
    if (!opens(all)) {
        const std::string fmt = format.formatName, vc = format.videoCodecName, ac = format.audioCodecName;
        const bool audioOk = opens(kFFStreamAudio);
        const bool videoOk = video && opens(kFFStreamVideo);
        result.exitCode = kExitUsage;
        if (video && audioOk && !videoOk)
            result.error = "the video codec '" + vc + "' is unknown or cannot go into the format '" + fmt + "'";
        else if (video && videoOk && !audioOk)
            result.error = "the audio codec '" + ac + "' is unknown or cannot go into the format '" + fmt + "'";
        else if (!video)
            result.error = "the format '" + fmt + "' with the audio codec '" + ac + "' cannot be written";
        else
            result.error = "the format '" + fmt + "' is unknown or takes neither '" + vc + "' nor '" + ac + "'";
    }
    // Runs on both outcomes, and its error is ignored.
    fs::remove_all(folder, ec);
    return result;
}

std::string formatProfileList(const ProfileStore& store) {
    std::ostringstream out;
    // Profiles already shown under some group, so that those in no group can be listed once under
    // 'Other'.
    std::set<const ProfileSetting*> listed;
    for (int32_t g = 0; g < store.groupCount(); ++g) {
        const ProfileGroup* group = store.groupAt(g);
        out << pt::toUtf8(group->name) << (group->userGroup ? " (your profiles)" : "") << "\n";
        int count = 0;
        for (int32_t i = 0; i < store.profileCount(); ++i) {
            const ProfileSetting* p = store.profileAt(i);
            // A profile in several groups appears under each of them.
            if (std::find(p->groups.begin(), p->groups.end(), group->id) == p->groups.end())
                continue;
            out << "  " << pt::toUtf8(p->name) << "  (" << describe(*p) << ")\n";
            listed.insert(p);
            ++count;
        }
        if (count == 0)
            out << "  (none)\n";
    }
    bool header = false;
    for (int32_t i = 0; i < store.profileCount(); ++i) {
        const ProfileSetting* p = store.profileAt(i);
        if (listed.count(p))
            continue;
        // The 'Other' heading is printed only once, and only if at least one profile belongs to no
        // group.
        if (!header)
            out << "Other\n";
        header = true;
        out << "  " << pt::toUtf8(p->name) << "  (" << describe(*p) << ")\n";
    }
    return out.str();
}

// The defaults it states are those of defaultRenderFormat, and the lower limit of 4 for
// --picture-seconds is the one parseRenderOptions enforces.
std::string renderUsage() {
    return "Usage:\n"
           "  pictavo-render PROJECT.ptprj -o OUT.mp4 [options]\n"
           "  pictavo-render --slideshow FOLDER [--music FILE] [--caption TEXT]... -o OUT.mp4\n"
           "                 [--picture-seconds N] [--fit MODE] [--save-project P.ptprj] [options]\n"
           "  pictavo-render --list-profiles\n"
           "\n"
           "A slideshow shows the pictures and videos of FOLDER in name order, pictures for 5 seconds\n"
           "(or N, from 4), with a transition after each; the music plays beneath (cut to the pictures' "
           "length).\n"
           "Each --caption is shown for 5 seconds; several are spread over the show in their order.\n"
           "--fit tells how pictures and videos of another shape than the movie's are shown: blur (the\n"
           "default: whole, over a blurred copy of themselves), fit (whole, with black bars), fill (the\n"
           "frame covered, cut at the centre) or stretch.\n"
           "\n"
           "Output options (default: MP4, H.264 1280x720 25 fps 4000k, AAC 128k 44100 Hz stereo):\n"
           "  -o, --output FILE  the movie file to write\n"
           "  --profile NAME     start from an output profile (see --list-profiles)\n"
           "  --size WxH         picture size, e.g. 1280x720\n"
           "  --fps N            frames per second, e.g. 25, 29.97 or 30000/1001; 'source' keeps the "
           "project's\n"
           "  --vcodec NAME      video encoder, e.g. libx264\n"
           "  --vbitrate N       video bit rate, e.g. 4000k\n"
           "  --acodec NAME      audio encoder, e.g. aac\n"
           "  --abitrate N       audio bit rate, e.g. 128k\n"
           "  --rate HZ          audio sample rate, e.g. 44100\n"
           "  --channels N       audio channels, e.g. 2\n"
           "  --format NAME      container, e.g. mp4 (else the output's extension tells: .mp4 .mkv .webm "
           ".avi ...)\n"
           "  -q, --quiet        no progress display\n"
           "  -h, --help         show this help and exit\n"
           "Options given beside --profile override its values.\n"
           "\n"
           "Ctrl-C stops the export and leaves no partial file. Exit codes: 0 done, 1 the export failed,\n"
           "2 bad options, 3 a missing or unreadable input, 4 the output cannot be written, 130 stopped.\n";
}

} // namespace pictavo::render
