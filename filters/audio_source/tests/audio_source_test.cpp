// The audio source through its module and a graph: open rules, the offered type, unit timing,
// seeking (sample-exact, restarting at 0) and the stop limit.
#include "../../../codec/tests/fixtures.h"
#include "data/media_format.h"
#include "filters_common/filter_ids.h"
#include "settings/keys.h"
#include "testing/fake_clip.h"
#include "testing/filter_harness.h"

#include <gtest/gtest.h>

using namespace filtertest;

namespace {

constexpr pt::RefTime kSecond = 10'000'000;

template <class Clip> void setFile(Clip& clip, const std::string& file) {
    clip.bag.set(pt::settings::path(pt::settings::Key::SourceFile), std::u16string(file.begin(), file.end()));
}

struct AudioRun {
    pt::ComPtr<pt::IFilter> filter = createFilter(kAudioSourceModule, CLSID_TavoAudioSource);
    MediaFormat fmt = DefaultMediaFormat();
    std::unique_ptr<GraphRun> run;
    template <class Clip> explicit AudioRun(Clip* clip) {
        EXPECT_EQ(put(filter.get(), kPropSourceData, pointerValue(clip)), S_OK);
        EXPECT_EQ(put(filter.get(), kPropMediaFormat, pointerValue(&fmt)), S_OK);
        run = std::make_unique<GraphRun>(filter.get(), /*audio=*/true);
        EXPECT_EQ(run->connect(), S_OK);
    }
};

int16_t sampleAt(const Captured& c, size_t frame, int channel) {
    int16_t v = 0;
    std::memcpy(&v, c.data.data() + frame * 4 + size_t(channel) * 2, 2);
    return v;
}

// Whether the unit begins with ramp sample n. The engine spreads the mono ramp over two channels
// with a gain of its own, so the check compares two samples of the unit: v(k) = (n + k) × gain.
::testing::AssertionResult startsAtRampSample(const Captured& c, int n) {
    const double v0 = sampleAt(c, 0, 0), v100 = sampleAt(c, 100, 0);
    const double gain = v0 / n;
    if (gain > 0.5 && gain <= 1.0 && std::abs(v100 - (n + 100) * gain) <= 2 &&
        sampleAt(c, 0, 1) == sampleAt(c, 0, 0))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "unit starts with " << v0 << ", " << v100 << " at +100; not ramp sample " << n;
}

} // namespace

TEST(AudioSource, OpensAudioAndVideoClipsWithSoundOnly) {
    const std::string mp4 = fixtures::numberedMp4();
    ASSERT_FALSE(mp4.empty());
    MediaFormat f = DefaultMediaFormat();

    auto filter = createFilter(kAudioSourceModule, CLSID_TavoAudioSource);
    ASSERT_TRUE(filter);
    EXPECT_EQ(std::u16string(filter->pin(0)->name()), u"Tavo Audio Output");
    FakeVideoClip video(kTavoMediaVideo); // a video clip's sound
    setFile(video, mp4);
    EXPECT_EQ(put(filter.get(), kPropMediaFormat, int64_t(0)), E_POINTER);
    EXPECT_EQ(put(filter.get(), kPropMediaFormat, pointerValue(&f)), S_OK);
    EXPECT_EQ(put(filter.get(), kPropSourceData, pointerValue(&video)), S_OK);
    pt::MediaType type;
    ASSERT_EQ(filter->pin(0)->enumMediaType(0, &type), S_OK);
    ASSERT_NE(type.waveFormat(), nullptr);
    EXPECT_EQ(type.waveFormat()->channels, 2);
    EXPECT_EQ(type.waveFormat()->samplesPerSec, 44100u); // the file's own rate, not the record's
    EXPECT_EQ(type.waveFormat()->bitsPerSample, 16);
    EXPECT_EQ(type.waveFormat()->blockAlign, 4);
    EXPECT_EQ(type.waveFormat()->avgBytesPerSec, 176400u);
    EXPECT_EQ(filter->pin(0)->enumMediaType(1, &type), PT_S_NO_MORE_ITEMS);

    FakeTextClip text; // another kind of object
    setFile(text, mp4);
    auto second = createFilter(kAudioSourceModule, CLSID_TavoAudioSource);
    EXPECT_EQ(put(second.get(), kPropSourceData, pointerValue(&text)), S_OK);
    EXPECT_EQ(put(second.get(), kPropMediaFormat, pointerValue(&f)), E_FAIL);

    ASSERT_FALSE(fixtures::rotatedMp4(90).empty()); // a file without sound
    FakeAudioClip silent;
    setFile(silent, fixtures::folder() + "/quadrant.mp4");
    auto third = createFilter(kAudioSourceModule, CLSID_TavoAudioSource);
    EXPECT_EQ(put(third.get(), kPropMediaFormat, pointerValue(&f)), S_OK);
    EXPECT_EQ(put(third.get(), kPropSourceData, pointerValue(&silent)), E_FAIL);
}

TEST(AudioSource, UnitsAreTimedByTheirLength) {
    FakeAudioClip clip;
    setFile(clip, fixtures::numberedMp4());
    AudioRun a(&clip);
    const auto units = a.run->runToEnd();
    ASSERT_GT(units.size(), 10u);
    pt::RefTime expectedStart = 0;
    for (const Captured& u : units) {
        ASSERT_EQ(u.data.size() % 4, 0u);
        EXPECT_EQ(u.start, expectedStart);
        EXPECT_EQ(u.stop, u.start + pt::RefTime(u.data.size()) * 10'000'000 / 4 / 44100);
        EXPECT_TRUE(u.sync);
        expectedStart = u.stop;
    }
    // 4 s of sound, each unit's length truncated: just under 4 s, never past it.
    EXPECT_LE(units.back().stop, 4 * kSecond);
    EXPECT_GT(units.back().stop, 4 * kSecond - kSecond / 10);
    EXPECT_EQ(pt::RefTime(4608) * 10'000'000 / 4 / 44100, 261'224);
}

TEST(AudioSource, SeekRestartsAtZeroOnTheExactSample) {
    // The ramp's sample n holds n mod 32768 (48 kHz mono, delivered as stereo).
    const std::string wav = fixtures::rampWav();
    ASSERT_FALSE(wav.empty());
    FakeAudioClip clip;
    setFile(clip, wav);
    AudioRun a(&clip);
    ASSERT_EQ(a.run->seek(kSecond, 3 * kSecond), S_OK);
    const auto units = a.run->runToEnd();
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units[0].start, 0);
    EXPECT_TRUE(startsAtRampSample(units[0], 48000 % 32768));
    // The stop limit is the file's 3 s less the 1 s start.
    EXPECT_LE(units.back().stop, 2 * kSecond);
    EXPECT_GT(units.back().stop, 2 * kSecond - kSecond / 10);
}

TEST(AudioSource, ASeekWhileStreamingFlushesAndStartsANewSegment) {
    FakeAudioClip clip;
    setFile(clip, fixtures::rampWav());
    AudioRun a(&clip);
    a.run->seek(0, 3 * kSecond);
    ASSERT_EQ(a.run->graph->run(), S_OK);
    ASSERT_TRUE(a.run->renderer->waitForSamples(1));
    a.run->renderer->clear();
    ASSERT_EQ(a.run->seek(2 * kSecond, 3 * kSecond), S_OK);
    ASSERT_TRUE(a.run->renderer->waitForEnd());
    a.run->graph->stop();
    const auto log = a.run->renderer->log();
    EXPECT_NE(std::find(log.begin(), log.end(), "segment 20000000 30000000"), log.end());
    const auto units = a.run->renderer->samples();
    ASSERT_FALSE(units.empty());
    // The last segment's units start at 0 with sample 96000.
    size_t first = units.size() - 1;
    while (first > 0 && units[first].start != 0)
        --first;
    EXPECT_EQ(units[first].start, 0);
    EXPECT_TRUE(startsAtRampSample(units[first], 96000 % 32768));
}
