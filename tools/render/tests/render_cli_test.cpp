// pictavo-render run as a process, the way a person or a script runs it: a slideshow exported and
// checked with ffprobe, the saved project exported again through a profile, the one-line errors
// and their exit codes, and Ctrl-C leaving nothing behind. Fixtures are made here with ffmpeg.
#include "cli_process.h"

#include <fstream>
#include <thread>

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
        ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=4", "-f", "lavfi", "-i", "sine=f=440:d=4",
                "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                (*media / "c.mp4").string()});
        ffmpeg({"-f", "lavfi", "-i", "sine=f=660:d=3", (*dir / "music.mp3").string()});
        movie = new fs::path(*dir / "show.mp4");
        project = new fs::path(*dir / "show.ptprj");
        first = new Outcome(render({"--slideshow", media->string(), "--music", (*dir / "music.mp3").string(),
                                    "--caption", "Hello", "--caption", "World", "--size", "320x240", "-o",
                                    movie->string(), "--save-project", project->string()}));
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
    EXPECT_NE(first->err.find("progress 100%"), std::string::npos)
        << "plain progress lines off a terminal: " << first->err;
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
    const Outcome r = render({project->string(), "--profile", "AVI MPEG-4/MP3 640x480", "--size", "320x240",
                              "-q", "-o", avi.string()});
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
    EXPECT_NE(r.out.find("  MP4 H.264/AAC 720p 25 fps  (mp4, libx264 1280x720 25 fps, aac)\n"),
              std::string::npos)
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
         "the media file '" + (errors / "media" / "gone.jpg").string() + "' does not exist"},
        {{"--slideshow", (errors / "nothing").string(), "-o", out}, 3, "does not exist"},
        {{project->string(), "-o", out, "--vcodec", "nosuchcodec"}, 2, "the video codec 'nosuchcodec'"},
        {{project->string(), "-o", out, "--format", "nosuchformat"}, 2, "the format 'nosuchformat'"},
        {{project->string(), "-o", (errors / "no" / "folder" / "o.mp4").string()}, 4, "does not exist"},
        {{project->string(), "-o", errors.string()}, 4, "is a folder"},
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
    const Outcome r = run({"sh", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$@\"", kRender,
                           project->string(), "--size", "320x240", "-q", "-o", out.string()});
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
        Child child(
            {kRender, "--slideshow", media->string(), "--picture-seconds", "60", "-o", target.string()});
        ASSERT_TRUE(child.waitForError("progress ", std::chrono::seconds(120))) << child.err();
        ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
        EXPECT_EQ(child.wait(), 130) << child.err();
        EXPECT_NE(child.err().find("pictavo-render: interrupted; no movie was written"), std::string::npos)
            << child.err();
    }
    EXPECT_EQ(listing(stop), (std::vector<std::string>{"kept.mp4"})) << "no movie, no temporary file";
    std::ifstream in(existing);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "an older movie") << "a file that was there before is left as it was";
}

} // namespace
