// The video bit rate a movie is asked for is the rate it gets: two shows of more than 30 s (still
// pictures with motion and transitions, which cost little after their first frames; and a busy
// video), each at 2,000 and 4,000 kbit/s, measured with ffprobe within 10 %.
#include "cli_process.h"

#include <cstdlib>

namespace {

using namespace clitest;

double videoKbits(const fs::path& movie) {
    const Outcome r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=bit_rate",
                           "-of", "default=nw=1:nk=1", movie.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    return std::atof(r.out.c_str()) / 1000.0;
}

double seconds(const fs::path& movie) {
    return number(probe(movie), "format.duration");
}

TEST(BitRate, TheRateAskedForIsTheRateDelivered) {
    const fs::path dir = scratch("bit-rate");
    const fs::path pictures = dir / "pictures", video = dir / "video";
    fs::create_directories(pictures);
    fs::create_directories(video);
    // Photographs have fine detail everywhere: a test pattern under grain, each picture its own.
    for (int i = 0; i < 10; ++i)
        ffmpeg({"-f", "lavfi", "-i",
                "testsrc2=s=1600x1200:r=1,noise=alls=" + std::to_string(8 + 3 * i) + ":allf=t", "-ss",
                std::to_string(i % 3), "-frames:v", "1", (pictures / ("p" + std::to_string(i) + ".jpg")).string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=32,noise=alls=12:allf=t+u", "-c:v", "libx264",
            "-preset", "ultrafast", "-crf", "16", "-pix_fmt", "yuv420p", (video / "v.mp4").string()});

    for (const fs::path& show : {pictures, video}) {
        for (const int kbits : {2000, 4000}) {
            SCOPED_TRACE(show.filename().string() + " at " + std::to_string(kbits) + " kbit/s");
            const fs::path movie = dir / (show.filename().string() + std::to_string(kbits) + ".mp4");
            const Outcome r = render({"--slideshow", show.string(), "-o", movie.string(), "--size", "1280x720",
                                      "--vbitrate", std::to_string(kbits) + "k", "--quiet"});
            ASSERT_EQ(r.code, 0) << r.err;
            ASSERT_GE(seconds(movie), 30.0);
            const double delivered = videoKbits(movie);
            EXPECT_NEAR(delivered, kbits, kbits * 0.10) << "delivered " << delivered << " kbit/s";
            std::printf("%s at %d kbit/s: %.0f kbit/s (%+.1f %%)\n", show.filename().c_str(), kbits, delivered,
                        100.0 * (delivered - kbits) / kbits);
        }
    }
}

} // namespace
