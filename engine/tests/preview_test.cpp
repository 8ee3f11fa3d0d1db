// Previews and the on-screen export: each source mode plays in an offscreen widget to its end and
// reaches state 0; the renderers are wired as the graph player promises; volume, stepping and
// seeking through the engine.
#include "des_player.h"
#include "engine_fixture.h"
#include "renderers/audio_renderer.h"
#include "renderers/video_renderer.h"
#include "settings/keys.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

using namespace enginetest;
using pictavo::render::buildSlideshow;
using pictavo::render::ProjectPtr;

namespace {

// Registers the shared Environment, which googletest then owns.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// A project of two pictures and the four-second video with sound, music and a caption.
class PreviewTest : public ::testing::Test {
protected:
    // The project is built once for the whole suite. It is released into a raw static pointer and
    // closed with CloseTavoProject in TearDownTestSuite.
    static void SetUpTestSuite() {
        const fs::path dir = scratch("preview");
        const fs::path media = dir / "media";
        fs::create_directories(media);
        fs::copy_file(kSamples / "Sunrise.jpg", media / "a-Sunrise.jpg");
        fs::copy_file(kSamples / "Spiral.jpg", media / "b-Spiral.jpg");
        fs::copy_file(kSamples / "Countdown.mp4", media / "c-Countdown.mp4");
        auto built = buildSlideshow({media, kSamples / "Chime.mp3", u"Caption"});
        // A failure here returns with s_project still null. The check in SetUp then fails each
        // test instead of letting it crash.
        ASSERT_TRUE(built.project) << built.error;
        s_project = built.project.release();
        // The folder is kept for tests that export into the same scratch folder.
        s_dir = new fs::path(dir);
    }
    static void TearDownTestSuite() {
        if (s_project)
            CloseTavoProject(&s_project);
        delete s_dir;
    }
    void SetUp() override {
        window.resize(320, 240);
        ASSERT_TRUE(s_project);
        // The groups are fetched for each test from the one shared project.
        s_project->GetVideoGroup(&video);
        s_project->GetTextGroup(&text);
        s_project->GetAudioGroup(&audio);
    }

    ITavoVideoClip* videoClip(int i) {
        // The pointer starts null, so if GetClipAt writes nothing the result is null.
        ITavoVideoClip* c = nullptr;
        video->GetClipAt(0, i, &c);
        return c;
    }
    // Plays the last stretch of what was built (seeking there first) and waits for the end.
    void playToEnd(IPictavoEngine* e) {
        int64_t pos = 0, length = 0;
        ASSERT_EQ(e->GetPosition(&pos, &length), S_OK);
        ASSERT_GT(length, 0);
        // Playback starts one second before the end, or at 0 if the length is shorter. For
        // example, a 5-second clip starts playing at 4 s.
        ASSERT_EQ(e->Seek(std::max<int64_t>(0, length - kSec)), S_OK);
        ASSERT_TRUE(waitForStop(e, 30000));
        int32_t state = -1;
        e->GetState(&state);
        EXPECT_EQ(state, 0);
        EXPECT_EQ(e->GetLastError(nullptr), S_OK) << lastError(e);
    }

    static inline ITavoProject* s_project = nullptr;
    static inline fs::path* s_dir = nullptr;
    QWidget window;
    pt::Rect rect{0, 0, 320, 240};
    ITavoVideoGroup* video = nullptr;
    ITavoTextGroup* text = nullptr;
    ITavoAudioGroup* audio = nullptr;
};

TEST_F(PreviewTest, EveryModePlaysToItsEnd) {
    ITavoTextClip* caption = nullptr;
    ASSERT_EQ(text->GetClipAt(0, 0, &caption), S_OK);
    ITavoAudioClip* music = nullptr;
    ASSERT_EQ(audio->GetClipAt(0, 0, &music), S_OK);
    ITavoVideoTrans* transition = nullptr;
    ASSERT_EQ(videoClip(0)->GetNextTransition(&transition), S_OK);
    // The transition is previewed between two sample pictures. Waves.jpg is not among the
    // project's media.
    const std::u16string first = pt::toUtf16((kSamples / "Sunrise.jpg").string());
    const std::u16string second = pt::toUtf16((kSamples / "Waves.jpg").string());
    const char16_t* action = nullptr;
    transition->GetPropertyBag()->GetString(pt::settings::path(pt::settings::Key::TransitionAction), &action);
    // A copy of the bag's string, kept for as long as the transition lambda can be called.
    const std::u16string id = action;

    struct Mode {
        const char* name;
        std::function<HRESULT(IPictavoEngine*)> select;
    } modes[] = {
        {"project", [&](IPictavoEngine* e) { return e->SetProject(s_project); }},
        {"video clip", [&](IPictavoEngine* e) { return e->SetVideoClip(videoClip(2)); }},
        {"picture clip", [&](IPictavoEngine* e) { return e->SetVideoClip(videoClip(1)); }},
        {"transition",
         [&](IPictavoEngine* e) {
             return e->SetTransitionPreview(transition, first.c_str(), second.c_str(), id.c_str(),
                                            transition->GetParams());
         }},
        {"caption", [&](IPictavoEngine* e) { return e->SetTextClip(caption); }},
        {"audio clip", [&](IPictavoEngine* e) { return e->SetAudioClip(music); }},
    };
    for (auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        // Each mode gets a fresh engine. SCOPED_TRACE adds the mode's name to any failure.
        Engine e;
        ASSERT_EQ(mode.select(e.e), S_OK);
        ASSERT_EQ(e->Build(&window, nullptr, &rect), S_OK);
        int32_t state = -1;
        e->GetState(&state);
        // Build starts playback, so the state is 2 at once.
        EXPECT_EQ(state, 2);
        playToEnd(e.e);
        // The graph stays after its end until Stop.
        int64_t pos = 0, length = 0;
        EXPECT_EQ(e->GetPosition(&pos, &length), S_OK);
        EXPECT_EQ(e->Stop(), S_OK);
        // Stop removes the graph, so the position can no longer be read.
        EXPECT_EQ(e->GetPosition(&pos, &length), E_FAIL);
    }
}

TEST_F(PreviewTest, RenderersAreWiredForEachKindOfSource) {
    // A video clip: picture into the video renderer, sound into the audio renderer.
    {
        // The player is used directly so that the graph's filters can be looked up by name.
        CPtDESPlayer player;
        PtBuildSource s;
        s.kind = PtSourceKind::VideoClip;
        s.videoClip = videoClip(2);
        ASSERT_EQ(player.Build(s, &window, nullptr, &rect), S_OK);
        auto* vmr = static_cast<pt::VideoRenderer*>(player.graph()->findFilterByName(u"VMR"));
        auto* sound = player.graph()->findFilterByName(u"DirectSound");
        ASSERT_TRUE(vmr && sound);
        EXPECT_TRUE(vmr->pin(0)->isConnected());
        EXPECT_TRUE(sound->pin(0)->isConnected());
        QElapsedTimer t;
        t.start();
        // Events are processed in 20 ms slices, for up to 10 s, until three frames have been
        // drawn.
        while (vmr->framesRendered() < 3 && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GE(vmr->framesRendered(), 3);
        EXPECT_FALSE(vmr->lastFrame().isNull());
    }
    // An audio clip: the sound into the audio renderer; the video renderer is in the graph with
    // nothing connected, and a seek still lets the preview end.
    {
        ITavoAudioClip* music = nullptr;
        ASSERT_EQ(audio->GetClipAt(0, 0, &music), S_OK);
        CPtDESPlayer player;
        PtBuildSource s;
        s.kind = PtSourceKind::AudioClip;
        s.audioClip = music;
        ASSERT_EQ(player.Build(s, &window, nullptr, &rect), S_OK);
        auto* sound = player.graph()->findFilterByName(u"DirectSound");
        ASSERT_TRUE(sound);
        EXPECT_TRUE(sound->pin(0)->isConnected());
        auto* vmr = player.graph()->findFilterByName(u"VMR");
        ASSERT_TRUE(vmr);
        // The video renderer is present but unconnected, and the next two calls still return S_OK.
        EXPECT_FALSE(vmr->pin(0)->isConnected());
        EXPECT_EQ(player.SetVideoPosition(nullptr, &rect), S_OK);
        EXPECT_EQ(player.DisplayModeChanged(), S_OK);
    }
}

TEST_F(PreviewTest, VolumeStepAndRateGoThroughTheGraph) {
    Engine e;
    ASSERT_EQ(e->SetVideoClip(videoClip(2)), S_OK);
    ASSERT_EQ(e->Build(&window, nullptr, &rect), S_OK);
    // Set as −(100 − v)² hundredths of a decibel, read back as V ÷ 100 + 100.
    const struct { int32_t set, read; } volumes[] = {{100, 100}, {50, 75}, {0, 0}, {90, 99}};
    for (const auto& v : volumes) {
        ASSERT_EQ(e->SetVolume(v.set), S_OK);
        int32_t got = -1;
        ASSERT_EQ(e->GetVolume(&got), S_OK);
        EXPECT_EQ(got, v.read) << "set " << v.set;
    }
    ASSERT_EQ(e->SetRate(2.0), S_OK);
    double rate = 0;
    ASSERT_EQ(e->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    // The rate returns to 1.0 before stepping.
    ASSERT_EQ(e->SetRate(1.0), S_OK);

    // Stepping pauses a running preview first and moves on by one frame. A step ends after
    // StepFrame returns: wait for its end to reach the engine before reading the position.
    const auto stepAndWait = [&] {
        // The count is read before the step so that the loop can wait for it to change. An ASSERT
        // inside the lambda leaves only the lambda, which is why its callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        int32_t ended = -1;
        ASSERT_EQ(GetTavoEngineStepsEnded(e.e, &ended), S_OK);
        ASSERT_EQ(e->StepFrame(), S_OK);
        int32_t now = ended;
        QElapsedTimer t;
        t.start();
        while (now == ended && t.elapsed() < 30000) {
            // WaitForMoreEvents blocks for up to 50 ms when nothing is queued, instead of
            // spinning.
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            GetTavoEngineStepsEnded(e.e, &now);
        }
        ASSERT_EQ(now, ended + 1) << "the step ended once";
    };
    ASSERT_NO_FATAL_FAILURE(stepAndWait());
    int32_t state = -1;
    e->GetState(&state);
    // The first step paused the running preview.
    EXPECT_EQ(state, 1);
    int64_t before = 0, after = 0, length = 0;
    ASSERT_EQ(e->GetPosition(&before, &length), S_OK);
    ASSERT_NO_FATAL_FAILURE(stepAndWait());
    ASSERT_EQ(e->GetPosition(&after, &length), S_OK);
    // One frame is kSec / 25 = 10,000,000 / 25 = 400,000.
    EXPECT_EQ(after - before, 400'000) << "one frame at 25 fps";
    // PlayPause from paused resumes, giving state 2.
    EXPECT_EQ(e->PlayPause(), S_OK);
    e->GetState(&state);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(e->DisplayModeChanged(), S_OK);
    EXPECT_EQ(e->SetVideoPosition(nullptr, &rect), S_OK);
}

TEST_F(PreviewTest, ExportShowingThePictureFeedsTheFileFirst) {
    CPtDESPlayer player;
    MediaFormat f = mp4Format();
    player.SetMediaFormat(f);
    const fs::path out = *s_dir / "shown.mp4";
    ASSERT_EQ(player.Export(s_project, pt::toUtf16(out.string()).c_str(), true, &window, nullptr, &rect),
              S_OK)
        << pt::toUtf8(player.lastErrorText());
    pt::IFilter* tee = player.graph()->findFilterByName(u"Smart Tee");
    pt::IFilter* file = player.graph()->findFilterByName(u"FileRender");
    auto* vmr = static_cast<pt::VideoRenderer*>(player.graph()->findFilterByName(u"VMR"));
    ASSERT_TRUE(tee && file && vmr);
    // At least three pins are needed because pins 1 and 2 are compared below. Pin 0 is not
    // checked.
    ASSERT_GE(tee->pinCount(), 3);
    // Gives the filter that owns the pin's peer, or null if the pin is unconnected.
    auto peerOf = [](pt::IPin* pin) {
        auto peer = pin->connectedTo();
        return peer ? peer->filter() : nullptr;
    };
    EXPECT_EQ(peerOf(tee->pin(1)), file) << "the tee's first output feeds the file";
    EXPECT_EQ(peerOf(tee->pin(2)), vmr) << "the next one the screen";
    QElapsedTimer t;
    t.start();
    // Events are processed for up to 120 s until the export ends.
    while (player.state() != 0 && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(player.state(), 0);
    // The graph remains after the end until Teardown.
    EXPECT_TRUE(player.hasGraph());
    EXPECT_EQ(player.lastError(), S_OK) << pt::toUtf8(player.lastErrorText());
    EXPECT_GT(vmr->framesRendered(), 0);
    EXPECT_TRUE(fs::exists(out));

    // Without the picture on screen there is no video renderer at all.
    CPtDESPlayer plain;
    plain.SetMediaFormat(f);
    // This export is not waited for: Teardown follows right after the graph is inspected.
    ASSERT_EQ(plain.Export(s_project, pt::toUtf16((*s_dir / "plain.mp4").string()).c_str(), false, &window,
                           nullptr, &rect),
              S_OK);
    EXPECT_EQ(plain.graph()->findFilterByName(u"VMR"), nullptr);
    EXPECT_EQ(plain.graph()->findFilterByName(u"Smart Tee"), nullptr);
    plain.Teardown();
    EXPECT_FALSE(plain.hasGraph());
}

TEST_F(PreviewTest, BuildingAgainReplacesThePlayingGraphAndStopEndsIt) {
    Engine e;
    ASSERT_EQ(e->SetProject(s_project), S_OK);
    ASSERT_EQ(e->Build(&window, nullptr, &rect), S_OK);
    // The seek shows that the rebuilt graph below starts afresh and does not keep this position.
    ASSERT_EQ(e->Seek(3 * kSec), S_OK);
    ASSERT_EQ(e->SetVideoClip(videoClip(0)), S_OK);
    ASSERT_EQ(e->Build(&window, nullptr, &rect), S_OK);
    int64_t pos = 0, length = 0;
    ASSERT_EQ(e->GetPosition(&pos, &length), S_OK);
    EXPECT_EQ(length, 5 * kSec) << "the picture clip's own length";
    EXPECT_LT(pos, 3 * kSec) << "a new graph starts from the beginning";
    // PlayPause on the running graph pauses it.
    ASSERT_EQ(e->PlayPause(), S_OK);
    int32_t state = -1;
    e->GetState(&state);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(e->Stop(), S_OK);
    e->GetState(&state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(e->GetPosition(&pos, &length), E_FAIL);
    // After Stop there is no renderer, so repainting fails.
    EXPECT_EQ(e->RepaintVideo(&window, nullptr), E_FAIL) << "no renderer without a graph";
}

} // namespace
