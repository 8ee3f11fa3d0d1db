// The clip-edit requests: the pure operations as tables of (clip, request) -> (values after, or
// refused), the frame rules over both axes and every partner pair, and the requests on a real
// project: one notification and one undo step per request, nothing changed when refused, the
// neighbour cases that single writes got wrong.
#include "board_common.h"
#include "clip_edits.h"
#include "data/tavo_data.h"
#include "pictavo_ctrl.h"
#include "preview_wnd.h"
#include "settings/keys.h"
#include "test_env.h"
#include "ui_config.h"

#include <cmath>
#include <optional>
#include <vector>

using namespace uitest;
using namespace tavoui::edits;
using pt::settings::Key;

namespace tavoui::edits {
// Printed by the test framework (found by argument-dependent lookup).
std::ostream& operator<<(std::ostream& os, const Times& t) {
    const double s = double(kTavoOneSecond);
    return os << "{start " << double(t.start) / s << " s, duration " << double(t.duration) / s << " s, trim "
              << double(t.trimStart) / s << ".." << double(t.trimEnd) / s << " s}";
}
} // namespace tavoui::edits

namespace {

constexpr int64_t S = kTavoOneSecond;


// A video clip at 10 s: 4 s shown of a 20 s source (trim 3..7 s), transitions 1 s + 1 s.
TimeState video() {
    TimeState s;
    s.classCode = kTavoKindVideoClip;
    s.mediaKind = kTavoMediaVideo;
    s.start = 10 * S;
    s.duration = 4 * S;
    s.trimStart = 3 * S;
    s.trimEnd = 7 * S;
    s.source = 20 * S;
    s.transitions = 2 * S;
    return s;
}
TimeState picture() {
    TimeState s;
    s.classCode = kTavoKindVideoClip;
    s.mediaKind = kTavoMediaPicture;
    s.start = 10 * S;
    s.duration = 5 * S;
    s.transitions = 3 * S;
    return s;
}
// A caption at 10..15 s after one that ends at 8 s.
TimeState caption() {
    TimeState s;
    s.classCode = kTavoKindTextClip;
    s.mediaKind = kTavoMediaText;
    s.start = 10 * S;
    s.duration = 5 * S;
    s.prevEnd = 8 * S;
    return s;
}
// Music at 10..14 s (trim 2..6 s of 8 s) between clips ending at 9 s and starting at 20 s.
TimeState music() {
    TimeState s;
    s.classCode = kTavoKindAudioClip;
    s.mediaKind = kTavoMediaAudio;
    s.start = 10 * S;
    s.duration = 4 * S;
    s.trimStart = 2 * S;
    s.trimEnd = 6 * S;
    s.source = 8 * S;
    s.prevEnd = 9 * S;
    s.nextStart = 20 * S;
    return s;
}
TimeState transition() {
    TimeState s;
    s.classCode = kTavoKindTransition;
    s.mediaKind = kTavoMediaTransition;
    s.start = 12 * S;
    s.duration = 2 * S;
    s.maxLength = 4 * S;
    return s;
}

struct EdgeCase {
    const char* name;
    TimeState state;
    Edge edge;
    int64_t at;
    std::optional<Times> after; // {start, duration, trimStart, trimEnd}; nothing: refused
};

TEST(ClipEditsPure, EdgeDragsOfEveryKind) {
    const EdgeCase cases[] = {
        // Video right edge: the trim end follows; past the source's end the trim start gives way.
        {"video right shorter", video(), Edge::Right, 13 * S, Times{10 * S, 3 * S, 3 * S, 6 * S}},
        {"video right longer", video(), Edge::Right, 20 * S, Times{10 * S, 10 * S, 3 * S, 13 * S}},
        {"video right past the source", video(), Edge::Right, 30 * S, Times{10 * S, 20 * S, 0, 20 * S}},
        {"video right below its transitions", video(), Edge::Right, 11 * S, std::nullopt},
        {"video right to exactly its transitions", video(), Edge::Right, 12 * S, Times{10 * S, 2 * S, 3 * S, 5 * S}},
        // Pictures: the duration is the right edge; the transitions are the floor.
        {"picture right", picture(), Edge::Right, 18 * S, Times{10 * S, 8 * S, 0, 0}},
        {"picture right below its transitions", picture(), Edge::Right, 12 * S, std::nullopt},
        // Captions: the left edge keeps the end, the right edge the start.
        {"caption left earlier", caption(), Edge::Left, 9 * S, Times{9 * S, 6 * S, 0, 0}},
        {"caption left before the one before", caption(), Edge::Left, 5 * S, Times{8 * S, 7 * S, 0, 0}},
        {"caption left a large step right", caption(), Edge::Left, 14 * S, Times{14 * S, 1 * S, 0, 0}},
        {"caption left past its end", caption(), Edge::Left, 14 * S + 1, std::nullopt},
        {"caption right", caption(), Edge::Right, 20 * S, Times{10 * S, 10 * S, 0, 0}},
        {"caption right under a second", caption(), Edge::Right, 10 * S + S / 2, std::nullopt},
        // Music: the left edge keeps the end in place and moves the trim start with the start.
        {"music left later", music(), Edge::Left, 12 * S, Times{12 * S, 2 * S, 4 * S, 6 * S}},
        {"music left earlier", music(), Edge::Left, 9 * S + S / 2, Times{9 * S + S / 2, 4 * S + S / 2, S + S / 2, 6 * S}},
        {"music left before the source's start", music(), Edge::Left, 9 * S, Times{9 * S, 5 * S, 1 * S, 6 * S}},
        {"music left under a second", music(), Edge::Left, 13 * S + S / 2, std::nullopt},
        {"music right", music(), Edge::Right, 15 * S, Times{10 * S, 5 * S, 2 * S, 7 * S}},
        {"music right past the source", music(), Edge::Right, 19 * S, Times{10 * S, 8 * S, 0, 8 * S}},
        // Transitions have no edges of their own on the timeline.
        {"transition", transition(), Edge::Right, 15 * S, std::nullopt},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Times> got = TrimEdge(c.state, c.edge, c.at);
        ASSERT_EQ(got.has_value(), c.after.has_value());
        if (got) {
            // Only the values the kind stores are compared: trimmed clips keep start, pictures
            // and captions keep trims.
            EXPECT_EQ(got->start, c.after->start);
            EXPECT_EQ(got->duration, c.after->duration);
            EXPECT_EQ(got->trimStart, c.after->trimStart ? c.after->trimStart : got->trimStart);
            EXPECT_EQ(got->trimEnd, c.after->trimEnd ? c.after->trimEnd : got->trimEnd);
        }
    }
}

TEST(ClipEditsPure, LengthsMarksAndMoves) {
    struct Case {
        const char* name;
        std::optional<Times> got, want;
    };
    const Case cases[] = {
        {"picture length", SetLength(picture(), 7 * S), Times{10 * S, 7 * S, 0, 0}},
        {"picture length under its transitions", SetLength(picture(), 2 * S), std::nullopt},
        {"transition length", SetLength(transition(), 4 * S), Times{12 * S, 4 * S, 0, 0}},
        {"transition longer than its clips allow", SetLength(transition(), 5 * S), std::nullopt},
        {"transition under a second", SetLength(transition(), S / 2), std::nullopt},
        {"video length", SetLength(video(), 5 * S), Times{10 * S, 5 * S, 3 * S, 8 * S}},
        {"video length past the source", SetLength(video(), 18 * S), std::nullopt},
        {"mark in", SetMark(video(), Edge::Left, 4 * S), Times{10 * S, 3 * S, 4 * S, 7 * S}},
        {"mark in leaves less than the transitions", SetMark(video(), Edge::Left, 6 * S), std::nullopt},
        {"mark in before the source", SetMark(video(), Edge::Left, -S), std::nullopt},
        {"mark out", SetMark(music(), Edge::Right, 8 * S), Times{10 * S, 6 * S, 2 * S, 8 * S}},
        {"mark out past the source", SetMark(music(), Edge::Right, 8 * S + 1), std::nullopt},
        {"mark on a picture", SetMark(picture(), Edge::Left, S), std::nullopt},
        {"caption moved", MoveTo(caption(), 30 * S), Times{30 * S, 5 * S, 0, 0}},
        {"caption moved onto the one before", MoveTo(caption(), 7 * S), std::nullopt},
        {"music moved to the next clip's start", MoveTo(music(), 20 * S), Times{20 * S, 4 * S, 2 * S, 6 * S}},
        {"music moved past the next clip's start", MoveTo(music(), 20 * S + 1), std::nullopt},
        {"music moved onto the one before", MoveTo(music(), 8 * S), std::nullopt},
        {"picture moved", MoveTo(picture(), 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.got.has_value(), c.want.has_value());
        if (c.got) {
            EXPECT_EQ(*c.got, *c.want);
        }
    }
}

// Both axes, every partner pair: each side at its floor and just under it, each position with its
// own partner size and with the other axis's, at the frame's far edge and just past it.
TEST(ClipEditsPure, FramesStayInsideOnBothAxes) {
    for (const double min : {kMinCropSize, kMinLayoutSize}) {
        SCOPED_TRACE(min);
        for (const bool vertical : {false, true}) {
            SCOPED_TRACE(vertical ? "vertical" : "horizontal");
            // pos/size on the axis under test; the other axis stays (0, 1).
            const auto frame = [vertical](double pos, double size) {
                return vertical ? Frame{0, pos, 1, size} : Frame{pos, 0, size, 1};
            };
            EXPECT_TRUE(FrameValid(frame(0, 1), min));
            EXPECT_TRUE(FrameValid(frame(0, min), min));
            EXPECT_FALSE(FrameValid(frame(0, min * 0.99), min));
            EXPECT_TRUE(FrameValid(frame(1 - min, min), min));
            EXPECT_FALSE(FrameValid(frame(1 - min + 0.001, min), min));
            EXPECT_TRUE(FrameValid(frame(0.6, 0.4), min));
            EXPECT_FALSE(FrameValid(frame(0.6, 0.41), min));
            EXPECT_FALSE(FrameValid(frame(-0.01, 0.5), min));
            EXPECT_FALSE(FrameValid(frame(0, 1.01), min));
            // The partner is the size on the same axis, never the other axis's.
            EXPECT_TRUE(FrameValid(vertical ? Frame{0.1, 0.5, 0.9, 0.5} : Frame{0.5, 0.1, 0.5, 0.9}, min));
            EXPECT_FALSE(vertical ? FrameValid(Frame{0.1, 0.6, 0.2, 0.5}, min)
                                  : FrameValid(Frame{0.6, 0.1, 0.5, 0.2}, min));
        }
    }
}

// ---- requests on a project held by a control ----

class Recorder : public ITavoUISyncView {
public:
    HRESULT OnSyncNotify(ITavoUISyncView*, uint32_t cls, uint32_t event, void* object) override {
        events.push_back({cls, event, object});
        return S_OK;
    }
    HRESULT OnLanguageChanged() override { return S_OK; }
    struct Event {
        uint32_t cls, event;
        void* object;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
};

class ClipEdits : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        const QString work = scratch(QStringLiteral("edits-work"));
        ASSERT_EQ(TavoUIConfig().Read(shippedConfig(), work), S_OK);
        QString schemas = TavoUIConfig().infoLibPath;
        if (!schemas.endsWith(u'/'))
            schemas += u'/';
        ASSERT_EQ(LoadTavoDataInfoLib(u16(schemas).c_str()), S_OK);
    }
    void SetUp() override {
        ASSERT_EQ(ctrl->NewProject(), S_OK);
        ctrl->GetProject(&project);
        ASSERT_NE(project, nullptr);
        ctrl->AddSyncView(&recorder);
    }
    void TearDown() override {
        ctrl->RemoveSyncView(&recorder);
        ctrl->Release();
    }

    ITavoAudioClip* addMusic(int64_t start, int64_t seconds) {
        ITavoAudioGroup* g = nullptr;
        project->GetAudioGroup(&g);
        TavoStreamInfo info{};
        info.size = sizeof info;
        info.kind = 2;
        info.duration = seconds * S;
        info.sampleRate = 44100;
        ITavoAudioClip* clip = nullptr;
        EXPECT_EQ(g->InsertAudioClip(0, -1, u"/music.wav", &info, &clip), S_OK);
        clip->GetPropertyBag()->SetInt64(pt::settings::path(Key::RenderStart), start);
        clip->Normalize(true);
        return clip;
    }
    ITavoTextClip* addCaption(int64_t start, int64_t seconds) {
        ITavoTextGroup* g = nullptr;
        project->GetTextGroup(&g);
        TavoTextStyle style = {};
        style.duration = seconds * S;
        ITavoTextClip* clip = nullptr;
        EXPECT_EQ(g->InsertTextClip(0, -1, u"caption", &style, &clip), S_OK);
        clip->GetPropertyBag()->SetInt64(pt::settings::path(Key::RenderStart), start);
        clip->Normalize(true);
        return clip;
    }
    ITavoVideoClip* addPicture(int64_t seconds) {
        ITavoVideoGroup* g = nullptr;
        project->GetVideoGroup(&g);
        TavoImageInfo info{sizeof(TavoImageInfo), 320, 240, seconds * S};
        TavoTransDesc desc{};
        const std::u16string fade = u"{00000000-0000-0000-0000-000000000001}";
        std::copy(fade.begin(), fade.end(), desc.action);
        desc.duration = S;
        ITavoVideoClip* clip = nullptr;
        EXPECT_EQ(g->InsertPictureClip(0, -1, u"/picture.png", &info, &desc, nullptr, &clip), S_OK);
        return clip;
    }
    static int64_t get(IPtDataPropertyBag* bag, Key key) {
        return bag->GetInt64Value(pt::settings::path(key), nullptr);
    }
    static double number(IPtDataPropertyBag* bag, Key key) {
        return bag->GetDoubleValue(pt::settings::path(key), nullptr);
    }
    size_t changes() const {
        return std::count_if(recorder.events.begin(), recorder.events.end(), [](const Recorder::Event& e) {
            return e.event == SyncTimeChanged || e.event == SyncPropertyChanged;
        });
    }

    CPictavoCtrl* ctrl = new CPictavoCtrl(); // ended by Release
    ITavoProject* project = nullptr;
    Recorder recorder;
};

// Fault: the music clip's left edge dragged right pushed the next music clip later (the start was
// written before the length).
TEST_F(ClipEdits, MusicLeftEdgeLeavesTheNextClipInPlace) {
    ITavoAudioClip* first = addMusic(0, 10);
    ITavoAudioClip* next = addMusic(10 * S, 10);
    ASSERT_EQ(get(next->GetPropertyBag(), Key::RenderStart), 10 * S);
    // The selected clip's monitor watches, as while a person drags.
    ctrl->Notify(nullptr, kTavoKindAudioClip, SyncSelected, first);
    recorder.events.clear();
    ASSERT_EQ(RequestTrimEdge(kTavoKindAudioClip, first, Edge::Left, 4 * S), S_OK);
    IPtDataPropertyBag* bag = first->GetPropertyBag();
    EXPECT_EQ(get(bag, Key::RenderStart), 4 * S);
    EXPECT_EQ(get(bag, Key::TrimStart), 4 * S);
    EXPECT_EQ(get(bag, Key::TrimEnd), 10 * S);
    EXPECT_EQ(get(bag, Key::RenderDuration), 6 * S);
    EXPECT_EQ(get(next->GetPropertyBag(), Key::RenderStart), 10 * S);
    EXPECT_EQ(recorder.events, (std::vector<Recorder::Event>{{kTavoKindAudioClip, SyncTimeChanged, first}}));
}

// Fault: a large rightward step of a caption's left edge shortened it from the right (the
// duration was written first).
TEST_F(ClipEdits, CaptionLeftEdgeKeepsItsEnd) {
    ITavoTextClip* clip = addCaption(2 * S, 10);
    ctrl->Notify(nullptr, kTavoKindTextClip, SyncSelected, clip);
    ASSERT_EQ(RequestTrimEdge(kTavoKindTextClip, clip, Edge::Left, 9 * S), S_OK);
    EXPECT_EQ(get(clip->GetPropertyBag(), Key::RenderStart), 9 * S);
    EXPECT_EQ(get(clip->GetPropertyBag(), Key::RenderDuration), 3 * S);
}

TEST_F(ClipEdits, ARefusedRequestChangesNothingAndTellsNobody) {
    ITavoVideoClip* clip = addPicture(5);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, clip);
    ASSERT_EQ(RequestFrame(kTavoKindVideoClip, clip, {0.2, 0.3, 0.5, 0.6}), S_OK);
    recorder.events.clear();
    const QByteArray before = [&] {
        // The whole frame is compared, not only the value that breaks the rule.
        return QByteArray::number(number(bag, Key::CropLeft)) + QByteArray::number(number(bag, Key::CropTop)) +
               QByteArray::number(number(bag, Key::CropWidth)) + QByteArray::number(number(bag, Key::CropHeight));
    }();
    EXPECT_EQ(RequestFrame(kTavoKindVideoClip, clip, {0.1, 0.5, 0.5, 0.6}), E_FAIL); // top + height > 1
    EXPECT_EQ(RequestFrame(kTavoKindVideoClip, clip, {0.1, 0.1, 0.005, 0.6}), E_FAIL);
    EXPECT_EQ(RequestLength(kTavoKindVideoClip, clip, S / 2), E_FAIL);
    EXPECT_EQ(QByteArray::number(number(bag, Key::CropLeft)) + QByteArray::number(number(bag, Key::CropTop)) +
                  QByteArray::number(number(bag, Key::CropWidth)) + QByteArray::number(number(bag, Key::CropHeight)),
              before);
    EXPECT_EQ(get(bag, Key::RenderDuration), 5 * S);
    EXPECT_TRUE(recorder.events.empty());
    // A frame that moves both values of an axis at once is one request, whatever the order single
    // writes would need.
    ASSERT_EQ(RequestFrame(kTavoKindVideoClip, clip, {0.7, 0.0, 0.3, 0.2}), S_OK);
    EXPECT_DOUBLE_EQ(number(bag, Key::CropLeft), 0.7);
    EXPECT_DOUBLE_EQ(number(bag, Key::CropWidth), 0.3);
    EXPECT_EQ(changes(), 1u);
    EXPECT_EQ(RequestFrame(kTavoKindVideoClip, clip, {0.7, 0.0, 0.3, 0.2}), S_FALSE);
}

TEST_F(ClipEdits, OneRequestIsOneUndoStep) {
    ITavoAudioClip* clip = addMusic(0, 10);
    ctrl->Safety().ProjectOpened(project, false, {}); // the history starts from these clips
    ASSERT_EQ(RequestTrimEdge(kTavoKindAudioClip, clip, Edge::Left, 3 * S), S_OK);
    ctrl->Safety().CommitPending();
    EXPECT_EQ(ctrl->Safety().Undo(), S_OK);
    ITavoAudioClip* restored = audioClipAt(ctrl->CurrentProject(), 0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(get(restored->GetPropertyBag(), Key::RenderStart), 0);
    EXPECT_EQ(get(restored->GetPropertyBag(), Key::TrimStart), 0);
    EXPECT_EQ(ctrl->Safety().Undo(), S_FALSE);
}

// Fault: fade lengths were checked against the source, not the part that plays.
TEST_F(ClipEdits, FadesFitTheTrimmedLength) {
    ITavoAudioClip* clip = addMusic(0, 20);
    ASSERT_EQ(RequestMark(kTavoKindAudioClip, clip, Edge::Right, 3 * S), S_OK);
    const auto fade = [](Key key, int64_t seconds) { return Change{key, seconds}; };
    EXPECT_EQ(Request(kTavoKindAudioClip, clip, {fade(Key::FadeInLength, 5), fade(Key::FadeOutLength, 5)}), E_FAIL);
    EXPECT_EQ(Request(kTavoKindAudioClip, clip, {fade(Key::FadeInLength, 2), fade(Key::FadeOutLength, 1)}), S_OK);
    // The monitor of the selected clip checks single writes the same way.
    ctrl->Notify(nullptr, kTavoKindAudioClip, SyncSelected, clip);
    EXPECT_LT(clip->GetPropertyBag()->SetULong(pt::settings::path(Key::FadeOutLength), 2), 0);
}

// Fault: the undo history learnt the edited path through one process-wide value, so that one
// control's step was named after another control's edit.
TEST_F(ClipEdits, StepNamesBelongToTheirControl) {
    CPictavoCtrl* other = new CPictavoCtrl();
    ASSERT_EQ(other->NewProject(), S_OK);
    ITavoTextClip* clip = addCaption(0, 5);
    ctrl->Safety().ProjectOpened(project, false, {});
    other->Safety().NoteEditedPath(pt::settings::path(Key::LayoutLeft)); // the other's, not reported yet
    // A change this control hears of without a path of its own (a view reports it).
    ASSERT_EQ(clip->GetPropertyBag()->SetString(pt::settings::path(Key::Caption), u"renamed"), S_OK);
    ctrl->Notify(nullptr, kTavoKindTextClip, SyncPropertyChanged, clip);
    ctrl->Safety().CommitPending();
    const QString name = QString::fromUtf16(ctrl->Safety().UndoName());
    EXPECT_FALSE(name.contains(QStringLiteral("Move Caption"))) << name.toStdString();
    other->Release();
}

// Fault: a released control forgot its views without telling them, so that a view still held it.
TEST_F(ClipEdits, ViewsHearThatTheControlGoes) {
    auto* other = new CPictavoCtrl();
    QWidget host;
    auto* view = new CPtPreviewWnd();
    const pt::Rect rect{0, 0, 320, 200};
    ASSERT_EQ(view->Create(0x10000000, &rect, &host, 3), S_OK);
    ASSERT_EQ(view->SetPictavoCtrl(other), S_OK);
    ASSERT_EQ(view->Ctrl(), other);
    other->Release();
    EXPECT_EQ(view->Ctrl(), nullptr);
    view->Release();
}

// Fault: the picture cache kept every size it was ever asked for (transition icons at every zoom
// level); it now lets go of the pictures used longest ago once it holds more than its limit.
TEST(PictureCache, LetsGoOfSizesNoLongerAskedFor) {
    app();
    const QString path = scratch(QStringLiteral("cache")) + QStringLiteral("/big.png");
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path));
    auto& cache = tavoui::CPtPictureCache::Instance();
    const qint64 limit = 2'000'000;
    cache.SetLimit(limit);
    const auto ask = [&](int w) {
        cache.Find(path, QSize(w, w * 3 / 4));
        QCoreApplication::processEvents(); // the batch is decoded on the next turn of the loop
        return cache.Find(path, QSize(w, w * 3 / 4));
    };
    for (int w = 100; w <= 400; w += 10)
        ASSERT_NE(ask(w), nullptr) << w;
    EXPECT_LE(cache.Bytes(), limit);
    // What was just asked for is kept.
    EXPECT_NE(cache.Find(path, QSize(400, 300)), nullptr);
    cache.Forget(path);
    EXPECT_EQ(cache.Bytes(), 0);
    cache.SetLimit(tavoui::CPtPictureCache::kDefaultLimit);
}

} // namespace
