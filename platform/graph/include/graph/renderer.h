// Renderer filters: the end of a stream. A RendererFilter owns its RendererInputPins; each receive
// runs under that pin's receive lock and
//   1. refuses samples while stopped, flushing or after the pin's end of stream;
//   2. holds the streaming thread while the filter is paused (until run, flush or stop);
//   3. with a clock and while running, waits until the sample's start time is due;
//   4. calls renderSample;
//   5. on the position pin, records the sample's times for position queries.
// Each input ends on its own end of stream; when every connected input has ended while the filter
// runs, the filter sends EC_COMPLETE (S_OK, the filter) to the graph, once per run or seek. An end
// of stream that arrives during a pause completes when the filter runs again.
//
// The filter answers IMediaSeeking: position queries come from the samples rendered on the
// position pin; everything else is passed upstream through it (or through the first connected
// input when that pin is not connected).
//
// A renderer that enables frame stepping (setFrameStepping) also answers IFrameStep: while paused,
// a step lets the next frames of its stepping input pass step 2 one after another (rendered at once,
// without waiting for the clock), then holds again and sends EC_STEP_COMPLETE. Run, stop, a flush
// or the end of that input cancel a step in progress (EC_STEP_COMPLETE with param1 1).
//
// Threads: receive, endOfStream and renderSample on streaming threads (one per input); state
// changes, flushes and seeking on the application thread. Stop and flush release every thread
// waiting in steps 2 and 3 and in waitUntil, so no stop can hang in a renderer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "graph/base.h"

namespace pt {

class RendererFilter;

class PT_EXPORT RendererInputPin : public InputPin {
public:
    RendererInputPin(RendererFilter* filter, std::u16string name);

    HRESULT receive(Sample* sample) override;
    HRESULT endOfStream() override;
    HRESULT beginFlush() override;
    HRESULT endFlush() override;
    HRESULT newSegment(RefTime start, RefTime stop, double rate) override;
    // Index of the pin in its filter.
    int32_t index() const { return m_index; }

protected:
    HRESULT checkMediaType(const MediaType& type) override;
    HRESULT getMediaType(int32_t position, MediaType* type) override;

private:
    friend class RendererFilter;
    RendererFilter* m_renderer;
    int32_t m_index = 0;
    bool m_prerolled = false; // a sample was shown during the current pause
};

class PT_EXPORT RendererFilter : public BaseFilter {
public:
    HRESULT stop() override;
    HRESULT pause() override;
    HRESULT run(RefTime start) override;
    bool isRenderer() override { return true; }

    // Streaming thread, inside renderSample: waits until ready() holds, re-checking whenever
    // wakeWaiters is called, the state changes or a flush begins, and at least every `poll`.
    // S_OK when ready; S_FALSE when the filter stops or `pin` flushes first.
    HRESULT waitUntil(RendererInputPin* pin, const std::function<bool()>& ready,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(20));
    // Wakes the threads in waitUntil (call after changing what their ready() reads). Any thread.
    void wakeWaiters();
    // Any thread.
    bool isPausedNow();
    RendererInputPin* inputPin(int32_t index);

protected:
    explicit RendererFilter(const CLSID& clsid);
    ~RendererFilter() override;

    // Adds an input pin (application thread, stopped); returns it borrowed.
    RendererInputPin* addInputPin(std::u16string name);
    RendererInputPin* addInputPin(std::unique_ptr<RendererInputPin> pin);
    // The pin whose samples set the reported position and through which seeks go upstream.
    void setPositionPin(int32_t index) { m_positionPin = index; }
    // Show the first sample that arrives during a pause (a video renderer's still picture) instead
    // of holding it back until run.
    void setPrerollWhilePaused(bool on) { m_prerollWhilePaused = on; }
    // Answer IFrameStep, stepping the samples of input `pinIndex`. Before the filter joins a graph.
    void setFrameStepping(bool on, int32_t pinIndex = 0) {
        m_canStep = on;
        m_stepPin = pinIndex;
    }
    // Render samples up to `lead` before their start time is due (a sound device's buffer wants its
    // data early). Any thread; takes effect with the next sample.
    void setRenderLead(RefTime lead) { m_renderLead = lead; }

    // What the pins accept and offer. Any thread that connects (application thread).
    virtual HRESULT checkMediaType(RendererInputPin* pin, const MediaType& type) = 0;
    virtual HRESULT getMediaType(RendererInputPin* pin, int32_t position, MediaType* type);
    // Streaming thread, under the pin's receive lock. The result goes back upstream: a failure stops
    // the stream with an error.
    virtual HRESULT renderSample(RendererInputPin* pin, Sample* sample) = 0;
    // Streaming thread (end of stream, new segment) or application thread (flush). onEndOfStream
    // runs before its input counts as ended, so completion (EC_COMPLETE) is reported only after the
    // end-of-stream work of every input is done.
    virtual void onEndOfStream(RendererInputPin*) {}
    virtual void onNewSegment(RendererInputPin*, RefTime, RefTime, double) {}
    virtual void onBeginFlush(RendererInputPin*) {}
    virtual void onEndFlush(RendererInputPin*) {}

    HRESULT queryExtraInterface(const IID& iid, void** out) override;

private:
    friend class RendererInputPin;
    class Position;
    class Stepper;

    // *stepped tells whether the sample passes as part of a frame step.
    HRESULT waitForRenderTime(RendererInputPin* pin, Sample* sample, bool* stepped);
    void stepRendered(Sample* sample);
    // Ends a step in progress; true when there was one (the caller then reports it). m_stateMutex held.
    bool cancelStepLocked();
    void reportStepEnd(bool cancelled);
    void checkCompletion();
    void registerPosition(RendererInputPin* pin, Sample* sample);
    IPin* upstreamSeekingPin();

    std::mutex m_stateMutex; // leaf lock: state seen by streaming threads, flags, completion
    std::condition_variable m_stateCv;
    uint64_t m_wakeGeneration = 0;
    bool m_completeSent = false;
    bool m_prerollWhilePaused = false;
    int32_t m_positionPin = 0;
    int32_t m_inputCount = 0;
    std::unique_ptr<Position> m_position;
    RefTime m_lastPosition = -1; // media time of the last rendered sample's end, -1: none
    std::atomic<RefTime> m_renderLead{0};

    std::unique_ptr<Stepper> m_stepper;
    bool m_canStep = false;
    int32_t m_stepPin = 0;
    int32_t m_stepRemaining = 0; // frames the step in progress still lets through (m_stateMutex)
    RefTime m_steppedTime = -1;  // stream time of the last stepped frame (m_stateMutex)
};

} // namespace pt
