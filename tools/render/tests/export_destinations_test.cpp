// pictavo-render through the table of destinations that the main window's tests run too: each
// refusal exits 4 with one line naming the destination; the movies it may replace are replaced
// with their mode kept, through their links; dead runs' temporaries are swept.
#include "cli_process.h"
#include "export_destinations.h"

namespace {

using namespace clitest;

TEST(ExportDestinations, TheConverterRefusesAndWritesAsTheTableSays) {
    const fs::path dir = scratch("destinations");
    fs::create_directory(dir / "media");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1", (dir / "media" / "a.png").string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=10:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            (dir / "media" / "c.mp4").string()});
    const fs::path project = dir / "show.ptprj";
    const Outcome made = render({"--slideshow", (dir / "media").string(), "--picture-seconds", "4",
                                 "--save-project", project.string(), "-o", (dir / "first.mp4").string(),
                                 "--size", "160x120", "--quiet"});
    ASSERT_EQ(made.code, 0) << made.err;
    fs::remove(dir / "first.mp4");
    const exportcases::Fixture f = exportcases::makeFixture(dir);
    const std::string before = exportcases::contents(f.input);
    for (const exportcases::DestinationCase& c : exportcases::destinationCases()) {
        SCOPED_TRACE(c.name);
        const fs::path destination = c.destination(f);
        const Outcome r = render({project.string(), "-o", destination.string(), "--size", "160x120", "--quiet"});
        if (c.refusal.empty()) {
            EXPECT_EQ(r.code, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 4) << r.err;
        expectOneLine(r, "'" + destination.string() + "'");
        expectOneLine(r, c.refusal);
    }
    exportcases::expectAftermath(f, before);
}

} // namespace
