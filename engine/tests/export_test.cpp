// Exports through the engine end to end: a small project becomes an MP4 file whose length, streams,
// pictures and sound are checked with the ffmpeg tools; failing exports say why and leave no file.
#include "engine_fixture.h"
#include "settings/keys.h"
#include "unprivileged.h"

#include <QImage>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using pt::settings::Key;

using namespace enginetest;
using pictavo::render::buildSlideshow;
using pictavo::render::ProjectPtr;

namespace {

// Registers the shared Environment for this test program; googletest owns it from here on.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// Runs a shell command and returns everything it wrote to standard output. Standard error is not
// captured and the exit status is discarded, so callers judge success by the output or by the
// files produced. If popen fails, the result is empty.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        size_t n;
        // fread returns 0 at end of stream, which ends the loop.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The -of default=nw=1:nk=1 option prints bare values, one per line, with no section wrappers or
// keys. For example, a file with an H.264 stream and an AAC stream yields "h264\naac\n". The
// select argument, such as "-select_streams v", goes before -show_entries.
std::string probe(const fs::path& file, const std::string& entries, const std::string& select = "") {
    return run("ffprobe -v error " + select + " -show_entries " + entries + " -of default=nw=1:nk=1 '" +
               file.string() + "'");
}

// One frame at `seconds` as 8-bit RGB, width × height.
std::vector<uint8_t> frameAt(const fs::path& file, double seconds) {
    // Placing -ss before -i seeks the input, and one frame is written as raw rgb24. At 320×240 the
    // result is 320·240·3 = 230400 bytes. If ffmpeg fails, the result is empty.
    const std::string s = run("ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + file.string() +
                              "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return {s.begin(), s.end()};
}

// Root mean square level (0 … 1) of the sound between from and from + length seconds, mono.
double soundLevel(const fs::path& file, double from, double length) {
    // The sound is decoded as signed 16-bit little-endian mono at 44100 Hz, whatever the file's
    // own layout.
    const std::string s =
        run("ffmpeg -v error -ss " + std::to_string(from) + " -t " + std::to_string(length) + " -i '" +
            file.string() + "' -vn -f s16le -ac 1 -ar 44100 - 2>/dev/null");
    const auto* samples = reinterpret_cast<const int16_t*>(s.data());
    // Each sample takes two bytes, so a trailing odd byte is ignored.
    const size_t n = s.size() / 2;
    if (n == 0)
        return -1;
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(samples[i]) * samples[i];
    // The level is relative to full scale 32768. For example, every sample at 16384 gives
    // sqrt(16384²)/32768 = 0.5.
    return std::sqrt(sum / double(n)) / 32768.0;
}

// Mean absolute difference per channel (0 … 255) of two frames of the same size.
double difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// The picture file scaled to the frame size, as RGB bytes.
std::vector<uint8_t> pictureAt(const fs::path& file, int w, int h) {
    // The picture is stretched regardless of aspect ratio, matching the Stretch fit that
    // makeProject asks for, and converted to 3 bytes per pixel, the same layout as frameAt.
    QImage img(QString::fromStdString(file.string()));
    img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> out;
    // Rows are copied one at a time, w·3 bytes each, because QImage scan lines are padded to
    // 4-byte multiples. The result therefore has exactly the size of a frame from frameAt.
    for (int y = 0; y < h; ++y)
        out.insert(out.end(), img.constScanLine(y), img.constScanLine(y) + w * 3);
    return out;
}

// Pixels of the caption colour (the default caption is bright green).
int greenPixels(const std::vector<uint8_t>& rgb) {
    int n = 0;
    // The loop steps one pixel (3 bytes) at a time. The i + 2 bound keeps a trailing partial pixel
    // from being read. A pixel counts only with red below 90, green above 180 and blue below 90.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] < 90 && rgb[i + 1] > 180 && rgb[i + 2] < 90;
    return n;
}

// Two pictures, the four-second video with sound, music with a fade-in, two captions.
ProjectPtr makeProject(const fs::path& dir) {
    // The samples are copied into the scratch folder and the visual ones moved into media. The
    // music stays outside that folder, and tests that delete or lock a file touch only these
    // copies.
    fs::copy_file(kSamples / "Sunrise.jpg", dir / "a-Sunrise.jpg");
    fs::copy_file(kSamples / "Spiral.jpg", dir / "b-Spiral.jpg");
    fs::copy_file(kSamples / "Countdown.mp4", dir / "c-Countdown.mp4");
    fs::copy_file(kSamples / "Chime.mp3", dir / "music.mp3");
    fs::path media = dir / "media";
    fs::create_directories(media);
    for (const char* f : {"a-Sunrise.jpg", "b-Spiral.jpg", "c-Countdown.mp4"})
        fs::rename(dir / f, media / f);
    pictavo::render::SlideshowRequest request{media, dir / "music.mp3", u"First caption"};
    request.fit = pt::settings::FitMode::Stretch; // the frames are compared with the stretched pictures
    auto built = buildSlideshow(request);
    EXPECT_TRUE(built.project) << built.error;
    if (!built.project)
        return nullptr;
    ITavoProject* p = built.project.get();
    ITavoAudioGroup* audio = nullptr;
    ITavoAudioClip* music = nullptr;
    p->GetAudioGroup(&audio);
    // The music is the audio group's clip at (0, 0).
    EXPECT_EQ(audio->GetClipAt(0, 0, &music), S_OK);
    music->GetPropertyBag()->SetULong(pt::settings::path(Key::FadeInEnable), 1);
    // The fade-in length of 3 is what the first export test measures as a fade over 3 s.
    music->GetPropertyBag()->SetULong(pt::settings::path(Key::FadeInLength), 3);
    ITavoTextGroup* text = nullptr;
    p->GetTextGroup(&text);
    const TavoTextStyle style = pictavo::render::defaultCaptionStyle();
    ITavoTextClip* second = nullptr;
    EXPECT_EQ(text->InsertTextClip(1, -1, u"Second caption", &style, &second), S_OK);
    // Times are in kSec units of 10,000,000 per second, so 4 s is 40,000,000.
    EXPECT_EQ(second->GetPropertyBag()->SetInt64(pt::settings::path(Key::RenderStart), 4 * kSec), S_OK);
    // Normalize(true) follows the bag write, as after the other bag edits in these tests.
    second->Normalize(true);
    return std::move(built.project);
}

// The offscreen window and a 320×240 rectangle match the default size of mp4Format.
class ExportTest : public ::testing::Test {
protected:
    QWidget window;
    pt::Rect rect{0, 0, 320, 240};
};

TEST_F(ExportTest, SmallProjectBecomesTheExpectedMovie) {
    const fs::path dir = scratch("movie");
    ProjectPtr project = makeProject(dir);
    ASSERT_TRUE(project);
    const int64_t duration = project->GetRenderDuration();
    ASSERT_EQ(duration, 10 * kSec); // 5 + 5 + 4 seconds, two 2-second overlaps

    Engine e;
    const MediaFormat format = mp4Format();
    ASSERT_EQ(e->SetMediaFormat(&format), S_OK);
    ASSERT_EQ(e->SetProject(project.get()), S_OK);
    const fs::path out = dir / "movie.mp4";
    ASSERT_EQ(e->Export(pt::toUtf16(out.string()).c_str(), 0, &window, nullptr, &rect), S_OK)
        << lastError(e.e);
    int32_t state = -1;
    e->GetState(&state);
    // Export returns while the movie is still being written, with state 2. waitForStop then runs
    // the event loop until state 0.
    EXPECT_EQ(state, 2);
    ASSERT_TRUE(waitForStop(e.e));
    // After the end, a null GetLastError returning S_OK means that no error was recorded during
    // the run.
    EXPECT_EQ(e->GetLastError(nullptr), S_OK) << lastError(e.e);
    int64_t pos = 0, length = 0;
    ASSERT_EQ(e->GetPosition(&pos, &length), S_OK);
    // After the export the graph still answers, and its length is the project's 10 s.
    EXPECT_EQ(length, duration);
    ASSERT_TRUE(fs::exists(out));

    EXPECT_EQ(probe(out, "stream=codec_name"), "h264\naac\n");
    EXPECT_EQ(probe(out, "stream=width,height", "-select_streams v"), "320\n240\n");
    // At frameRate1000 = 25000 (25 fps), 10 s gives 10 × 25 = 250 frames.
    EXPECT_EQ(probe(out, "stream=nb_read_frames", "-count_frames -select_streams v"), "250\n");
    // A tolerance of 0.04 s is one frame at 25 fps.
    EXPECT_NEAR(std::stod(probe(out, "format=duration")), 10.0, 0.04);

    // The first picture at 1 s, the second on its own at 6.5 s, the first transition under way at 4 s.
    const auto first = frameAt(out, 1.0), second = frameAt(out, 6.5), middle = frameAt(out, 4.0);
    const auto pictureA = pictureAt(dir / "media" / "a-Sunrise.jpg", 320, 240);
    const auto pictureB = pictureAt(dir / "media" / "b-Spiral.jpg", 320, 240);
    // Each sampled frame must lie nearer its own picture than the other picture.
    EXPECT_LT(difference(first, pictureA), difference(first, pictureB));
    EXPECT_LT(difference(second, pictureB), difference(second, pictureA));
    // A mid-transition frame must differ from both neighbours by more than 8 levels on average, so
    // it is neither picture alone.
    EXPECT_GT(difference(middle, first), 8.0);
    EXPECT_GT(difference(middle, second), 8.0);

    // The first caption over the first picture, which has no green of its own.
    EXPECT_LT(greenPixels(pictureA), 20);
    // The same check on the picture at 406 leaves the caption as the only source of these green
    // pixels.
    EXPECT_GT(greenPixels(frameAt(out, 2.0)), 150);

    // The music fades in over 3 s: near silent at its start, full by 4 s.
    const double start = soundLevel(out, 0.0, 0.25), later = soundLevel(out, 4.0, 1.0);
    EXPECT_GT(later, 0.02);
    EXPECT_LT(start, later * 0.15);
    // Stop after the end returns the engine to state 0.
    e->Stop();
    EXPECT_EQ(e->GetState(&state), S_OK);
    EXPECT_EQ(state, 0);
}

TEST_F(ExportTest, MissingMediaFileFailsNamingIt) {
    const fs::path dir = scratch("missing");
    ProjectPtr project = makeProject(dir);
    ASSERT_TRUE(project);
    // The file is removed after the project is built, so only Export can find it missing.
    fs::remove(dir / "media" / "b-Spiral.jpg");
    Engine e;
    const MediaFormat format = mp4Format();
    e->SetMediaFormat(&format);
    e->SetProject(project.get());
    const fs::path out = dir / "movie.mp4";
    // This failure comes straight back from Export, with no graph left running.
    EXPECT_EQ(e->Export(pt::toUtf16(out.string()).c_str(), 0, &window, nullptr, &rect), E_FAIL);
    EXPECT_EQ(e->GetLastError(nullptr), E_FAIL);
    const std::string why = lastError(e.e);
    // The message holds the full path of the missing file as well as the word "missing".
    EXPECT_NE(why.find((dir / "media" / "b-Spiral.jpg").string()), std::string::npos) << why;
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
    int32_t state = -1;
    e->GetState(&state);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(fs::exists(out));
}

// Access rights hold back only an unprivileged user: these run as one (see unprivileged.h).
TEST_F(ExportTest, UnreadableMediaFileFailsNamingIt) {
    const fs::path dir = scratch("unreadable");
    ProjectPtr project = makeProject(dir);
    ASSERT_TRUE(project);
    // The body runs through unprivileged::run, given the scratch folder and a home folder inside
    // it.
    unprivileged::run({dir}, dir / "home", [&] {
        // The music file loses every permission, so opening it for reading fails.
        fs::permissions(dir / "music.mp3", fs::perms::none);
        Engine e;
        const MediaFormat format = mp4Format();
        e->SetMediaFormat(&format);
        e->SetProject(project.get());
        EXPECT_EQ(e->Export(pt::toUtf16((dir / "movie.mp4").string()).c_str(), 0, &window, nullptr, &rect),
                  E_FAIL);
        const std::string why = lastError(e.e);
        // The message names the unreadable music file by its full path.
        EXPECT_NE(why.find((dir / "music.mp3").string()), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(dir / "movie.mp4"));
    });
}

TEST_F(ExportTest, UnwritableFolderFailsAndLeavesNoFile) {
    const fs::path dir = scratch("unwritable");
    ProjectPtr project = makeProject(dir);
    ASSERT_TRUE(project);
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    // A folder that does not exist, and one the user may not write into.
    for (const fs::path& out : {dir / "no-such-folder" / "movie.mp4", locked / "movie.mp4"}) {
        unprivileged::run({dir}, dir / "home", [&] {
            // Owner read and execute without write: the folder can be listed, but no file can be
            // created in it.
            fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
            Engine e;
            const MediaFormat format = mp4Format();
            e->SetMediaFormat(&format);
            e->SetProject(project.get());
            const HRESULT hr = e->Export(pt::toUtf16(out.string()).c_str(), 0, &window, nullptr, &rect);
            // The failure may come from Export at once or only once the graph tries to write. Both
            // are accepted, and the test waits only in the second case.
            if (SUCCEEDED(hr)) {
                ASSERT_TRUE(waitForStop(e.e));
            }
            EXPECT_TRUE(FAILED(e->GetLastError(nullptr))) << out;
            const std::string why = lastError(e.e);
            // In both cases the message names the output's folder.
            EXPECT_NE(why.find(out.parent_path().string()), std::string::npos) << why;
            int32_t state = -1;
            e->GetState(&state);
            EXPECT_EQ(state, 0);
            e->Stop();
            EXPECT_TRUE(FAILED(e->GetLastError(nullptr))) << "the failure is kept through Stop";
            EXPECT_FALSE(fs::exists(out));
            // Write permission is restored after each pass so that the folder's contents can be
            // removed again by scratch.
            fs::permissions(locked, fs::perms::owner_all);
        });
    }
}

TEST_F(ExportTest, FrameRateZeroKeepsTheFirstVideoClipsRate) {
    const fs::path dir = scratch("source-rate");
    const fs::path media = dir / "media";
    fs::create_directories(media);
    fs::copy_file(kSamples / "Sunrise.jpg", media / "a-Sunrise.jpg");
    // Makes a 3-second 160×120 test pattern at 30 fps with lavfi testsrc, to serve as the first
    // video clip.
    run("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=30:duration=3 -pix_fmt yuv420p '" +
        (media / "b-clip.mp4").string() + "'");
    ASSERT_TRUE(fs::exists(media / "b-clip.mp4"));
    // No music and no caption.
    auto built = buildSlideshow({media, {}, {}});
    ASSERT_TRUE(built.project) << built.error;
    const int64_t duration = built.project->GetRenderDuration();
    ASSERT_EQ(duration, 6 * kSec); // 5 + 3 − 2

    Engine e;
    MediaFormat format = mp4Format();
    // A frame rate of 0 makes the export take the rate of the first video clip.
    format.frameRate1000 = 0;
    e->SetMediaFormat(&format);
    e->SetProject(built.project.get());
    const fs::path out = dir / "movie.mp4";
    ASSERT_EQ(e->Export(pt::toUtf16(out.string()).c_str(), 0, &window, nullptr, &rect), S_OK)
        << lastError(e.e);
    ASSERT_TRUE(waitForStop(e.e));
    EXPECT_EQ(e->GetLastError(nullptr), S_OK) << lastError(e.e);
    EXPECT_EQ(probe(out, "stream=r_frame_rate", "-select_streams v"), "30/1\n");
    // 6 s at 30 fps is 180 frames, so the whole movie, including the picture, runs at the clip's
    // rate.
    EXPECT_EQ(probe(out, "stream=nb_read_frames", "-count_frames -select_streams v"), "180\n");
}

TEST_F(ExportTest, AClipThatFailsWhileExportingIsReported) {
    const fs::path dir = scratch("vanishing");
    ProjectPtr project = makeProject(dir);
    ASSERT_TRUE(project);
    Engine e;
    const MediaFormat format = mp4Format();
    e->SetMediaFormat(&format);
    e->SetProject(project.get());
    const fs::path out = dir / "movie.mp4";
    // Export has returned S_OK before the removal below, so its file checks passed.
    ASSERT_EQ(e->Export(pt::toUtf16(out.string()).c_str(), 0, &window, nullptr, &rect), S_OK)
        << lastError(e.e);
    // The video clip starts at 6 s; its file goes away after the check, before it is opened.
    fs::remove(dir / "media" / "c-Countdown.mp4");
    ASSERT_TRUE(waitForStop(e.e));
    EXPECT_TRUE(FAILED(e->GetLastError(nullptr)));
    const std::string why = lastError(e.e);
    // The failure that ends the run names the clip's file.
    EXPECT_NE(why.find("c-Countdown.mp4"), std::string::npos) << why;
}

TEST_F(ExportTest, AWriteFailureStopsTheExportAndLeavesNoFile) {
    const fs::path dir = scratch("write-failure");
    ProjectPtr project = makeProject(dir);
    ASSERT_TRUE(project);
    Engine e;
    const MediaFormat format = mp4Format();
    e->SetMediaFormat(&format);
    e->SetProject(project.get());
    const fs::path out = dir / "movie.mp4";
    // Files of this process may not grow beyond 64 KB: the movie's writes fail part way.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the test
    // program.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so restoring the old soft limit below
    // needs no privilege.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const HRESULT hr = e->Export(pt::toUtf16(out.string()).c_str(), 0, &window, nullptr, &rect);
    // The wait happens while the limit is in force, because the writes happen during the run.
    const bool stopped = SUCCEEDED(hr) && waitForStop(e.e);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(hr, S_OK) << lastError(e.e);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(FAILED(e->GetLastError(nullptr)));
    const std::string why = lastError(e.e);
    // The message names the output file.
    EXPECT_NE(why.find(out.string()), std::string::npos) << why;
    int64_t pos = 0, length = 0;
    ASSERT_EQ(e->GetPosition(&pos, &length), S_OK) << "the graph stays until Stop";
    EXPECT_LT(pos, length) << "stopped before the end";
    // The partly written file is removed.
    EXPECT_FALSE(fs::exists(out));
}


// A project whose music ends with its pictures: a 5-second picture under a minute of music. The
// movie ends with the picture, the music fading out over the last 2 seconds; without the setting
// (a project saved before it) the music runs on over black, as it always did.
TEST_F(ExportTest, MusicEndsWithThePicturesAndFadesOut) {
    const fs::path dir = scratch("music-ends");
    fs::create_directories(dir / "media");
    fs::copy_file(kSamples / "Sunrise.jpg", dir / "media" / "Sunrise.jpg");
    fs::copy_file(kSamples / "Promenade.mp3", dir / "music.mp3");
    auto built = buildSlideshow({dir / "media", dir / "music.mp3", u""});
    ASSERT_TRUE(built.project) << built.error;
    ITavoProject* p = built.project.get();
    ITavoAudioGroup* audio = nullptr;
    ITavoAudioClip* music = nullptr;
    p->GetAudioGroup(&audio);
    ASSERT_EQ(audio->GetClipAt(0, 0, &music), S_OK);
    // The whole minute of music, as a person adding it to a project gets it.
    IPtDataPropertyBag* bag = music->GetPropertyBag();
    // TrimEnd is set to SourceDuration, so the clip uses the whole minute of music.
    ASSERT_EQ(bag->SetInt64(pt::settings::path(Key::TrimEnd), bag->GetInt64Value(pt::settings::path(Key::SourceDuration), nullptr)), S_OK);
    // The clip's own fade-out is off, so any fade at the end of the movie comes from the
    // music-ends setting.
    ASSERT_EQ(bag->SetULong(pt::settings::path(Key::FadeOutEnable), 0), S_OK);
    music->Normalize(true);
    // The value starts at 7 so that the check shows GetULong wrote 0.
    uint32_t ends = 7;
    ASSERT_EQ(p->GetULong(kTavoMusicEndsWithPictures, &ends), S_OK);
    EXPECT_EQ(ends, 0u) << "a project file without the setting keeps its music running";
    // Without the setting, the project runs for as long as the music, which is longer than 60 s.
    EXPECT_GT(p->GetRenderDuration(), 60 * kSec);

    ASSERT_EQ(p->SetULong(kTavoMusicEndsWithPictures, 1), S_OK);
    // With the setting, the project is as long as its one 5-second picture.
    ASSERT_EQ(p->GetRenderDuration(), 5 * kSec) << "the project ends with its picture";

    Engine e;
    const MediaFormat format = mp4Format();
    ASSERT_EQ(e->SetMediaFormat(&format), S_OK);
    ASSERT_EQ(e->SetProject(p), S_OK);
    const fs::path out = dir / "movie.mp4";
    ASSERT_EQ(e->Export(pt::toUtf16(out.string()).c_str(), 0, &window, nullptr, &rect), S_OK) << lastError(e.e);
    ASSERT_TRUE(waitForStop(e.e));
    EXPECT_EQ(e->GetLastError(nullptr), S_OK) << lastError(e.e);
    EXPECT_NEAR(std::stod(probe(out, "format=duration")), 5.0, 0.1);
    // The windows are 1.0 to 2.5 s at full level, 3.6 to 4.0 s inside the fade that starts at 3 s,
    // and 4.85 to 4.95 s just before the end.
    const double full = soundLevel(out, 1.0, 1.5);
    const double fading = soundLevel(out, 3.6, 0.4);
    const double last = soundLevel(out, 4.85, 0.1);
    EXPECT_GT(full, 0.01) << "the music plays";
    EXPECT_LT(fading, full * 0.75) << "it fades over the last 2 seconds";
    // The fading level must stay between 10% and 75% of full, so the music is fading and not yet
    // cut off.
    EXPECT_GT(fading, full * 0.1);
    EXPECT_LT(last, full * 0.15) << "and is nearly silent at the end";
}
} // namespace
