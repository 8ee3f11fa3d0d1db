// The converter against the ffmpeg tool on the reference slideshow: 12 pictures (six at 1920 x 1080,
// six at 12 megapixels, with fine detail), one 10-second 720p clip with sound, music, a caption and
// 2-second transitions (46 s of movie), exported to 1280 x 720 H.264 at 4,000 kbit/s with AAC at
// 128 kbit/s. In the same run:
//   floor        ffmpeg encoding exactly our frames (a lossless export of the same show, decoded to
//                raw BGRA beforehand) with the codec engine's libx264 settings: default preset, the
//                same bit rate, yuv420p
//   filter graph ffmpeg building an equivalent slideshow itself (zoompan, xfade, drawtext, amix)
//   memory       peak resident memory of a show of 200 distinct picture files against one of 12 of
//                them (both half HD, half 12 megapixels, with 4-second pictures, encoded with MPEG-4
//                Part 2 at 640 x 360 so the run stays short)
// Targets: pictavo-render within 1.15x of the floor; the 200-picture peak within 10% of the
// 12-picture one. Fixtures are made with the ffmpeg tool in build/bench/render-bench (kept between
// runs; the raw frames are removed after use).
// pictavo-render and the floor run in alternating rounds (3 unless --rounds says), each judged by
// its best round.
//   render_bench [--keep] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::path(PICTAVO_BENCH_DIR) / "render-bench";
const std::string kRender = PICTAVO_APP_DIR "/pictavo-render";
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Measure {
    bool ok = false;
    double wall = 0;    // seconds
    double cpu = 0;     // user + system seconds of the child
    long peakKb = 0;    // peak resident set of the child
};

// Runs a program (no shell), standard output to outFile or /dev/null, standard error to errFile
// or inherited.
Measure run(const std::vector<std::string>& args, const std::string& outFile = "/dev/null",
            const std::string& errFile = {}) {
    Measure m;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return m;
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
            dup2(out, 1);
        if (!errFile.empty()) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        dup2(in, 0);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    m.peakKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

bool ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    return run(args).ok;
}

std::string text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "render_bench: %s\n", what.c_str());
    return false;
}

// The pictures: lavfi sources with noise on top, so that they carry the fine detail of photographs.
struct Picture {
    const char* name;
    std::string source;
};

std::vector<Picture> pictures() {
    const std::string hd = "1920x1080", big = "4000x3000";
    const std::string grain = ",noise=alls=8:allf=u";
    return {
        {"01.jpg", "testsrc2=s=" + hd + grain},
        {"02.jpg", "mandelbrot=s=" + big + ":maxiter=120:start_scale=2.5:end_scale=2.5" + grain},
        {"03.jpg", "gradients=s=" + hd + ":c0=#0b132b:c1=#5bc0be:c2=#f7b267:c3=#f25f5c:nb_colors=4:type=radial:seed=3" + grain},
        {"04.jpg", "smptehdbars=s=" + big + grain},
        {"05.jpg", "cellauto=s=480x270:rule=110:seed=3:scroll=0:full=1,scale=" + hd + ":flags=neighbor" + grain},
        {"06.jpg", "gradients=s=" + big + ":c0=#ffbe0b:c1=#fb5607:c2=#ff006e:c3=#8338ec:nb_colors=4:type=linear:seed=5" + grain},
        // 07-clip.mp4 comes here in name order.
        {"08.jpg", "life=s=480x270:mold=10:ratio=0.4:seed=7:death_color=#1d3557:life_color=#f4a261,trim=start_frame=40,scale=" + hd + ":flags=neighbor" + grain},
        {"09.jpg", "testsrc2=s=" + big + grain},
        {"10.jpg", "mandelbrot=s=" + hd + ":maxiter=300:start_x=-0.7435669:start_y=0.1314023:start_scale=0.002:end_scale=0.002" + grain},
        {"11.jpg", "rgbtestsrc=s=" + big + grain},
        {"12.jpg", "smptebars=s=" + hd + grain},
        {"13.jpg", "cellauto=s=1000x750:rule=30:seed=9:scroll=0:full=1,scale=" + big + ":flags=neighbor" + grain},
    };
}

bool makeFixtures(const fs::path& media, const fs::path& music) {
    fs::create_directories(media);
    for (const Picture& p : pictures()) {
        const fs::path file = media / p.name;
        if (fs::exists(file))
            continue;
        std::fprintf(stderr, "render_bench: making %s\n", p.name);
        if (!ffmpeg({"-f", "lavfi", "-i", p.source, "-frames:v", "1", "-q:v", "4", file.string()}))
            return fail("cannot make " + file.string());
    }
    const fs::path clip = media / "07-clip.mp4";
    if (!fs::exists(clip) &&
        !ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=10,noise=alls=12:allf=t", "-f", "lavfi", "-i",
                 "sine=f=330:d=10:sample_rate=48000", "-c:v", "libx264", "-preset", "fast", "-b:v", "5M", "-pix_fmt",
                 "yuv420p", "-c:a", "aac", "-b:a", "160k", "-shortest", clip.string()}))
        return fail("cannot make the video clip");
    if (!fs::exists(music) &&
        !ffmpeg({"-f", "lavfi", "-i",
                 "aevalsrc=0.3*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.2*sin(2*PI*330*t):s=44100:d=60", "-c:a",
                 "libmp3lame", "-b:a", "192k", music.string()}))
        return fail("cannot make the music");
    return true;
}

// An ffmpeg filter-graph slideshow of the same material: each picture fitted into 1280 x 720 and
// moved by zoompan for 5 s, the clip for its 10 s, xfade transitions of 2 s (a different effect
// each time), the caption drawn over the first 5 s, the music trimmed, faded and mixed with the
// clip's sound.
std::vector<std::string> filterGraphSlideshow(const fs::path& media, const fs::path& music, const fs::path& out) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    std::vector<std::string> inputs;
    for (const Picture& p : pictures())
        inputs.push_back((media / p.name).string());
    inputs.insert(inputs.begin() + 6, (media / "07-clip.mp4").string());
    for (const std::string& in : inputs)
        args.insert(args.end(), {"-i", in});
    args.insert(args.end(), {"-i", music.string()});
    const char* effects[] = {"fade",      "wipeleft",  "slideup",   "circleopen", "dissolve", "pixelize",
                             "radial",    "smoothleft", "diagtl",    "hblur",      "squeezev", "rectcrop"};
    std::ostringstream g;
    const int n = static_cast<int>(inputs.size());
    std::vector<double> lengths;
    for (int i = 0; i < n; ++i) {
        if (i == 6) {
            g << "[" << i << ":v]scale=1280:720,fps=25,format=yuv420p,setsar=1[v" << i << "];";
            lengths.push_back(10);
        } else {
            g << "[" << i << ":v]scale=2560:1440:force_original_aspect_ratio=decrease,pad=2560:1440:(ow-iw)/2:(oh-ih)/2,"
              << "zoompan=z='min(zoom+0.0012,1.15)':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=125:s=1280x720:fps=25,"
              << "format=yuv420p,setsar=1[v" << i << "];";
            lengths.push_back(5);
        }
    }
    double length = lengths[0];
    std::string last = "v0";
    double clipStart = 0;
    for (int i = 1; i < n; ++i) {
        const double offset = length - 2;
        if (i == 6)
            clipStart = offset;
        const std::string next = "x" + std::to_string(i);
        g << "[" << last << "][v" << i << "]xfade=transition=" << effects[(i - 1) % 12] << ":duration=2:offset=" << offset
          << "[" << next << "];";
        last = next;
        length = offset + lengths[i];
    }
    g << "[" << last << "]drawtext=fontfile=" << kFont
      << ":text='Reference slideshow':fontsize=48:fontcolor=white:shadowcolor=black:shadowx=2:shadowy=2:"
         "x=(w-tw)/2:y=(h-th)/2:enable='lt(t,5)'[vout];";
    g << "[" << n << ":a]atrim=0:" << length << ",afade=t=in:d=1,afade=t=out:st=" << length - 1 << ":d=1[music];";
    const int delayMs = static_cast<int>(clipStart * 1000);
    g << "[6:a]aresample=44100,adelay=" << delayMs << "|" << delayMs << "[clip];";
    g << "[music][clip]amix=inputs=2:duration=first:normalize=0[aout]";
    args.insert(args.end(), {"-filter_complex", g.str(), "-map", "[vout]", "-map", "[aout]", "-c:v", "libx264", "-b:v",
                             "4000k", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-t",
                             std::to_string(length), out.string()});
    return args;
}

long frameCount(const fs::path& movie) {
    const fs::path tmp = kFolder / "frames.txt";
    run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets",
         "-of", "csv=p=0", movie.string()},
        tmp.string());
    return std::atol(text(tmp).c_str());
}

// The round with the shortest wall time.
Measure best(const std::vector<Measure>& all) {
    return *std::min_element(all.begin(), all.end(), [](const Measure& a, const Measure& b) { return a.wall < b.wall; });
}

// The wall times of all rounds, for the record.
std::string walls(const std::vector<Measure>& all) {
    std::string out;
    char buf[32];
    for (const Measure& m : all) {
        std::snprintf(buf, sizeof buf, "%s%.1f", out.empty() ? "" : " ", m.wall);
        out += buf;
    }
    return "rounds: " + out + " s";
}

void line(const char* what, const Measure& m, double floor, const char* note = "") {
    std::printf("  %-30s %7.1f s wall %7.1f s cpu  %5.2fx floor  peak %4ld MB %s\n", what, m.wall, m.cpu,
                floor > 0 ? m.wall / floor : 0.0, m.peakKb / 1024, note);
}

} // namespace

int main(int argc, char** argv) {
    bool keep = false;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep")
            keep = true;
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            return std::fprintf(stderr, "usage: render_bench [--keep] [--rounds N]\n"), 2;
    }
    if (!fs::exists(kRender)) {
        std::fprintf(stderr, "render_bench: %s is not built\n", kRender.c_str());
        return 1;
    }
    const fs::path media = kFolder / "media";
    const fs::path music = kFolder / "music.mp3";
    if (!makeFixtures(media, music))
        return 1;

    // 1. The frames for the encoder's floor: a lossless export of the show (huffyuv keeps BGRA
    // exactly), decoded to raw frames, so that ffmpeg's libx264 later gets precisely the frames
    // our export gives it. Decoding our H.264 movie instead would hand it smoothed frames, which
    // are cheaper to encode than the real ones.
    const fs::path lossless = kFolder / "lossless.avi";
    const Measure exact =
        run({kRender, "--slideshow", media.string(), "--music", music.string(), "--caption", "Reference slideshow",
             "--size", "1280x720", "--fps", "25", "--vcodec", "huffyuv", "--format", "avi", "--acodec", "pcm_s16le",
             "-q", "-o", lossless.string()},
            "/dev/null", (kFolder / "render.log").string());
    if (!exact.ok)
        return fail("the lossless export failed: " + text(kFolder / "render.log")), 1;
    const fs::path raw = kFolder / "frames.bgra";
    const bool decoded = ffmpeg({"-i", lossless.string(), "-an", "-f", "rawvideo", "-pix_fmt", "bgra", raw.string()});
    fs::remove(lossless);
    if (!decoded)
        return fail("cannot decode the lossless export into raw frames"), 1;

    // 2. pictavo-render and the floor (those frames, raw, through ffmpeg's libx264 at the codec
    // engine's settings), in alternating rounds: the speed of a shared machine drifts by tens of
    // per cent over minutes, so each side is judged by its best round, taken under the same
    // conditions as the other's.
    const fs::path ours = kFolder / "pictavo-render.mp4";
    const fs::path floorMovie = kFolder / "floor.mp4";
    std::vector<Measure> renders, floors;
    long frames = 0;
    for (int round = 0; round < rounds; ++round) {
        const Measure render =
            run({kRender, "--slideshow", media.string(), "--music", music.string(), "--caption", "Reference slideshow",
                 "--size", "1280x720", "--fps", "25", "--vcodec", "libx264", "--vbitrate", "4000k", "--acodec", "aac",
                 "--abitrate", "128k", "-q", "-o", ours.string()},
                "/dev/null", (kFolder / "render.log").string());
        if (!render.ok)
            return fail("pictavo-render failed: " + text(kFolder / "render.log")), 1;
        if (round == 0) {
            frames = frameCount(ours);
            if (const auto rawFrames = long(fs::file_size(raw) / (1280 * 720 * 4)); rawFrames != frames)
                return fail("the lossless export has " + std::to_string(rawFrames) + " frames, the movie " +
                            std::to_string(frames)),
                       1;
        }
        const Measure floor = run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "bgra", "-s", "1280x720", "-r", "25", "-i", raw.string(), "-c:v",
                                   "libx264", "-b:v", "4000000", "-pix_fmt", "yuv420p", "-sws_flags", "bicubic", "-f",
                                   "mp4", floorMovie.string()});
        if (!floor.ok)
            return fail("the ffmpeg encoder run failed"), 1;
        renders.push_back(render);
        floors.push_back(floor);
    }
    if (!keep)
        fs::remove(raw);
    const Measure render = best(renders), floor = best(floors);

    // 3. The ffmpeg filter-graph slideshow.
    const fs::path graphMovie = kFolder / "ffmpeg-slideshow.mp4";
    const Measure graph = run(filterGraphSlideshow(media, music, graphMovie), "/dev/null", (kFolder / "graph.log").string());

    // 4. Memory: 200 pictures against 12, the same settings. Every one of the 200 is a file of its
    // own (half at 1920 x 1080, half at 12 megapixels, each frame of a moving pattern with its own
    // grain), so that nothing a file's identity could share hides growth; the 12 are six of each.
    const fs::path many = kFolder / "many-distinct";
    if (!fs::exists(many / "200.jpg")) {
        fs::create_directories(many);
        std::fprintf(stderr, "render_bench: making 200 distinct pictures\n");
        const struct {
            const char* size;
            const char* first;
        } halves[] = {{"1920x1080", "1"}, {"4000x3000", "101"}};
        for (const auto& h : halves)
            if (!ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=r=1:s=") + h.size + ",noise=alls=8:allf=t+u", "-frames:v",
                         "100", "-q:v", "4", "-start_number", h.first, (many / "%03d.jpg").string()}))
                return fail("cannot make the 200 pictures"), 1;
    }
    const fs::path few = kFolder / "few-distinct";
    if (!fs::exists(few / "012.jpg")) {
        fs::create_directories(few);
        for (int i = 1; i <= 12; ++i) {
            char name[16], from[16];
            std::snprintf(name, sizeof name, "%03d.jpg", i);
            std::snprintf(from, sizeof from, "%03d.jpg", i <= 6 ? i : 100 + i - 6);
            fs::create_symlink(many / from, few / name);
        }
    }
    auto memoryRun = [&](const fs::path& folder, const char* log) {
        return run({kRender, "--slideshow", folder.string(), "--music", music.string(), "--caption", "Memory",
                    "--picture-seconds", "4", "--size", "640x360", "--vcodec", "mpeg4", "--vbitrate", "2000k", "-q", "-o",
                    (kFolder / "memory.mp4").string()},
                   "/dev/null", (kFolder / log).string());
    };
    const Measure mem12 = memoryRun(few, "memory12.log");
    const Measure mem200 = memoryRun(many, "memory200.log");

    const double movieSeconds = frames / 25.0;
    const double ratio = render.wall / floor.wall;
    const double memRatio = mem12.peakKb > 0 ? double(mem200.peakKb) / double(mem12.peakKb) : 0;
    std::printf("render_bench: reference slideshow, %.1f s of 1280x720 at 25 fps (%ld frames), H.264 4000k + AAC 128k\n",
                movieSeconds, frames);
    line("pictavo-render (best round)", render, floor.wall, walls(renders).c_str());
    line("ffmpeg encoder floor (best)", floor, floor.wall, walls(floors).c_str());
    if (graph.ok)
        line("ffmpeg filter-graph slideshow", graph, floor.wall);
    else
        std::printf("  ffmpeg filter-graph slideshow failed: %s\n", text(kFolder / "graph.log").c_str());
    std::printf("  pictavo-render / floor        %.2fx (target <= 1.15x) %s\n", ratio, ratio <= 1.15 ? "met" : "MISSED");
    // On a shared machine the wall clock depends on what else runs; the processor time does not.
    std::printf("  processor time / floor's      %.2fx (what the picture work adds to the encoder's own work)\n",
                floor.cpu > 0 ? render.cpu / floor.cpu : 0.0);
    if (graph.ok)
        std::printf("  pictavo-render / ffmpeg graph %.2fx (target < 1.00x) %s\n", render.wall / graph.wall,
                    render.wall < graph.wall ? "met" : "MISSED");
    if (mem12.ok && mem200.ok)
        std::printf("  peak memory: 12 pictures %ld MB (%.1f s), 200 pictures %ld MB (%.1f s): %.2fx (target <= 1.10x) %s\n",
                    mem12.peakKb / 1024, mem12.wall, mem200.peakKb / 1024, mem200.wall, memRatio,
                    memRatio <= 1.10 ? "met" : "MISSED");
    else
        std::printf("  memory runs failed: %s%s\n", text(kFolder / "memory12.log").c_str(),
                    text(kFolder / "memory200.log").c_str());
    return 0;
}
