// The timeline builder: what a project, a clip or a transition preview becomes, read back from a
// recording timeline.
#include "component/text.h"
#include "data/tavo_data.h"
#include "des_builder.h"
#include "filters_common/filter_ids.h"
#include "recording_timeline.h"
#include "settings/frozen_clip.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using namespace enginetest;
using pt::settings::Key;

namespace {

// One second in the timeline's units: 10'000'000 ticks, so one tick is 100 ns.
constexpr int64_t kSec = 10'000'000;
const CLSID kWipe = PT_GUID(0xAF279B30, 0x86EB, 0x11D1, 0x81, 0xBF, 0x00, 0x00, 0xF8, 0x75, 0x57, 0xDB);

// Pointers travel through source properties as 64-bit integers, so this turns a pointer into that
// form for comparison.
int64_t ptr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

// A source's "SourceData": a frozen copy of the live clip (never the live clip itself, which
// belongs to the user-interface thread) with the live clip's settings.
template <class Clip>::testing::AssertionResult isFrozenCopyOf(int64_t value, Clip* live) {
    // Equality with the live pointer is checked first, because the frozen-copy checks below would
    // also pass for the live clip itself.
    if (value == ptr(live))
        return ::testing::AssertionFailure() << "the source was handed the live clip";
    // The property value is turned back into a clip pointer; it stays valid because buildProject
    // keeps the builder's frozen objects in `frozen`.
    auto* frozen = reinterpret_cast<Clip*>(static_cast<intptr_t>(value));
    const pt::settings::SettingsPtr a = pt::settings::cellOf(frozen)->current();
    const pt::settings::SettingsPtr b = pt::settings::cellOf(live)->current();
    // Four settings are compared: index, media kind, source file and render start. They are enough
    // to tell which clip was copied, though not a full equality check.
    if (a->index() != b->index() || a->mediaKind() != b->mediaKind() ||
        a->text(Key::SourceFile) != b->text(Key::SourceFile) ||
        a->int64(Key::RenderStart) != b->int64(Key::RenderStart))
        return ::testing::AssertionFailure() << "the frozen clip is not the live clip's copy";
    return ::testing::AssertionSuccess();
}

// A project of the data library, made from an empty project file with `textTracks` caption tracks.
class ProjectFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(LoadTavoDataInfoLib(pt::toUtf16(PICTAVO_APP_DIR "/sys/soft/Pictavo/TavoData/").c_str()),
                  S_OK);
    }

    // Writes a minimal project with one video track, one audio track and `textTracks` caption
    // tracks at levels 0 to textTracks-1, then loads it. The file name carries the count, so
    // fixtures with different counts do not overwrite each other's file.
    void load(int textTracks = 3) {
        std::string text;
        for (int i = 0; i < textTracks; ++i)
            text += "<Track level=\"" + std::to_string(i) + "\"/>";
        const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<Pictavo><Version>1.0</Version><Id></Id><Name/><Location/>"
                                "<Video><Background><Id/><File/></Background><Track level=\"0\"/></Video>"
                                "<Text>" +
                                text + "</Text><Audio><Track level=\"0\"/></Audio></Pictavo>\n";
        const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "engine-builder";
        fs::create_directories(dir);
        const fs::path file = dir / ("empty" + std::to_string(textTracks) + ".ptprj");
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(xml.c_str(), f);
        std::fclose(f);
        ASSERT_EQ(CreateTavoProject(&project), S_OK);
        ASSERT_EQ(LoadTavoProject(project, pt::toUtf16(file.string()).c_str()), S_OK);
        project->GetVideoGroup(&video);
        project->GetTextGroup(&textGroup);
        project->GetAudioGroup(&audio);
        ASSERT_EQ(CreateTavoParams(&params), S_OK);
    }
    // Releases only what load managed to create, so a test that failed partway through load still
    // tears down.
    void TearDown() override {
        if (params)
            RemoveTavoParams(&params);
        if (project)
            CloseTavoProject(&project);
    }

    // The action is the wipe's class id written as UTF-16 text into the descriptor's fixed buffer,
    // and the duration defaults to 2 s. This is the overlap each inserted clip gets with the one
    // before it.
    TavoTransDesc transition(int64_t duration = 2 * kSec) {
        TavoTransDesc d{};
        const std::u16string action = pt::formatGuid16(kWipe);
        std::copy(action.begin(), action.end(), d.action);
        d.duration = duration;
        return d;
    }
    // Appends a 640x480 picture of `duration` (5 s by default) to the end of video track 0, with
    // the default transition after it.
    ITavoVideoClip* picture(int64_t duration = 5 * kSec) {
        TavoImageInfo info{sizeof(TavoImageInfo), 640, 480, duration};
        const TavoTransDesc t = transition();
        ITavoVideoClip* clip = nullptr;
        EXPECT_EQ(video->InsertPictureClip(0, -1, u"/media/picture.jpg", &info, &t, params, &clip), S_OK);
        return clip;
    }
    // A movie with a video stream at `fps` and, only when `sound` is set, a 44.1 kHz 16-bit audio
    // stream; passing null for the audio stream stands for a file without sound.
    ITavoVideoClip* movie(int64_t duration, bool sound, double fps = 30) {
        TavoStreamInfo v{sizeof(TavoStreamInfo), 0, 1, duration, fps, 320, 240, 0, 0, 0};
        TavoStreamInfo a{sizeof(TavoStreamInfo), 1, 2, duration, 0, 0, 0, 0, 44100, 16};
        const TavoTransDesc t = transition();
        ITavoVideoClip* clip = nullptr;
        EXPECT_EQ(
            video->InsertVideoClip(0, -1, u"/media/movie.mp4", &v, sound ? &a : nullptr, &t, params, &clip),
            S_OK);
        return clip;
    }
    // Appends a 44.1 kHz 16-bit music clip to the audio group.
    ITavoAudioClip* music(int64_t duration) {
        TavoStreamInfo a{sizeof(TavoStreamInfo), 0, 2, duration, 0, 0, 0, 0, 44100, 16};
        ITavoAudioClip* clip = nullptr;
        EXPECT_EQ(audio->InsertAudioClip(0, -1, u"/media/music.mp3", &a, &clip), S_OK);
        return clip;
    }
    // A 3-second caption appended to the text track at `level`; `reserved` carries the struct's
    // size.
    ITavoTextClip* caption(uint32_t level) {
        TavoTextStyle style{};
        style.reserved = sizeof style;
        style.duration = 3 * kSec;
        ITavoTextClip* clip = nullptr;
        EXPECT_EQ(textGroup->InsertTextClip(level, -1, u"Hello", &style, &clip), S_OK);
        return clip;
    }
    // The transition that follows the clip at `index` on video track 0; nothing here checks for
    // nulls, so the index must exist.
    ITavoVideoTrans* transitionAt(int index) {
        ITavoVideoTrack* track = nullptr;
        ITavoVideoClip* clip = nullptr;
        ITavoVideoTrans* t = nullptr;
        video->GetTrackByLevel(0, &track);
        track->GetClipAt(index, &clip);
        clip->GetNextTransition(&t);
        return t;
    }

    // Builds the whole project over its own window.
    ComPtr<RecTimeline> buildProject(const MediaFormat& f, int32_t preview = 0) {
        // The builder's window is the project's render span, so clip times come out relative to
        // the render start.
        auto tl = pt::make<RecTimeline>();
        CPtDESBuilder b(project->GetRenderStart(), project->GetRenderStart() + project->GetRenderDuration());
        EXPECT_EQ(b.BuildProject(tl.get(), project, &f, preview), S_OK);
        frozen = b.TakeFrozen(); // the sources' clips live as long as the test looks at them
        return tl;
    }

    std::vector<std::shared_ptr<const void>> frozen;

    ITavoProject* project = nullptr;
    ITavoVideoGroup* video = nullptr;
    ITavoTextGroup* textGroup = nullptr;
    ITavoAudioGroup* audio = nullptr;
    ITavoDataParams* params = nullptr;
    MediaFormat format = DefaultMediaFormat();
};

using BuilderTest = ProjectFixture;

// Three clips with 2-second overlaps: a at 0–5 s, b at 3–9 s and c at 7–12 s. The parameter set
// gets one value of each type so the transition's property types can be checked.
TEST_F(BuilderTest, ClipsAlternateBetweenTwoTracksAndEveryOtherTransitionSwaps) {
    load();
    params->SetLong(u"Direction", -2);
    params->SetULong(u"Count", 7);
    params->SetInt64(u"Big", 1LL << 40);
    params->SetDouble(u"Softness", 0.25);
    params->SetString(u"Style", u"soft");
    ITavoVideoClip* a = picture();
    ITavoVideoClip* b = movie(6 * kSec, false, 30);
    ITavoVideoClip* c = picture();
    ASSERT_EQ(project->GetRenderDuration(), 12 * kSec); // 5 + 6 + 5 − 2 − 2
    auto tl = buildProject(format);

    ASSERT_EQ(tl->groups.size(), 2u);
    RecNode& vg = *tl->groups[0];
    ASSERT_NE(vg.mediaType.videoInfo(), nullptr);
    EXPECT_EQ(vg.mediaType.subtype, MEDIASUBTYPE_ARGB32);
    EXPECT_FALSE(vg.mediaType.fixedSizeSamples);
    // 400'000 ticks per frame is 1/25 s, which matches the group's 25 fps.
    EXPECT_EQ(vg.mediaType.videoInfo()->avgTimePerFrame, 400'000);
    EXPECT_EQ(vg.mediaType.videoInfo()->header.width, 320);
    EXPECT_EQ(vg.mediaType.videoInfo()->header.height, 240);
    EXPECT_EQ(vg.fps, 25.0);
    EXPECT_EQ(vg.preview, 0);
    // Two alternating video tracks plus three caption tracks from load().
    ASSERT_EQ(vg.children.size(), 5u);

    // A and C on track 0, B on track 1.
    RecNode& t0 = *vg.children[0];
    RecNode& t1 = *vg.children[1];
    ASSERT_EQ(t0.children.size(), 2u);
    ASSERT_EQ(t1.children.size(), 1u);
    EXPECT_TRUE(isFrozenCopyOf(t0.children[0]->prop(kPropSourceData).at(0).value.toI8(), a));
    EXPECT_TRUE(isFrozenCopyOf(t0.children[1]->prop(kPropSourceData).at(0).value.toI8(), c));
    RecNode& srcB = *t1.children[0];
    EXPECT_TRUE(isFrozenCopyOf(srcB.prop(kPropSourceData).at(0).value.toI8(), b));
    // The media format is passed by address, so the source sees the test's own `format` object.
    EXPECT_EQ(srcB.prop(kPropMediaFormat).at(0).value.toI8(), ptr(&format));
    EXPECT_EQ(srcB.prop(kPropEditPreviewMode).at(0).value.type(), VT_I4);
    EXPECT_EQ(srcB.prop(kPropEditPreviewMode).at(0).value.toI4(), 0);
    EXPECT_EQ(srcB.clsid, CLSID_TavoVideoSource);
    // b starts where the first 2-second overlap begins: 5 s of a minus 2 s gives 3 s, and it stops
    // 6 s later at 9 s.
    EXPECT_EQ(srcB.start, 3 * kSec);
    EXPECT_EQ(srcB.stop, 9 * kSec);
    EXPECT_EQ(srcB.mediaStart, 0);
    EXPECT_EQ(srcB.mediaStop, 6 * kSec);
    EXPECT_EQ(srcB.defaultFps, 30.0);
    RecNode& srcC = *t0.children[1];
    EXPECT_EQ(srcC.start, 7 * kSec);
    EXPECT_EQ(srcC.mediaStart, 0);
    EXPECT_EQ(srcC.mediaStop, 5 * kSec);
    // A picture has no rate of its own, so it gets 25 fps, while the movie keeps its 30.
    EXPECT_EQ(srcC.defaultFps, 25.0);
    EXPECT_EQ(srcC.propCount(), 2) << "pictures get no edit-preview flag";

    // t0 without swap, t1 with swap, t2 (after the last clip) not added.
    ASSERT_EQ(t1.transitions.size(), 2u);
    EXPECT_TRUE(t0.transitions.empty());
    // Both transitions sit on track 1. The one from a to b keeps the direction, and the one from b
    // back to c is marked swap because it runs from track 1 to track 0.
    RecNode& tr0 = *t1.transitions[0];
    RecNode& tr1 = *t1.transitions[1];
    EXPECT_FALSE(tr0.swap);
    EXPECT_TRUE(tr1.swap);
    // Each transition covers its overlap: 5−2=3 to 5 s, then 9−2=7 to 9 s.
    EXPECT_EQ(tr0.start, 3 * kSec);
    EXPECT_EQ(tr0.stop, 5 * kSec);
    EXPECT_EQ(tr1.start, 7 * kSec);
    EXPECT_EQ(tr1.stop, 9 * kSec);
    EXPECT_EQ(tr0.clsid, kWipe);
    // The parameter set, one value each at 0 without interpolation, typed as the set's entries.
    EXPECT_EQ(tr0.propCount(), 5);
    // The expected types follow the setter used: SetLong gives VT_I4, SetULong gives VT_UI4,
    // SetInt64 gives VT_UI8, SetDouble gives VT_R8 and SetString gives VT_BSTR.
    const struct {
        const char16_t* name;
        VarType type;
    } expected[] = {{u"Style", VT_BSTR},
                    {u"Direction", VT_I4},
                    {u"Count", VT_UI4},
                    {u"Big", VT_UI8},
                    {u"Softness", VT_R8}};
    for (const auto& e : expected) {
        const auto values = tr0.prop(e.name);
        ASSERT_EQ(values.size(), 1u) << pt::toUtf8(e.name);
        EXPECT_EQ(values[0].value.type(), e.type) << pt::toUtf8(e.name);
        EXPECT_EQ(values[0].time, 0);
        EXPECT_EQ(values[0].interpolation, pt::editing::Interpolation::Jump);
    }
    // 1<<40 does not fit in 32 bits, so this value shows the 64-bit entry arrives whole.
    EXPECT_EQ(tr0.prop(u"Big")[0].value.toUI8(), 1ULL << 40);
    EXPECT_EQ(tr0.prop(u"Softness")[0].value.toR8(), 0.25);

    // The audio group: three tracks, output rate from the record.
    RecNode& ag = *tl->groups[1];
    ASSERT_NE(ag.mediaType.waveFormat(), nullptr);
    EXPECT_EQ(ag.mediaType.waveFormat()->samplesPerSec, 48000u);
    EXPECT_EQ(ag.mediaType.waveFormat()->channels, 2);
    EXPECT_TRUE(ag.mediaType.fixedSizeSamples);
    // Three audio tracks: the music track plus two tracks for the alternating sound of video
    // clips.
    EXPECT_EQ(ag.children.size(), 3u);
    EXPECT_EQ(ag.fps, 25.0);
}

// Only the first transition's action is overwritten. The second keeps the wipe id, which shows the
// fallback applies per transition.
TEST_F(BuilderTest, ATransitionWhoseActionIsNoClassIdGetsTheNullId) {
    load();
    picture();
    picture();
    picture();
    // Text that does not parse as a class id must not stop the build; the transition is still
    // added, with the null id.
    ASSERT_EQ(transitionAt(0)->GetPropertyBag()->SetString(pt::settings::path(Key::TransitionAction),
                                                           u"not a class id"),
              S_OK);
    auto tl = buildProject(format);
    RecNode& t1 = *tl->groups[0]->children[1];
    ASSERT_EQ(t1.transitions.size(), 2u);
    EXPECT_EQ(t1.transitions[0]->clsid, GUID_NULL);
    EXPECT_EQ(t1.transitions[1]->clsid, kWipe);
}

// Five video clips numbered 0–4. Clip 1 is a picture, clip 2 is muted and clip 4 has a file
// without sound, so only clips 0 and 3 contribute sound.
TEST_F(BuilderTest, SoundOfVideoClipsAlternatesAndMutedClipsAreLeftOut) {
    load();
    ITavoVideoClip* v0 = movie(4 * kSec, true);
    picture();
    ITavoVideoClip* v2 = movie(4 * kSec, true);
    ITavoVideoClip* v3 = movie(4 * kSec, true);
    movie(4 * kSec, false); // no sound in the file
    ITavoAudioClip* m = music(20 * kSec);
    // A Mute value of 1 marks the clip as muted.
    ASSERT_EQ(v2->GetPropertyBag()->SetULong(pt::settings::path(Key::Mute), 1), S_OK);
    auto tl = buildProject(format);
    RecNode& ag = *tl->groups[1];
    ASSERT_EQ(ag.children.size(), 3u);
    ASSERT_EQ(ag.children[0]->children.size(), 1u);
    // Audio track 0 holds the music clip, so video sound starts at track 1.
    EXPECT_TRUE(isFrozenCopyOf(ag.children[0]->children[0]->prop(kPropSourceData).at(0).value.toI8(), m));
    EXPECT_EQ(ag.children[0]->children[0]->clsid, CLSID_TavoAudioSource);
    // Clip 0 (even) on track 1, clip 3 (odd) on track 2; the muted clip 2 and the silent clip 4 are absent.
    ASSERT_EQ(ag.children[1]->children.size(), 1u);
    ASSERT_EQ(ag.children[2]->children.size(), 1u);
    EXPECT_TRUE(isFrozenCopyOf(ag.children[1]->children[0]->prop(kPropSourceData).at(0).value.toI8(), v0));
    EXPECT_TRUE(isFrozenCopyOf(ag.children[2]->children[0]->prop(kPropSourceData).at(0).value.toI8(), v3));
    EXPECT_EQ(ag.children[2]->children[0]->clsid, CLSID_TavoAudioSource);

    // The muted clip's own preview plays its sound.
    auto single = pt::make<RecTimeline>();
    // The window starts at 0, so the single clip is placed from 0 to its 4-second length.
    CPtDESBuilder b(0, 4 * kSec);
    // The final argument 1 selects preview mode; in a clip's own preview the muted flag does not
    // remove its sound.
    ASSERT_EQ(b.BuildVideoClip(single.get(), v2, &format, 1), S_OK);
    ASSERT_EQ(single->groups.size(), 2u);
    ASSERT_EQ(single->groups[1]->children.size(), 1u);
    ASSERT_EQ(single->groups[1]->children[0]->children.size(), 1u);
    RecNode& sound = *single->groups[1]->children[0]->children[0];
    EXPECT_TRUE(isFrozenCopyOf(sound.prop(kPropSourceData).at(0).value.toI8(), v2));
    EXPECT_EQ(sound.start, 0);
    EXPECT_EQ(sound.stop, 4 * kSec);
}

// Fade and volume settings → the "Vol" envelope (value, time) of a 4-second clip, or none.
struct FadeCase {
    const char* name;
    // Enable flags are 0 or 1, and the lengths are whole seconds judging by the expected times.
    uint32_t fadeIn, inLength, fadeOut, outLength;
    int32_t volume;
    // Pairs of (gain, time in ticks); each listed point is one linearly interpolated value of
    // "Vol".
    std::vector<std::pair<double, int64_t>> points; // empty: no effect at all
};

// Shares the project fixture so every case gets its own freshly loaded project with a single
// 4-second music clip.
class FadeTest : public ProjectFixture, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, Envelope) {
    load();
    const FadeCase& c = GetParam();
    ITavoAudioClip* clip = music(4 * kSec);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    bag->SetULong(pt::settings::path(Key::FadeInEnable), c.fadeIn);
    bag->SetULong(pt::settings::path(Key::FadeInLength), c.inLength);
    bag->SetULong(pt::settings::path(Key::FadeOutEnable), c.fadeOut);
    bag->SetULong(pt::settings::path(Key::FadeOutLength), c.outLength);
    bag->SetLong(pt::settings::path(Key::Volume), c.volume);
    auto tl = buildProject(format);
    // The music clip sits on audio track 0, so its source is the first child there.
    RecNode& src = *tl->groups[1]->children[0]->children.at(0);
    if (c.points.empty()) {
        EXPECT_TRUE(src.effects.empty());
        return;
    }
    ASSERT_EQ(src.effects.size(), 1u);
    RecNode& fx = *src.effects[0];
    // The envelope is a single mixer effect spanning the whole clip, 0 to 4 s.
    EXPECT_EQ(fx.clsid, pt::editing::CLSID_AudMixer);
    EXPECT_EQ(fx.start, 0);
    EXPECT_EQ(fx.stop, 4 * kSec);
    const auto vol = fx.prop(u"Vol");
    ASSERT_EQ(vol.size(), c.points.size());
    for (size_t i = 0; i < vol.size(); ++i) {
        EXPECT_EQ(vol[i].value.type(), VT_R8);
        EXPECT_NEAR(vol[i].value.toR8(), c.points[i].first, 1e-9) << "point " << i;
        EXPECT_EQ(vol[i].time, c.points[i].second) << "point " << i;
        EXPECT_EQ(vol[i].interpolation, pt::editing::Interpolation::Linear);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builder, FadeTest,
    ::testing::Values(
        FadeCase{"BothFadesLongerThanTheClipShareIt",
                 1,
                 3,
                 1,
                 3,
                 0,
                 {{0, 0}, {1, 2 * kSec}, {1, 2 * kSec}, {0, 4 * kSec}}},
        FadeCase{"FadeOutLongerThanTheClipStartsAtZero", 0, 0, 1, 10, 0, {{1, 0}, {1, 0}, {0, 4 * kSec}}},
        FadeCase{
            "FadeInLongerThanTheClipEndsAtItsEnd", 1, 10, 0, 0, 0, {{0, 0}, {1, 4 * kSec}, {1, 4 * kSec}}},
        FadeCase{"NoFadeAndVolumeZeroAddsNothing", 0, 5, 0, 5, 0, {}},
        FadeCase{"VolumeZeroWithAFadeHasGainOne", 1, 1, 0, 0, 0, {{0, 0}, {1, kSec}, {1, 4 * kSec}}},
        FadeCase{"VolumeAloneIsAFlatGain", 0, 0, 0, 0, 25, {{10, 0}, {10, 4 * kSec}}},
        FadeCase{"QuietVolumeWithFadeOut", 0, 0, 1, 1, -25, {{0.1, 0}, {0.1, 3 * kSec}, {0, 4 * kSec}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Window 2–8 s. The outputs are relative to the window start, and the media interval moves by
// whatever is cut off. Starting at 0 cuts 2 s, so media 1–6 s becomes 3–6 s. Ending at 10 s cuts 2
// s off the end, so media 0–4 s becomes 0–2 s.
TEST(BuilderClamp, CutsToTheWindowAndMovesTheMediaInterval) {
    const CPtDESBuilder b(2 * kSec, 8 * kSec);
    const struct {
        int64_t start, stop, mediaStart, mediaStop;
        int64_t wantStart, wantStop, wantMediaStart, wantMediaStop;
    } cases[] = {
        {0, 5 * kSec, kSec, 6 * kSec, 0, 3 * kSec, 3 * kSec, 6 * kSec},              // starts before
        {6 * kSec, 10 * kSec, 0, 4 * kSec, 4 * kSec, 6 * kSec, 0, 2 * kSec},         // ends after
        {0, 10 * kSec, 0, 10 * kSec, 0, 6 * kSec, 2 * kSec, 8 * kSec},               // both
        {3 * kSec, 4 * kSec, 5 * kSec, 6 * kSec, kSec, 2 * kSec, 5 * kSec, 6 * kSec} // inside
    };
    for (const auto& c : cases) {
        int64_t s = c.start, e = c.stop, ms = c.mediaStart, me = c.mediaStop;
        b.ClampToWindow(s, e, &ms, &me);
        EXPECT_EQ(s, c.wantStart);
        EXPECT_EQ(e, c.wantStop);
        EXPECT_EQ(ms, c.wantMediaStart);
        EXPECT_EQ(me, c.wantMediaStop);
    }
    // Without media bounds only the timeline span is cut: 1–9 s becomes 2–8 s, which is 0–6 s
    // relative.
    int64_t s = kSec, e = 9 * kSec;
    b.ClampToWindow(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 6 * kSec);
}

// The first picture spans 0–5 s. A window starting at 2 s cuts its first 2 s, leaving 0–3 s on the
// output over media 2–5 s.
TEST_F(BuilderTest, AClipBeforeTheWindowKeepsItsLaterPart) {
    load();
    picture();
    picture();
    auto tl = pt::make<RecTimeline>();
    CPtDESBuilder b(2 * kSec, 8 * kSec);
    ASSERT_EQ(b.BuildProject(tl.get(), project, &format, 0), S_OK);
    RecNode& a = *tl->groups[0]->children[0]->children.at(0);
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.stop, 3 * kSec);
    EXPECT_EQ(a.mediaStart, 2 * kSec);
    EXPECT_EQ(a.mediaStop, 5 * kSec);
}

TEST_F(BuilderTest, SingleClipPreviewPlacesTheClipAtZero) {
    load();
    picture();
    picture();
    ITavoVideoClip* third = picture();
    // With 2-second overlaps the third 5-second picture starts at 5−2+5−2 = 6 s in the project.
    ASSERT_EQ(third->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderStart), nullptr),
              6 * kSec);
    auto tl = pt::make<RecTimeline>();
    // Its own preview ignores the 6-second project position, and the window's length of 5 s is the
    // clip's length.
    CPtDESBuilder b(0, 5 * kSec);
    ASSERT_EQ(b.BuildVideoClip(tl.get(), third, &format, 1), S_OK);
    ASSERT_EQ(tl->groups.size(), 2u);
    // The preview argument passed to the builder lands on the video group unchanged.
    EXPECT_EQ(tl->groups[0]->preview, 1);
    RecNode& src = *tl->groups[0]->children.at(0)->children.at(0);
    EXPECT_EQ(src.start, 0);
    EXPECT_EQ(src.stop, 5 * kSec);
    EXPECT_EQ(src.mediaStart, 0);
    EXPECT_EQ(src.mediaStop, 5 * kSec);
    // The audio group is still built for a picture, with an empty track.
    EXPECT_TRUE(tl->groups[1]->children.at(0)->children.empty()) << "a picture has no sound";

    ITavoVideoClip* clip = movie(7 * kSec, true);
    auto tv = pt::make<RecTimeline>();
    CPtDESBuilder bv(0, 7 * kSec);
    ASSERT_EQ(bv.BuildVideoClip(tv.get(), clip, &format, 1), S_OK);
    RecNode& vs = *tv->groups[0]->children.at(0)->children.at(0);
    EXPECT_EQ(vs.stop, 7 * kSec);
    // Movies carry the preview flag through their edit-preview property, whereas pictures get
    // none.
    EXPECT_EQ(vs.prop(kPropEditPreviewMode).at(0).value.toI4(), 1);
}

TEST_F(BuilderTest, AudioOnlyRecordBuildsOnlyTheAudioGroup) {
    load();
    picture();
    music(4 * kSec);
    caption(0);
    // An audio-only record skips the video group, along with the picture and caption that would
    // have gone into it.
    format.audioOnly = 1;
    auto tl = buildProject(format);
    ASSERT_EQ(tl->groups.size(), 1u);
    EXPECT_EQ(tl->groups[0]->mediaType.majorType, MEDIATYPE_Audio);
    // Only the music clip is built into the first audio track.
    EXPECT_EQ(tl->groups[0]->children.at(0)->children.size(), 1u);
}

// Level-0 captions go to video child 2 and level 2 to child 4. The caption track is keyed over the
// tracks below it by one key transition spanning all its captions.
TEST_F(BuilderTest, CaptionsAreKeyedOverThePicture) {
    load();
    picture(10 * kSec);
    ITavoTextClip* first = caption(0);
    caption(0);
    ITavoTextClip* other = caption(2);
    auto tl = buildProject(format);
    RecNode& vg = *tl->groups[0];
    ASSERT_EQ(vg.children.size(), 5u);
    RecNode& t2 = *vg.children[2];
    ASSERT_EQ(t2.children.size(), 2u);
    EXPECT_EQ(t2.children[0]->clsid, CLSID_TavoTextSource);
    EXPECT_TRUE(isFrozenCopyOf(t2.children[0]->prop(kPropSourceData).at(0).value.toI8(), first));
    // The caption source covers exactly the 3-second style duration, whatever window it sits in.
    EXPECT_EQ(t2.children[0]->mediaStop - t2.children[0]->mediaStart, 3 * kSec);
    ASSERT_EQ(t2.transitions.size(), 1u);
    RecNode& key = *t2.transitions[0];
    EXPECT_EQ(key.clsid, pt::editing::CLSID_DxtKey);
    EXPECT_EQ(key.start, 0);
    // Two 3-second captions on the same level follow each other, 0–3 s and 3–6 s, so the key
    // covers 0–6 s.
    EXPECT_EQ(key.stop, 6 * kSec); // the caption track's span
    EXPECT_EQ(key.prop(u"KeyType").at(0).value.type(), VT_INT);
    // KeyType is stored as VT_INT with value 3, which this test pins without interpreting.
    EXPECT_EQ(key.prop(u"KeyType").at(0).value.toI4(), 3);
    EXPECT_TRUE(vg.children[3]->children.empty());
    ASSERT_EQ(vg.children[4]->children.size(), 1u);
    EXPECT_TRUE(isFrozenCopyOf(vg.children[4]->children[0]->prop(kPropSourceData).at(0).value.toI8(), other));
}

// With one caption track in the file, the video group keeps five children and leaves the slots for
// levels 1 and 2 empty.
TEST_F(BuilderTest, FewerCaptionTracksBuildOnlyThoseThatExist) {
    load(1);
    picture();
    caption(0);
    auto tl = buildProject(format);
    RecNode& vg = *tl->groups[0];
    ASSERT_EQ(vg.children.size(), 5u);
    EXPECT_EQ(vg.children[2]->children.size(), 1u);
    EXPECT_EQ(vg.children[2]->transitions.size(), 1u);
    for (int i : {3, 4}) {
        EXPECT_TRUE(vg.children[i]->children.empty());
        EXPECT_TRUE(vg.children[i]->transitions.empty()) << "the one caption track is not built twice";
    }
}

// The preview is built from two file paths instead of clips, with an id and parameter set that
// replace the transition's own.
TEST_F(BuilderTest, TransitionPreviewUsesTheGivenIdAndParameters) {
    load();
    picture();
    picture();
    ITavoVideoTrans* t = transitionAt(0);
    ITavoDataParams* own = nullptr;
    ASSERT_EQ(CreateTavoParams(&own), S_OK);
    own->SetDouble(u"Progress", 0.5);
    const CLSID other = PT_GUID(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
    auto tl = pt::make<RecTimeline>();
    // A 3–5 s window gives each source a 2-second span starting at 0.
    CPtDESBuilder b(3 * kSec, 5 * kSec);
    ASSERT_EQ(b.BuildTransitionPreview(tl.get(), t, u"/p/one.jpg", u"/p/two.jpg",
                                       pt::formatGuid16(other).c_str(), own, &format, 1),
              S_OK);
    // The parameters are released before the timeline is read, so the builder must already have
    // copied the values into the node.
    RemoveTavoParams(&own);
    ASSERT_EQ(tl->groups.size(), 1u);
    RecNode& vg = *tl->groups[0];
    ASSERT_EQ(vg.children.size(), 2u);
    RecNode& one = *vg.children[0]->children.at(0);
    RecNode& two = *vg.children[1]->children.at(0);
    EXPECT_EQ(one.mediaName, u"/p/one.jpg");
    EXPECT_EQ(two.mediaName, u"/p/two.jpg");
    // Sources named by path get the null class id and no default rate.
    EXPECT_EQ(one.clsid, GUID_NULL);
    EXPECT_EQ(one.start, 0);
    EXPECT_EQ(one.stop, 2 * kSec);
    EXPECT_EQ(one.defaultFps, 0.0);
    ASSERT_EQ(vg.children[1]->transitions.size(), 1u);
    RecNode& tr = *vg.children[1]->transitions[0];
    EXPECT_EQ(tr.clsid, other);
    // The preview puts the second file on track 1 and keeps the transition's direction.
    EXPECT_FALSE(tr.swap);
    EXPECT_EQ(tr.prop(u"Progress").at(0).value.toR8(), 0.5);
}

TEST_F(BuilderTest, TextAndAudioClipPreviews) {
    load();
    // A level-1 caption in its own preview still gets one group with one track, and no key is
    // added.
    ITavoTextClip* text = caption(1);
    auto tt = pt::make<RecTimeline>();
    CPtDESBuilder bt(0, 3 * kSec);
    ASSERT_EQ(bt.BuildTextClip(tt.get(), text, &format, 1), S_OK);
    ASSERT_EQ(tt->groups.size(), 1u);
    ASSERT_EQ(tt->groups[0]->children.size(), 1u);
    EXPECT_EQ(tt->groups[0]->children[0]->children.size(), 1u);
    EXPECT_TRUE(tt->groups[0]->children[0]->transitions.empty()) << "no key in a caption's own preview";

    ITavoAudioClip* clip = music(9 * kSec);
    clip->GetPropertyBag()->SetULong(pt::settings::path(Key::FadeInEnable), 0);
    // Fade-out of 2 on a 9-second clip starts at 9−2 = 7 s. Three envelope points remain, because
    // fade-in is off and the volume is left unchanged.
    clip->GetPropertyBag()->SetULong(pt::settings::path(Key::FadeOutLength), 2);
    // frameRate1000 is the rate times 1000, so 30000 gives 30 fps for the audio group.
    format.frameRate1000 = 30000;
    auto ta = pt::make<RecTimeline>();
    CPtDESBuilder ba(0, 9 * kSec);
    ASSERT_EQ(ba.BuildAudioClip(ta.get(), clip, &format, 1), S_OK);
    ASSERT_EQ(ta->groups.size(), 1u);
    EXPECT_EQ(ta->groups[0]->fps, 30.0);
    RecNode& src = *ta->groups[0]->children.at(0)->children.at(0);
    EXPECT_EQ(src.stop, 9 * kSec);
    ASSERT_EQ(src.effects.size(), 1u);
    const auto vol = src.effects[0]->prop(u"Vol");
    ASSERT_EQ(vol.size(), 3u);
    EXPECT_EQ(vol[1].time, 7 * kSec);
    EXPECT_EQ(vol[2].time, 9 * kSec);
}

} // namespace
