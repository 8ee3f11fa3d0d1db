// pictavo-render run as a process, the way a person or a script runs it: a slideshow exported and
// checked with ffprobe, the saved project exported again through a profile, the one-line errors
// and their exit codes, and Ctrl-C leaving nothing behind. Fixtures are made here with ffmpeg.
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>

#include "cli_process.h"
#include "unprivileged.h"

namespace {

using namespace clitest;

// Two 5-second pictures and a 4-second clip with sound (starting at 0, 3 and 6 seconds: a
// 10-second show), and 3 seconds of music; exported once as a slideshow at 320 x 240 with the
// project saved beside it.
class RenderCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new fs::path(scratch("show"));
        media = new fs::path(*dir / "media");
        fs::create_directory(*media);
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x480", "-frames:v", "1", (*media / "a.png").string()});
        ffmpeg({"-f", "lavfi", "-i", "mandelbrot=s=480x640", "-frames:v", "1", (*media / "b.jpg").string()});
        ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=4", "-f", "lavfi", "-i", "sine=f=440:d=4", "-c:v",
                "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", (*media / "c.mp4").string()});
        ffmpeg({"-f", "lavfi", "-i", "sine=f=660:d=3", (*dir / "music.mp3").string()});
        movie = new fs::path(*dir / "show.mp4");
        project = new fs::path(*dir / "show.ptprj");
        first = new Outcome(render({"--slideshow", media->string(), "--music", (*dir / "music.mp3").string(), "--caption",
                                "Hello", "--caption", "World", "--size", "320x240", "-o", movie->string(),
                                "--save-project", project->string()}));
    }
    static void TearDownTestSuite() {
        delete first;
        delete project;
        delete movie;
        delete media;
        delete dir;
    }
    static inline fs::path* dir = nullptr;
    static inline fs::path* media = nullptr;
    static inline fs::path* movie = nullptr;
    static inline fs::path* project = nullptr;
    static inline Outcome* first = nullptr;
};

TEST_F(RenderCliTest, SlideshowExportHasTheShowsLengthAndBothStreams) {
    ASSERT_EQ(first->code, 0) << first->err;
    EXPECT_NE(first->err.find("progress 100%"), std::string::npos) << "plain progress lines off a terminal: " << first->err;
    EXPECT_NE(first->err.find("wrote " + movie->string()), std::string::npos) << first->err;
    const auto p = probe(*movie);
    EXPECT_EQ(field(p, "format.format_name").substr(0, 3), "mov") << "an MP4 file";
    EXPECT_NEAR(number(p, "format.duration"), 10.0, 0.05);
    EXPECT_EQ(field(p, "0.codec_type"), "video");
    EXPECT_EQ(field(p, "0.codec_name"), "h264");
    EXPECT_EQ(field(p, "0.width"), "320");
    EXPECT_EQ(field(p, "0.height"), "240");
    EXPECT_NEAR(number(p, "0.nb_read_frames"), 250, 1) << "10 s at 25 fps";
    EXPECT_EQ(field(p, "1.codec_type"), "audio");
    EXPECT_EQ(field(p, "1.codec_name"), "aac");
    EXPECT_EQ(field(p, "1.sample_rate"), "44100");
    EXPECT_EQ(field(p, "1.channels"), "2");
    EXPECT_EQ(listing(*dir), (std::vector<std::string>{"media", "music.mp3", "show.mp4", "show.ptprj"}))
        << "nothing else is left beside the movie";
}

TEST_F(RenderCliTest, SavedProjectExportsThroughAProfileWithAnOverride) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path avi = *dir / "out" / "show.avi";
    fs::create_directories(avi.parent_path());
    const Outcome r = render({project->string(), "--profile", "AVI MPEG-4/MP3 640x480", "--size", "320x240", "-q", "-o",
                          avi.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "--quiet prints nothing";
    const auto p = probe(avi);
    EXPECT_EQ(field(p, "format.format_name"), "avi");
    EXPECT_EQ(field(p, "0.codec_name"), "mpeg4");
    EXPECT_EQ(field(p, "0.width"), "320") << "the override wins over the profile's 640 x 480";
    EXPECT_EQ(field(p, "1.codec_name"), "mp3");
    EXPECT_NEAR(number(p, "format.duration"), 10.0, 0.1);
}

TEST_F(RenderCliTest, ListProfilesPrintsTheShippedProfiles) {
    const Outcome r = render({"--list-profiles"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  MP4 H.264/AAC 720p 25 fps  (mp4, libx264 1280x720 25 fps, aac)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Audio only\n"), std::string::npos) << r.out;
}

TEST_F(RenderCliTest, ErrorsAreOneLineWithTheirExitCodes) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path errors = scratch("errors");
    std::ofstream(errors / "garbage.ptprj") << "this is not a project";
    // A copy of the project whose picture has gone since.
    fs::create_directory(errors / "media");
    fs::copy_file(*media / "a.png", errors / "media" / "a.png");
    {
        std::ifstream in(*project);
        std::stringstream text;
        text << in.rdbuf();
        std::string xml = text.str();
        for (size_t at; (at = xml.find(media->string() + "/b.jpg")) != std::string::npos;)
            xml.replace(at, media->string().size() + 6, (errors / "media" / "gone.jpg").string());
        std::ofstream(errors / "moved.ptprj") << xml;
    }
    const std::string out = (errors / "o.mp4").string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{(errors / "none.ptprj").string(), "-o", out},
         3,
         "the project '" + (errors / "none.ptprj").string() + "' does not exist"},
        {{(errors / "garbage.ptprj").string(), "-o", out}, 3, "not a project file"},
        {{(errors / "moved.ptprj").string(), "-o", out},
         3,
         "the picture '" + (errors / "media" / "gone.jpg").string() + "' does not exist"},
        {{"--slideshow", (errors / "nothing").string(), "-o", out}, 3, "does not exist"},
        {{project->string(), "-o", out, "--vcodec", "nosuchcodec"}, 2, "the video codec 'nosuchcodec'"},
        {{project->string(), "-o", out, "--format", "nosuchformat"}, 2, "the format 'nosuchformat'"},
        {{project->string(), "-o", (errors / "no" / "folder" / "o.mp4").string()}, 4, "does not exist"},
        {{project->string(), "--format", "mp4", "-o", errors.string()}, 4, "is a folder"},
        {{project->string(), "-o", out, "--profile", "No such profile"},
         2,
         "no output profile named 'No such profile'"},
        {{project->string()}, 2, "no output file given"},
    };
    for (const auto& c : cases) {
        const Outcome r = render(c.args);
        EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
        expectOneLine(r, c.message);
    }
    EXPECT_FALSE(fs::exists(out)) << "no failed run writes the movie";
    EXPECT_EQ(listing(errors), (std::vector<std::string>{"garbage.ptprj", "media", "moved.ptprj"}));
}

TEST_F(RenderCliTest, AWriteFailurePartWayIsAFailureAndLeavesNoFile) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path full = scratch("full");
    const fs::path out = full / "o.mp4";
    // A file-size limit (100 blocks) makes the encoder's writes fail part way, as a full disk would.
    const Outcome r = run({"sh", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$@\"", kRender, project->string(),
                           "--size", "320x240", "-q", "-o", out.string()});
    EXPECT_EQ(r.code, 1) << r.err;
    expectOneLine(r, "writing '" + out.string() + "' failed");
    EXPECT_TRUE(listing(full).empty()) << "neither the movie nor a temporary file";
}

TEST_F(RenderCliTest, CtrlCStopsTheExportAndLeavesNoFileBehind) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path stop = scratch("stop");
    // A long show at full size, so that the export is surely under way when the signal comes.
    const fs::path movie = stop / "long.mp4";
    const fs::path existing = stop / "kept.mp4";
    std::ofstream(existing) << "an older movie";
    for (const fs::path& target : {movie, existing}) {
        SCOPED_TRACE(target.filename().string());
        Child child({kRender, "--slideshow", media->string(), "--picture-seconds", "60", "-o", target.string()});
        ASSERT_TRUE(child.waitForError("progress ", std::chrono::seconds(120))) << child.err();
        ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
        EXPECT_EQ(child.wait(), 130) << child.err();
        EXPECT_NE(child.err().find("pictavo-render: interrupted; no movie was written"), std::string::npos) << child.err();
    }
    EXPECT_EQ(listing(stop), (std::vector<std::string>{"kept.mp4"})) << "no movie, no temporary file";
    std::ifstream in(existing);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "an older movie") << "a file that was there before is left as it was";
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Files of a folder that are not the ones named: what a run left behind.
std::vector<std::string> leftovers(const fs::path& dir, std::vector<std::string> known) {
    std::vector<std::string> extra;
    for (const std::string& name : listing(dir))
        if (std::find(known.begin(), known.end(), name) == known.end())
            extra.push_back(name);
    return extra;
}

// Never destroy a file the user did not ask to replace: what the output name leads to, the inputs
// of the run, the permissions of a replaced movie, and what stopped and killed runs leave.
TEST_F(RenderCliTest, OutputsNeverDestroyWhatTheUserDidNotAskToReplace) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path d = scratch("keep");
    ASSERT_EQ(::mkfifo((d / "fifo.mp4").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", d / "null.mp4");
    fs::create_directory(d / "movies");
    std::ofstream(d / "movies" / "old.mp4") << "an older movie";
    fs::permissions(d / "movies" / "old.mp4",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(fs::path("movies") / "old.mp4", d / "link.mp4");
    const std::string picture = (*media / "a.png").string(), music = (*dir / "music.mp3").string();
    const std::string pictureBefore = contents(picture), musicBefore = contents(music);
    // What a run killed outright left behind (its process is gone), and a stranger's file.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string stale = ".old.rendering-" + std::to_string(dead) + "-a1b2c3.mp4";
    std::ofstream(d / "movies" / stale) << "stale";
    std::ofstream(d / "movies" / (stale + ".part")) << "stale";

    const std::string p = project->string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{p, "-o", (d / "fifo.mp4").string()}, 4, "is a FIFO (named pipe), not a file it may replace"},
        {{p, "-o", (d / "null.mp4").string()}, 4, "is a device, not a file it may replace"},
        {{p, "-o", (*media / "c.mp4").string()}, 4, "which the movie is made from"},
        {{p, "--format", "mp4", "-o", (*media / ".." / "media" / "b.jpg").string()},
         4,
         "which the movie is made from"},
        {{"--slideshow", media->string(), "--format", "mp4", "-o", picture},
         4,
         "which the movie is made from"},
        {{"--slideshow", media->string(), "--music", music, "-o", (d / "o.mp4").string(), "--save-project",
          (*dir / "." / "music.mp3").string()},
         4,
         "is the input"},
        {{p, "--format", "segment", "-o", (d / "o.mp4").string()}, 2, "the format 'segment'"},
        {{p, "--size", "320x240", "-q", "-o", (d / "link.mp4").string()}, 0, ""},
    };
    for (const auto& c : cases) {
        const Outcome r = render(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.err;
        if (c.code != 0)
            expectOneLine(r, c.message);
    }
    struct stat st {};
    EXPECT_EQ(::stat((d / "fifo.mp4").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left a FIFO";
    EXPECT_EQ(fs::read_symlink(d / "null.mp4"), "/dev/null");
    EXPECT_EQ(contents(picture), pictureBefore);
    EXPECT_EQ(contents(music), musicBefore);
    // The link still leads to the movie it named, which now holds the new movie with its old rights.
    EXPECT_TRUE(fs::is_symlink(d / "link.mp4"));
    EXPECT_EQ(field(probe(d / "movies" / "old.mp4"), "0.codec_name"), "h264");
    EXPECT_EQ(fs::status(d / "movies" / "old.mp4").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(listing(d / "movies"), (std::vector<std::string>{"old.mp4"})) << "stale temporaries are gone";
    EXPECT_EQ(leftovers(d, {"fifo.mp4", "null.mp4", "movies", "link.mp4"}), std::vector<std::string>{});
    EXPECT_EQ(leftovers(*media, {"a.png", "b.jpg", "c.mp4"}), std::vector<std::string>{});
}

// Every signal that would end the process stops the export as Ctrl-C does, and a second signal right
// after the first changes nothing: no movie, no temporary file, the old movie untouched.
TEST_F(RenderCliTest, EveryStopSignalLeavesNothingBehind) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const struct {
        int signal, second;
        const char* message;
    } cases[] = {
        {SIGHUP, 0, "stopped by SIGHUP; no movie was written"},
        {SIGQUIT, 0, "stopped by SIGQUIT; no movie was written"},
        {SIGTERM, 0, "stopped by SIGTERM; no movie was written"},
        {SIGINT, SIGINT, "interrupted; no movie was written"},
    };
    std::vector<std::unique_ptr<Child>> children;
    std::vector<fs::path> folders;
    for (const auto& c : cases) {
        folders.push_back(
            scratch(std::string("signal-") + std::to_string(c.signal) + "-" + std::to_string(c.second)));
        std::ofstream(folders.back() / "kept.mp4") << "an older movie";
        children.push_back(std::make_unique<Child>(
            std::vector<std::string>{kRender, "--slideshow", media->string(), "--picture-seconds", "60", "-o",
                                     (folders.back() / "kept.mp4").string()}));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        Child& child = *children[i];
        ASSERT_TRUE(child.waitForError("progress ", std::chrono::seconds(120))) << child.err();
        ASSERT_EQ(::kill(child.pid(), cases[i].signal), 0);
        if (cases[i].second) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(child.pid(), cases[i].second);
        }
        EXPECT_EQ(child.wait(), 130) << child.err();
        EXPECT_NE(child.err().find("pictavo-render: " + std::string(cases[i].message)), std::string::npos)
            << child.err();
        EXPECT_EQ(listing(folders[i]), (std::vector<std::string>{"kept.mp4"}));
        EXPECT_EQ(contents(folders[i] / "kept.mp4"), "an older movie");
    }
}

// The saved project with every occurrence of `from` replaced by `to`, written to `file`.
void writeProjectWith(const fs::path& source, const fs::path& file, const std::string& from,
                      const std::string& to) {
    std::string xml = contents(source);
    for (size_t at = 0; (at = xml.find(from, at)) != std::string::npos; at += to.size())
        xml.replace(at, from.size(), to);
    std::ofstream(file) << xml;
}

// Never hang: media that are not regular files are refused before anything opens them, pictures
// whose header claims a huge size and huge project files before they are read.
TEST_F(RenderCliTest, InputsThatCouldHangOrFloodAreRefusedUpFront) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path d = scratch("hang");
    ASSERT_EQ(::mkfifo((d / "fifo.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((d / "fifo.mp3").c_str(), 0600), 0);
    // A small JPEG whose header claims 60000 x 60000 pixels.
    ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1", (d / "huge.jpg").string()});
    std::string jpeg = contents(d / "huge.jpg");
    const size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = jpeg[sof + 7] = char(60000 >> 8);
    jpeg[sof + 6] = jpeg[sof + 8] = char(60000 & 0xff);
    std::ofstream(d / "huge.jpg", std::ios::binary | std::ios::trunc) << jpeg;
    fs::create_directory(d / "show");
    fs::copy_file(d / "huge.jpg", d / "show" / "huge.jpg");
    const std::string b = (*media / "b.jpg").string();
    writeProjectWith(*project, d / "fifo-picture.ptprj", b, (d / "fifo.jpg").string());
    writeProjectWith(*project, d / "huge-picture.ptprj", b, (d / "huge.jpg").string());
    writeProjectWith(*project, d / "fifo-texture.ptprj", "<Texture />",
                     "<Texture>" + (d / "fifo.jpg").string() + "</Texture>");
    writeProjectWith(*project, d / "fifo-music.ptprj", (*dir / "music.mp3").string(),
                     (d / "fifo.mp3").string());
    // A sparse file of 2 GB in the project's place.
    { std::ofstream(d / "sparse.ptprj"); }
    fs::resize_file(d / "sparse.ptprj", 2ull << 30);

    const std::string out = (d / "o.mp4").string();
    const std::string claims = "its header claims 60000 x 60000 pixels, more than the 120 megapixels";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{(d / "fifo-picture.ptprj").string(), "-o", out},
         3,
         "the picture '" + (d / "fifo.jpg").string() + "' is not a regular file (a FIFO)"},
        {{(d / "fifo-texture.ptprj").string(), "-o", out},
         3,
         "the caption texture '" + (d / "fifo.jpg").string() + "' is not a regular file (a FIFO)"},
        {{(d / "fifo-music.ptprj").string(), "-o", out},
         3,
         "the sound file '" + (d / "fifo.mp3").string() + "' is not a regular file (a FIFO)"},
        {{"--slideshow", media->string(), "--music", (d / "fifo.mp3").string(), "-o", out},
         3,
         "the music file '" + (d / "fifo.mp3").string() + "' is not a regular file (a FIFO)"},
        {{(d / "fifo.jpg").string(), "-o", out}, 3, "is not a regular file (a FIFO)"},
        {{(d / "huge-picture.ptprj").string(), "-o", out},
         3,
         "the picture '" + (d / "huge.jpg").string() + "' cannot be used: " + claims},
        {{"--slideshow", (d / "show").string(), "-o", out}, 3, "none of the pictures or videos"},
        {{(d / "sparse.ptprj").string(), "-o", out},
         3,
         "is 2048 MB, larger than a project file may be (64 MB)"},
    };
    for (const auto& c : cases) {
        const Outcome r = render(c.args);
        EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    const Outcome show = render({"--slideshow", (d / "show").string(), "-o", out});
    EXPECT_NE(show.err.find("left out 'huge.jpg': " + claims), std::string::npos) << show.err;
    EXPECT_EQ(leftovers(d, {"fifo.jpg", "fifo.mp3", "huge.jpg", "show", "fifo-picture.ptprj",
                            "huge-picture.ptprj", "fifo-texture.ptprj", "fifo-music.ptprj", "sparse.ptprj"}),
              std::vector<std::string>{});
}

// Never report success for a movie that is not what was asked: the container follows the output's
// extension, user profiles keep the settings' limits, relative media paths are the project's.
TEST_F(RenderCliTest, TheMovieIsWhatTheCommandLineAndTheProjectAskFor) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path d = scratch("asked");
    // A user profile file with a frame rate of 0.001 fps and one of 4000 x 4000.
    const fs::path config = d / "config";
    fs::create_directories(config / "Pictavo" / "Profile");
    std::ofstream(config / "Pictavo" / "Profile" / "UserProfile.xml")
        << "<?xml version=\"1.0\"?><Profiles>"
           "<Profile><ProfileId>1001</ProfileId><Groups>100</Groups><ProfileName>Slow</"
           "ProfileName><FormatExt>.mp4</FormatExt>"
           "<FormatName>mp4</FormatName><VideoCodecName>libx264</VideoCodecName><Width>320</"
           "Width><Height>240</Height>"
           "<FrameRate>1</FrameRate><AudioCodecName>aac</AudioCodecName><SampleRate>44100</"
           "SampleRate><Channel>2</Channel>"
           "<AudioBitRate>128000</AudioBitRate></Profile>"
           "<Profile><ProfileId>1002</ProfileId><Groups>100</Groups><ProfileName>Huge</"
           "ProfileName><FormatExt>.mp4</FormatExt>"
           "<FormatName>mp4</FormatName><VideoCodecName>libx264</VideoCodecName><Width>4000</"
           "Width><Height>4000</Height>"
           "<FrameRate>25000</FrameRate><AudioCodecName>aac</AudioCodecName><SampleRate>44100</"
           "SampleRate><Channel>2</Channel>"
           "<AudioBitRate>128000</AudioBitRate></Profile></Profiles>";
    // The project moved with its media to a folder of its own, its paths written relative to it.
    const fs::path moved = d / "moved";
    fs::create_directories(moved / "media");
    for (const char* f : {"a.png", "b.jpg", "c.mp4"})
        fs::copy_file(*media / f, moved / "media" / f);
    fs::copy_file(*dir / "music.mp3", moved / "music.mp3");
    writeProjectWith(*project, moved / "show.ptprj", media->string() + "/", "media/");
    {
        std::string xml = contents(moved / "show.ptprj");
        const std::string music = (*dir / "music.mp3").string();
        xml.replace(xml.find(music), music.size(), "music.mp3");
        std::ofstream(moved / "show.ptprj", std::ios::trunc) << xml;
    }
    const std::string p = project->string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;   // for a refusal
        std::string container; // ffprobe's format name, for a movie
    } cases[] = {
        {{p, "--size", "320x240", "-o", (d / "movie.mkv").string()}, 0, "", "matroska,webm"},
        {{p, "--size", "320x240", "-o", (d / "movie.avi").string()}, 0, "", "avi"},
        {{p, "--size", "320x240", "-o", (d / "movie").string()},
         2,
         "has no extension, so the kind of movie is not known",
         ""},
        {{p, "--size", "320x240", "--format", "mp4", "-o", (d / "other.mkv").string()},
         2,
         "which is not a mp4 file",
         ""},
        {{p, "--profile", "AVI MPEG-4/MP3 640x480", "-o", (d / "profile.mp4").string()},
         2,
         "writes .avi files",
         ""},
        {{p, "--profile", "Slow", "-o", (d / "slow.mp4").string()}, 2, "no output profile named 'Slow'", ""},
        {{p, "--profile", "Huge", "-o", (d / "huge.mp4").string()}, 2, "no output profile named 'Huge'", ""},
        {{p, "--fps", "0.001", "-o", (d / "slow.mp4").string()},
         2,
         "--fps 0.001: give frames per second from 1 to 240",
         ""},
        {{p, "--abitrate", "100M", "-o", (d / "loud.mp4").string()},
         2,
         "the audio bit rate 100000 kbit/s is outside",
         ""},
        {{"moved/show.ptprj", "--size", "320x240", "-o", (d / "relative.mp4").string()},
         0,
         "",
         "mov,mp4,m4a,3gp,3g2,mj2"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"env", "XDG_CONFIG_HOME=" + config.string(), kRender};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Run from a folder that is neither the project's nor its media's.
        args.insert(args.begin(), {"sh", "-c", "cd \"$0\" && exec \"$@\"", d.string()});
        const Outcome r = run(args);
        EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.err;
        if (c.code != 0) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(c.args.back()));
        } else {
            EXPECT_EQ(field(probe(c.args.back()), "format.format_name"), c.container) << c.args.back();
        }
    }
    const Outcome slow = run({"env", "XDG_CONFIG_HOME=" + config.string(), kRender, "--list-profiles"});
    EXPECT_NE(slow.err.find("'Slow'"), std::string::npos) << "says which profile is left out: " << slow.err;
    EXPECT_NE(slow.err.find("the frame rate 0.001 fps is outside 1 to 240 frames per second"),
              std::string::npos)
        << slow.err;
    EXPECT_NE(slow.err.find("the picture size 4000 x 4000 is not allowed"), std::string::npos) << slow.err;
    EXPECT_EQ(field(probe(d / "relative.mp4"), "1.codec_type"), "audio")
        << "the music was found beside the project";
    EXPECT_EQ(leftovers(d, {"config", "moved", "movie.mkv", "movie.avi", "relative.mp4"}),
              std::vector<std::string>{});
}

// Camera footage: interlaced pictures come out of the movie whole, not combed.
TEST_F(RenderCliTest, InterlacedCameraFootageComesOutWhole) {
    const fs::path d = scratch("camera");
    fs::create_directories(d / "clips");
    // A white bar moving 8 pixels a field: fields woven together comb at its edges.
    ffmpeg({"-f", "lavfi", "-i", "color=black:s=320x240:r=50:d=3", "-vf",
            "geq=lum='if(lt(mod(X-N*8\\,320)\\,40)\\,235\\,16)':cb=128:cr=128,"
            "tinterlace=mode=interleave_top,setfield=tff",
            "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2", (d / "clips" / "camera.mts").string()});
    const fs::path out = d / "camera.mp4";
    const Outcome r = render({"--slideshow", (d / "clips").string(), "--size", "320x240", "-o", out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // Mean difference of neighbouring rows (of different fields) over that of rows two apart.
    const auto combing = [](const fs::path& file) {
        const Outcome frame = run({"ffmpeg", "-v", "error", "-ss", "1", "-i", file.string(), "-frames:v", "1",
                                   "-pix_fmt", "gray", "-f", "rawvideo", "-"});
        EXPECT_EQ(frame.out.size(), 320u * 240u) << frame.err;
        double nearRows = 0, farRows = 0;
        const auto at = [&](int x, int y) { return int(static_cast<unsigned char>(frame.out[y * 320 + x])); };
        for (int y = 0; y + 2 < 240 && frame.out.size() == 320u * 240u; ++y)
            for (int x = 0; x < 320; ++x) {
                nearRows += std::abs(at(x, y) - at(x, y + 1));
                farRows += std::abs(at(x, y) - at(x, y + 2));
            }
        return nearRows / std::max(farRows, 1.0);
    };
    EXPECT_GT(combing(d / "clips" / "camera.mts"), 2.0) << "the footage itself is combed";
    EXPECT_LT(combing(out), 1.3);
}

// Never trust a file another user can write: a registry in a folder anybody can write is not read,
// a missing or unwritable home does not stop an export, the engine's log lives in the user's cache
// folder and never receives what was meant for a closed terminal, and names reach the terminal
// with their control characters escaped.
TEST_F(RenderCliTest, ExportsTrustOnlyTheUsersOwnFiles) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path d = scratch("trust");
    // Another user's planted registry: every filter class names a module that does not exist.
    const fs::path planted = d / "planted" / "Pictavo";
    fs::create_directories(planted);
    {
        std::ofstream reg(planted / "components.list");
        for (const char* id :
             {"{514B2369-0767-4A20-BCFB-030C57D0988F}", "{40BEC737-7CDE-4DE7-BB23-8F8EC234DC92}",
              "{269B0B4C-A676-422C-BEC6-731159CB1DAD}", "{B26D0971-2E29-4FEA-875D-0D18AE24DE36}"})
            reg << id << "\t00200000\t/nonexistent/planted.so\tPlanted\n";
    }
    fs::permissions(d / "planted", fs::perms::all);
    fs::permissions(planted, fs::perms::all);
    const std::string p = project->string();
    const std::string cache = (d / "cache").string();
    const std::string evil = "evil\x1b[31m\nname.mp4";
    const struct {
        std::vector<std::string> env;
        std::string output;
    } cases[] = {
        {{"XDG_CONFIG_HOME=" + (d / "planted").string()}, "planted.mp4"},
        {{"-u", "HOME", "-u", "XDG_CONFIG_HOME"}, "no-home.mp4"},
        {{}, evil},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"env"};
        args.insert(args.end(), c.env.begin(), c.env.end());
        args.push_back("XDG_CACHE_HOME=" + cache);
        const std::vector<std::string> tail = {kRender,   p,    "--size",
                                               "320x240", "-o", (d / c.output).string()};
        args.insert(args.end(), tail.begin(), tail.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.code, 0) << c.output << "\n" << r.err;
        EXPECT_EQ(field(probe(d / c.output), "0.codec_name"), "h264") << c.output;
    }
    // A home the user may not write into, which holds back only an unprivileged user: run as one
    // (see unprivileged.h), in a folder of its own so that the cache above stays this user's.
    const fs::path own = d / "unprivileged";
    fs::create_directories(own / "readonly-home");
    unprivileged::run({own}, own / "home", [&] {
        fs::permissions(own / "readonly-home", fs::perms::owner_read | fs::perms::owner_exec);
        const Outcome r = run({"env", "-u", "XDG_CONFIG_HOME", "HOME=" + (own / "readonly-home").string(), kRender,
                               p, "--size", "320x240", "-o", (own / "readonly-home.mp4").string()});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(field(probe(own / "readonly-home.mp4"), "0.codec_name"), "h264");
        EXPECT_EQ(::access((own / "readonly-home").c_str(), W_OK), -1) << "the home was read-only";
        fs::permissions(own / "readonly-home", fs::perms::owner_all);
    });
    // The name was shown, with its escape and line break as text.
    const Outcome shown = render({p, "--size", "320x240", "-o", (d / evil).string()});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.err.find("wrote " + d.string() + "/evil\\e[31m\\nname.mp4\n"), std::string::npos)
        << shown.err;
    EXPECT_EQ(shown.err.find('\x1b'), std::string::npos);

    // The engine's log: in the cache folder, and with standard output and error closed the progress
    // goes nowhere rather than into it.
    const Outcome closed = run({"sh", "-c", "exec \"$@\" >&- 2>&-", "sh", "env", "XDG_CACHE_HOME=" + cache,
                                kRender, p, "--size", "320x240", "-o", (d / "closed.mp4").string()});
    EXPECT_EQ(closed.code, 0);
    const std::string log = contents(fs::path(cache) / "Pictavo" / "FFEngine.log");
    EXPECT_NE(log.find(".closed.rendering-"), std::string::npos) << "the export was logged";
    EXPECT_EQ(log.find("progress"), std::string::npos) << "no progress line in the log";
    EXPECT_FALSE(fs::exists(fs::path(PICTAVO_APP_DIR) / "FFEngine.log.new"))
        << "nothing new in the application folder";
}

// Messages name the file that failed and say what is wrong in words; no identifier or code reaches
// them; an empty name is a missing input.
TEST_F(RenderCliTest, MessagesNameTheFileAndSayWhatIsWrong) {
    ASSERT_TRUE(fs::exists(*project)) << first->err;
    const fs::path d = scratch("messages");
    std::ofstream(d / "damaged.mp3") << "ID3 but nothing more";
    std::ofstream(d / "text.jpg") << "a text file named as a picture";
    const std::string music = (*dir / "music.mp3").string(), b = (*media / "b.jpg").string();
    writeProjectWith(*project, d / "damaged-music.ptprj", music, (d / "damaged.mp3").string());
    writeProjectWith(*project, d / "text-picture.ptprj", b, (d / "text.jpg").string());
    writeProjectWith(*project, d / "empty-picture.ptprj", "<File>" + b + "</File>", "<File></File>");
    const std::string out = (d / "o.mp4").string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{(d / "damaged-music.ptprj").string(), "-o", out},
         3,
         "the sound file '" + (d / "damaged.mp3").string() +
             "' cannot be used: it is not a media file that can be read"},
        {{(d / "text-picture.ptprj").string(), "-o", out},
         3,
         "the picture '" + (d / "text.jpg").string() +
             "' cannot be used: it is not a picture that can be read"},
        {{(d / "empty-picture.ptprj").string(), "-o", out}, 3, "a picture clip of the project names no file"},
        {{"", "-o", out}, 3, "no project given (the name is empty)"},
        {{"--slideshow", "", "-o", out}, 3, "no folder given to --slideshow (the name is empty)"},
        {{"--slideshow", media->string(), "--music", "", "-o", out},
         3,
         "no music file given (the name is empty)"},
    };
    for (const auto& c : cases) {
        const Outcome r = render(c.args);
        EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
        expectOneLine(r, c.message);
        EXPECT_EQ(r.err.find("0x"), std::string::npos) << "no error code: " << r.err;
        EXPECT_EQ(r.err.find('{'), std::string::npos) << "no class identifier: " << r.err;
    }
    EXPECT_EQ(leftovers(d, {"damaged.mp3", "text.jpg", "damaged-music.ptprj", "text-picture.ptprj",
                            "empty-picture.ptprj"}),
              std::vector<std::string>{});
}

// A project saved before pictures had a fit setting (a 4:3 video cut to its middle half, a
// portrait photo cropped, a 4:3 photo turned and mirrored, transitions between) renders exactly
// the frames it rendered then: the hash of every decoded frame of a raw-video export, taken with
// the converter of that time.
TEST(RenderFit, AProjectSavedBeforeTheFitSettingRendersByteForByteAsBefore) {
    const fs::path d = scratch("stretched");
    const fs::path samples = fs::path(PICTAVO_SOURCE_DIR) / "resources" / "samples";
    for (const char* name : {"Countdown.mp4", "Lantern.jpg", "Sunrise.jpg"})
        fs::copy_file(samples / name, d / name);
    const fs::path project = d / "stretched.ptprj";
    fs::copy_file(fs::path(PICTAVO_SOURCE_DIR) / "tools/render/tests/data/stretched-before-fit.ptprj", project);
    const fs::path avi = d / "out.avi";
    const Outcome r = render({project.string(), "--size", "160x90", "--vcodec", "rawvideo", "--format", "avi",
                              "-q", "-o", avi.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const Outcome md5 = run({"ffmpeg", "-v", "error", "-i", avi.string(), "-map", "0:v", "-f", "md5", "-"});
    ASSERT_EQ(md5.code, 0) << md5.err;
    EXPECT_EQ(md5.out, "MD5=e844d4b0f396e51ba8042cc23ef995f2\n");
}

// --fit sets how the slideshow's pictures take the frame: saved into every clip of the project.
TEST(RenderFit, SlideshowFitIsStoredInEveryClip) {
    const fs::path d = scratch("fit");
    const fs::path media = d / "media";
    fs::create_directory(media);
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=240x320", "-frames:v", "1", (media / "a.png").string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            (media / "b.mp4").string()});
    for (const auto& [option, stored] : {std::pair{"", "3"}, std::pair{"fill", "2"}}) {
        std::vector<std::string> args = {"--slideshow", media.string(), "--size", "160x90", "-q", "-o",
                                         (d / "show.mp4").string(), "--save-project", (d / "show.ptprj").string()};
        if (*option) {
            args.push_back("--fit");
            args.push_back(option);
        }
        fs::remove(d / "show.mp4");
        fs::remove(d / "show.ptprj");
        const Outcome r = render(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::ifstream in(d / "show.ptprj");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string mode = std::string("<Fit>\n\t\t\t\t\t<Mode>") + stored + "</Mode>";
        size_t count = 0;
        for (size_t at = text.find(mode); at != std::string::npos; at = text.find(mode, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << "both clips, --fit '" << option << "'";
    }
}

} // namespace
