// The slideshow builder: what a folder, music and a caption become in the project, and that the
// project survives saving and loading.
#include "component/text.h"
#include "media/tavo_media.h"
#include "render/project_media.h"
#include "render/slideshow.h"
#include "render/transition_presets.h"
#include "settings/keys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using pt::settings::Key;

namespace fs = std::filesystem;
using namespace pictavo::render;

namespace {

// Times in the project are counted in ticks of this size, so 5 * kSec is a five-second clip and
// 25000000 is two and a half seconds.
constexpr int64_t kSec = 10000000;
// Sample media that the tests copy from; every test that uses it expects these files to be present
// under the source tree.
const fs::path kSamples = fs::path(PICTAVO_SOURCE_DIR) / "resources" / "samples";

// Removes whatever an earlier run left in the folder and creates it again, so each test starts
// empty; two calls with the same name wipe the first folder's contents.
fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "render-slideshow" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next step reads it; an output stream without an append mode truncates an existing file.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Gives "<missing>" when the lookup fails or yields a null string, so a failed comparison prints a
// readable value instead of dereferencing null; any success code counts, not only S_OK.
std::string str(IPtDataPropertyBag* bag, const char16_t* name) {
    const char16_t* v = nullptr;
    return SUCCEEDED(bag->GetString(name, &v)) && v ? pt::toUtf8(v) : std::string("<missing>");
}
// Starts at -1 and records a failure naming the key unless the lookup returns exactly S_OK; the
// test goes on with -1, so the later comparison also fails.
int64_t i64(IPtDataPropertyBag* bag, const char16_t* name) {
    int64_t v = -1;
    EXPECT_EQ(bag->GetInt64(name, &v), S_OK) << pt::toUtf8(name);
    return v;
}
// The all-ones start value is what a missing key leaves behind, beside the recorded failure naming
// the key.
uint32_t ul(IPtDataPropertyBag* bag, const char16_t* name) {
    uint32_t v = 0xFFFFFFFF;
    EXPECT_EQ(bag->GetULong(name, &v), S_OK) << pt::toUtf8(name);
    return v;
}

// The entries of a parameter set as "name=value" texts in enumeration order.
std::vector<std::string> entries(ITavoDataParams* params) {
    std::vector<std::string> out;
    // A failed reset gives an empty list, so a comparison with the expected entries fails and
    // shows that nothing was listed.
    if (!params->ResetEnum())
        return out;
    const char16_t* name = nullptr;
    int32_t type = 0;
    const void* value = nullptr;
    // Stops at the first result other than S_OK, which ends the enumeration as well as any error.
    while (params->Next(&name, &type, &value) == S_OK) {
        std::string v;
        // Only type codes 1, 2 and 5 are read, as a UTF-16 string, a 32-bit integer and a double;
        // any other code prints as "typeN", so an unexpected kind shows up in the failure text
        // instead of being read with the wrong type.
        switch (type) {
        case 1:
            v = pt::toUtf8(static_cast<const char16_t*>(value));
            break;
        case 2:
            // The "L" suffix tells integers from strings, so a stored integer 2 prints as
            // "Duration=2L", as the expected lists below spell it.
            v = std::to_string(*static_cast<const int32_t*>(value)) + "L";
            break;
        case 5:
            // std::to_string prints six decimals, so 2.5 would appear as "2.500000D".
            v = std::to_string(*static_cast<const double*>(value)) + "D";
            break;
        default:
            v = "type" + std::to_string(type);
            break;
        }
        out.push_back(pt::toUtf8(name) + "=" + v);
    }
    return out;
}

class SlideshowTest : public ::testing::Test {
protected:
    // The data info library is loaded from the application folder before the media library starts;
    // each test in the suite needs both calls to return S_OK.
    static void SetUpTestSuite() {
        ASSERT_EQ(LoadTavoDataInfoLib(pt::toUtf16(PICTAVO_APP_DIR "/sys/soft/Pictavo/TavoData/").c_str()),
                  S_OK);
        ASSERT_EQ(InitTavoMediaLib(), S_OK);
    }
    // Only the media library is shut down here; nothing unloads the data info library.
    static void TearDownTestSuite() { UninitTavoMediaLib(); }

    // A folder with pictures and a video out of name order, and files that must be left out.
    static fs::path mediaFolder() {
        // Names mix letter cases (A, b, c, D) so that the expected clip order only holds if
        // sorting ignores case.
        const fs::path dir = scratch("media");
        fs::copy_file(kSamples / "Waves.jpg", dir / "b-Waves.jpg");
        fs::copy_file(kSamples / "Sunrise.jpg", dir / "A-Sunrise.jpg");
        fs::copy_file(kSamples / "Countdown.mp4", dir / "c-Countdown.mp4");
        fs::copy_file(kSamples / "Spire.jpg", dir / "D-Spire.JPG");
        // A hidden file and a folder with a picture extension are left out without a warning: the
        // test below expects exactly two warnings, for notes.txt and broken.jpg.
        fs::copy_file(kSamples / "Fractal.jpg", dir / ".hidden.jpg");
        // Has a picture extension but text content, so it is left out with a warning naming it.
        writeText(dir / "broken.jpg", "not a picture");
        writeText(dir / "notes.txt", "hello");
        fs::create_directory(dir / "sub.jpg");
        return dir;
    }
};

// The clips, transitions, music and caption are read back through the project interfaces and
// checked value by value, then checked again after a save and load.
TEST_F(SlideshowTest, FolderMusicAndCaptionBecomeTheProjectTheAddCommandsWouldMake) {
    const fs::path dir = mediaFolder();
    SlideshowBuild b = buildSlideshow({dir, kSamples / "Chime.mp3", u"Our holiday"});
    ASSERT_TRUE(b.project) << b.error;
    ASSERT_EQ(b.warnings.size(), 2u) << "every file left out is said, and why";
    EXPECT_EQ(b.warnings[0], "left out 'notes.txt': not a picture or video");
    EXPECT_NE(b.warnings[1].find("broken.jpg"), std::string::npos) << b.warnings[1];

    ITavoVideoGroup* video = nullptr;
    ASSERT_EQ(b.project->GetVideoGroup(&video), S_OK);
    ITavoVideoTrack* track = nullptr;
    ASSERT_EQ(video->GetTrackByLevel(0, &track), S_OK);
    ASSERT_EQ(track->GetClipCount(), 4);

    struct Expected {
        const char* file;
        uint32_t kind;
        int64_t duration;
    };
    const Expected expected[] = {{"A-Sunrise.jpg", kTavoMediaPicture, 5 * kSec},
                                 {"b-Waves.jpg", kTavoMediaPicture, 5 * kSec},
                                 {"c-Countdown.mp4", kTavoMediaVideo, 4 * kSec},
                                 {"D-Spire.JPG", kTavoMediaPicture, 5 * kSec}};
    // Each expected start is built from the duration the clip actually got, not from the table, so
    // the video's measured length does not put later starts off.
    int64_t start = 0;
    uint32_t previousStyle = 0;
    // Runs over the four clips in track order: clip kind, source file, duration and start for
    // every clip, then the motion style for pictures, sound for the video, size for the last
    // picture, and each clip's following transition.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].file);
        ITavoVideoClip* clip = nullptr;
        ASSERT_EQ(track->GetClipAt(i, &clip), S_OK);
        IPtDataPropertyBag* bag = clip->GetPropertyBag();
        EXPECT_EQ(clip->GetMediaKind(), expected[i].kind);
        EXPECT_EQ(fs::path(str(bag, pt::settings::path(Key::SourceFile))), dir / expected[i].file);
        const int64_t duration = i64(bag, pt::settings::path(Key::RenderDuration));
        EXPECT_NEAR(double(duration), double(expected[i].duration), 0.05 * kSec);
        EXPECT_EQ(i64(bag, pt::settings::path(Key::RenderStart)), start);
        // The next clip starts a transition's length before this one ends, because the two
        // overlap.
        start += duration - kTransitionDuration; // the next clip begins under this clip's transition

        // previousStyle is left alone on the video, so the picture after the video continues the
        // styles from the picture before it.
        if (expected[i].kind == kTavoMediaPicture) {
            const uint32_t style = ul(bag, pt::settings::path(Key::MotionStyle));
            EXPECT_GE(style, 1u);
            EXPECT_LE(style, 10u);
            if (previousStyle) {
                // Styles run from 1 to 10 and wrap, so a picture after style 10 takes style 1.
                EXPECT_EQ(style, previousStyle % 10 + 1)
                    << "successive pictures take successive motion styles";
            }
            previousStyle = style;
        } else {
            EXPECT_EQ(ul(bag, pt::settings::path(Key::AudioContained)), 1u) << "the video keeps its sound";
        }
        if (i == 3) {
            // The fourth picture is expected to be stored at 720 by 1280.
            EXPECT_EQ(ul(bag, pt::settings::path(Key::PictureWidth)), 720u);
            EXPECT_EQ(ul(bag, pt::settings::path(Key::PictureHeight)), 1280u);
        }

        ITavoVideoTrans* trans = nullptr;
        ASSERT_EQ(clip->GetNextTransition(&trans), S_OK);
        // The clip at position i is expected to carry preset i from the catalogue, stored by its
        // class id.
        const TransitionPreset& preset = transitionPresets()[size_t(i)];
        EXPECT_EQ(str(trans->GetPropertyBag(), pt::settings::path(Key::TransitionAction)),
                  pt::toUtf8(preset.classId));
        // The transition's length is stored twice: as ticks in the property bag and as whole
        // seconds in its parameters.
        EXPECT_EQ(i64(trans->GetPropertyBag(), pt::settings::path(Key::RenderDuration)), 2 * kSec);
        EXPECT_EQ(trans->GetParams()->GetLongValue(u"Duration", nullptr), 2);
    }
    // The parameters of the first and third presets, exactly as stored.
    ITavoVideoClip* first = nullptr;
    ITavoVideoTrans* trans = nullptr;
    ASSERT_EQ(track->GetClipAt(0, &first), S_OK);
    ASSERT_EQ(first->GetNextTransition(&trans), S_OK);
    // The order is checked as well as the values, because entries() lists them in enumeration
    // order.
    EXPECT_EQ(entries(trans->GetParams()),
              (std::vector<std::string>{"Motion=Out", "Orientation=Horizontal", "Duration=2L"}));
    ITavoVideoClip* third = nullptr;
    ASSERT_EQ(track->GetClipAt(2, &third), S_OK);
    ASSERT_EQ(third->GetNextTransition(&trans), S_OK);
    EXPECT_EQ(entries(trans->GetParams()),
              (std::vector<std::string>{"Direction=Up", "Duration=2L", "squaresX=2L", "squaresY=2L"}));

    ITavoAudioGroup* audio = nullptr;
    ASSERT_EQ(b.project->GetAudioGroup(&audio), S_OK);
    ITavoAudioClip* music = nullptr;
    ASSERT_EQ(audio->GetClipAt(0, 0, &music), S_OK);
    EXPECT_EQ(fs::path(str(music->GetPropertyBag(), pt::settings::path(Key::SourceFile))),
              kSamples / "Chime.mp3");
    // The music runs for its own length of about six seconds, starting at 0.
    EXPECT_NEAR(double(i64(music->GetPropertyBag(), pt::settings::path(Key::RenderDuration))), 6.0 * kSec,
                0.1 * kSec);
    EXPECT_EQ(i64(music->GetPropertyBag(), pt::settings::path(Key::RenderStart)), 0);

    ITavoTextGroup* text = nullptr;
    ASSERT_EQ(b.project->GetTextGroup(&text), S_OK);
    // Three text tracks exist although only one caption is given.
    EXPECT_EQ(text->GetTrackCount(), 3);
    ITavoTextClip* caption = nullptr;
    ASSERT_EQ(text->GetClipAt(0, 0, &caption), S_OK);
    IPtDataPropertyBag* cb = caption->GetPropertyBag();
    EXPECT_EQ(str(cb, pt::settings::path(Key::Caption)), "Our holiday");
    EXPECT_EQ(i64(cb, pt::settings::path(Key::RenderStart)), 0);
    EXPECT_EQ(i64(cb, pt::settings::path(Key::RenderDuration)), 5 * kSec);
    // The caption's font, size, colours and shadow are checked as exact stored values.
    EXPECT_EQ(str(cb, pt::settings::path(Key::FontName)), "Arial");
    EXPECT_EQ(ul(cb, pt::settings::path(Key::FontSize)), 28u);
    EXPECT_EQ(ul(cb, pt::settings::path(Key::ForegroundColor)), 0x00FF00u);
    EXPECT_EQ(ul(cb, pt::settings::path(Key::ShadowColor)), 0xFF8000u);
    EXPECT_EQ(ul(cb, pt::settings::path(Key::ShadowEnable)), 1u);

    // Saved and loaded again, the project keeps its clips, transitions and parameters.
    const fs::path file = scratch("saved") / "show.ptprj";
    ASSERT_EQ(SaveTavoProject(b.project.get(), pt::toUtf16(file.string()).c_str()), S_OK);
    ITavoProject* raw = nullptr;
    ASSERT_EQ(CreateTavoProject(&raw), S_OK);
    // The smart pointer takes ownership of the project created above; it is filled in by loading,
    // not built anew.
    ProjectPtr loaded(raw);
    ASSERT_EQ(LoadTavoProject(raw, pt::toUtf16(file.string()).c_str()), S_OK);
    EXPECT_EQ(loaded->GetRenderDuration(), b.project->GetRenderDuration());
    ITavoVideoGroup* lv = nullptr;
    ASSERT_EQ(loaded->GetVideoGroup(&lv), S_OK);
    ITavoVideoClip* lc = nullptr;
    // The third clip of the first track is the video; its source path and transition parameters
    // must come back as they were saved.
    ASSERT_EQ(lv->GetClipAt(0, 2, &lc), S_OK);
    EXPECT_EQ(fs::path(str(lc->GetPropertyBag(), pt::settings::path(Key::SourceFile))),
              dir / "c-Countdown.mp4");
    ASSERT_EQ(lc->GetNextTransition(&trans), S_OK);
    EXPECT_EQ(entries(trans->GetParams()),
              (std::vector<std::string>{"Direction=Up", "Duration=2L", "squaresX=2L", "squaresY=2L"}));
    ITavoTextGroup* lt = nullptr;
    ASSERT_EQ(loaded->GetTextGroup(&lt), S_OK);
    ITavoTextClip* ltc = nullptr;
    ASSERT_EQ(lt->GetClipAt(0, 0, &ltc), S_OK);
    EXPECT_EQ(str(ltc->GetPropertyBag(), pt::settings::path(Key::Caption)), "Our holiday");
}

TEST_F(SlideshowTest, CaptionsSpreadOverTheClipsAndLongMusicEndsWithTheShow) {
    const fs::path dir = mediaFolder(); // four clips starting at 0, 3, 6 and 9.x seconds
    // The last field lists further captions; its empty first entry is skipped, so "Two" and
    // "Three" follow "One".
    SlideshowBuild b = buildSlideshow({dir, kSamples / "Promenade.mp3", u"One", 0, {u"", u"Two", u"Three"}});
    ASSERT_TRUE(b.project) << b.error;
    ITavoVideoGroup* video = nullptr;
    ASSERT_EQ(b.project->GetVideoGroup(&video), S_OK);
    const int64_t show = video->GetRenderDuration();
    ASSERT_GT(show, 12 * kSec);
    // The music is longer than the pictures, so the project must end with the video rather than
    // with the music.
    EXPECT_EQ(b.project->GetRenderDuration(), show) << "the minute of music does not outlast the pictures";

    ITavoAudioGroup* audio = nullptr;
    ASSERT_EQ(b.project->GetAudioGroup(&audio), S_OK);
    ITavoAudioClip* music = nullptr;
    ASSERT_EQ(audio->GetClipAt(0, 0, &music), S_OK);
    // The music is cut at the show's end and fades out there rather than stopping abruptly.
    EXPECT_EQ(i64(music->GetPropertyBag(), pt::settings::path(Key::TrimEnd)), show);
    EXPECT_EQ(i64(music->GetPropertyBag(), pt::settings::path(Key::RenderDuration)), show);
    EXPECT_EQ(ul(music->GetPropertyBag(), pt::settings::path(Key::FadeOutEnable)), 1u);

    // Three captions over four clips: with clips 0, 1 and 2; each until the next one begins.
    ITavoTextGroup* text = nullptr;
    ASSERT_EQ(b.project->GetTextGroup(&text), S_OK);
    ITavoTextTrack* track = nullptr;
    ASSERT_EQ(text->GetTrackByLevel(0, &track), S_OK);
    ASSERT_EQ(track->GetClipCount(), 3) << "the empty caption is skipped";
    // "One" and "Two" each last until the next caption begins, three seconds apart; "Three" is
    // expected to last five seconds, from 6 to 11 seconds, rather than to the show's end.
    const struct {
        const char* text;
        int64_t start, duration;
    } expected[] = {{"One", 0, 3 * kSec}, {"Two", 3 * kSec, 3 * kSec}, {"Three", 6 * kSec, 5 * kSec}};
    for (int i = 0; i < 3; ++i) {
        ITavoTextClip* clip = nullptr;
        ASSERT_EQ(track->GetClipAt(i, &clip), S_OK);
        IPtDataPropertyBag* bag = clip->GetPropertyBag();
        EXPECT_EQ(str(bag, pt::settings::path(Key::Caption)), expected[i].text);
        EXPECT_EQ(i64(bag, pt::settings::path(Key::RenderStart)), expected[i].start) << expected[i].text;
        EXPECT_EQ(i64(bag, pt::settings::path(Key::RenderDuration)), expected[i].duration)
            << expected[i].text;
    }
}

TEST_F(SlideshowTest, WithoutMusicOrCaptionTheAudioAndTextTracksStayEmpty) {
    const fs::path dir = scratch("plain");
    // The name ends in .jpg after a .png, so the last extension decides that it is a picture.
    fs::copy_file(kSamples / "Fractal.jpg", dir / "one.png.jpg");
    SlideshowBuild b = buildSlideshow({dir, {}, {}});
    ASSERT_TRUE(b.project) << b.error;
    ITavoAudioGroup* audio = nullptr;
    ITavoTextGroup* text = nullptr;
    ASSERT_EQ(b.project->GetAudioGroup(&audio), S_OK);
    ASSERT_EQ(b.project->GetTextGroup(&text), S_OK);
    ITavoAudioTrack* at = nullptr;
    ITavoTextTrack* tt = nullptr;
    ASSERT_EQ(audio->GetTrackByLevel(0, &at), S_OK);
    ASSERT_EQ(text->GetTrackByLevel(0, &tt), S_OK);
    EXPECT_EQ(at->GetClipCount(), 0);
    EXPECT_EQ(tt->GetClipCount(), 0);
    // A single picture has no transition to overlap, so the show lasts exactly the picture's five
    // seconds.
    EXPECT_EQ(b.project->GetRenderDuration(), 5 * kSec);
    // The fourth field of the request sets how long each picture lasts.
    b = buildSlideshow({dir, {}, {}, 7 * kSec});
    ASSERT_TRUE(b.project) << b.error;
    EXPECT_EQ(b.project->GetRenderDuration(), 7 * kSec) << "pictures take the duration asked for";
}

TEST_F(SlideshowTest, RefusesWhatCannotMakeASlideshowWithAClearReason) {
    const fs::path empty = scratch("empty");
    writeText(empty / "readme.txt", "no pictures here");
    const fs::path unreadable = scratch("unreadable");
    writeText(unreadable / "a.jpg", "garbage");
    const fs::path good = scratch("good");
    fs::copy_file(kSamples / "Sunrise.jpg", good / "Sunrise.jpg");
    struct Case {
        SlideshowRequest request;
        const char* message;
    } cases[] = {
        {{fs::path(PICTAVO_TEST_DIR) / "no-such-folder", {}, {}}, "is not a folder"},
        {{empty, {}, {}}, "no pictures or videos"},
        {{unreadable, {}, {}}, "none of the pictures or videos"},
        {{good, good / "missing.mp3", {}}, "cannot read the music file"},
        {{good, kSamples / "Sunrise.jpg", {}},
         "music file '" PICTAVO_SOURCE_DIR "/resources/samples/Sunrise.jpg' has no sound"},
    };
    // Every case must give no project and an error containing the expected words; the rest of the
    // error text may vary.
    for (const Case& c : cases) {
        SlideshowBuild b = buildSlideshow(c.request);
        EXPECT_FALSE(b.project) << c.message;
        EXPECT_NE(b.error.find(c.message), std::string::npos) << b.error;
    }
}

TEST_F(SlideshowTest, AMediaFileGoneSinceItWasAddedIsNamed) {
    const fs::path dir = scratch("gone");
    fs::copy_file(kSamples / "Sunrise.jpg", dir / "a.jpg");
    fs::copy_file(kSamples / "Countdown.mp4", dir / "b.mp4");
    fs::copy_file(kSamples / "Chime.mp3", dir / "music.mp3");
    SlideshowBuild b = buildSlideshow({dir, dir / "music.mp3", {}});
    ASSERT_TRUE(b.project) << b.error;
    // Media files are listed in project order: the video track's clips first, then the music.
    EXPECT_EQ(projectMediaFiles(b.project.get()),
              (std::vector<fs::path>{dir / "a.jpg", dir / "b.mp4", dir / "music.mp3"}));
    EXPECT_EQ(missingMediaProblem(b.project.get()), "");

    // The second argument asks for the files to be decoded as well as checked on disk.
    EXPECT_EQ(missingMediaProblem(b.project.get(), true), "");

    // Each file is named with its role and what is wrong, the first problem in project order.
    const std::string a = (dir / "a.jpg").string(), v = (dir / "b.mp4").string(),
                      m = (dir / "music.mp3").string();
    const struct {
        std::function<void()> change;
        bool decode;
        std::string message;
    } cases[] = {
        {[&] { std::ofstream(m, std::ios::trunc) << "no sound in here"; }, false, ""},
        {[] {}, true, "the sound file '" + m + "' cannot be used: it is not a media file that can be read"},
        {[&] { fs::remove(m); }, false, "the sound file '" + m + "' does not exist"},
        {[&] { ::mkfifo(m.c_str(), 0600); }, false,
         "the sound file '" + m + "' is not a regular file (a FIFO)"},
        {[&] {
             fs::remove(v);
             fs::create_directory(v);
         },
         false, "the video '" + v + "' is a folder"},
        {[&] { std::ofstream(a, std::ios::trunc) << "text, not a picture"; }, false,
         "the video '" + v + "' is a folder"},
        {[&] {
             fs::remove(v);
             fs::copy_file(kSamples / "Countdown.mp4", v);
             fs::remove(m);
             fs::copy_file(kSamples / "Chime.mp3", m);
         },
         true, "the picture '" + a + "' cannot be used: it is not a picture that can be read"},
    };
    // The cases run in order and each change stays in place, so every later case sees the folder
    // as the earlier ones left it.
    for (const auto& c : cases) {
        c.change();
        const std::string problem = missingMediaProblem(b.project.get(), c.decode);
        // Only the start of the message is compared, so details after it may vary; the next check
        // makes an expected empty message mean that no problem is reported at all.
        EXPECT_EQ(problem.substr(0, c.message.size()), c.message);
        EXPECT_EQ(problem.empty(), c.message.empty()) << problem;
    }
}

TEST(TransitionPresetTest, CycleRunsThroughTheCatalogueAndStartsAgain) {
    ASSERT_EQ(transitionPresets().size(), 21u);
    ITavoDataParams* params = nullptr;
    TavoTransDesc desc{};
    desc.duration = 25000000; // 2.5 s gives a whole-second "Duration" of 2
    TransitionPresetCycle cycle;
    std::vector<std::string> names;
    // Twenty-two calls over a catalogue of 21 presets, so the last call wraps to the first preset
    // again.
    for (int i = 0; i < 22; ++i) {
        ASSERT_EQ(CreateTavoParams(&params), S_OK);
        ASSERT_EQ(cycle.next(&desc, params), S_OK);
        if (i == 20) {
            EXPECT_EQ(pt::toUtf8(desc.action), "{DE75D012-7A65-11D2-8CEA-00A0C9441E20}");
            EXPECT_EQ(params->GetLongValue(u"MaskNum", nullptr), 301);
        }
        if (i == 7) {
            EXPECT_EQ(pt::toUtf8(desc.action), "{4CCEA634-FBE0-11d1-906A-00C04FD9189D}")
                << "letter case kept";
        }
        EXPECT_EQ(params->GetLongValue(u"Duration", nullptr), 2);
        names.push_back(pt::toUtf8(desc.action));
        // Each call gets a fresh parameter set, so values from one preset cannot carry over into
        // the next.
        RemoveTavoParams(&params);
    }
    EXPECT_EQ(names[21], names[0]);
    EXPECT_EQ(names[0], "{EC9BA17D-60B5-462B-A6D8-14B89057E22A}");
    // Null description and parameter pointers are refused with E_POINTER.
    EXPECT_EQ(applyTransitionPreset(0, nullptr, nullptr), E_POINTER);
}

TEST(SlideshowFilesTest, NewerPictureKindsWhenReadableAndEverySkippedFileSaid) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "render-slideshow" / "kinds";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const QImage red = [] {
        QImage i(64, 48, QImage::Format_RGB32);
        i.fill(Qt::red);
        return i;
    }();
    // Support is asked of the installed image readers when the test runs, so the expected lists
    // depend on the system.
    const bool webp = QImageReader::supportedImageFormats().contains("webp");
    const bool heif = QImageReader::supportedImageFormats().contains("heif");
    // Without a WebP reader, a text file stands in under the .webp name; it must then be skipped
    // with the reason given below.
    if (webp)
        ASSERT_TRUE(red.save(QString::fromStdString((dir / "b.webp").string()), "WEBP"));
    else
        std::ofstream(dir / "b.webp") << "webp";
    // The .heic file is always text; with a HEIF reader present it is still expected to be listed,
    // so the check goes by extension and reader, not by content.
    std::ofstream(dir / "c.heic") << "heic";
    std::ofstream(dir / "notes.txt") << "notes";
    fs::copy_file(kSamples / "Sunrise.jpg", dir / "a.jpg");
    std::vector<std::string> skipped;
    std::vector<fs::path> expected = {dir / "a.jpg"};
    std::vector<std::string> said = {"left out 'notes.txt': not a picture or video"};
    // Skip messages follow name order: b.webp comes before notes.txt, and c.heic goes just before
    // the notes.txt entry, the last one in the list.
    if (webp)
        expected.push_back(dir / "b.webp");
    else
        said.insert(said.begin(), "left out 'b.webp': this system has no reader for webp pictures");
    if (heif)
        expected.push_back(dir / "c.heic");
    else
        said.insert(said.end() - 1, "left out 'c.heic': this system has no reader for heic pictures");
    EXPECT_EQ(slideshowFiles(dir, &skipped), expected);
    EXPECT_EQ(skipped, said);
    if (webp) {
        SlideshowBuild b = buildSlideshow({dir, {}, {}});
        ASSERT_TRUE(b.project) << b.error;
        const std::vector<fs::path> files = projectMediaFiles(b.project.get());
        EXPECT_NE(std::find(files.begin(), files.end(), dir / "b.webp"), files.end()) << "a WebP picture is shown";
    }
}

// The extension decides the kind in any letter case: pictures give 1, videos 2, sound 3, and
// anything else 0, including ".jpg", where the leading dot starts the name and leaves no
// extension.
TEST(MediaKindTest, ByExtensionInAnyCase) {
    const std::pair<const char*, int> cases[] = {{"a.JPEG", 1}, {"a.jpeg", 1}, {"a.Jpeg", 1}, {"b.png", 1},
                                                 {"c.MP4", 2},  {"c.mkv", 2},  {"d.Mp3", 3},  {"d.flac", 3},
                                                 {"e.txt", 0},  {"noext", 0},  {".jpg", 0}};
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(mediaKindOf(name), kind) << name;
}

} // namespace
