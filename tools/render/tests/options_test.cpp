// The converter's command line: defaults, profiles with overriding options, the errors and their
// exit codes, the file checks and the codec engine's verdict on names.
#include "component/text.h"
#include "option_file/profile_store.h"
#include "render/output_guard.h"
#include "render/render_options.h"
#include "unprivileged.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace pictavo::render;

namespace {

// Its own root, render-options, keeps these folders apart from the process tests' render-cli; what
// an earlier run left is removed first.
fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "render-options" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Without a store, the third argument is the text given when --profile has nowhere to look; the
// usage table below expects it as 'no store in this test'.
ParsedOptions parse(std::vector<std::string> args, const ProfileStore* store = nullptr) {
    return parseRenderOptions(args, store, "no store in this test");
}

// The module and store are made once for every test of the suite; the store is made after the
// module and deleted before it. Its second folder is a freshly emptied scratch, so no profile left
// by an earlier run shows up.
class ProfilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = new OptionFileModule(PICTAVO_APP_DIR);
        ASSERT_TRUE(module->loaded()) << module->error();
        store = new ProfileStore({pictavoDataFolder(PICTAVO_APP_DIR), scratch("user-config")});
        ASSERT_TRUE(store->load()) << store->lastError();
    }
    static void TearDownTestSuite() {
        delete store;
        delete module;
    }
    static inline OptionFileModule* module = nullptr;
    static inline ProfileStore* store = nullptr;
};

// With only a project and an output, the fields hold the built-in defaults; frameRate1000 is
// frames per second times 1000, so 25 fps is 25000.
TEST(RenderOptionsTest, DefaultsAreAnMp4H264AacMovieAt720p) {
    const ParsedOptions r = parse({"show.ptprj", "-o", "out.mp4"});
    ASSERT_EQ(r.exitCode, kExitOk) << r.error;
    const MediaFormat& f = r.options.format;
    EXPECT_EQ(r.options.mode, RenderMode::Project);
    EXPECT_EQ(r.options.project, "show.ptprj");
    EXPECT_EQ(r.options.output, "out.mp4");
    EXPECT_STREQ(f.formatName, "mp4");
    EXPECT_STREQ(f.videoCodecName, "libx264");
    EXPECT_STREQ(f.audioCodecName, "aac");
    EXPECT_EQ(f.audioOnly, 0);
    EXPECT_EQ(f.width, 1280);
    EXPECT_EQ(f.height, 720);
    EXPECT_EQ(f.frameRate1000, 25000);
    EXPECT_EQ(f.videoBitRate, 4000000);
    EXPECT_EQ(f.audioBitRate, 128000);
    EXPECT_EQ(f.sampleRate, 44100);
    EXPECT_EQ(f.channels, 2);
    EXPECT_FALSE(r.options.quiet);
}

// Mixes '--name value' and '--name=value'. Worked values: 30000/1001 fps is 29.97, stored as
// 29970; 1.5M is 1,500,000 bit/s; 96k is 96,000. The explicit --format matroska agrees with the
// .mkv extension, so no mismatch is raised.
TEST(RenderOptionsTest, SingleOptionsSetTheirFieldInEitherSpelling) {
    const ParsedOptions r = parse({"--size", "640x480", "--fps=30000/1001", "--vcodec", "libx265", "--vbitrate=1.5M",
                                   "--acodec", "libopus", "--abitrate", "96k", "--rate", "48000", "--channels=1",
                                   "--format", "matroska", "-q", "p.ptprj", "--output=o.mkv"});
    ASSERT_EQ(r.exitCode, kExitOk) << r.error;
    const MediaFormat& f = r.options.format;
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
    EXPECT_EQ(f.frameRate1000, 29970);
    EXPECT_STREQ(f.videoCodecName, "libx265");
    EXPECT_EQ(f.videoBitRate, 1500000);
    EXPECT_STREQ(f.audioCodecName, "libopus");
    EXPECT_EQ(f.audioBitRate, 96000);
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_STREQ(f.formatName, "matroska");
    EXPECT_TRUE(r.options.quiet);
    EXPECT_EQ(r.options.output, "o.mkv");
    // 'source' is accepted and stored as a frame rate of 0.
    EXPECT_EQ(parse({"p", "-o", "o", "--fps", "source"}).options.format.frameRate1000, 0);
}

TEST(RenderOptionsTest, SlideshowModeTakesAFolderMusicCaptionAndProjectToSave) {
    const ParsedOptions r = parse({"--slideshow", "pics", "--music", "m.mp3", "--caption", "Été à Nice", "-o", "o.mp4",
                                   "--save-project", "s.ptprj", "--caption=Second", "--picture-seconds", "6.5"});
    ASSERT_EQ(r.exitCode, kExitOk) << r.error;
    EXPECT_EQ(r.options.mode, RenderMode::Slideshow);
    EXPECT_EQ(r.options.folder, "pics");
    EXPECT_EQ(r.options.music, "m.mp3");
    EXPECT_EQ(r.options.captions, (std::vector<std::string>{"Été à Nice", "Second"})) << "captions repeat, in order";
    EXPECT_EQ(r.options.saveProject, "s.ptprj");
    // 6.5 seconds becomes 65,000,000, so picture durations count 10,000,000 units per second.
    EXPECT_EQ(r.options.pictureDuration, 65000000);
    EXPECT_EQ(parse({"--slideshow", "pics", "-o", "o.mp4"}).options.pictureDuration, 0) << "0: the builder's default";
    // With no --fit the mode is BlurFill; the loop below checks that each of the four names maps
    // to its own mode.
    EXPECT_EQ(r.options.fit, pt::settings::FitMode::BlurFill) << "a person's first default";
    for (const auto& [name, mode] : {std::pair{"stretch", pt::settings::FitMode::Stretch},
                                     std::pair{"fit", pt::settings::FitMode::Fit},
                                     std::pair{"fill", pt::settings::FitMode::Fill},
                                     std::pair{"blur", pt::settings::FitMode::BlurFill}})
        EXPECT_EQ(parse({"--slideshow", "pics", "-o", "o.mp4", "--fit", name}).options.fit, mode) << name;
}

// Every case must give the usage exit code and one line containing its message. Worked limits:
// 1281x720 and 4000x3000 are refused sizes; 3.9 picture seconds is under the floor of 4; 4M audio
// is 4000 kbit/s, above 1536; 2k video is below 10 kbit/s; ac3 at 640k exceeds 448 kbps.
TEST(RenderOptionsTest, BadCommandLinesGiveOneLineAndTheUsageExitCode) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"p.ptprj"}, "no output file"},
        {{"-o", "o.mp4"}, "no project given"},
        {{"a.ptprj", "b.ptprj", "-o", "o.mp4"}, "more than one project"},
        {{"p", "-o"}, "-o needs a value"},
        {{"p", "-o", "o", "--bogus"}, "unknown option --bogus"},
        {{"p", "-o", "o", "--quiet=yes"}, "takes no value"},
        {{"p", "-o", "o", "--size", "1281x720"}, "Please input valid resolution"},
        {{"p", "-o", "o", "--size", "4000x3000"}, "Please input valid resolution"},
        {{"p", "-o", "o", "--fps", "0.5"}, "--fps 0.5"},
        {{"p", "-o", "o", "--fps", "25fps"}, "--fps 25fps"},
        {{"p", "-o", "o", "--vbitrate", "fast"}, "--vbitrate fast"},
        {{"p", "-o", "o", "--abitrate", "-128k"}, "--abitrate -128k"},
        {{"p", "-o", "o", "--rate", "44.1k"}, "--rate 44.1k"},
        {{"p", "-o", "o", "--channels", "0"}, "--channels 0"},
        {{"p", "-o", "o", "--vcodec", "x264; rm -rf"}, "not a codec or format name"},
        {{"p", "-o", "o", "--size", "640x480", "--size", "320x240"}, "given twice"},
        {{"p", "-o", "o", "--music", "m.mp3"}, "go with --slideshow"},
        {{"p", "-o", "o", "--picture-seconds", "6"}, "go with --slideshow"},
        {{"p", "-o", "o", "--fit", "fill"}, "go with --slideshow"},
        {{"--slideshow", "d", "-o", "o", "--fit", "zoom"}, "--fit zoom: give stretch, fit, fill or blur"},
        {{"--slideshow", "d", "-o", "o", "--picture-seconds", "3.9"},
         "--picture-seconds 3.9: give seconds from 4"},
        {{"--slideshow", "d", "-o", "o", "--picture-seconds", "nan"}, "--picture-seconds nan"},
        {{"--slideshow", "dir", "p.ptprj", "-o", "o"}, "takes no project"},
        {{"p", "-o", "o.mp4", "--acodec", "ac3", "--abitrate", "640k"},
         "Audio Bitrate is larger than 448 kbps."},
        {{"p", "-o", "o.mp4", "--abitrate", "4M"},
         "the audio bit rate 4000 kbit/s is outside 8 kbit/s to 1536 kbit/s"},
        {{"p", "-o", "o.mp4", "--vbitrate", "2k"}, "the video bit rate 2 kbit/s is outside 10 kbit/s"},
        // The container comes from the extension when nothing else says; a mismatch is refused.
        {{"p", "-o", "movie"}, "the output name 'movie' has no extension, so the kind of movie is not known"},
        {{"p", "-o", "movie.xyz"}, "ends in '.xyz', a kind of file that cannot be written"},
        {{"p", "-o", "movie.mkv", "--format", "mp4"}, "ends in '.mkv', which is not a mp4 file"},
        {{"p", "-o", "o", "--profile", "Anything"}, "no store in this test"},
        {{"--list-profiles", "p.ptprj"}, "takes no project"},
    };
    // The message is matched as a substring, and no case may yield an error that spans lines.
    for (const auto& c : cases) {
        const ParsedOptions r = parse(c.args);
        EXPECT_EQ(r.exitCode, kExitUsage) << c.message;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << "got: " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
    // --help alone reaches Help mode even though it names neither a project nor an output.
    EXPECT_EQ(parse({"--help"}).options.mode, RenderMode::Help);

    // With no --format, the output's extension picks the container and its codecs regardless of
    // case, as MOVIE.AVI shows; mp3 turns audioOnly on yet leaves the video codec name at libx264.
    // An explicit --format is stored as given, so 'mkv' stays 'mkv'. args[2] is the output name in
    // every row.
    const struct {
        std::vector<std::string> args;
        const char* format;
        int audioOnly;
        const char* vcodec;
        const char* acodec;
    } containers[] = {
        {{"p", "-o", "movie.mkv"}, "matroska", 0, "libx264", "aac"},
        {{"p", "-o", "MOVIE.AVI"}, "avi", 0, "mpeg4", "libmp3lame"},
        {{"p", "-o", "movie.webm"}, "webm", 0, "libvpx-vp9", "libopus"},
        {{"p", "-o", "song.mp3"}, "mp3", 1, "libx264", "libmp3lame"},
        {{"p", "-o", "movie.mkv", "--vcodec", "libx265"}, "matroska", 0, "libx265", "aac"},
        {{"p", "-o", "movie", "--format", "matroska"}, "matroska", 0, "libx264", "aac"},
        {{"p", "-o", "movie.mkv", "--format", "mkv"}, "mkv", 0, "libx264", "aac"},
    };
    for (const auto& c : containers) {
        const ParsedOptions r = parse(c.args);
        ASSERT_EQ(r.exitCode, kExitOk) << c.args[2] << ": " << r.error;
        EXPECT_STREQ(r.options.format.formatName, c.format) << c.args[2];
        EXPECT_EQ(r.options.format.audioOnly, c.audioOnly) << c.args[2];
        EXPECT_STREQ(r.options.format.videoCodecName, c.vcodec) << c.args[2];
        EXPECT_STREQ(r.options.format.audioCodecName, c.acodec) << c.args[2];
    }
    // --list-profiles alone needs neither a project nor an output.
    EXPECT_EQ(parse({"--list-profiles"}).options.mode, RenderMode::ListProfiles);
}

// The named profile supplies the container, both codecs, 30 fps as 30000 and 48000 Hz.
TEST_F(ProfilesTest, AProfileFillsTheRecordAndSingleOptionsOverrideItsFields) {
    ParsedOptions r = parse({"--profile", "WebM VP9/Opus 720p", "p", "-o", "o.webm"}, store);
    ASSERT_EQ(r.exitCode, kExitOk) << r.error;
    EXPECT_STREQ(r.options.format.formatName, "webm");
    EXPECT_STREQ(r.options.format.videoCodecName, "libvpx-vp9");
    EXPECT_STREQ(r.options.format.audioCodecName, "libopus");
    EXPECT_EQ(r.options.format.frameRate1000, 30000);
    EXPECT_EQ(r.options.format.sampleRate, 48000);

    // The override stands before the profile on the line and still wins; the rest stays the profile's.
    r = parse({"--size", "640x360", "--abitrate", "64k", "--profile", "webm vp9/opus 720p", "p", "-o", "o.webm"}, store);
    // The name was given all in lower case and still found the profile; size and audio rate come
    // from the options, the video bit rate 2,500,000 from the profile.
    ASSERT_EQ(r.exitCode, kExitOk) << r.error;
    EXPECT_EQ(r.options.format.width, 640);
    EXPECT_EQ(r.options.format.height, 360);
    EXPECT_EQ(r.options.format.audioBitRate, 64000);
    EXPECT_EQ(r.options.format.videoBitRate, 2500000);
    EXPECT_STREQ(r.options.format.videoCodecName, "libvpx-vp9");

    // An audio-only profile sets audioOnly to 1 with the mp3 container.
    r = parse({"--profile", "MP3 audio", "p", "-o", "o.mp3"}, store);
    ASSERT_EQ(r.exitCode, kExitOk) << r.error;
    EXPECT_EQ(r.options.format.audioOnly, 1);
    EXPECT_STREQ(r.options.format.formatName, "mp3");

    // An unknown profile name is a usage error whose message quotes the name.
    r = parse({"--profile", "No such profile", "p", "-o", "o.mp4"}, store);
    EXPECT_EQ(r.exitCode, kExitUsage);
    EXPECT_NE(r.error.find("no output profile named 'No such profile'"), std::string::npos) << r.error;
}

// Group headers are lines of their own, and profiles follow indented two spaces with a summary in
// parentheses. Each profile line is searched from its group's header onward, so it must come after
// that header. The user group is listed although the user folder is empty.
TEST_F(ProfilesTest, ListingShowsEveryGroupWithItsProfiles) {
    const std::string text = formatProfileList(*store);
    const size_t hd = text.find("HD video\n");
    const size_t audio = text.find("Audio only\n");
    ASSERT_NE(hd, std::string::npos) << text;
    ASSERT_NE(audio, std::string::npos) << text;
    const size_t p720 = text.find("  MP4 H.264/AAC 720p 25 fps  (mp4, libx264 1280x720 25 fps, aac)\n", hd);
    EXPECT_NE(p720, std::string::npos) << text;
    const size_t mp3 = text.find("  MP3 audio  (mp3, libmp3lame)\n", audio);
    EXPECT_NE(mp3, std::string::npos) << text;
    EXPECT_NE(text.find("My profiles (your profiles)\n"), std::string::npos) << text;
}

// Builds a folder of awkward destinations: a FIFO, a link to /dev/null, a link to a folder, two
// links naming each other, a relative link to the project and a second hard-linked name for the
// song.
TEST(RenderFilesTest, InputsMustBeReadableAndTheDestinationWritable) {
    const fs::path dir = scratch("files");
    const fs::path project = dir / "p.ptprj";
    std::ofstream(project) << "<Pictavo/>";
    fs::create_directory(dir / "pics");
    std::ofstream(dir / "song.mp3") << "sound";
    ::mkfifo((dir / "fifo").c_str(), 0600);
    fs::create_symlink("/dev/null", dir / "to-null");
    fs::create_symlink(dir / "pics", dir / "to-folder");
    // loop-a names loop-b and loop-b names loop-a, so resolving either never ends.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    fs::create_symlink("p.ptprj", dir / "to-project");
    // The hard link gives the same file two names, which only a comparison by identity catches.
    fs::create_hard_link(dir / "song.mp3", dir / "same-song.mp3");
    // The files alone: the output name is parsed as a movie name, then set as given.
    auto check = [](std::vector<std::string> args) {
        // The real output name is set aside and '-o' gets movie.mp4, so parsing passes its
        // extension checks even for names such as fifo or pics; the real name is put back before
        // checkRenderFiles. When -o is missing or last, the output is empty and the arguments are
        // parsed as given.
        const auto o = std::find(args.begin(), args.end(), "-o");
        const std::string output = o + 1 < args.end() ? o[1] : "";
        if (o + 1 < args.end())
            o[1] = "movie.mp4";
        ParsedOptions r = parse(args);
        EXPECT_EQ(r.exitCode, kExitOk) << r.error;
        r.options.output = output;
        return checkRenderFiles(r.options);
    };
    EXPECT_EQ(check({project, "-o", dir / "out.mp4"}).exitCode, kExitOk);
    EXPECT_EQ(check({"--slideshow", dir / "pics", "-o", dir / "out.mp4"}).exitCode, kExitOk);
    {
        // A link to a movie elsewhere: the movie it names is the one replaced, in its own folder.
        fs::create_directory(dir / "elsewhere");
        std::ofstream(dir / "elsewhere" / "old.mp4") << "old";
        fs::create_symlink(fs::path("elsewhere") / "old.mp4", dir / "link.mp4");
        const ParsedOptions r = parse({project, "-o", dir / "link.mp4"});
        // checkRenderFiles fills the target with the canonical name of the file the link finally
        // names, and whether that file already exists.
        OutputTarget target;
        ASSERT_EQ(checkRenderFiles(r.options, &target).exitCode, kExitOk);
        EXPECT_EQ(target.resolved, fs::canonical(dir / "elsewhere" / "old.mp4"));
        EXPECT_TRUE(target.exists);
    }

    // Inputs fail with kExitInput, destinations with kExitOutput, and an output that collides with
    // --save-project with kExitUsage. Worked: dir/pics/../o.mp4 is the same file as dir/o.mp4,
    // hence 'same file'; dir/pics/../song.mp3 is the music input, hence 'is the input'.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{dir / "missing.ptprj", "-o", dir / "o.mp4"}, kExitInput, "does not exist"},
        {{dir, "-o", dir / "o.mp4"}, kExitInput, "is a folder"},
        {{"--slideshow", dir / "nopics", "-o", dir / "o.mp4"}, kExitInput, "does not exist"},
        {{"--slideshow", dir / "pics", "--music", dir / "no.mp3", "-o", dir / "o.mp4"},
         kExitInput,
         "music file"},
        {{project, "-o", dir / "nofolder" / "o.mp4"}, kExitOutput, "does not exist"},
        {{project, "-o", dir / "pics"}, kExitOutput, "is a folder"},
        {{project, "-o", project}, kExitOutput, "is the input"},
        {{"--slideshow", dir / "pics", "-o", dir / "o.mp4", "--save-project", dir / "o.mp4"},
         kExitUsage,
         "same file"},
        // Only a regular file or a new name is written; links are followed to what they name.
        {{project, "-o", dir / "fifo"}, kExitOutput, "is a FIFO"},
        {{project, "-o", dir / "to-null"}, kExitOutput, "is a device"},
        {{project, "-o", dir / "to-folder"}, kExitOutput, "is a folder"},
        {{project, "-o", dir / "loop-a"}, kExitOutput, "loop of symbolic links"},
        {{project, "-o", dir / "to-project"}, kExitOutput, "is the input"},
        // Inputs are compared by identity, however they are spelled.
        {{"--slideshow", dir / "pics", "--music", dir / "song.mp3", "-o", dir / "same-song.mp3"},
         kExitOutput,
         "is the input"},
        {{"--slideshow", dir / "pics", "--music", dir / "song.mp3", "-o", dir / "o.mp4", "--save-project",
          dir / "pics" / ".." / "song.mp3"},
         kExitOutput,
         "is the input"},
        {{"--slideshow", dir / "pics", "-o", dir / "o.mp4", "--save-project", dir / "pics" / ".." / "o.mp4"},
         kExitUsage,
         "same file"},
        // Inputs must be regular files; an empty name is a missing input.
        {{"--slideshow", dir / "pics", "--music", dir / "fifo", "-o", dir / "o.mp4"},
         kExitInput,
         "not a regular file (a FIFO)"},
        {{dir / "fifo", "-o", dir / "o.mp4"}, kExitInput, "not a regular file"},
        {{"--slideshow", dir / "pics", "--music", "", "-o", dir / "o.mp4"},
         kExitInput,
         "no music file given"},
        {{"", "-o", dir / "o.mp4"}, kExitInput, "no project given"},
    };
    for (const auto& c : cases) {
        const CheckResult r = check(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.message << ": " << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }

    // Access rights, which hold back only an unprivileged user: checked as one (see unprivileged.h).
    const fs::path locked = dir / "locked", shut = dir / "shut";
    fs::create_directory(locked);
    fs::create_directory(shut);
    std::ofstream(dir / "protected.mp4") << "an older movie";
    std::ofstream(dir / "protected.ptprj") << "<Pictavo/>";
    unprivileged::run({dir}, dir / "home", [&] {
        // These changes are made inside the callback given to unprivileged::run. locked keeps read
        // and search but loses write, so nothing can be made in it; shut is write-only, so it
        // cannot be listed; the two protected files are read-only; the project loses every right.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(shut, fs::perms::owner_write);
        for (const char* name : {"protected.mp4", "protected.ptprj"})
            fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read);
        fs::permissions(project, fs::perms::none);
        const struct {
            std::vector<std::string> args;
            int code;
            const char* message;
        } rights[] = {
            {{project, "-o", dir / "o.mp4"}, kExitInput, "permission denied"},
            {{"--slideshow", shut, "-o", dir / "o.mp4"}, kExitInput, "cannot read the folder"},
            {{"--slideshow", dir / "pics", "-o", locked / "o.mp4"}, kExitOutput, "cannot write into the folder"},
            {{"--slideshow", dir / "pics", "-o", dir / "protected.mp4"}, kExitOutput, "it is write-protected"},
            {{"--slideshow", dir / "pics", "-o", dir / "o.mp4", "--save-project", dir / "protected.ptprj"},
             kExitOutput,
             "it is write-protected"},
        };
        for (const auto& c : rights) {
            const CheckResult r = check(c.args);
            EXPECT_EQ(r.exitCode, c.code) << c.message << ": " << r.error;
            EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        }
        // Gives the owner back the rights taken from the project and both folders before the
        // callback ends.
        fs::permissions(project, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(locked, fs::perms::owner_all);
        fs::permissions(shut, fs::perms::owner_all);
    });
}

// The engine library's path is passed as UTF-16; the default format must pass before the failing
// names are tried.
TEST(EncoderNamesTest, TheCodecEngineNamesWhatItCannotWrite) {
    const std::u16string engine = pt::toUtf16(PICTAVO_APP_DIR "/libFFEngine.so");
    const fs::path out = scratch("names") / "o.mp4";
    // With --format the output is plain 'o', since a name such as o.mp4 would clash with the
    // chosen format at parse time. --format webm alone keeps the default libx264 and aac, which is
    // why that case names both.
    auto with = [](std::vector<std::string> extra) {
        const bool format = std::find(extra.begin(), extra.end(), "--format") != extra.end();
        std::vector<std::string> args = {"p", "-o", format ? "o" : "o.mp4"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ParsedOptions r = parse(args);
        EXPECT_EQ(r.exitCode, kExitOk) << r.error;
        return r.options.format;
    };
    EXPECT_EQ(checkEncoderNames(defaultRenderFormat(), out, engine).exitCode, kExitOk);
    const struct {
        std::vector<std::string> extra;
        const char* message;
    } cases[] = {
        {{"--vcodec", "nosuchvideo"}, "video codec 'nosuchvideo'"},
        {{"--acodec", "nosuchaudio"}, "audio codec 'nosuchaudio'"},
        {{"--format", "nosuchformat"}, "format 'nosuchformat'"},
        {{"--format", "webm", "--vcodec", "libvpx-vp9", "--acodec", "aac"}, "audio codec 'aac' is unknown or cannot go into the format 'webm'"},
        {{"--format", "webm"}, "format 'webm' is unknown or takes neither 'libx264' nor 'aac'"},
    };
    for (const auto& c : cases) {
        const CheckResult r = checkEncoderNames(with(c.extra), out, engine);
        EXPECT_EQ(r.exitCode, kExitUsage) << c.message;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
    // Probing the engine leaves neither the destination nor its .part file behind.
    EXPECT_FALSE(fs::exists(out)) << "probing writes nothing beside the destination";
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
    // An engine library that cannot be found gives kExitFailed, not the usage code that a bad name
    // gets.
    EXPECT_EQ(checkEncoderNames(defaultRenderFormat(), out, u"/nonexistent/libFFEngine.so").exitCode, kExitFailed);
}

// The probe's scratch folder never follows an unusable $TMPDIR into the working folder: a relative
// or missing $TMPDIR falls back to /tmp, even when the working folder cannot be written (here it
// has been removed, which stops even root from writing into it).
TEST(EncoderNamesTest, AnUnusableTmpdirFallsBackToTmp) {
    const std::u16string engine = pt::toUtf16(PICTAVO_APP_DIR "/libFFEngine.so");
    const fs::path out = scratch("tmpdir") / "o.mp4";
    const fs::path gone = scratch("tmpdir-gone-cwd");
    const fs::path here = fs::current_path();
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmp = saved ? saved : "";
    // The working folder is entered first and then removed, so the process runs in a folder that
    // no longer exists and cannot be written into.
    fs::current_path(gone);
    fs::remove(gone);
    // Three unusable values: a relative name, an absolute folder that does not exist, and an empty
    // value.
    for (const char* tmpdir : {"relative-tmp", "/nonexistent/tmp", ""}) {
        SCOPED_TRACE(tmpdir);
        ::setenv("TMPDIR", tmpdir, 1);
        const CheckResult r = checkEncoderNames(defaultRenderFormat(), out, engine);
        EXPECT_EQ(r.exitCode, kExitOk) << r.error;
    }
    // The working folder and TMPDIR are restored before the checks below, whether or not TMPDIR
    // was set.
    fs::current_path(here);
    if (saved)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The relative name must not have been made as a folder under the original working folder.
    EXPECT_FALSE(fs::exists(here / "relative-tmp"));
    // The destination's folder must hold no entry at all after the three probes.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 0)
        << "nothing is left beside the destination";
}

} // namespace
