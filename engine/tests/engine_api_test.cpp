// The engine object's surface: argument checks, source modes, the export's refusals, closing.
#include <QWidget>

#include "engine_fixture.h"

using namespace enginetest;

namespace {

// Registers the shared Environment, so Qt and the libraries start before any test here runs;
// googletest takes ownership of the object. The pointer is kept only so that the call runs during
// static initialisation.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(EngineApi, CreateAndCloseCheckTheirPointers) {
    // A null out-parameter is refused with E_POINTER before anything is created.
    EXPECT_EQ(CreatePictavoEngine(nullptr), E_POINTER);
    IPictavoEngine* e = nullptr;
    ASSERT_EQ(CreatePictavoEngine(&e), S_OK);
    int32_t state = -1;
    EXPECT_EQ(e->GetState(&state), S_OK);
    // A fresh engine reports state 0, the same value that waitForStop treats as stopped.
    EXPECT_EQ(state, 0);
    EXPECT_EQ(e->GetState(nullptr), E_POINTER);
    // A null argument asks only for the status. S_OK means that no error is recorded; after a
    // failed export the same call returns E_FAIL.
    EXPECT_EQ(e->GetLastError(nullptr), S_OK);
    // The pointer starts non-null so that the next check shows GetLastError writes nullptr when
    // there is no message, instead of leaving the argument as it was.
    const char16_t* text = u"x";
    EXPECT_EQ(e->GetLastError(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(ClosePictavoEngine(&e), S_OK);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(ClosePictavoEngine(&e), E_POINTER); // the first close cleared the pointer
    EXPECT_EQ(ClosePictavoEngine(nullptr), E_POINTER);
    // Something this library did not make is refused.
    alignas(IPictavoEngine*) unsigned char notAnEngine[64] = {};
    // A zeroed buffer posing as an engine. Close returns E_FAIL for it and leaves the caller's
    // pointer unchanged, as the next check confirms.
    IPictavoEngine* stranger = reinterpret_cast<IPictavoEngine*>(notAnEngine);
    EXPECT_EQ(ClosePictavoEngine(&stranger), E_FAIL);
    EXPECT_NE(stranger, nullptr);
    // A second initialisation succeeds and does nothing.
    EXPECT_EQ(InitTavoEngineLib(), S_OK);
}

TEST(EngineApi, SourceOperationsRefuseNull) {
    Engine e;
    EXPECT_EQ(e->SetSource(nullptr), E_POINTER);
    EXPECT_EQ(e->SetProject(nullptr), E_POINTER);
    EXPECT_EQ(e->SetVideoClip(nullptr), E_POINTER);
    EXPECT_EQ(e->SetTextClip(nullptr), E_POINTER);
    EXPECT_EQ(e->SetAudioClip(nullptr), E_POINTER);
    // The null transition alone makes this call fail, even though the three strings are valid.
    EXPECT_EQ(e->SetTransitionPreview(nullptr, u"a", u"b", u"c", nullptr), E_POINTER);
    EXPECT_EQ(e->SetMediaFormat(nullptr), E_POINTER);
    // With nothing set, clearing the source still returns S_OK.
    EXPECT_EQ(e->ClearSource(), S_OK);
}

TEST(EngineApi, NothingToPlayWithoutAGraph) {
    Engine e;
    QWidget window;
    const pt::Rect rect{0, 0, 320, 240};
    // A null rectangle gives E_POINTER even though there is no source. The check on 55 gets E_FAIL
    // only once the arguments pass, so argument checks come before the source check.
    EXPECT_EQ(e->Build(&window, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(e->Build(&window, nullptr, &rect), E_FAIL); // no source yet
    // Without a graph, PlayPause and Stop return S_OK, while Seek, GetPosition, SetRate, GetRate
    // and DisplayModeChanged return E_FAIL.
    EXPECT_EQ(e->PlayPause(), S_OK);
    EXPECT_EQ(e->Stop(), S_OK);
    EXPECT_EQ(e->Seek(0), E_FAIL);
    int64_t a = 0, b = 0;
    EXPECT_EQ(e->GetPosition(&a, &b), E_FAIL);
    // A null out-parameter gives E_POINTER rather than the E_FAIL of the line above, so pointers
    // are checked before the graph.
    EXPECT_EQ(e->GetPosition(nullptr, &b), E_POINTER);
    EXPECT_EQ(e->GetPosition(&a, nullptr), E_POINTER);
    double rate = 0;
    EXPECT_EQ(e->SetRate(1.0), E_FAIL);
    EXPECT_EQ(e->GetRate(&rate), E_FAIL);
    EXPECT_EQ(e->GetRate(nullptr), E_POINTER);
    EXPECT_EQ(e->DisplayModeChanged(), E_FAIL);
    EXPECT_EQ(e->SetVideoPosition(nullptr, &rect), E_FAIL);
    EXPECT_EQ(e->SetVideoPosition(nullptr, nullptr), E_POINTER);
    // The volume range is 0 to 100 inclusive. It is checked before the graph, so both neighbours
    // of the range fail with E_INVALIDARG.
    EXPECT_EQ(e->SetVolume(101), E_INVALIDARG);
    EXPECT_EQ(e->SetVolume(-1), E_INVALIDARG);
    EXPECT_EQ(e->GetVolume(nullptr), E_POINTER);
}

TEST(EngineApi, ExportChecksItsArgumentsInOrder) {
    Engine e;
    QWidget window;
    const pt::Rect rect{0, 0, 320, 240};
    ITavoProject* project = nullptr;
    ASSERT_EQ(CreateTavoProject(&project), S_OK);
    EXPECT_EQ(e->Export(nullptr, 0, &window, nullptr, &rect), E_POINTER);
    EXPECT_EQ(e->Export(u"/tmp/x.mp4", 0, nullptr, nullptr, &rect), E_POINTER);
    // When the second argument is 1, a null rectangle is reported as E_INVALIDARG rather than
    // E_POINTER.
    EXPECT_EQ(e->Export(u"/tmp/x.mp4", 1, &window, nullptr, nullptr), E_INVALIDARG);
    // Every argument is valid here, so the E_FAIL comes only from the missing source.
    EXPECT_EQ(e->Export(u"/tmp/x.mp4", 0, &window, nullptr, &rect), E_FAIL); // no source

    // An empty project has nothing to export.
    ASSERT_EQ(e->SetProject(project), S_OK);
    EXPECT_EQ(e->Export(u"/tmp/x.mp4", 0, &window, nullptr, &rect), E_FAIL);
    // The refusal leaves a message, and the message names the cause.
    EXPECT_NE(lastError(e.e).find("empty"), std::string::npos) << lastError(e.e);

    // A clip source cannot be exported, and nothing is built for it.
    ITavoTextGroup* text = nullptr;
    ITavoTextClip* clip = nullptr;
    // The project is loaded from a file holding the empty project XML before its text group is
    // requested.
    const std::string xml = pictavo::render::emptyProjectXml();
    const fs::path file = scratch("api") / "empty.ptprj";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        // Stops the test if the scratch folder cannot be written.
        ASSERT_TRUE(f);
        std::fputs(xml.c_str(), f);
        std::fclose(f);
    }
    ASSERT_EQ(LoadTavoProject(project, pt::toUtf16(file.string()).c_str()), S_OK);
    ASSERT_EQ(project->GetTextGroup(&text), S_OK);
    const TavoTextStyle style = pictavo::render::defaultCaptionStyle();
    ASSERT_EQ(text->InsertTextClip(0, -1, u"Hello", &style, &clip), S_OK);
    ASSERT_EQ(e->SetTextClip(clip), S_OK);
    // A text clip source is refused for export with E_FAIL, although SetTextClip accepted it.
    EXPECT_EQ(e->Export(u"/tmp/x.mp4", 0, &window, nullptr, &rect), E_FAIL);
    int64_t a = 0, b = 0;
    EXPECT_EQ(e->GetPosition(&a, &b), E_FAIL) << "no graph was built";
    // Drops the engine's reference to the clip before the project holding the clip is closed.
    // Engine's destructor runs only at the end of the scope, after CloseTavoProject.
    e->ClearSource();
    CloseTavoProject(&project);
}

} // namespace
