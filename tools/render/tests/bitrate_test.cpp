// The video bit rate asked for is the one delivered: two shows of 30 seconds (pictures in motion,
// and a video full of detail) at 2,000 and 4,000 kbit/s, each within 10 % of the rate asked for,
// measured with ffprobe. Prints the export time of each, the cost of the rate control.
#include "cli_process.h"

#include <chrono>

namespace {

using namespace clitest;

double videoKbits(const fs::path& movie) {
    const Outcome r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=bit_rate", "-of", "default=noprint_wrappers=1:nokey=1", movie.string()});
    return std::atof(r.out.c_str()) / 1000.0;
}

TEST(BitRate, TheRateAskedForIsDeliveredWithinTenPercent) {
    const fs::path dir = scratch("bitrate");
    const fs::path samples = fs::path(PICTAVO_SOURCE_DIR) / "resources" / "samples";
    fs::create_directories(dir / "pictures");
    for (const char* name : {"Sunrise.jpg", "Aurora.jpg", "Seahorse.jpg", "Lantern.jpg", "Fractal.jpg", "Waves.jpg",
                             "Life.jpg", "Spire.jpg", "Signal.jpg", "Spiral.jpg"})
        fs::copy_file(samples / name, dir / "pictures" / name);
    fs::create_directories(dir / "video");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=30", "-c:v", "libx264", "-preset", "ultrafast",
            "-qp", "10", "-pix_fmt", "yuv420p", (dir / "video" / "detail.mp4").string()});
    for (const char* show : {"pictures", "video"})
        for (const int kbits : {2000, 4000}) {
            const std::string name = std::string(show) + "-" + std::to_string(kbits);
            SCOPED_TRACE(name);
            const fs::path movie = dir / (name + ".mp4");
            const auto start = std::chrono::steady_clock::now();
            const Outcome r = render({"--slideshow", (dir / show).string(), "--vbitrate", std::to_string(kbits) + "k",
                                      "--fps", "10", "-o", movie.string(), "--quiet"});
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ASSERT_EQ(r.code, 0) << r.err;
            ASSERT_GE(number(probe(movie), "format.duration"), 29.0);
            const double delivered = videoKbits(movie);
            std::printf("%s: asked %d kbit/s, delivered %.0f kbit/s, exported in %.1f s\n", name.c_str(), kbits,
                        delivered, seconds);
            EXPECT_NEAR(delivered, kbits, kbits * 0.10);
        }
}

} // namespace
