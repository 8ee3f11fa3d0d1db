// StreamPacer: how the file renderer's two streaming threads (video and audio input) take turns
// so that the encoder receives the two streams roughly interleaved, and when the export is complete.
// Holding the threads while the graph is paused is the base renderer's work.
//
// Rules:
//  - a video sample waits until its start is not later than the end of the audio written so far;
//  - an audio sample waits until its start is not later than the end of the video written so far
//    plus one second (audio may lead video by up to one second);
//  - an input that has ended, or that is not connected for this run, holds nobody back;
//  - stopping the filter, or flushing an input, releases every thread waiting in either loop at
//    once (the wait answers false: drop the sample);
//  - completion is due exactly once per run, when both inputs have ended and the filter runs; an
//    end of stream that arrives while paused makes it due when the filter runs again;
//  - the first failure of a run is kept (later ones are not), so the export can report it.
//
// Threads: every operation may be called from any thread; one mutex guards the state and a
// condition variable wakes the waiters (no polling).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "component/hresult.h"

namespace pt::render {

enum class Input : int { Video = 0, Audio = 1 };

enum class RunState { Stopped, Paused, Running };

class StreamPacer {
public:
    // How far audio may run ahead of video, in 100-ns units.
    static constexpr int64_t kAudioLead = 10'000'000;

    // Starts a new run: end times 0, no input ended, no failure, completion not yet due. An input
    // that is not connected counts as ended from the start.
    void beginRun(bool videoConnected, bool audioConnected);

    // The filter's state. Stopped releases every waiting thread. Returns true when completion
    // became due by this change (an end of stream that arrived while paused); the caller then
    // notifies the graph.
    bool setState(RunState state);
    RunState state() const;

    // Flushing an input releases its waiting thread; its waits answer false until the flush ends.
    void beginFlush(Input input);
    void endFlush(Input input);

    // Whether a sample of `input` starting at `start` may be written now (the pacing rule alone).
    bool mayWrite(Input input, int64_t start) const;
    // Blocks until mayWrite holds; false when released by a stop or a flush of this input.
    bool waitTurn(Input input, int64_t start);
    // Records that a sample of `input` ending at `stop` has been written, and wakes the other input.
    void written(Input input, int64_t stop);

    // Marks the input ended (wakes the other input). Returns true exactly once per run: when both
    // inputs have ended and the filter runs (see setState for the paused case). Ignored while
    // stopped.
    bool endOfStream(Input input);
    bool ended(Input input) const;
    bool completed() const;

    // Keeps the first failure of the run with a one-line reason; returns true for that first one.
    bool recordFailure(HRESULT hr, std::string why);
    HRESULT failure() const;     // S_OK when none
    std::string failureText() const;

private:
    bool releasedLocked(Input input) const;
    bool mayWriteLocked(Input input, int64_t start) const;
    bool completionDueLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    RunState m_state = RunState::Stopped;
    int64_t m_lastEnd[2] = {0, 0};
    bool m_ended[2] = {false, false};
    bool m_flushing[2] = {false, false};
    bool m_completed = false;
    HRESULT m_failure = S_OK;
    std::string m_failureText;
};

} // namespace pt::render
