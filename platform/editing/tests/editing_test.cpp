#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "editing_harness.h"
#include "component/text.h"
#include "imaging/bitmap.h"

using namespace edtest;

namespace {

const std::string kModule = std::string(PICTAVO_TEST_DIR) + "/editing/PtEditingTestSources.so";

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestSources(kModule, std::string(PICTAVO_TEST_DIR) + "/editing/components.list"); }
};

constexpr int W = 64, H = 48;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

uint32_t centre(const Captured& f) { return pixel(f, W, H, W / 2, H / 2); }

int channel(uint32_t px, int shift) { return int((px >> shift) & 0xFF); }

int errorEvents(const std::vector<pt::GraphEvent>& events) {
    int n = 0;
    for (const auto& e : events) {
        EXPECT_NE(e.code, -1) << "the run did not complete";
        n += e.code == EC_EDIT_SOURCE_ERROR;
    }
    return n;
}

} // namespace

TEST_F(EditingTest, TimelineNodesAnswerOnlyTheirInterfaces) {
    Builder b;
    auto group = b.node(NodeType::Group);
    auto source = b.node(NodeType::Source);
    EXPECT_TRUE(group.as<IAMTimelineComp>());
    EXPECT_FALSE(group.as<IAMTimelineSrc>());
    EXPECT_TRUE(source.as<IAMTimelineEffectable>());
    EXPECT_FALSE(source.as<IAMTimelineTrack>());
    // A group without a usable media type is refused; a track is not a group.
    pt::MediaType bad;
    EXPECT_EQ(group.as<IAMTimelineGroup>()->SetMediaType(&bad), E_INVALIDARG);
    EXPECT_EQ(b.timeline->AddGroup(source.get()), E_INVALIDARG);
    EXPECT_EQ(source->SetStartStop(5, 4), E_INVALIDARG);
    // Tracks insert by priority; a node is placed once.
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0);
    auto t1 = b.node(NodeType::Track);
    EXPECT_EQ(g.as<IAMTimelineComp>()->VTrackInsBefore(t1.get(), 0), S_OK);
    EXPECT_EQ(g.as<IAMTimelineComp>()->VTrackInsBefore(t1.get(), 0), E_INVALIDARG);
    ComPtr<IAMTimelineObj> bottom;
    g.as<IAMTimelineComp>()->GetVTrack(bottom.put(), 0);
    EXPECT_EQ(bottom.get(), t1.get());
    b.colour(t0, 0, 3 * kSec, kRed);
    RefTime d = 0;
    b.timeline->GetDuration(&d);
    EXPECT_EQ(d, 3 * kSec);
    // The property setter is also made by class id.
    ComPtr<IPropertySetter> setter;
    EXPECT_EQ(pt::createInstance(CLSID_PropertySetter, setter), S_OK);
    PropertyValue v{0, pt::Variant(int32_t(3)), Interpolation::Jump};
    EXPECT_EQ(setter->AddProp(u"KeyType", &v, 1), S_OK);
    EXPECT_EQ(setter->AddProp(u"keytype", &v, 1), S_OK);
    int32_t count = 0;
    setter->GetPropCount(&count);
    EXPECT_EQ(count, 1);
}

// Stacking by priority, gaps black, a cut: one frame every 40 ms, each the picture of the
// topmost track that plays.
TEST_F(EditingTest, TracksStackGapsAreBlackAndACutSwitchesAtOnce) {
    Builder b;
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0), t1 = b.track(g, 1);
    b.colour(t0, 0, kSec, kRed);
    b.colour(t1, ms(400), ms(800), kGreen);
    b.colour(t0, ms(1200), ms(1600), kBlue, {{u"Width", pt::Variant(int32_t(16))}, {u"Height", pt::Variant(int32_t(8))}});
    b.transition(t1, GUID{}, ms(400), ms(600)); // null class id: a cut at its start
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    EXPECT_EQ(errorEvents(p.runToEnd()), 0);
    auto frames = p.captures[0]->samples();
    ASSERT_EQ(frames.size(), 40u);
    for (int n = 0; n < 40; ++n) {
        const uint32_t want = n < 10 ? kRed : n < 20 ? kGreen : n < 25 ? kRed : n < 30 ? kBlack : kBlue;
        EXPECT_EQ(centre(frames[n]), want) << "frame " << n;
        EXPECT_EQ(pixel(frames[n], W, H, 0, 0), want) << "frame " << n; // stretched to the corners
        EXPECT_EQ(frames[n].start, n * 400000);
        EXPECT_EQ(frames[n].stop, (n + 1) * 400000);
    }
}

// A fade with full overlap: A at its start, the mean of A and B at its middle, B after it; swapped
// inputs run the other way.
TEST_F(EditingTest, TransitionBlendsTracksBelowWithTheTracksOwnPicture) {
    for (bool swap : {false, true}) {
        Builder b;
        auto g = b.videoGroup(W, H, 25);
        auto t0 = b.track(g, 0), t1 = b.track(g, 1);
        b.colour(t0, 0, 2 * kSec, kRed);
        b.colour(t1, kSec, 2 * kSec, kGreen);
        b.transition(t1, pt::transitions::kFadeId, kSec, 2 * kSec, {{u"overlap", pt::Variant(1.0)}}, swap);
        Player p;
        ASSERT_EQ(p.build(b.timeline.get()), S_OK);
        p.runToEnd();
        auto frames = p.captures[0]->samples();
        ASSERT_EQ(frames.size(), 50u);
        EXPECT_EQ(centre(frames[24]), kRed);
        EXPECT_EQ(centre(frames[25]), swap ? kGreen : kRed) << "p = 0 shows A";
        const uint32_t mid = centre(frames[37]); // p = 0.48
        EXPECT_NEAR(channel(mid, swap ? 8 : 16), 133, 3);
        EXPECT_NEAR(channel(mid, swap ? 16 : 8), 122, 3);
        const uint32_t late = centre(frames[49]); // p = 0.96
        EXPECT_GT(channel(late, swap ? 16 : 8), 230);
    }
}

// Every effect of the table runs in the group: A at p = 0; wipes cover about p of the frame.
TEST_F(EditingTest, EveryEffectStartsFromAAndWipesCoverTheirProgress) {
    for (const auto& effect : pt::transitions::effects()) {
        Builder b;
        auto g = b.videoGroup(W, H, 25);
        auto t0 = b.track(g, 0), t1 = b.track(g, 1);
        b.colour(t0, 0, kSec, kRed);
        b.colour(t1, 0, kSec, kGreen);
        b.transition(t1, effect.classId, 0, kSec);
        Player p;
        ASSERT_EQ(p.build(b.timeline.get()), S_OK);
        p.runToEnd();
        auto frames = p.captures[0]->samples();
        ASSERT_EQ(frames.size(), 25u) << effect.name;
        int a = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                a += pixel(frames[0], W, H, x, y) == kRed;
        EXPECT_GT(a, W * H * 95 / 100) << effect.name << " at p = 0";
        const std::string name = effect.name;
        if (name == "Barn" || name == "Blinds" || name == "Iris" || name == "RadialWipe" || name == "Wheel" ||
            name == "SMPTEWipe") {
            int green = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    green += pixel(frames[10], W, H, x, y) == kGreen; // p = 0.4
            EXPECT_NEAR(double(green) / (W * H), 0.4, 0.08) << name;
        }
    }
}

TEST_F(EditingTest, AlphaKeyLaysTheTrackOverTheTracksBelowByItsAlpha) {
    Builder b;
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0), t1 = b.track(g, 1);
    b.colour(t0, 0, kSec, kRed);
    b.colour(t1, ms(200), ms(600), 0x8000FF00); // half-transparent green
    b.transition(t1, CLSID_DxtKey, 0, kSec, {{u"KeyType", pt::Variant::fromInt(3)}});
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    p.runToEnd();
    auto frames = p.captures[0]->samples();
    ASSERT_EQ(frames.size(), 25u);
    EXPECT_EQ(centre(frames[2]), kRed) << "a gap in the keyed track shows the tracks below";
    const uint32_t mixed = centre(frames[7]);
    EXPECT_NEAR(channel(mixed, 16), 127, 2);
    EXPECT_NEAR(channel(mixed, 8), 128, 2);
    EXPECT_EQ(mixed >> 24, 0xFFu);
}

// A 29.97 fps source in a 25 fps group: each output frame shows the source frame whose span covers
// its time, also for a source that starts later on the timeline and one that starts inside its media.
TEST_F(EditingTest, SourceFramesAreMappedOntoOutputTimeByTheirSpans) {
    constexpr RefTime ft = 333667;
    Builder b;
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0);
    const std::vector<std::pair<std::u16string, pt::Variant>> numbered = {
        {u"Numbered", pt::Variant(int32_t(1))}, {u"FrameTime", pt::Variant(int64_t(ft))}};
    b.source(t0, kColour, 0, kSec, numbered);
    b.source(t0, kColour, kSec, 2 * kSec, numbered, 10 * ft, 10 * ft + kSec);
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    p.runToEnd();
    auto frames = p.captures[0]->samples();
    ASSERT_EQ(frames.size(), 50u);
    for (int n = 0; n < 50; ++n) {
        const RefTime t = n * 400000;
        const int64_t want = t < kSec ? t / ft : 10 + (t - kSec) / ft;
        const uint32_t px = centre(frames[n]);
        EXPECT_EQ(int64_t(px & 0xFF) | int64_t((px >> 8) & 0xFF) << 8, want) << "output frame " << n;
    }
}

TEST_F(EditingTest, FailingSourcesLeaveTheirIntervalBlackAndReportOnce) {
    Builder b;
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0);
    b.colour(t0, 0, ms(400), kRed);
    b.colour(t0, ms(400), ms(800), kGreen, {{u"Fail", pt::Variant(int32_t(1))}});
    b.source(t0, PT_GUID(0x11111111, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9), ms(800), ms(1000), {});
    auto missing = b.node(NodeType::Source);
    missing->SetStartStop(ms(1000), ms(1200));
    missing.as<IAMTimelineSrc>()->SetMediaName(u"/nonexistent/picture.png");
    t0.as<IAMTimelineTrack>()->SrcAdd(missing.get());
    b.colour(t0, ms(1200), ms(1400), kBlue);
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    EXPECT_EQ(errorEvents(p.runToEnd()), 3);
    auto frames = p.captures[0]->samples();
    ASSERT_EQ(frames.size(), 35u);
    for (int n = 0; n < 35; ++n)
        EXPECT_EQ(centre(frames[n]), n < 10 ? kRed : n < 30 ? kBlack : kBlue) << n;
    EXPECT_GE(sourceErrorLog().size(), 3u);
}

TEST_F(EditingTest, PictureFileWithoutClassIdIsAStillStretchedToTheGroup) {
    const std::string path = std::string(PICTAVO_TEST_DIR) + "/editing/still.png";
    pt::imaging::Bitmap pic(10, 6);
    for (int i = 0; i < 60; ++i)
        std::memcpy(pic.bits() + i * 4, &kBlue, 4);
    ASSERT_EQ(pic.save(path, "image/png"), S_OK);
    Builder b;
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0);
    auto s = b.node(NodeType::Source);
    s->SetStartStop(0, ms(400));
    s.as<IAMTimelineSrc>()->SetMediaName(pt::toUtf16(path).c_str());
    t0.as<IAMTimelineTrack>()->SrcAdd(s.get());
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    EXPECT_EQ(errorEvents(p.runToEnd()), 0);
    auto frames = p.captures[0]->samples();
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(pixel(frames[9], W, H, 0, 0), kBlue);
    EXPECT_EQ(pixel(frames[9], W, H, W - 1, H - 1), kBlue);
}

// Sources live only around the time they play: 200 clips, never more alive than overlap the
// look-ahead, none after the run.
TEST_F(EditingTest, OnlySourcesNearTheCurrentTimeAreAlive) {
    auto c = counters(kModule);
    ASSERT_TRUE(c.alive && c.peak && c.resetPeak);
    Builder b;
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0), t1 = b.track(g, 1);
    for (int i = 0; i < 200; ++i)
        b.colour(i % 2 ? t1 : t0, ms(100) * i, ms(100) * (i + 1), kRed);
    c.resetPeak();
    {
        Player p;
        ASSERT_EQ(p.build(b.timeline.get(), false, false, ms(150)), S_OK);
        p.runToEnd();
        EXPECT_EQ(p.captures[0]->count(), 500);
    }
    // At any output time t the clips overlapping [t, t + 150 ms] number at most 3.
    EXPECT_LE(c.peak(), 3);
    EXPECT_EQ(c.alive(), 0);
}

// A seek while running: the frames after it come from the new position, numbered on from there.
TEST_F(EditingTest, SeekInTheMiddleOfARunRestartsEveryGroupThere) {
    Builder b;
    auto g = b.videoGroup(W, H, 25);
    auto t0 = b.track(g, 0);
    b.source(t0, kColour, 0, 3 * kSec, {{u"Numbered", pt::Variant(int32_t(1))}});
    auto a = b.audioGroup(48000, 2);
    auto at = b.track(a, 0);
    b.source(at, kTone, 0, 3 * kSec, {{u"Value", pt::Variant(int32_t(500))}});
    Player p;
    ASSERT_EQ(p.build(b.timeline.get(), true), S_OK);
    p.graph->run();
    // The seek comes while both groups stream: some frames and some sound have arrived.
    ASSERT_TRUE(p.captures[0]->waitForCount(3));
    ASSERT_TRUE(p.captures[1]->waitForCount(1));
    RefTime pos = 2 * kSec;
    ASSERT_EQ(p.graph->setPositions(&pos, pt::kSeekAbsolute, nullptr, pt::kSeekNoPositioning), S_OK);
    pt::GraphEvent e;
    ASSERT_EQ(p.graph->getEvent(&e, 20000), S_OK);
    EXPECT_EQ(e.code, EC_COMPLETE);
    p.graph->stop();
    auto frames = p.captures[0]->samples();
    ASSERT_EQ(frames.size(), 25u);
    for (int n = 0; n < 25; ++n) {
        EXPECT_EQ(int(centre(frames[n]) & 0xFF), 50 + n);
        EXPECT_EQ(frames[n].start, n * 400000);
    }
    int64_t samples = 0;
    for (const auto& s : p.captures[1]->samples()) {
        samples += int64_t(s.data.size() / 4);
        EXPECT_EQ(reinterpret_cast<const int16_t*>(s.data.data())[0], 500);
    }
    EXPECT_EQ(samples, 48000);
}

// ---- audio ----

namespace {
std::vector<int16_t> leftChannel(const std::vector<Captured>& samples, int channels) {
    std::vector<int16_t> out;
    for (const auto& s : samples) {
        const auto* v = reinterpret_cast<const int16_t*>(s.data.data());
        for (size_t i = 0; i < s.data.size() / 2; i += channels)
            out.push_back(v[i]);
    }
    return out;
}
} // namespace

TEST_F(EditingTest, TracksAreSummedWithSaturationAndGapsAreSilent) {
    Builder b;
    auto g = b.audioGroup(48000, 2);
    auto t0 = b.track(g, 0), t1 = b.track(g, 1);
    b.source(t0, kTone, 0, kSec, {{u"Value", pt::Variant(int32_t(1000))}});
    b.source(t1, kTone, ms(500), kSec, {{u"Value", pt::Variant(int32_t(2000))}});
    b.source(t0, kTone, ms(1200), ms(1400), {{u"Value", pt::Variant(int32_t(30000))}});
    b.source(t1, kTone, ms(1300), ms(1400), {{u"Value", pt::Variant(int32_t(10000))}});
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    EXPECT_EQ(errorEvents(p.runToEnd()), 0);
    auto samples = p.captures[0]->samples();
    // Time stamps follow the sample count: contiguous, ending exactly at the end.
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].start, samples[i - 1].stop);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back().stop, ms(1400));
    auto left = leftChannel(samples, 2);
    ASSERT_EQ(left.size(), 67200u);
    EXPECT_EQ(left[100], 1000);
    EXPECT_EQ(left[23999], 1000);
    EXPECT_EQ(left[24000], 3000);
    EXPECT_EQ(left[47999], 3000);
    EXPECT_EQ(left[48000], 0);
    EXPECT_EQ(left[57599], 0);
    EXPECT_EQ(left[57600], 30000);
    EXPECT_EQ(left[62400], 32767);
}

TEST_F(EditingTest, VolumeEnvelopeGainsHoldAtTheirPointsAndInterpolateBetween) {
    Builder b;
    auto g = b.audioGroup(48000, 1);
    auto t0 = b.track(g, 0);
    auto s = b.source(t0, kTone, ms(500), ms(2500), {{u"Value", pt::Variant(int32_t(10000))}});
    auto effect = b.node(NodeType::Effect);
    effect->SetSubObjectGUID(CLSID_AudMixer);
    effect->SetStartStop(0, 2 * kSec);
    auto setter = createPropertySetter();
    const PropertyValue points[] = {{0, pt::Variant(0.0), Interpolation::Linear},
                                    {kSec / 2, pt::Variant(1.0), Interpolation::Linear},
                                    {kSec, pt::Variant(1.0), Interpolation::Linear},
                                    {2 * kSec, pt::Variant(0.25), Interpolation::Linear}};
    setter->AddProp(u"Vol", points, 4);
    effect->SetPropertySetter(setter.get());
    ASSERT_EQ(s.as<IAMTimelineEffectable>()->EffectInsBefore(effect.get(), 0), S_OK);
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    p.runToEnd();
    auto left = leftChannel(p.captures[0]->samples(), 1);
    ASSERT_EQ(left.size(), 120000u);
    EXPECT_EQ(left[24000], 0);                 // gain 0 at the source's start
    EXPECT_NEAR(left[24000 + 12000], 5000, 1); // halfway up
    EXPECT_EQ(left[24000 + 24000], 10000);     // 1.0 at 0.5 s
    EXPECT_EQ(left[24000 + 36000], 10000);     // held
    EXPECT_NEAR(left[24000 + 72000], 6250, 1); // halfway from 1.0 to 0.25
}

TEST_F(EditingTest, ResampledSourceKeepsItsLengthToTheSample) {
    Builder b;
    auto g = b.audioGroup(48000, 2);
    auto t0 = b.track(g, 0);
    b.source(t0, kTone, ms(250), ms(1250),
             {{u"Rate", pt::Variant(int32_t(44100))}, {u"Channels", pt::Variant(int32_t(1))},
              {u"Value", pt::Variant(int32_t(8000))}});
    auto t1 = b.track(g, 1);
    b.source(t1, kTone, ms(1500), ms(1600), {{u"Value", pt::Variant(int32_t(1))}});
    Player p;
    ASSERT_EQ(p.build(b.timeline.get()), S_OK);
    p.runToEnd();
    auto left = leftChannel(p.captures[0]->samples(), 2);
    ASSERT_EQ(left.size(), 76800u);
    int64_t first = -1, last = -1;
    for (size_t i = 0; i < 72000; ++i)
        if (left[i] != 0) {
            if (first < 0)
                first = int64_t(i);
            last = int64_t(i);
        }
    EXPECT_EQ(first, 12000);
    EXPECT_EQ(last, 59999);
    EXPECT_NEAR(left[36000], 8000, 40);
}
