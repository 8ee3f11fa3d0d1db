// Pacing of the file renderer's two inputs, the pause hold, the release on stop and flush, and
// when completion is due.
#include "stream_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace pt::render;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kSecond = 10'000'000;

// Runs a wait on another thread; the future carries the wait's answer.
template <typename F>
std::future<bool> onThread(F f) {
    return std::async(std::launch::async, std::move(f));
}

// A thread that is still waiting after a moment is taken as blocked.
bool stillBlocked(std::future<bool>& f) { return f.wait_for(50ms) == std::future_status::timeout; }

struct PacerTest : ::testing::Test {
    StreamPacer pacer;
    void SetUp() override {
        pacer.beginRun(true, true);
        pacer.setState(RunState::Running);
    }
};

} // namespace

TEST_F(PacerTest, VideoWaitsForAudioToCatchUp) {
    EXPECT_TRUE(pacer.mayWrite(Input::Video, 0));
    auto video = onThread([&] { return pacer.waitTurn(Input::Video, 2 * kSecond); });
    EXPECT_TRUE(stillBlocked(video));
    pacer.written(Input::Audio, 2 * kSecond - 1);
    EXPECT_TRUE(stillBlocked(video));
    pacer.written(Input::Audio, 2 * kSecond);
    EXPECT_TRUE(video.get());
}

TEST_F(PacerTest, AudioMayLeadVideoByOneSecond) {
    pacer.written(Input::Video, 2 * kSecond);
    EXPECT_TRUE(pacer.mayWrite(Input::Audio, 3 * kSecond));
    auto audio = onThread([&] { return pacer.waitTurn(Input::Audio, 3 * kSecond + kSecond / 2); });
    EXPECT_TRUE(stillBlocked(audio));
    pacer.written(Input::Video, 2 * kSecond + kSecond / 2);
    EXPECT_TRUE(audio.get());
}

TEST_F(PacerTest, AnEndedInputHoldsNobodyBack) {
    auto video = onThread([&] { return pacer.waitTurn(Input::Video, 60 * kSecond); });
    EXPECT_TRUE(stillBlocked(video));
    EXPECT_FALSE(pacer.endOfStream(Input::Audio));
    EXPECT_TRUE(video.get());

    pacer.beginRun(true, true);
    auto audio = onThread([&] { return pacer.waitTurn(Input::Audio, 60 * kSecond); });
    EXPECT_TRUE(stillBlocked(audio));
    pacer.endOfStream(Input::Video);
    EXPECT_TRUE(audio.get());
}

TEST_F(PacerTest, AudioOnlyRunNeverHoldsAudioBack) {
    pacer.beginRun(/*videoConnected=*/false, /*audioConnected=*/true);
    EXPECT_TRUE(pacer.mayWrite(Input::Audio, 3600 * kSecond));
    EXPECT_TRUE(pacer.waitTurn(Input::Audio, 3600 * kSecond));
    // Completion needs only the connected input.
    EXPECT_TRUE(pacer.endOfStream(Input::Audio));
}

TEST_F(PacerTest, CompletionIsDueOnceAfterTheSecondInputEnds) {
    EXPECT_FALSE(pacer.endOfStream(Input::Video));
    EXPECT_FALSE(pacer.completed());
    EXPECT_TRUE(pacer.endOfStream(Input::Audio));
    EXPECT_FALSE(pacer.endOfStream(Input::Audio));
    EXPECT_FALSE(pacer.setState(RunState::Running));
    EXPECT_TRUE(pacer.completed());
    // A new run may complete again.
    pacer.beginRun(true, true);
    pacer.endOfStream(Input::Audio);
    EXPECT_TRUE(pacer.endOfStream(Input::Video));
}

TEST_F(PacerTest, EndOfStreamWhilePausedCompletesWhenRunningAgain) {
    pacer.endOfStream(Input::Video);
    pacer.setState(RunState::Paused);
    EXPECT_FALSE(pacer.endOfStream(Input::Audio)); // not while paused ...
    EXPECT_TRUE(pacer.ended(Input::Audio));
    EXPECT_TRUE(pacer.setState(RunState::Running)); // ... but as soon as the export goes on
    EXPECT_FALSE(pacer.setState(RunState::Running));
}

TEST_F(PacerTest, StopReleasesEveryWaitingThreadAtOnce) {
    auto video = onThread([&] { return pacer.waitTurn(Input::Video, 50 * kSecond); });
    pacer.setState(RunState::Paused);
    auto audio = onThread([&] { return pacer.waitTurn(Input::Audio, 60 * kSecond); });
    EXPECT_TRUE(stillBlocked(video));
    EXPECT_TRUE(stillBlocked(audio));
    pacer.setState(RunState::Stopped);
    EXPECT_FALSE(video.get()); // released: the sample is dropped
    EXPECT_FALSE(audio.get());
    EXPECT_FALSE(pacer.waitTurn(Input::Video, 99 * kSecond)); // no new wait while stopped
    EXPECT_FALSE(pacer.endOfStream(Input::Audio));            // and no end registered
}

TEST_F(PacerTest, FlushReleasesOnlyThatInput) {
    auto video = onThread([&] { return pacer.waitTurn(Input::Video, 50 * kSecond); });
    auto audio = onThread([&] { return pacer.waitTurn(Input::Audio, 50 * kSecond); });
    pacer.beginFlush(Input::Video);
    EXPECT_FALSE(video.get());
    EXPECT_TRUE(stillBlocked(audio));
    pacer.endFlush(Input::Video);
    pacer.written(Input::Video, 50 * kSecond);
    EXPECT_TRUE(audio.get());
}

TEST_F(PacerTest, KeepsTheFirstFailureOfARun) {
    EXPECT_EQ(pacer.failure(), S_OK);
    EXPECT_TRUE(pacer.recordFailure(E_FAIL, "WriteVideo failed at 2.000 s"));
    EXPECT_FALSE(pacer.recordFailure(E_OUTOFMEMORY, "WriteAudio failed"));
    EXPECT_EQ(pacer.failure(), E_FAIL);
    EXPECT_EQ(pacer.failureText(), "WriteVideo failed at 2.000 s");
    pacer.beginRun(true, true);
    EXPECT_EQ(pacer.failure(), S_OK);
}

TEST_F(PacerTest, TwoStreamsInterleaveToTheEnd) {
    // 10 s of video in 40 ms frames and of audio in 100 ms blocks, each thread pacing itself.
    std::atomic<int64_t> maxLead{0};
    std::atomic<int64_t> videoEnd{0}, audioEnd{0};
    auto videoThread = onThread([&] {
        for (int64_t t = 0; t < 10 * kSecond; t += 400'000) {
            if (!pacer.waitTurn(Input::Video, t)) return false;
            videoEnd = t + 400'000;
            pacer.written(Input::Video, t + 400'000);
        }
        return pacer.endOfStream(Input::Video);
    });
    auto audioThread = onThread([&] {
        for (int64_t t = 0; t < 10 * kSecond; t += 1'000'000) {
            if (!pacer.waitTurn(Input::Audio, t)) return false;
            maxLead = std::max<int64_t>(maxLead, t - videoEnd);
            audioEnd = t + 1'000'000;
            pacer.written(Input::Audio, t + 1'000'000);
        }
        return pacer.endOfStream(Input::Audio);
    });
    const bool v = videoThread.get(), a = audioThread.get();
    EXPECT_TRUE(v != a); // exactly one of them found the export complete
    EXPECT_LE(maxLead.load(), kSecond);
    EXPECT_TRUE(pacer.completed());
}
