// pictavo-render never reports success for a movie that lacks what the project asked, and refuses
// projects that would run for ever: each case is a project with one fault, run as a process. A
// failing run exits 1 (3 when the fault is found before the export starts) with one line naming
// the clip's file (or the clip) and what is wrong, and leaves no movie and no temporary file; the cases that
// must succeed are checked with ffprobe and their pixels.
#include "cli_process.h"

#include <fstream>
#include <functional>

namespace {

using namespace clitest;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the first occurrence of `from`; fails the test when there is none.
void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "no " << from;
    text.replace(at, from.size(), to);
}

// A saved project of two pictures and a 4-second video (its index at the front of the file, so a
// file cut in half still opens), exported once to prove it is sound. Each case copies the folder.
class FaultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base = new fs::path(scratch("faults-base"));
        const fs::path media = *base / "media";
        fs::create_directory(media);
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240", "-frames:v", "1", (media / "a.png").string()});
        ffmpeg({"-f", "lavfi", "-i", "mandelbrot=s=320x240", "-frames:v", "1", (media / "b.png").string()});
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                "-movflags", "+faststart", (media / "c.mp4").string()});
        const Outcome r =
            render({"--slideshow", media.string(), "--save-project", (*base / "show.ptprj").string(), "-o",
                    (*base / "show.mp4").string(), "--size", "160x120", "--quiet"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    static void TearDownTestSuite() { delete base; }

    // A copy of the base folder for one case; the project inside names the copied media.
    static fs::path copyBase(const std::string& name) {
        const fs::path dir = scratch("faults-" + name);
        fs::copy(*base / "media", dir / "media");
        std::string project = readText(*base / "show.ptprj");
        for (size_t at = 0; (at = project.find((*base / "media").string(), at)) != std::string::npos;) {
            project.replace(at, (*base / "media").string().size(), (dir / "media").string());
            at += (dir / "media").string().size();
        }
        writeText(dir / "show.ptprj", project);
        return dir;
    }

    static inline fs::path* base = nullptr;
};

struct FaultCase {
    const char* name;
    std::function<void(const fs::path& dir)> spoil; // makes the fault in the copied folder
    std::vector<std::string> mentions;              // what the one-line message must say
    int code = 1; // 3 when the converter finds the fault before the export starts
};

TEST_F(FaultsTest, AClipThatCannotBeShownFailsTheExportByName) {
    const auto editProject = [](const fs::path& dir, const std::function<void(std::string&)>& edit) {
        std::string project = readText(dir / "show.ptprj");
        edit(project);
        writeText(dir / "show.ptprj", project);
    };
    const FaultCase cases[] = {
        {"empty picture",
         [](const fs::path& dir) { writeText(dir / "media" / "a.png", ""); },
         {"a.png", "not a picture that can be read"},
         3},
        {"text named as a picture",
         [](const fs::path& dir) { writeText(dir / "media" / "b.png", "not a picture\n"); },
         {"b.png", "not a picture that can be read"},
         3},
        {"crop of width 0",
         [&](const fs::path& dir) {
             editProject(dir,
                         [](std::string& p) { replaceFirst(p, "<Width>1</Width>", "<Width>0</Width>"); });
         },
         {"a.png", "crop leaves nothing"}},
        {"video cut short",
         [](const fs::path& dir) {
             const fs::path video = dir / "media" / "c.mp4";
             fs::resize_file(video, fs::file_size(video) / 2);
         },
         {"c.mp4", "ends before the clip does"}},
        {"clips on the second video track only",
         [&](const fs::path& dir) {
             editProject(dir, [](std::string& p) {
                 replaceFirst(p, "<Track level=\"0\">", "<Track level=\"0\"/><Track level=\"1\">");
             });
         },
         {"first video track is empty"}},
        {"a picture lasting for ever",
         [&](const fs::path& dir) {
             editProject(dir, [](std::string& p) {
                 replaceFirst(p, "<Duration>50000000</Duration>", "<Duration>9223372036854775000</Duration>");
             });
         },
         {"video clip 1 of track 1", "at most 24 hours"}},
        {"a picture lasting a tick over a day",
         [&](const fs::path& dir) {
             editProject(dir, [](std::string& p) {
                 replaceFirst(p, "<Duration>50000000</Duration>", "<Duration>864000000001</Duration>");
             });
         },
         // The length is printed to the tick, never rounded to the limit it breaks.
         {"video clip 1 of track 1", "lasts 24:00:00.0000001;", "at most 24 hours"}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = copyBase(std::string(c.name).substr(0, 12) + std::to_string(&c - cases));
        c.spoil(dir);
        const std::vector<std::string> before = listing(dir);
        const Outcome r = render({(dir / "show.ptprj").string(), "-o", (dir / "out.mp4").string(), "--size",
                                  "160x120", "--quiet"});
        EXPECT_EQ(r.code, c.code);
        for (const std::string& words : c.mentions)
            expectOneLine(r, words);
        EXPECT_EQ(listing(dir), before) << "no movie and no temporary file is left";
    }
}

TEST_F(FaultsTest, ACaptionTooLongToLayOutIsRefused) {
    const fs::path dir = copyBase("caption");
    Outcome r = render({"--slideshow", (dir / "media").string(), "--caption", "Hello", "--save-project",
                        (dir / "c.ptprj").string(), "-o", (dir / "first.mp4").string(), "--size", "160x120",
                        "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    // A single argument cannot carry 200,000 characters: the project file does.
    std::string project = readText(dir / "c.ptprj");
    replaceFirst(project, ">Hello<", ">" + std::string(200'000, 'x') + "<");
    writeText(dir / "c.ptprj", project);
    r = render(
        {(dir / "c.ptprj").string(), "-o", (dir / "out.mp4").string(), "--size", "160x120", "--quiet"});
    EXPECT_EQ(r.code, 1);
    expectOneLine(r, "caption 1 of track 1 is 200000 characters long");
    EXPECT_FALSE(fs::exists(dir / "out.mp4"));
}

// A clip shorter than its transition: the transition is shortened to what the clips allow, so the
// movie starts at 0 with the short clip and lasts as long as the clips do.
TEST_F(FaultsTest, AClipShorterThanItsTransitionNeverStartsTheMovieEarly) {
    const fs::path dir = scratch("faults-short");
    fs::create_directory(dir / "media");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=0.2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            (dir / "media" / "0-short.mp4").string()});
    fs::copy_file(*base / "media" / "a.png", dir / "media" / "1-a.png");
    const Outcome r =
        render({"--slideshow", (dir / "media").string(), "--save-project", (dir / "s.ptprj").string(), "-o",
                (dir / "out.mp4").string(), "--size", "160x120", "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Probe p = probe(dir / "out.mp4");
    EXPECT_NEAR(number(p, "format.duration"), 5.0, 0.15);
    // No start in the saved project is negative.
    const std::string project = readText(dir / "s.ptprj");
    EXPECT_EQ(project.find("<Start>-"), std::string::npos) << project.substr(0, 2000);
}

// A picture's transparent parts lie on black: a picture whose left half is clear white and right
// half opaque red gives frames black on the left and red on the right.
TEST_F(FaultsTest, TransparentPartsOfAPictureLieOnBlack) {
    const fs::path dir = scratch("faults-alpha");
    fs::create_directory(dir / "media");
    ffmpeg({"-f", "lavfi", "-i", "color=c=white@0.0:s=160x120,format=rgba", "-f", "lavfi", "-i",
            "color=c=red:s=80x120,format=rgba", "-filter_complex",
            "[0][1]overlay=x=80:y=0:format=auto,format=rgba", "-frames:v", "1",
            (dir / "media" / "clear.png").string()});
    const Outcome r = render({"--slideshow", (dir / "media").string(), "-o", (dir / "out.mp4").string(),
                              "--size", "160x120", "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path frame = dir / "frame.rgb";
    ffmpeg({"-i", (dir / "out.mp4").string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
            frame.string()});
    const std::string rgb = readText(frame);
    ASSERT_EQ(rgb.size(), 160u * 120u * 3u);
    auto pixel = [&](int x, int y) {
        const size_t at = (size_t(y) * 160 + size_t(x)) * 3;
        return std::array<int, 3>{uint8_t(rgb[at]), uint8_t(rgb[at + 1]), uint8_t(rgb[at + 2])};
    };
    for (int y : {30, 60, 90}) {
        const auto left = pixel(20, y), right = pixel(140, y);
        EXPECT_LT(left[0] + left[1] + left[2], 60) << "clear part at y " << y << " is not black";
        EXPECT_GT(right[0], 180) << "red part at y " << y;
        EXPECT_LT(right[1] + right[2], 90) << "red part at y " << y;
    }
}

} // namespace
