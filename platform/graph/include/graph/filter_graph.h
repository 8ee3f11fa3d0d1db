// The filter graph: holds filters by name, connects their pins, runs, pauses and stops them in
// order (downstream first, so renderers release streaming threads before their sources stop),
// paces them with a reference clock (or none: as fast as the filters allow), passes seeking to the
// renderers (which pass it upstream) and queues events for its owner.
//
// Events: filters report to the graph (IEventSink) from any thread. A renderer's EC_COMPLETE is
// counted; once every renderer of the graph has completed, one EC_COMPLETE (S_OK) is queued. Other
// events are queued as they come. The owner takes them with getEvent; setNotifyReceiver makes the
// graph post a call into the owner's Qt event loop whenever an event is queued, so the owner reads
// its events on its own thread (a headless program runs a QCoreApplication event loop for this).
//
// Threads: everything but notifyEvent and getEvent is for the owner's (application) thread.
// Destroying the graph stops it, disconnects every pin and releases the filters.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "graph/clock.h"
#include "graph/interfaces.h"

class QObject;

namespace pt {

namespace detail {
struct NotifyTarget;
}

struct GraphEvent {
    int32_t code = 0;
    int64_t param1 = 0;
    int64_t param2 = 0;
};

class PT_EXPORT FilterGraph : public Implements<IEventSink, IMediaSeeking> {
public:
    static ComPtr<FilterGraph> create();

    // Adds a filter under `name` (null or empty: a name is made up). When the name is taken, " 0001",
    // " 0002" … is appended and PT_S_DUPLICATE_NAME returned. The graph holds a reference.
    HRESULT addFilter(IFilter* filter, const char16_t* name);
    // Stops the filter, disconnects its pins and releases it. S_FALSE when it is not in the graph.
    HRESULT removeFilter(IFilter* filter);
    // Borrowed while the filter stays in the graph; null when no filter has that name.
    IFilter* findFilterByName(const char16_t* name);
    std::vector<ComPtr<IFilter>> filters();

    // Connects an output pin to an input pin directly (type negotiation as OutputPin::connect).
    // PT_E_NOT_STOPPED unless stopped; PT_E_NOT_IN_GRAPH when a pin's filter is not in the graph.
    HRESULT connect(IPin* output, IPin* input, const MediaType* type = nullptr);
    // Disconnects the pin and its peer. S_FALSE when it was not connected.
    HRESULT disconnect(IPin* pin);
    // Connects `source` (an output pin; for a filter, its first unconnected output) to the first
    // input of `sink` that is unconnected and accepts it. Nothing is inserted between them:
    // PT_E_CANNOT_CONNECT when no input accepts.
    HRESULT renderStream(IPin* source, IFilter* sink);
    HRESULT renderStream(IFilter* source, IFilter* sink);

    // Play control. run from stopped pauses first; every filter changes state downstream first.
    HRESULT run();
    HRESULT pause();
    HRESULT stop();
    FilterState state();

    // The clock the filters pace against: null runs without a clock, as fast as the filters
    // allow. Until set, the graph uses its own SteadyClock (scaled by the rate). Stopped only.
    HRESULT setSyncSource(IReferenceClock* clock);
    ComPtr<IReferenceClock> syncSource();

    // The volume of the graph's audio renderers (filters with IBasicAudio), in hundredths of a
    // decibel (0 full, −10000 silent). setVolume sets it on every such filter; getVolume reads the
    // first. E_NOTIMPL when the graph has none; E_INVALIDARG outside −10000 … 0.
    HRESULT setVolume(int32_t volume);
    HRESULT getVolume(int32_t* volume);

    // Frame stepping through a renderer that can step (IFrameStep, the video renderer).
    // canStep: S_OK when such a renderer is connected; S_FALSE when there is one but none can step
    // now; E_NOTIMPL when the graph has none; E_INVALIDARG for frames < 1.
    HRESULT canStep(int32_t frames);
    // Paused only (PT_E_NOT_PAUSED otherwise): lets the next `frames` video frames through the
    // stepping renderer, which then holds again; EC_STEP_COMPLETE is queued when done. Returns at
    // once. While paused the position then is that of the last stepped frame (its start), and a
    // later run goes on from there. The errors of canStep when no renderer can step.
    HRESULT step(int32_t frames);

    // Takes the oldest event, waiting up to timeoutMs (0: do not wait; negative: wait for ever).
    // E_ABORT when none came. Any thread.
    HRESULT getEvent(GraphEvent* event, int32_t timeoutMs);
    // Posts `notify` into `context`'s thread (its Qt event loop) whenever an event is queued. A
    // null context switches it off; switch it off before destroying the context.
    void setNotifyReceiver(QObject* context, std::function<void()> notify);

    // IMediaSeeking, for the whole graph: positions go to every renderer; the current position is
    // the seek start plus the stream time with a clock, or what the renderers report without one.
    // A seek while running pauses, seeks (the sources flush and restart) and runs again.
    HRESULT getCapabilities(uint32_t* caps) override;
    HRESULT setTimeFormat(const GUID& format) override;
    HRESULT getDuration(RefTime* duration) override;
    HRESULT getCurrentPosition(RefTime* current) override;
    HRESULT getStopPosition(RefTime* stop) override;
    HRESULT setPositions(const RefTime* current, uint32_t currentFlags, const RefTime* stop, uint32_t stopFlags) override;
    HRESULT setRate(double rate) override;
    HRESULT getRate(double* rate) override;

    // IEventSink (filters, any thread).
    HRESULT notifyEvent(int32_t code, int64_t param1, int64_t param2) override;

protected:
    FilterGraph();
    ~FilterGraph() override;

private:
    struct Entry {
        ComPtr<IFilter> filter;
        std::u16string name;
    };
    bool contains(IFilter* filter);
    std::vector<IFilter*> downstreamFirst();
    std::vector<ComPtr<IMediaSeeking>> rendererSeeking();
    HRESULT changeState(FilterState target);
    RefTime streamTimeNow();
    void resetCompletion(int renderers);
    void queueEvent(const GraphEvent& event);

    std::recursive_mutex m_mutex; // the graph's own state (application thread)
    std::vector<Entry> m_filters;
    FilterState m_state = FilterState::Stopped;
    bool m_useDefaultClock = true;
    ComPtr<SteadyClock> m_defaultClock;
    ComPtr<IReferenceClock> m_clock; // the clock in use while not stopped
    RefTime m_runStart = 0;          // clock time of stream time 0
    RefTime m_pausedStreamTime = 0;  // stream time reached when paused
    RefTime m_seekStart = 0;         // media position of stream time 0
    double m_rate = 1.0;

    std::mutex m_eventMutex; // leaf lock: the queue and the completion count
    std::condition_variable m_eventCv;
    std::deque<GraphEvent> m_events;
    std::set<int64_t> m_completed;
    int m_expectedRenderers = 0;
    bool m_completeQueued = false;
    bool m_counting = false;
    std::shared_ptr<detail::NotifyTarget> m_notify;
    ComPtr<IFrameStep> m_stepper; // the renderer stepped during this pause, if any
};

} // namespace pt
