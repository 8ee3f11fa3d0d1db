// The project model through the exports and interfaces alone: timing rules of the three track
// kinds, inserts, removes, copies, checks, refreshes and the exported create/close pairs.
#include "test_util.h"

#include <set>
#include <vector>

using namespace tavotest;

namespace {

// Same schema environment as in the file tests: loaded before the first test and unloaded after
// the last.
class SchemaEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(LoadTavoDataInfoLib(shippedSchemaFolder().c_str()), S_OK); }
    void TearDown() override { EXPECT_EQ(UnloadTavoDataInfoLib(), S_OK); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SchemaEnvironment);

// Appends or inserts a video clip without audio and without parameters. On failure EXPECT records
// it and the function returns the still-null clip pointer.
ITavoVideoClip* addVideo(ITavoVideoTrack* t, int64_t dur, int64_t transDur, int32_t index = -1) {
    auto v = videoInfo(dur);
    auto d = transDesc(transDur);
    ITavoVideoClip* c = nullptr;
    EXPECT_EQ(t->InsertVideoClip(index, u"/media/clip.mp4", &v, nullptr, &d, nullptr, &c), S_OK);
    return c;
}

// Same as addVideo, but for a picture clip.
ITavoVideoClip* addPicture(ITavoVideoTrack* t, int64_t dur, int64_t transDur, int32_t index = -1) {
    auto i = imageInfo(dur);
    auto d = transDesc(transDur);
    ITavoVideoClip* c = nullptr;
    EXPECT_EQ(t->InsertPictureClip(index, u"/media/pic.jpg", &i, &d, nullptr, &c), S_OK);
    return c;
}

// Inserts the caption "Hello" with the default style of the given duration; the same failure
// handling as addVideo applies.
ITavoTextClip* addText(ITavoTextTrack* t, int64_t dur, int32_t index = -1) {
    auto s = textStyle(dur);
    ITavoTextClip* c = nullptr;
    EXPECT_EQ(t->InsertTextClip(index, u"Hello", &s, &c), S_OK);
    return c;
}

// Inserts an audio clip of the given duration; the same failure handling as addVideo applies.
ITavoAudioClip* addAudio(ITavoAudioTrack* t, int64_t dur, int32_t index = -1) {
    auto a = audioInfo(dur);
    ITavoAudioClip* c = nullptr;
    EXPECT_EQ(t->InsertAudioClip(index, u"/media/song.mp3", &a, &c), S_OK);
    return c;
}

// Returns the clip's outgoing transition. Every clip has one, the last included.
ITavoVideoTrans* transOf(ITavoVideoClip* c) {
    ITavoVideoTrans* t = nullptr;
    EXPECT_EQ(c->GetNextTransition(&t), S_OK);
    return t;
}

// Start of every clip and transition of a video track, in seconds.
std::vector<int64_t> clipStarts(ITavoVideoTrack* t) {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < t->GetClipCount(); ++i) {
        ITavoVideoClip* c = nullptr;
        t->GetClipAt(i, &c);
        out.push_back(start(c) / kSec);
    }
    return out;
}
// Walks the track's own transition enumeration, not the clips, so a transition missing from it
// would show up as a shorter list.
std::vector<int64_t> transStarts(ITavoVideoTrack* t) {
    std::vector<int64_t> out;
    t->ResetTransitionEnum();
    ITavoVideoTrans* tr = nullptr;
    while (t->NextTransition(&tr) == S_OK)
        out.push_back(start(tr) / kSec);
    return out;
}

// Every link of a video track agrees with the positions (the model's shape invariant).
void expectWellFormed(ITavoVideoTrack* t) {
    ASSERT_EQ(t->GetClipCount(), t->GetTransitionCount());
    for (int32_t i = 0; i < t->GetClipCount(); ++i) {
        ITavoVideoClip* c = nullptr;
        ASSERT_EQ(t->GetClipAt(i, &c), S_OK);
        EXPECT_EQ(c->GetIndex(), i);
        ITavoVideoTrans* out = transOf(c);
        EXPECT_EQ(out->GetIndex(), i);
        ITavoVideoClip* before = nullptr;
        EXPECT_EQ(out->GetPrevClip(&before), S_OK);
        EXPECT_EQ(before, c);
        ITavoVideoTrans* in = nullptr;
        EXPECT_EQ(c->GetPrevTransition(&in), i == 0 ? S_FALSE : S_OK);
        ITavoVideoClip* after = nullptr;
        EXPECT_EQ(out->GetNextClip(&after), i + 1 == t->GetClipCount() ? S_FALSE : S_OK);
    }
}

} // namespace

// ---------------- video track timing ----------------

TEST(VideoTrack, ThreeClipsWithTransitionsOverlap) {
    // Each 10 s clip overlaps the next one by its 2 s transition. Clips start at 0, 8 and 16, and
    // each transition starts at its clip's end minus 2. The last transition runs from 24 to 26, so
    // the track lasts 26 s.
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    for (int i = 0; i < 3; ++i)
        addVideo(t, 10 * kSec, 2 * kSec);
    EXPECT_EQ(clipStarts(t), (std::vector<int64_t>{0, 8, 16}));
    EXPECT_EQ(transStarts(t), (std::vector<int64_t>{8, 16, 24}));
    EXPECT_EQ(t->GetRenderStart(), 0);
    EXPECT_EQ(t->GetRenderDuration(), 26 * kSec);
    EXPECT_EQ(p.video->GetRenderDuration(), 26 * kSec);
    EXPECT_EQ(p.project->GetRenderDuration(), 26 * kSec);
    int64_t v = 0;
    // The computed duration can also be read by name through the generic getter.
    EXPECT_EQ(t->GetInt64(u"RenderDuration", &v), S_OK);
    EXPECT_EQ(v, 26 * kSec);
    expectWellFormed(t);
}

// A clip shorter than its transition (a 0.2-second video with the 2-second preset): the transition
// is shortened to what the clips it joins allow, so no clip ever starts before the one it follows,
// nor before 0, and the track lasts as long as its clips do.
TEST(VideoTrack, ATransitionNeverOutlastsTheClipsItJoins) {
    // First transition: cut to 0.2 s, the whole first clip, so the second clip also starts at 0.
    // Second transition: cut to 0.2 s, the third clip's length. Third clip: starts at 5 − 0.2 =
    // 4.8 s and ends at 5 s, the track's end. Its own transition gets 0.
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    const int64_t shortClip = kSec / 5;
    ITavoVideoClip* first = addVideo(t, shortClip, 2 * kSec);
    ITavoVideoClip* second = addPicture(t, 5 * kSec, 2 * kSec);
    ITavoVideoClip* third = addVideo(t, shortClip, 2 * kSec);
    EXPECT_EQ(start(first), 0);
    EXPECT_EQ(duration(transOf(first)), shortClip); // all the short clip has
    EXPECT_EQ(start(second), 0);
    // The second transition may last at most the third clip's length.
    EXPECT_EQ(duration(transOf(second)), shortClip);
    EXPECT_EQ(start(third), 5 * kSec - shortClip);
    EXPECT_EQ(duration(transOf(third)), 0); // the third clip is all taken by its incoming transition
    for (int32_t i = 0; i < t->GetClipCount(); ++i) {
        ITavoVideoClip* c = nullptr;
        t->GetClipAt(i, &c);
        EXPECT_GE(start(c), 0);
        EXPECT_GE(start(transOf(c)), start(c));
    }
    EXPECT_EQ(t->GetRenderDuration(), 5 * kSec);
    expectWellFormed(t);
}

TEST(VideoTrack, RemovingClosesTheGap) {
    struct Case {
        int32_t removed;
        std::vector<int64_t> starts;
        int64_t trackSeconds;
    };
    // Whichever of the three 10 s clips is removed, the two left start at 0 and 8, and the track
    // lasts 8 + 10 = 18 s.
    for (const Case& c : {Case{1, {0, 8}, 18}, Case{0, {0, 8}, 18}, Case{2, {0, 8}, 18}}) {
        SCOPED_TRACE(c.removed);
        ProjectHolder p;
        ITavoVideoTrack* t = p.videoTrack();
        std::vector<ITavoVideoClip*> clips;
        for (int i = 0; i < 3; ++i)
            clips.push_back(addVideo(t, 10 * kSec, 2 * kSec));
        ASSERT_EQ(t->RemoveClip(c.removed), S_OK);
        EXPECT_EQ(clipStarts(t), c.starts);
        EXPECT_EQ(t->GetRenderDuration(), c.trackSeconds * kSec);
        expectWellFormed(t);
        // The former first/second/third clip keeps its identity and moves to its new index.
        ITavoVideoClip* first = nullptr;
        t->GetClipAt(0, &first);
        // Removing clip 0 promotes the former second clip; any other removal leaves the first clip
        // in place.
        EXPECT_EQ(first, c.removed == 0 ? clips[1] : clips[0]);
    }
}

TEST(VideoTrack, InsertInTheMiddleShiftsTheRest) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    ITavoVideoClip* a = addVideo(t, 10 * kSec, 2 * kSec);
    ITavoVideoClip* b = addVideo(t, 10 * kSec, 2 * kSec);
    // Inserted at index 1, the 5 s picture starts where a's 2 s transition begins, at 8. Its own 1
    // s transition starts at 8 + 5 − 1 = 12, so b moves to 12, and b's transition starts at 12 +
    // 10 − 2 = 20.
    ITavoVideoClip* x = addPicture(t, 5 * kSec, 1 * kSec, 1);
    EXPECT_EQ(x->GetIndex(), 1);
    EXPECT_EQ(b->GetIndex(), 2);
    EXPECT_EQ(clipStarts(t), (std::vector<int64_t>{0, 8, 12}));
    EXPECT_EQ(transStarts(t), (std::vector<int64_t>{8, 12, 20}));
    ITavoVideoClip* prev = nullptr;
    EXPECT_EQ(x->GetPrevClip(&prev), S_OK);
    EXPECT_EQ(prev, a);
    ITavoVideoClip* next = nullptr;
    EXPECT_EQ(x->GetNextClip(&next), S_OK);
    EXPECT_EQ(next, b);
    expectWellFormed(t);
}

TEST(VideoTrack, IndexRulesOfInsertRemoveAndGet) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    auto v = videoInfo(10 * kSec);
    auto d = transDesc(2 * kSec);
    ITavoVideoClip* c = nullptr;
    // On an empty track index 0 is refused. An index must name an existing clip to insert before,
    // and -1 appends.
    EXPECT_EQ(t->InsertVideoClip(0, u"a.mp4", &v, nullptr, &d, nullptr, &c), E_INVALIDARG);
    EXPECT_EQ(t->GetClipCount(), 0);
    EXPECT_EQ(t->InsertVideoClip(-1, u"a.mp4", &v, nullptr, &d, nullptr, &c), S_OK);
    EXPECT_EQ(c->GetIndex(), 0);
    // With one clip, index 1 is past the end and refused. Only 0 or -1 are accepted.
    EXPECT_EQ(t->InsertVideoClip(1, u"a.mp4", &v, nullptr, &d, nullptr, &c), E_INVALIDARG);
    // File name, video info, transition description and the result pointer are required. Audio
    // info and parameters may be null, as the successful calls show.
    EXPECT_EQ(t->InsertVideoClip(-1, nullptr, &v, nullptr, &d, nullptr, &c), E_POINTER);
    EXPECT_EQ(t->InsertVideoClip(-1, u"a.mp4", nullptr, nullptr, &d, nullptr, &c), E_POINTER);
    EXPECT_EQ(t->InsertVideoClip(-1, u"a.mp4", &v, nullptr, nullptr, nullptr, &c), E_POINTER);
    EXPECT_EQ(t->InsertVideoClip(-1, u"a.mp4", &v, nullptr, &d, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(t->GetClipCount(), 1);
    EXPECT_EQ(t->GetClipAt(1, &c), E_INVALIDARG);
    EXPECT_EQ(t->GetClipAt(-1, &c), E_INVALIDARG);
    EXPECT_EQ(t->RemoveClip(1), E_INVALIDARG);
    EXPECT_EQ(t->RemoveClip(-1), E_INVALIDARG);
    EXPECT_EQ(t->RemoveClip(0), S_OK);
    EXPECT_EQ(t->GetClipCount(), 0);
    EXPECT_EQ(t->GetTransitionCount(), 0);
    // Removing the last clip also removes its transition, and both the track and the project drop
    // to 0 s.
    EXPECT_EQ(t->GetRenderDuration(), 0);
    EXPECT_EQ(p.project->GetRenderDuration(), 0);
}

TEST(VideoTrack, StartingValuesOfAVideoClip) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    auto v = videoInfo(12 * kSec);
    auto a = audioInfo(11 * kSec);
    auto d = transDesc(2 * kSec);
    ITavoDataParams* params = nullptr;
    ASSERT_EQ(CreateTavoParams(&params), S_OK);
    params->SetLong(u"Duration", 2);
    ITavoVideoClip* c = nullptr;
    ASSERT_EQ(t->InsertVideoClip(-1, u"/媒体/clip é.mp4", &v, &a, &d, params, &c), S_OK);
    RemoveTavoParams(&params);
    IPtDataPropertyBag* b = c->GetPropertyBag();
    HRESULT hr;
    EXPECT_EQ(c->GetType(), kTavoKindVideoClip);
    EXPECT_EQ(c->GetMediaKind(), 1u);
    EXPECT_NE(c->GetPropertyInfo(), nullptr);
    EXPECT_EQ(std::u16string(b->GetStringValue(u"/Source/File", &hr)), u"/媒体/clip é.mp4");
    // Audio info was passed, so the clip records embedded audio along with that stream's rate and
    // index.
    EXPECT_EQ(b->GetULongValue(u"/Source/Audio/Contained", &hr), 1u);
    EXPECT_EQ(b->GetULongValue(u"/Source/Audio/SampleRate", &hr), 44100u);
    EXPECT_EQ(b->GetLongValue(u"/Source/Audio/Index", &hr), 1);
    // The trim end starts at the full 12 s of the source.
    EXPECT_EQ(b->GetInt64Value(u"/Time/Trim/End", &hr), 12 * kSec);
    EXPECT_EQ(b->GetDoubleValue(u"/Source/Video/FrameRate", &hr), 25.0);
    EXPECT_EQ(b->GetDoubleValue(u"/Crop/Width", &hr), 1.0);
    EXPECT_EQ(b->GetLongValue(u"/VisualEffect/Threshold/level", &hr), 128);
    EXPECT_EQ(b->GetLongValue(u"/VisualEffect/3DGrid/depth", &hr), 50);
    EXPECT_EQ(b->GetLongValue(u"/VisualEffect/HorzBlinds/opacity", &hr), 100);
    EXPECT_EQ(b->GetULongValue(u"/AuralEffect/FadeOut/Enable", &hr), 1u);
    // A fresh braced identifier, checked below to use upper-case hex digits.
    const std::u16string id = b->GetStringValue(u"/Id", &hr);
    ASSERT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), u'{');
    for (char16_t ch : id)
        EXPECT_FALSE(ch >= u'a' && ch <= u'f') << "upper-case hex";

    ITavoVideoTrans* tr = transOf(c);
    EXPECT_EQ(tr->GetType(), kTavoKindTransition);
    EXPECT_EQ(tr->GetMediaKind(), 3u);
    EXPECT_EQ(std::u16string(tr->GetPropertyBag()->GetStringValue(u"/Transition/Action", &hr)),
              u"{AF279B30-86EB-11D1-81BF-0000F87557DB}");
    // The transition keeps the Duration parameter given at insert. S_OK shows the value was found
    // and is not a default.
    EXPECT_EQ(tr->GetParams()->GetLongValue(u"Duration", &hr), 2);
    EXPECT_EQ(hr, S_OK);
    // The transition gets an identifier of its own, different from its clip's.
    EXPECT_NE(std::u16string(tr->GetPropertyBag()->GetStringValue(u"/Id", &hr)), id);
}

TEST(VideoTrack, AVideoClipWithoutAudioSaysSo) {
    ProjectHolder p;
    ITavoVideoClip* c = addVideo(p.videoTrack(), 5 * kSec, kSec);
    HRESULT hr;
    // With null audio info, Contained is 0.
    EXPECT_EQ(c->GetPropertyBag()->GetULongValue(u"/Source/Audio/Contained", &hr), 0u);
}

TEST(VideoTrack, PictureMotionStylesCycleThroughTen) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    std::vector<uint32_t> styles;
    for (int i = 0; i < 11; ++i) {
        HRESULT hr;
        styles.push_back(
            addPicture(t, 3 * kSec, kSec)->GetPropertyBag()->GetULongValue(u"/Motion/Style", &hr));
    }
    // The counter is process-wide: whatever it started at, styles run 1..10 and wrap.
    for (size_t i = 1; i < styles.size(); ++i)
        EXPECT_EQ(styles[i], styles[i - 1] % 10 + 1);
    EXPECT_EQ(styles[10], styles[0]);
}

TEST(VideoTrack, GetClipAtTimePrefersTheEarlierClipInAnOverlap) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    ITavoVideoClip* a = addVideo(t, 10 * kSec, 2 * kSec);
    ITavoVideoClip* b = addVideo(t, 10 * kSec, 2 * kSec);
    ITavoVideoClip* got = nullptr;
    // The clips span 0–10 and 8–18. At 9 s both cover the time, and the earlier clip a is
    // returned.
    EXPECT_EQ(t->GetClipAtTime(9 * kSec, &got), S_OK);
    EXPECT_EQ(got, a);
    EXPECT_EQ(t->GetClipAtTime(15 * kSec, &got), S_OK);
    EXPECT_EQ(got, b);
    // 19 s lies past the track's end at 18 s, and negative times are refused too.
    EXPECT_EQ(t->GetClipAtTime(19 * kSec, &got), E_INVALIDARG);
    EXPECT_EQ(t->GetClipAtTime(-1, &got), E_INVALIDARG);
    EXPECT_EQ(t->GetClipAtTime(kSec, nullptr), E_POINTER);

    // An empty track spans only time 0, where no clip lies: the caller's pointer is left alone.
    ProjectHolder empty;
    got = a;
    // S_FALSE rather than an error, with the output pointer left as it was.
    EXPECT_EQ(empty.videoTrack()->GetClipAtTime(0, &got), S_FALSE);
    EXPECT_EQ(got, a);
}

TEST(VideoTrack, NormalizeAfterATrimChangeMovesTheRest) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    ITavoVideoClip* a = addVideo(t, 10 * kSec, 2 * kSec);
    addVideo(t, 10 * kSec, 2 * kSec);
    // The check runs before the value is set, the order the timeline uses.
    ASSERT_EQ(a->CheckTrimStart(3 * kSec), S_OK);
    ASSERT_EQ(a->GetPropertyBag()->SetInt64(u"/Time/Trim/Start", 3 * kSec), S_OK);
    // Setting the trim alone does not move anything. The track keeps its old 18 s until Normalize
    // runs.
    EXPECT_EQ(t->GetRenderDuration(), 18 * kSec) << "not yet normalised";
    ASSERT_EQ(a->Normalize(true), S_OK);
    // Clip a becomes 10 − 3 = 7 s long. b starts where a's 2 s transition begins, 7 − 2 = 5, and
    // the track lasts 5 + 10 = 15 s.
    EXPECT_EQ(duration(a), 7 * kSec);
    EXPECT_EQ(clipStarts(t), (std::vector<int64_t>{0, 5}));
    EXPECT_EQ(t->GetRenderDuration(), 15 * kSec);

    // A transition's new duration moves the clip after it.
    ITavoVideoTrans* tr = transOf(a);
    ASSERT_EQ(tr->GetPropertyBag()->SetInt64(u"/Time/Render/Duration", 3 * kSec), S_OK);
    // A 3 s transition starts at 7 − 3 = 4, and b follows to 4.
    ASSERT_EQ(tr->Normalize(true), S_OK);
    EXPECT_EQ(start(tr), 4 * kSec);
    EXPECT_EQ(clipStarts(t), (std::vector<int64_t>{0, 4}));
}

TEST(VideoTrack, ChecksOfVideoAndPictureClips) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    // The three clips give transition sums of 2 s, 5 s and 5 s. A video clip must keep its
    // transitions' total and at least 1 s; a picture must last at least its transitions' total.
    ITavoVideoClip* v = addVideo(t, 10 * kSec, 2 * kSec);    // transition sum 2 s (no incoming)
    ITavoVideoClip* pic = addPicture(t, 6 * kSec, 3 * kSec); // sum 2 + 3 = 5 s
    ITavoVideoClip* last = addVideo(t, 10 * kSec, 2 * kSec); // sum 3 + 2 = 5 s
    struct Case {
        const char* what;
        HRESULT got, want;
    };
    const Case cases[] = {
        {"trim start within", v->CheckTrimStart(8 * kSec), S_OK},
        {"trim start beyond end - 1 s", v->CheckTrimStart(9 * kSec + 1), S_FALSE},
        {"trim start leaves less than the transitions", last->CheckTrimStart(6 * kSec), S_FALSE},
        {"trim start leaves exactly the transitions", last->CheckTrimStart(5 * kSec), S_OK},
        {"trim end below start + 1 s", v->CheckTrimEnd(kSec - 1), S_FALSE},
        {"trim end beyond source", v->CheckTrimEnd(10 * kSec + 1), S_FALSE},
        {"trim end at source", v->CheckTrimEnd(10 * kSec), S_OK},
        {"trim end shorter than transitions", last->CheckTrimEnd(4 * kSec), S_FALSE},
        {"trim check on a picture", pic->CheckTrimStart(0), E_FAIL},
        {"trim end check on a picture", pic->CheckTrimEnd(5 * kSec), E_FAIL},
        {"picture check on a video", v->CheckPictureDuration(5 * kSec), E_FAIL},
        {"picture shorter than its transitions", pic->CheckPictureDuration(5 * kSec - 1), S_FALSE},
        {"picture as long as its transitions", pic->CheckPictureDuration(5 * kSec), S_OK},
        {"time inside", v->CheckTimeInside(10 * kSec), S_OK},
        {"time after", v->CheckTimeInside(10 * kSec + 1), S_FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(VideoTrack, TransitionDurationCheck) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    ITavoVideoClip* a = addVideo(t, 10 * kSec, 2 * kSec);
    addPicture(t, 5 * kSec, 2 * kSec); // its other (outgoing) transition is 2 s
    ITavoVideoTrans* first = transOf(a);
    // The lower limit is 1 s, so 0.5 s is refused.
    EXPECT_EQ(first->CheckDuration(kSec / 2), S_FALSE);
    EXPECT_EQ(first->CheckDuration(kSec), S_OK);
    EXPECT_EQ(first->CheckDuration(3 * kSec), S_OK);
    // The upper limit is the next clip's 5 s minus its own 2 s outgoing transition, which gives 3
    // s.
    EXPECT_EQ(first->CheckDuration(3 * kSec + 1), S_FALSE)
        << "longer than the next clip minus its transition";
    EXPECT_EQ(first->CheckDuration(10 * kSec + 1), S_FALSE);
}

TEST(VideoTrack, CopyCarriesTheSourceIdentifierAndTransition) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    ITavoDataParams* params = nullptr;
    CreateTavoParams(&params);
    params->SetString(u"Direction", u"Left");
    auto v = videoInfo(10 * kSec);
    auto d = transDesc(3 * kSec);
    ITavoVideoClip* src = nullptr;
    ASSERT_EQ(t->InsertVideoClip(-1, u"a.mp4", &v, nullptr, &d, params, &src), S_OK);
    RemoveTavoParams(&params);
    src->GetPropertyBag()->SetLong(u"/VisualEffect/Blur/radius", 7);

    ITavoVideoClip* copy = nullptr;
    // The copy is inserted at the front through the group's level-based form: level 0, index 0.
    ASSERT_EQ(p.video->InsertClipCopy(0, 0, &copy, src), S_OK);
    EXPECT_EQ(copy->GetIndex(), 0);
    EXPECT_EQ(src->GetIndex(), 1);
    HRESULT hr;
    // The copy carries the same /Id as its source; it does not get a new one.
    EXPECT_EQ(std::u16string(copy->GetPropertyBag()->GetStringValue(u"/Id", &hr)),
              std::u16string(src->GetPropertyBag()->GetStringValue(u"/Id", &hr)));
    EXPECT_EQ(copy->GetPropertyBag()->GetLongValue(u"/VisualEffect/Blur/radius", &hr), 7);
    ITavoVideoTrans* ct = transOf(copy);
    EXPECT_EQ(duration(ct), 3 * kSec);
    EXPECT_EQ(std::u16string(ct->GetParams()->GetStringValue(u"Direction", &hr)), u"Left");
    // The copy is 10 s with a 3 s transition, so the source now starts at 10 − 3 = 7.
    EXPECT_EQ(clipStarts(t), (std::vector<int64_t>{0, 7}));
    expectWellFormed(t);

    EXPECT_EQ(p.video->InsertClipCopy(0, 0, &copy, nullptr), E_POINTER);
    // Index 5 is past the end of a two-clip track.
    EXPECT_EQ(p.video->InsertClipCopy(0, 5, &copy, src), E_INVALIDARG);
}

TEST(VideoGroup, ForwardsByLevelAndRefusesUnknownLevels) {
    // A template with no tracks, so level 0 names nothing.
    ProjectHolder p(templateProject(0, 0, 0) /* no tracks */);
    ITavoVideoClip* c = nullptr;
    auto v = videoInfo(kSec);
    auto d = transDesc(kSec);
    EXPECT_EQ(p.video->InsertVideoClip(0, -1, u"a", &v, nullptr, &d, nullptr, &c), E_INVALIDARG);
    EXPECT_EQ(p.video->InsertVideoClip(0, -1, u"a", &v, nullptr, &d, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(p.video->GetClipAt(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(p.video->RemoveClip(0, 0), E_INVALIDARG);

    // Three tracks with levels 0, 1 and 5: level 5 lies beyond the count.
    ProjectHolder q(
        "<Pictavo><Video><Track level=\"0\"/><Track level=\"1\"/><Track level=\"5\"/></Video></Pictavo>");
    ITavoVideoTrack* t = nullptr;
    EXPECT_EQ(q.video->GetTrackCount(), 3);
    // Level 5 is refused because it is not below the track count of 3; only levels below the count
    // are looked up.
    EXPECT_EQ(q.video->GetTrackByLevel(5, &t), E_INVALIDARG);
    EXPECT_EQ(q.video->GetTrackByLevel(2, &t), E_INVALIDARG) << "in range, but no track has it";
    EXPECT_EQ(q.video->GetTrackByLevel(1, &t), S_OK);
    EXPECT_EQ(t->GetLevel(), 1u);
    // The group forwards the insert to the track with level 1.
    EXPECT_EQ(q.video->InsertVideoClip(1, -1, u"a", &v, nullptr, &d, nullptr, &c), S_OK);
    EXPECT_EQ(t->GetClipCount(), 1);
    ITavoVideoTrack* e = nullptr;
    q.video->ResetTrackEnum();
    int n = 0;
    while (q.video->NextTrack(&e) == S_OK)
        ++n;
    EXPECT_EQ(n, 3);
}

// ---------------- text track ----------------

TEST(TextTrack, InsertedCaptionFollowsItsPredecessorAndGapsStay) {
    ProjectHolder p;
    ITavoTextTrack* t = p.textTrack();
    ITavoTextClip* a = addText(t, 5 * kSec);
    ITavoTextClip* b = addText(t, 5 * kSec);
    // The second caption follows the first with no gap and starts at its end, 5 s.
    EXPECT_EQ(start(b), 5 * kSec);
    // Move b to 10 s, the way the timeline does (check, set, normalise).
    ASSERT_EQ(b->CheckRenderStart(10 * kSec), S_FALSE) << "would be shorter than 1 s keeping its end";
    ASSERT_EQ(b->GetPropertyBag()->SetInt64(u"/Time/Render/Duration", 5 * kSec), S_OK);
    ASSERT_EQ(b->GetPropertyBag()->SetInt64(u"/Time/Render/Start", 10 * kSec), S_OK);
    ASSERT_EQ(b->Normalize(true), S_OK);
    EXPECT_EQ(start(b), 10 * kSec);

    // Inserted at index 1, c starts at a's end (5 s) and ends at 10 s. b already starts at 10, so
    // it stays there, and the gap rule keeps it in place.
    ITavoTextClip* c = addText(t, 5 * kSec, 1);
    EXPECT_EQ(start(c), 5 * kSec);
    EXPECT_EQ(start(b), 10 * kSec);
    EXPECT_EQ(b->GetIndex(), 2);
    EXPECT_EQ(t->GetRenderDuration(), 15 * kSec);
    EXPECT_EQ(a->CheckRenderDuration(kSec - 1), S_FALSE);
    EXPECT_EQ(a->CheckRenderDuration(kSec), S_OK);
    // A caption may not start before the previous one's end: 4 s is refused, 5 s is accepted.
    EXPECT_EQ(c->CheckRenderStart(4 * kSec), S_FALSE) << "before the previous clip's end";
    EXPECT_EQ(c->CheckRenderStart(5 * kSec), S_OK);

    // A longer caption pushes the next one only when they overlap.
    ITavoTextClip* d = addText(t, 8 * kSec, 1);
    EXPECT_EQ(start(d), 5 * kSec);
    EXPECT_EQ(start(c), 13 * kSec);
    EXPECT_EQ(start(b), 18 * kSec);
}

TEST(TextTrack, StartingValuesAndRemove) {
    ProjectHolder p;
    // Fills text track level 2 of the holder.
    ITavoTextTrack* t = p.textTrack(2);
    auto s = textStyle(4 * kSec);
    ITavoTextClip* c = nullptr;
    ASSERT_EQ(t->InsertTextClip(-1, u"你好, wörld 🎬", &s, &c), S_OK);
    IPtDataPropertyBag* b = c->GetPropertyBag();
    HRESULT hr;
    EXPECT_EQ(std::u16string(b->GetStringValue(u"/Text/Caption", &hr)), u"你好, wörld 🎬");
    EXPECT_EQ(std::u16string(b->GetStringValue(u"/Text/HAlign", &hr)), u"Center");
    EXPECT_EQ(std::u16string(b->GetStringValue(u"/Font/Name", &hr)), u"Arial");
    EXPECT_EQ(b->GetDoubleValue(u"/Layout/Width", &hr), 0.6);
    EXPECT_EQ(b->GetDoubleValue(u"/Shadow/OffsetY", &hr), -1.25);
    EXPECT_EQ(b->GetULongValue(u"/Background/Color", &hr), 0x123456u);
    EXPECT_EQ(c->GetMediaKind(), 4u);
    EXPECT_EQ(c->GetType(), kTavoKindTextClip);
    EXPECT_EQ(t->InsertTextClip(-1, nullptr, &s, &c), E_POINTER);
    // Index 5 is past the end of a track with one caption.
    EXPECT_EQ(t->InsertTextClip(5, u"x", &s, &c), E_INVALIDARG);

    // A font name that fills the record without a terminator is cut at 64 units.
    std::fill(std::begin(s.fontName), std::end(s.fontName), u'F');
    ASSERT_EQ(t->InsertTextClip(-1, u"x", &s, &c), S_OK);
    EXPECT_EQ(std::u16string(c->GetPropertyBag()->GetStringValue(u"/Font/Name", &hr)).size(), 64u);

    // Removes the first caption on level 2. The second caption moves to index 0 but keeps its
    // start at 4 s.
    ASSERT_EQ(p.text->RemoveClip(2, 0), S_OK);
    EXPECT_EQ(c->GetIndex(), 0);
    EXPECT_EQ(start(c), 4 * kSec) << "nothing moves earlier";
}

// ---------------- audio track ----------------

TEST(AudioTrack, InsertPushesOverlappingClips) {
    ProjectHolder p;
    ITavoAudioTrack* t = p.audioTrack();
    // a spans 0–10 s, and b is 8 s long.
    ITavoAudioClip* a = addAudio(t, 10 * kSec);
    ITavoAudioClip* b = addAudio(t, 8 * kSec);
    // b can move to 12 s, leaving a 2 s gap after a.
    ASSERT_EQ(b->CheckRenderStart(12 * kSec), S_OK);
    b->GetPropertyBag()->SetInt64(u"/Time/Render/Start", 12 * kSec);
    b->Normalize(true);
    EXPECT_EQ(start(b), 12 * kSec);

    // c is inserted at index 1 and starts at a's end, 10 s, running to 16. It overlaps b at 12, so
    // b is pushed to 16 and ends at 24.
    ITavoAudioClip* c = addAudio(t, 6 * kSec, 1);
    EXPECT_EQ(start(c), 10 * kSec);
    EXPECT_EQ(duration(c), 6 * kSec);
    EXPECT_EQ(start(b), 16 * kSec);
    EXPECT_EQ(t->GetRenderDuration(), 24 * kSec);
    EXPECT_EQ(p.audio->GetRenderDuration(), 24 * kSec);
    EXPECT_EQ(p.project->GetRenderDuration(), 24 * kSec);

    EXPECT_EQ(c->CheckRenderStart(9 * kSec), S_FALSE);
    // Starting c past 16 s, where b starts, is refused.
    EXPECT_EQ(c->CheckRenderStart(16 * kSec + 1), S_FALSE);
    EXPECT_EQ(c->CheckRenderStart(10 * kSec), S_OK);
    EXPECT_EQ(a->CheckTrimStart(9 * kSec), S_OK);
    // a's trim start may go up to 10 − 1 = 9 s.
    EXPECT_EQ(a->CheckTrimStart(9 * kSec + 1), S_FALSE);
    EXPECT_EQ(a->CheckTrimEnd(kSec - 1), S_FALSE);
    EXPECT_EQ(a->CheckTrimEnd(10 * kSec + 1), S_FALSE);
    EXPECT_EQ(a->CheckTrimEnd(10 * kSec), S_OK);

    // A shorter trim shortens the clip; the gap after it stays.
    a->GetPropertyBag()->SetInt64(u"/Time/Trim/End", 4 * kSec);
    a->Normalize(true);
    EXPECT_EQ(duration(a), 4 * kSec);
    EXPECT_EQ(start(c), 10 * kSec);

    EXPECT_EQ(t->InsertAudioClip(-1, nullptr, nullptr, &c), E_POINTER);
    ITavoAudioClip* copy = nullptr;
    // Appends a copy of a. It shares a's /Id and is still an audio clip (kind 5).
    ASSERT_EQ(t->InsertClipCopy(-1, &copy, a), S_OK);
    HRESULT hr;
    EXPECT_EQ(std::u16string(copy->GetPropertyBag()->GetStringValue(u"/Id", &hr)),
              std::u16string(a->GetPropertyBag()->GetStringValue(u"/Id", &hr)));
    EXPECT_EQ(copy->GetMediaKind(), 5u);
}

TEST(Project, RenderTimesSpanAllGroups) {
    ProjectHolder p;
    addVideo(p.videoTrack(), 10 * kSec, 2 * kSec);
    ITavoAudioClip* a = addAudio(p.audioTrack(), 30 * kSec);
    EXPECT_EQ(p.project->GetRenderStart(), 0);
    // The project spans the longest group: 30 s of audio against 10 s of video.
    EXPECT_EQ(p.project->GetRenderDuration(), 30 * kSec);
    int64_t v = 0;
    EXPECT_EQ(p.project->GetInt64(u"RenderDuration", &v), S_OK);
    EXPECT_EQ(v, 30 * kSec);
    // Removing the audio leaves the video's 10 s as the project's length.
    p.audio->RemoveClip(0, a->GetIndex());
    EXPECT_EQ(p.project->GetRenderDuration(), 10 * kSec);
}

// ---------------- containers and exports ----------------

namespace {
// Test observer that records the name of every change it is told about, whatever the value type.
struct ContainerWatcher : IPtDataPropertyNotify {
    std::vector<std::u16string> seen;
    // The comma operator stores the name and then returns S_OK.
    HRESULT OnInt64Changed(const char16_t* n, int64_t) override { return seen.emplace_back(n), S_OK; }
    HRESULT OnDoubleChanged(const char16_t* n, double) override { return seen.emplace_back(n), S_OK; }
    HRESULT OnULongChanged(const char16_t* n, uint32_t) override { return seen.emplace_back(n), S_OK; }
    HRESULT OnLongChanged(const char16_t* n, int32_t) override { return seen.emplace_back(n), S_OK; }
    HRESULT OnStringChanged(const char16_t* n, const char16_t*) override {
        return seen.emplace_back(n), S_OK;
    }
};
} // namespace

TEST(Containers, BindingsKindsAndObservers) {
    ProjectHolder p;
    EXPECT_EQ(p.project->GetKind(), kTavoKindProject);
    EXPECT_EQ(p.video->GetKind(), kTavoKindVideoGroup);
    EXPECT_EQ(p.text->GetKind(), kTavoKindTextGroup);
    EXPECT_EQ(p.audio->GetKind(), kTavoKindAudioGroup);
    EXPECT_EQ(p.videoTrack()->GetKind(), kTavoKindVideoTrack);
    EXPECT_EQ(p.textTrack()->GetKind(), kTavoKindTextTrack);
    EXPECT_EQ(p.audioTrack()->GetKind(), kTavoKindAudioTrack);
    ITavoVideoBackground* bg = nullptr;
    ASSERT_EQ(p.video->GetBackground(&bg), S_OK);
    EXPECT_EQ(bg->GetKind(), kTavoKindVideoBackground);
    EXPECT_EQ(std::u16string(p.project->GetVersion()), u"1.0");

    ContainerWatcher w;
    EXPECT_EQ(p.project->AddObserver(&w), S_OK);
    // Adding the same observer a second time is refused with S_FALSE.
    EXPECT_EQ(p.project->AddObserver(&w), S_FALSE);
    EXPECT_EQ(p.project->SetString(u"Name", u"Trip"), S_OK);
    EXPECT_EQ(std::u16string(p.project->GetName()), u"Trip");
    // "Name" is bound to a string, so setting it through the long setter fails.
    EXPECT_EQ(p.project->SetLong(u"Name", 1), E_FAIL) << "bound as a string";
    EXPECT_EQ(p.project->SetString(u"Nope", u"x"), E_FAIL);
    EXPECT_EQ(p.project->SetString(nullptr, u"x"), E_POINTER);
    EXPECT_EQ(p.project->SetName(u"Direct"), S_OK) << "the direct setter notifies nobody";
    // Only the bound SetString call reached the observer. SetName changed the value without a
    // notification.
    EXPECT_EQ(w.seen, std::vector<std::u16string>{u"Name"});
    EXPECT_EQ(p.project->RemoveObserver(&w), S_OK);
    // A second removal finds nothing and returns S_FALSE.
    EXPECT_EQ(p.project->RemoveObserver(&w), S_FALSE);
    uint32_t level = 9;
    // Track properties are bound by name too: Level reads back as a ULong.
    EXPECT_EQ(p.textTrack(1)->GetULong(u"Level", &level), S_OK);
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(bg->SetString(u"File", u"/bg.png"), S_OK);
    EXPECT_EQ(std::u16string(bg->GetFile()), u"/bg.png");
}

TEST(Exports, CreateCloseAndParamsPairs) {
    EXPECT_EQ(CreateTavoProject(nullptr), E_POINTER);
    ITavoProject* nullProject = nullptr;
    EXPECT_EQ(CloseTavoProject(nullptr), E_POINTER);
    EXPECT_EQ(CloseTavoProject(&nullProject), E_POINTER);
    EXPECT_EQ(LoadTavoProject(nullptr, u"x"), E_POINTER);
    EXPECT_EQ(SaveTavoProject(nullptr, u"x"), E_POINTER);

    // An object of another library behind the same interface is refused.
    ProjectHolder p;
    // A video group pointer is passed where a project is expected, to see whether the exports tell
    // a foreign object from their own.
    auto* fake = reinterpret_cast<ITavoProject*>(p.video);
    EXPECT_EQ(SaveTavoProject(fake, u"/tmp/x.ptprj"), E_FAIL);
    EXPECT_EQ(CloseTavoProject(&fake), E_FAIL);
    // The refused close leaves the caller's pointer as it was.
    EXPECT_NE(fake, nullptr);

    ITavoDataParams* params = nullptr;
    ASSERT_EQ(CreateTavoParams(&params), S_OK);
    EXPECT_EQ(RemoveTavoParams(&params), S_OK);
    // Removing a set clears the caller's pointer, so a second removal through it sees null and
    // fails.
    EXPECT_EQ(params, nullptr);
    EXPECT_EQ(RemoveTavoParams(&params), E_POINTER);
    EXPECT_EQ(RemoveTavoParams(nullptr), E_POINTER);

    // A transition's own set is not the caller's to remove.
    ITavoVideoClip* c = addPicture(p.videoTrack(), 3 * kSec, kSec);
    ITavoDataParams* own = transOf(c)->GetParams();
    // A set owned by a transition cannot be removed through the export, and the pointer is kept.
    EXPECT_EQ(RemoveTavoParams(&own), E_FAIL);
    EXPECT_NE(own, nullptr);

    EXPECT_EQ(InitTavoDataLib(), S_OK);
    // Calling init a second time also succeeds.
    EXPECT_EQ(InitTavoDataLib(), S_OK);

    // Schemas stay while a project is open.
    EXPECT_EQ(UnloadTavoDataInfoLib(), E_FAIL);
    EXPECT_NE(c->GetPropertyInfo(), nullptr);
}

// ---------------- parameter sets ----------------

TEST(Params, EnumerationOrderTypesAndReplacement) {
    ITavoDataParams* s = nullptr;
    ASSERT_EQ(CreateTavoParams(&s), S_OK);
    // ResetEnum returns 0 on an empty set and 1 on the six-entry set below, so it is not a count.
    EXPECT_EQ(s->ResetEnum(), 0);
    s->SetLong(u"MaskNum", 1);
    s->SetLong(u"Duration", 2);
    s->SetDouble(u"Angle", 0.5);
    // Same name, other type: a separate string entry. A later long with the same name replaces the
    // long entry.
    s->SetString(u"Duration", u"two"); // a separate entry of another type
    s->SetLong(u"Duration", 3);        // replaces
    s->SetULong(u"b", 7);
    s->SetInt64(u"a", -5);
    EXPECT_EQ(s->ResetEnum(), 1);
    struct Entry {
        std::u16string name;
        int32_t type;
    };
    std::vector<Entry> seen;
    const char16_t* name;
    int32_t type;
    const void* value;
    while (s->Next(&name, &type, &value) == S_OK) {
        seen.push_back({name, type});
        if (type == 2 && std::u16string(name) == u"Duration") {
            EXPECT_EQ(*static_cast<const int32_t*>(value), 3);
        }
        if (type == 4) {
            EXPECT_EQ(*static_cast<const int64_t*>(value), -5);
        }
    }
    // Entries come in type order (1 string, 2 long, 3 ULong, 4 Int64, 5 double) and by name within
    // a type, so Duration comes before MaskNum.
    const std::vector<std::pair<std::u16string, int32_t>> want = {
        {u"Duration", 1}, {u"Duration", 2}, {u"MaskNum", 2}, {u"b", 3}, {u"a", 4}, {u"Angle", 5}};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].name, want[i].first);
        EXPECT_EQ(seen[i].type, want[i].second);
    }
    // Once the end is reached, Next keeps returning S_FALSE.
    EXPECT_EQ(s->Next(&name, &type, &value), S_FALSE);
    EXPECT_EQ(s->Next(&name, &type, &value), S_FALSE);

    HRESULT hr;
    // A missing name yields 0, and E_FAIL is reported through hr.
    EXPECT_EQ(s->GetLongValue(u"Missing", &hr), 0);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(s->GetDouble(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(s->SetString(u"x", nullptr), E_POINTER);

    ITavoDataParams* copy = nullptr;
    CreateTavoParams(&copy);
    copy->SetLong(u"Old", 1);
    // CopyFrom replaces the whole content: Old is gone, and the string Duration comes over.
    EXPECT_EQ(copy->CopyFrom(s), S_OK);
    EXPECT_EQ(copy->GetLong(u"Old", &type), E_FAIL);
    EXPECT_EQ(std::u16string(copy->GetStringValue(u"Duration", &hr)), u"two");
    EXPECT_EQ(copy->CopyFrom(nullptr), E_POINTER);
    EXPECT_EQ(copy->CopyFrom(copy), S_OK);
    EXPECT_EQ(copy->GetLongValue(u"Duration", &hr), 3) << "copying a set onto itself keeps it";
    EXPECT_EQ(copy->Clear(), S_OK);
    EXPECT_EQ(copy->ResetEnum(), 0);
    RemoveTavoParams(&copy);
    RemoveTavoParams(&s);
}

TEST(Params, ChangesDuringAnEnumerationAreSafe) {
    ITavoDataParams* s = nullptr;
    CreateTavoParams(&s);
    for (char16_t c = u'a'; c <= u'e'; ++c)
        s->SetLong(std::u16string(1, c).c_str(), c);
    s->ResetEnum();
    const char16_t* name;
    int32_t type;
    const void* value;
    int n = 0;
    // The n < 100 bound keeps a faulty enumeration from looping forever.
    while (s->Next(&name, &type, &value) == S_OK && n < 100) {
        ++n;
        if (n == 2)
            s->Clear(); // ends the enumeration
    }
    EXPECT_EQ(n, 2);
    RemoveTavoParams(&s);
}

// ---------------- the shipped schemas ----------------

namespace {
// Every path the system reads or writes, by kind, with its value type.
const char* const kCommonVisual[] = {"/Crop/Left:5",
                                     "/Crop/Top:5",
                                     "/Crop/Width:5",
                                     "/Crop/Height:5",
                                     "/Rotate/Degree:3",
                                     "/Rotate/Flip/Horizontal:3",
                                     "/Rotate/Flip/Vertical:3",
                                     "/Fit/Mode:3",
                                     "/VisualEffect/Blur/Enable:3",
                                     "/VisualEffect/Sharpen/Enable:3",
                                     "/VisualEffect/Tint/Enable:3",
                                     "/VisualEffect/BrightnessContrast/Enable:3",
                                     "/VisualEffect/HueSaturationLightness/Enable:3",
                                     "/VisualEffect/ColorBalance/Enable:3",
                                     "/VisualEffect/Levels/Enable:3",
                                     "/VisualEffect/Blur/radius:2",
                                     "/VisualEffect/Sharpen/radius:2",
                                     "/VisualEffect/Sharpen/amount:2",
                                     "/VisualEffect/Tint/hue:2",
                                     "/VisualEffect/Tint/amount:2",
                                     "/VisualEffect/BrightnessContrast/brightness:2",
                                     "/VisualEffect/BrightnessContrast/contrast:2",
                                     "/VisualEffect/HueSaturationLightness/hue:2",
                                     "/VisualEffect/HueSaturationLightness/saturation:2",
                                     "/VisualEffect/HueSaturationLightness/lightness:2",
                                     "/VisualEffect/ColorBalance/cyanRed:2",
                                     "/VisualEffect/ColorBalance/magentaGreen:2",
                                     "/VisualEffect/ColorBalance/yellowBlue:2",
                                     "/VisualEffect/Levels/highlight:2",
                                     "/VisualEffect/Levels/midtone:2",
                                     "/VisualEffect/Levels/shadow:2",
                                     "/VisualEffect/Gray/Enable:3",
                                     "/VisualEffect/Inverse/Enable:3",
                                     "/VisualEffect/Threshold/Enable:3",
                                     "/VisualEffect/Mosaic/Enable:3",
                                     "/VisualEffect/Halftone/Enable:3",
                                     "/VisualEffect/3DGrid/Enable:3",
                                     "/VisualEffect/Noisify/Enable:3",
                                     "/VisualEffect/HorzBlinds/Enable:3",
                                     "/VisualEffect/VertBlinds/Enable:3",
                                     "/VisualEffect/Threshold/level:2",
                                     "/VisualEffect/Mosaic/block:2",
                                     "/VisualEffect/3DGrid/size:2",
                                     "/VisualEffect/3DGrid/depth:2",
                                     "/VisualEffect/Noisify/level:2",
                                     "/VisualEffect/HorzBlinds/width:2",
                                     "/VisualEffect/VertBlinds/width:2",
                                     "/VisualEffect/HorzBlinds/opacity:2",
                                     "/VisualEffect/VertBlinds/opacity:2",
                                     "/VisualEffect/HorzBlinds/blind:3",
                                     "/VisualEffect/VertBlinds/blind:3"};
// Paths only a video clip has. Video clips are also checked against the shared visual list.
const char* const kVideo[] = {"/Id:1",
                              "/Source/File:1",
                              "/Source/Duration:4",
                              "/Source/Video/Index:2",
                              "/Source/Video/Size/Width:3",
                              "/Source/Video/Size/Height:3",
                              "/Source/Video/FrameRate:5",
                              "/Source/Audio/Contained:3",
                              "/Source/Audio/Index:2",
                              "/Source/Audio/SampleRate:3",
                              "/Time/Trim/Start:4",
                              "/Time/Trim/End:4",
                              "/Time/Render/Start:4",
                              "/Time/Render/Duration:4",
                              "/AuralEffect/Mute:3",
                              "/AuralEffect/FadeIn/Enable:3",
                              "/AuralEffect/FadeIn/Length:3",
                              "/AuralEffect/FadeOut/Enable:3",
                              "/AuralEffect/FadeOut/Length:3",
                              "/AuralEffect/Volume:2"};
// Pictures have no trim paths, which fits the trim checks failing on pictures.
const char* const kPicture[] = {"/Id:1",
                                "/Source/File:1",
                                "/Source/Picture/Size/Width:3",
                                "/Source/Picture/Size/Height:3",
                                "/Time/Render/Start:4",
                                "/Time/Render/Duration:4",
                                "/Motion/Style:3"};
const char* const kTransition[] = {"/Id:1", "/Transition/Action:1", "/Time/Render/Start:4",
                                   "/Time/Render/Duration:4"};
const char* const kText[] = {"/Id:1",
                             "/Time/Render/Start:4",
                             "/Time/Render/Duration:4",
                             "/Text/Caption:1",
                             "/Text/HAlign:1",
                             "/Text/VAlign:1",
                             "/Font/Name:1",
                             "/Font/Size:3",
                             "/Font/Bold:3",
                             "/Font/Italic:3",
                             "/Font/Underline:3",
                             "/Layout/Left:5",
                             "/Layout/Top:5",
                             "/Layout/Width:5",
                             "/Layout/Height:5",
                             "/Foreground/Face:1",
                             "/Foreground/Color:3",
                             "/Foreground/Texture:1",
                             "/Foreground/Opacity:3",
                             "/Foreground/Halation/Enable:3",
                             "/Foreground/Halation/Color:3",
                             "/Foreground/Halation/Size:3",
                             "/Shadow/Enable:3",
                             "/Shadow/Color:3",
                             "/Shadow/OffsetX:5",
                             "/Shadow/OffsetY:5",
                             "/Shadow/Transparency:3",
                             "/Background/Enable:3",
                             "/Background/Color:3",
                             "/Background/Transparency:3"};
// Audio clips share the source and aural paths with video, but have no visual ones.
const char* const kAudio[] = {"/Id:1",
                              "/Source/File:1",
                              "/Source/Duration:4",
                              "/Source/Audio/Index:2",
                              "/Source/Audio/SampleRate:3",
                              "/Time/Trim/Start:4",
                              "/Time/Trim/End:4",
                              "/Time/Render/Start:4",
                              "/Time/Render/Duration:4",
                              "/AuralEffect/FadeIn/Enable:3",
                              "/AuralEffect/FadeIn/Length:3",
                              "/AuralEffect/FadeOut/Enable:3",
                              "/AuralEffect/FadeOut/Length:3",
                              "/AuralEffect/Volume:2"};

// Splits each entry at its last colon into a path and a type code. The path must resolve to an
// entity with that value type and with read access.
template <size_t N>
void expectPaths(IPtDPropertyInfoGroup* root, const char* const (&paths)[N], const char* kind) {
    ASSERT_NE(root, nullptr) << kind;
    for (const char* entry : paths) {
        std::string s(entry);
        const size_t colon = s.rfind(':');
        const std::u16string path = u16(s.substr(0, colon));
        IPtDPropertyInfoNode* n = nullptr;
        ASSERT_EQ(root->FindByPath(path.c_str(), &n), S_OK) << kind << " " << s;
        ASSERT_NE(n->AsEntity(), nullptr) << kind << " " << s;
        EXPECT_EQ(n->AsEntity()->GetValueType(), std::stoi(s.substr(colon + 1))) << kind << " " << s;
        EXPECT_NE(n->AsEntity()->GetAccess() & kTavoAccessRead, 0) << kind << " " << s;
    }
}
} // namespace

// Builds one clip of each kind, then looks up every path of that kind in the clip's property info.
TEST(ShippedSchemas, DeclareEveryPathWithItsType) {
    ProjectHolder p;
    ITavoVideoClip* v = addVideo(p.videoTrack(), 5 * kSec, kSec);
    ITavoVideoClip* pic = addPicture(p.videoTrack(), 5 * kSec, kSec);
    expectPaths(v->GetPropertyInfo(), kVideo, "video");
    expectPaths(v->GetPropertyInfo(), kCommonVisual, "video");
    expectPaths(pic->GetPropertyInfo(), kPicture, "picture");
    expectPaths(pic->GetPropertyInfo(), kCommonVisual, "picture");
    expectPaths(transOf(v)->GetPropertyInfo(), kTransition, "transition");
    expectPaths(addText(p.textTrack(), kSec)->GetPropertyInfo(), kText, "text");
    expectPaths(addAudio(p.audioTrack(), kSec)->GetPropertyInfo(), kAudio, "audio");

    // What the editing controls change is writable; identity and source values are not.
    struct Case {
        IPtDataPropertyBag* bag;
        const char16_t* path;
        bool writable;
    };
    const Case cases[] = {
        {v->GetPropertyBag(), u"/Time/Trim/Start", true},
        {v->GetPropertyBag(), u"/Id", false},
        {v->GetPropertyBag(), u"/Source/File", false},
        {v->GetPropertyBag(), u"/VisualEffect/Levels/midtone", true},
        {pic->GetPropertyBag(), u"/Time/Render/Duration", true},
        {pic->GetPropertyBag(), u"/Crop/Left", true},
        {transOf(v)->GetPropertyBag(), u"/Time/Render/Duration", true},
        {transOf(v)->GetPropertyBag(), u"/Transition/Action", true},
    };
    // Reads each value through the first getter that succeeds, whether string, Int64, long or
    // double, and writes it back with the matching setter. Only a successful write counts as
    // writable, and a path no getter reads also counts as not writable.
    for (const Case& c : cases) {
        const char16_t* text = nullptr;
        int64_t i = 0;
        int32_t l = 0;
        double d = 0;
        HRESULT hr = c.bag->GetString(c.path, &text);
        if (hr == S_OK)
            hr = c.bag->SetString(c.path, text);
        else if ((hr = c.bag->GetInt64(c.path, &i)) == S_OK)
            hr = c.bag->SetInt64(c.path, i);
        else if ((hr = c.bag->GetLong(c.path, &l)) == S_OK)
            hr = c.bag->SetLong(c.path, l);
        else if ((hr = c.bag->GetDouble(c.path, &d)) == S_OK)
            hr = c.bag->SetDouble(c.path, d);
        std::u16string p16(c.path);
        EXPECT_EQ(hr == S_OK, c.writable) << std::string(p16.begin(), p16.end());
    }
}

// New picture and video clips take the person's fit mode; a clip copy keeps its own.
TEST(VideoTrack, NewClipsTakeThePersonsFitMode) {
    ProjectHolder p;
    ITavoVideoTrack* t = p.videoTrack();
    // The fit mode is a process-wide setting. It is saved here and restored at the end, so other
    // tests see their usual default.
    const uint32_t before = GetTavoNewClipFit();
    // 4 is out of range and is refused; 2 and 3 are accepted below.
    EXPECT_EQ(SetTavoNewClipFit(4), E_INVALIDARG);
    EXPECT_EQ(GetTavoNewClipFit(), before) << "a refused mode changes nothing";
    HRESULT hr = E_FAIL;
    ASSERT_EQ(SetTavoNewClipFit(3), S_OK);
    ITavoVideoClip* picture = addPicture(t, 5 * kSec, kSec);
    EXPECT_EQ(picture->GetPropertyBag()->GetULongValue(u"/Fit/Mode", &hr), 3u);
    ASSERT_EQ(SetTavoNewClipFit(2), S_OK);
    EXPECT_EQ(addVideo(t, 5 * kSec, kSec)->GetPropertyBag()->GetULongValue(u"/Fit/Mode", &hr), 2u);
    ITavoVideoClip* copy = nullptr;
    ASSERT_EQ(t->InsertClipCopy(-1, &copy, picture), S_OK);
    // The copy keeps the picture's mode 3, although the setting is now 2.
    EXPECT_EQ(copy->GetPropertyBag()->GetULongValue(u"/Fit/Mode", &hr), 3u);
    ASSERT_EQ(SetTavoNewClipFit(before), S_OK);
}

// "Music ends with the pictures": off in a file without it, on in a file with it, kept by saving;
// on, the music does not make the project longer than its pictures.
TEST(Project, MusicEndsWithThePictures) {
    ProjectHolder p;
    uint32_t on = 7;
    // on starts at 7, so the read must overwrite it.
    ASSERT_EQ(p.project->GetULong(kTavoMusicEndsWithPictures, &on), S_OK);
    EXPECT_EQ(on, 0u) << "a file without the setting";
    addPicture(p.videoTrack(), 5 * kSec, kSec);
    // Each 5 s picture has a 1 s transition. The second starts at 4 and ends at 9, so the pictures
    // take 9 s.
    addPicture(p.videoTrack(), 5 * kSec, kSec); // 9 s of pictures
    addAudio(p.audioTrack(), 30 * kSec);
    EXPECT_EQ(p.project->GetRenderDuration(), 30 * kSec);
    ASSERT_EQ(p.project->SetULong(kTavoMusicEndsWithPictures, 1), S_OK);
    // Once switched on, the 30 s of music no longer lengthen the project, which lasts as long as
    // its pictures.
    EXPECT_EQ(p.project->GetRenderDuration(), 9 * kSec);

    std::string text;
    const auto sink = [](void* context, const char* data, size_t size) {
        static_cast<std::string*>(context)->assign(data, size);
    };
    ASSERT_EQ(SaveTavoProjectText(p.project, sink, &text), S_OK);
    EXPECT_NE(text.find("<MusicEndsWithPictures>1</MusicEndsWithPictures>"), std::string::npos);
    ProjectHolder q("");
    ASSERT_EQ(LoadTavoProjectText(q.project, text.data(), text.size()), S_OK);
    ASSERT_EQ(q.project->GetULong(kTavoMusicEndsWithPictures, &on), S_OK);
    EXPECT_EQ(on, 1u);
    // After a text round trip the setting and the shortened 9 s come back.
    EXPECT_EQ(q.project->GetRenderDuration(), 9 * kSec);

    ASSERT_EQ(p.project->SetULong(kTavoMusicEndsWithPictures, 0), S_OK);
    EXPECT_EQ(p.project->GetRenderDuration(), 30 * kSec);
    ASSERT_EQ(SaveTavoProjectText(p.project, sink, &text), S_OK);
    // A save with the setting off writes no element at all for it.
    EXPECT_EQ(text.find("MusicEndsWithPictures"), std::string::npos) << "off is not written";

    // Music alone (no pictures) is never cut.
    ProjectHolder music;
    addAudio(music.audioTrack(), 30 * kSec);
    ASSERT_EQ(music.project->SetULong(kTavoMusicEndsWithPictures, 1), S_OK);
    // With no pictures, there is nothing to end with, and the music keeps its 30 s.
    EXPECT_EQ(music.project->GetRenderDuration(), 30 * kSec);
}
