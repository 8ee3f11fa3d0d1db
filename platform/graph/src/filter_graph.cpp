#include "graph/filter_graph.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "graph/base.h"
#include "notify.h"

namespace pt {


ComPtr<FilterGraph> FilterGraph::create() { return ComPtr<FilterGraph>::adopt(new FilterGraph()); }

FilterGraph::FilterGraph() : m_defaultClock(SteadyClock::create()) {}

FilterGraph::~FilterGraph() {
    setNotifyReceiver(nullptr, {});
    stop();
    // Connections hold references across filters: break them all, then let the filters go.
    std::vector<Entry> filters;
    {
        std::lock_guard lock(m_mutex);
        filters = m_filters;
    }
    for (Entry& e : filters) {
        for (int32_t i = 0; i < e.filter->pinCount(); ++i) {
            if (IPin* p = e.filter->pin(i)) {
                if (ComPtr<IPin> peer = p->connectedTo())
                    peer->disconnect();
                p->disconnect();
            }
        }
    }
    for (Entry& e : filters)
        e.filter->joinGraph(nullptr, nullptr);
}

bool FilterGraph::contains(IFilter* filter) {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.get() == filter; });
}

HRESULT FilterGraph::addFilter(IFilter* filter, const char16_t* name) {
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (contains(filter))
        return E_INVALIDARG;
    std::u16string base = name && *name ? std::u16string(name) : u"Filter";
    std::u16string chosen = base;
    HRESULT result = S_OK;
    auto taken = [&](const std::u16string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
    };
    for (int n = 1; taken(chosen); ++n) {
        char digits[16];
        std::snprintf(digits, sizeof digits, " %04d", n);
        chosen = base;
        for (const char* d = digits; *d; ++d)
            chosen += static_cast<char16_t>(*d);
        result = PT_S_DUPLICATE_NAME;
    }
    const HRESULT hr = filter->joinGraph(this, chosen.c_str());
    if (FAILED(hr))
        return hr;
    m_filters.push_back({ComPtr<IFilter>(filter), chosen});
    if (m_state != FilterState::Stopped)
        filter->setSyncSource(m_clock.get());
    return result;
}

HRESULT FilterGraph::removeFilter(IFilter* filter) {
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.get() == filter; });
    if (it == m_filters.end())
        return S_FALSE;
    ComPtr<IFilter> keep = it->filter;
    keep->stop();
    for (int32_t i = 0; i < keep->pinCount(); ++i) {
        IPin* p = keep->pin(i);
        if (ComPtr<IPin> peer = p->connectedTo()) {
            // The neighbour must be stopped to let go of its side.
            peer->filter()->stop();
            peer->disconnect();
        }
        p->disconnect();
    }
    keep->joinGraph(nullptr, nullptr);
    m_filters.erase(it);
    return S_OK;
}

IFilter* FilterGraph::findFilterByName(const char16_t* name) {
    if (!name)
        return nullptr;
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_filters)
        if (e.name == name)
            return e.filter.get();
    return nullptr;
}

std::vector<ComPtr<IFilter>> FilterGraph::filters() {
    std::lock_guard lock(m_mutex);
    std::vector<ComPtr<IFilter>> out;
    for (const Entry& e : m_filters)
        out.push_back(e.filter);
    return out;
}

HRESULT FilterGraph::connect(IPin* output, IPin* input, const MediaType* type) {
    if (!output || !input)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_state != FilterState::Stopped)
        return PT_E_NOT_STOPPED;
    if (!contains(output->filter()) || !contains(input->filter()))
        return PT_E_NOT_IN_GRAPH;
    if (output->direction() != PinDirection::Output || input->direction() != PinDirection::Input)
        return E_INVALIDARG;
    return output->connect(input, type);
}

HRESULT FilterGraph::disconnect(IPin* pin) {
    if (!pin)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_state != FilterState::Stopped)
        return PT_E_NOT_STOPPED;
    ComPtr<IPin> peer = pin->connectedTo();
    if (!peer)
        return S_FALSE;
    peer->disconnect();
    pin->disconnect();
    return S_OK;
}

HRESULT FilterGraph::renderStream(IPin* source, IFilter* sink) {
    if (!source || !sink)
        return E_POINTER;
    if (source->direction() != PinDirection::Output)
        return E_INVALIDARG;
    if (source->isConnected())
        return PT_E_ALREADY_CONNECTED;
    HRESULT last = PT_E_CANNOT_CONNECT;
    for (int32_t i = 0; i < sink->pinCount(); ++i) {
        IPin* in = sink->pin(i);
        if (!in || in->direction() != PinDirection::Input || in->isConnected())
            continue;
        const HRESULT hr = connect(source, in);
        if (SUCCEEDED(hr))
            return S_OK;
        if (hr == PT_E_NOT_STOPPED || hr == PT_E_NOT_IN_GRAPH)
            return hr;
        last = hr == PT_E_NO_ACCEPTABLE_TYPES || hr == PT_E_TYPE_NOT_ACCEPTED ? PT_E_CANNOT_CONNECT : hr;
    }
    return last;
}

HRESULT FilterGraph::renderStream(IFilter* source, IFilter* sink) {
    if (!source || !sink)
        return E_POINTER;
    IPin* out = findUnconnectedPin(source, PinDirection::Output);
    return out ? renderStream(out, sink) : PT_E_CANNOT_CONNECT;
}

// Filters ordered so that every filter comes before the filters upstream of it.
std::vector<IFilter*> FilterGraph::downstreamFirst() {
    std::vector<IFilter*> order;
    std::map<IFilter*, int> mark; // 1 visiting, 2 done
    std::function<void(IFilter*)> visit = [&](IFilter* f) {
        if (mark[f])
            return;
        mark[f] = 1;
        for (int32_t i = 0; i < f->pinCount(); ++i) {
            IPin* p = f->pin(i);
            if (p->direction() != PinDirection::Output)
                continue;
            if (ComPtr<IPin> peer = p->connectedTo())
                if (IFilter* down = peer->filter(); contains(down))
                    visit(down);
        }
        mark[f] = 2;
        order.push_back(f); // after everything downstream of it
    };
    for (const Entry& e : m_filters)
        visit(e.filter.get());
    return order;
}

std::vector<ComPtr<IMediaSeeking>> FilterGraph::rendererSeeking() {
    std::vector<ComPtr<IMediaSeeking>> out;
    for (const Entry& e : m_filters)
        if (e.filter->isRenderer())
            if (auto s = queryInterface<IMediaSeeking>(e.filter.get()))
                out.push_back(std::move(s));
    return out;
}

namespace {
bool hasConnectedInput(IFilter* filter) {
    for (int32_t i = 0; i < filter->pinCount(); ++i)
        if (IPin* pin = filter->pin(i); pin && pin->direction() == PinDirection::Input && pin->isConnected())
            return true;
    return false;
}
} // namespace

void FilterGraph::resetCompletion(int renderers) {
    std::lock_guard lock(m_eventMutex);
    m_completed.clear();
    m_completeQueued = false;
    m_expectedRenderers = renderers;
    m_counting = true;
}

HRESULT FilterGraph::changeState(FilterState target) {
    std::vector<IFilter*> order = downstreamFirst();
    HRESULT result = S_OK;
    for (IFilter* f : order) {
        HRESULT hr = S_OK;
        switch (target) {
        case FilterState::Stopped:
            hr = f->stop();
            break;
        case FilterState::Paused:
            hr = f->pause();
            break;
        case FilterState::Running:
            hr = f->run(m_runStart);
            break;
        }
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

RefTime FilterGraph::streamTimeNow() {
    if (!m_clock)
        return 0;
    if (m_state == FilterState::Running)
        return std::max<RefTime>(0, m_clock->getTime() - m_runStart);
    // Paused: a frame step moves the stream time to the frame it showed.
    if (m_state == FilterState::Paused && m_stepper) {
        const RefTime stepped = m_stepper->steppedTime();
        if (stepped >= 0)
            return stepped;
    }
    return m_pausedStreamTime;
}

HRESULT FilterGraph::pause() {
    std::lock_guard lock(m_mutex);
    if (m_state == FilterState::Paused)
        return S_OK;
    if (m_state == FilterState::Stopped) {
        m_clock = m_useDefaultClock ? ComPtr<IReferenceClock>(m_defaultClock) : m_clock;
        for (const Entry& e : m_filters)
            e.filter->setSyncSource(m_clock.get());
        int renderers = 0;
        for (const Entry& e : m_filters)
            renderers += e.filter->isRenderer() ? 1 : 0;
        resetCompletion(renderers);
        m_pausedStreamTime = 0;
    } else {
        m_pausedStreamTime = streamTimeNow();
    }
    const HRESULT hr = changeState(FilterState::Paused);
    if (FAILED(hr)) {
        changeState(FilterState::Stopped);
        m_state = FilterState::Stopped;
        return hr;
    }
    m_state = FilterState::Paused;
    return S_OK;
}

HRESULT FilterGraph::run() {
    std::lock_guard lock(m_mutex);
    if (m_state == FilterState::Running)
        return S_OK;
    if (m_state == FilterState::Stopped) {
        const HRESULT hr = pause();
        if (FAILED(hr))
            return hr;
    }
    // Go on from the frame a step showed.
    m_pausedStreamTime = m_clock ? streamTimeNow() : 0;
    m_stepper = nullptr;
    m_runStart = m_clock ? m_clock->getTime() - m_pausedStreamTime : 0;
    const HRESULT hr = changeState(FilterState::Running);
    if (FAILED(hr)) {
        changeState(FilterState::Stopped);
        m_state = FilterState::Stopped;
        return hr;
    }
    m_state = FilterState::Running;
    return S_OK;
}

HRESULT FilterGraph::stop() {
    std::lock_guard lock(m_mutex);
    if (m_state == FilterState::Stopped)
        return S_OK;
    RefTime position = m_seekStart;
    getCurrentPosition(&position);
    const HRESULT hr = changeState(FilterState::Stopped);
    m_state = FilterState::Stopped;
    m_stepper = nullptr;
    {
        std::lock_guard eventLock(m_eventMutex);
        m_counting = false;
    }
    // The next run starts where this one stopped: the sources learn the position now.
    m_seekStart = position;
    m_pausedStreamTime = 0;
    for (auto& s : rendererSeeking())
        s->setPositions(&position, kSeekAbsolute, nullptr, kSeekNoPositioning);
    return hr;
}

FilterState FilterGraph::state() {
    std::lock_guard lock(m_mutex);
    return m_state;
}

HRESULT FilterGraph::setSyncSource(IReferenceClock* clock) {
    std::lock_guard lock(m_mutex);
    if (m_state != FilterState::Stopped)
        return PT_E_NOT_STOPPED;
    m_useDefaultClock = false;
    m_clock = clock;
    return S_OK;
}

ComPtr<IReferenceClock> FilterGraph::syncSource() {
    std::lock_guard lock(m_mutex);
    if (m_state == FilterState::Stopped && m_useDefaultClock)
        return ComPtr<IReferenceClock>(m_defaultClock);
    return m_clock;
}

HRESULT FilterGraph::setVolume(int32_t volume) {
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    HRESULT result = E_NOTIMPL;
    for (const Entry& e : m_filters) {
        if (auto audio = queryInterface<IBasicAudio>(e.filter.get())) {
            const HRESULT hr = audio->setVolume(volume);
            if (result == E_NOTIMPL || FAILED(hr))
                result = hr;
        }
    }
    return result;
}

HRESULT FilterGraph::getVolume(int32_t* volume) {
    if (!volume)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_filters)
        if (auto audio = queryInterface<IBasicAudio>(e.filter.get()))
            return audio->getVolume(volume);
    return E_NOTIMPL;
}

// ---- frame stepping ----

HRESULT FilterGraph::canStep(int32_t frames) {
    if (frames < 1)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    HRESULT result = E_NOTIMPL;
    for (const Entry& e : m_filters) {
        if (auto stepper = queryInterface<IFrameStep>(e.filter.get())) {
            const HRESULT hr = stepper->canStep(frames);
            if (hr == S_OK)
                return S_OK;
            if (result == E_NOTIMPL)
                result = FAILED(hr) ? hr : S_FALSE;
        }
    }
    return result;
}

HRESULT FilterGraph::step(int32_t frames) {
    if (frames < 1)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    if (m_state != FilterState::Paused)
        return PT_E_NOT_PAUSED;
    HRESULT result = E_NOTIMPL;
    for (const Entry& e : m_filters) {
        auto stepper = queryInterface<IFrameStep>(e.filter.get());
        if (!stepper)
            continue;
        const HRESULT can = stepper->canStep(frames);
        if (can == S_OK) {
            m_stepper = stepper;
            return stepper->step(frames);
        }
        if (result == E_NOTIMPL)
            result = FAILED(can) ? can : PT_E_NOT_CONNECTED;
    }
    return result;
}

// ---- events ----

HRESULT FilterGraph::notifyEvent(int32_t code, int64_t param1, int64_t param2) {
    GraphEvent event{code, param1, param2};
    {
        std::lock_guard lock(m_eventMutex);
        if (code == EC_COMPLETE) {
            // A renderer has ended: pass one completion on once all of them have.
            if (!m_counting || m_completeQueued)
                return S_OK;
            m_completed.insert(param2);
            if (static_cast<int>(m_completed.size()) < m_expectedRenderers)
                return S_OK;
            m_completeQueued = true;
            event = {EC_COMPLETE, S_OK, 0};
        }
        m_events.push_back(event);
    }
    m_eventCv.notify_all();
    std::shared_ptr<detail::NotifyTarget> target;
    {
        std::lock_guard lock(m_eventMutex);
        target = m_notify;
    }
    if (target)
        detail::postNotify(target);
    return S_OK;
}

HRESULT FilterGraph::getEvent(GraphEvent* event, int32_t timeoutMs) {
    if (!event)
        return E_POINTER;
    std::unique_lock lock(m_eventMutex);
    auto ready = [&] { return !m_events.empty(); };
    if (timeoutMs < 0)
        m_eventCv.wait(lock, ready);
    else if (!m_eventCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return E_ABORT;
    *event = m_events.front();
    m_events.pop_front();
    return S_OK;
}

void FilterGraph::setNotifyReceiver(QObject* context, std::function<void()> notify) {
    std::shared_ptr<detail::NotifyTarget> old;
    {
        std::lock_guard lock(m_eventMutex);
        old = std::move(m_notify);
        if (context && notify)
            m_notify = detail::makeNotifyTarget(context, std::move(notify));
    }
    if (old)
        detail::disableNotifyTarget(*old);
}

// ---- seeking ----

HRESULT FilterGraph::getCapabilities(uint32_t* caps) {
    if (!caps)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    uint32_t all = 0;
    bool any = false;
    for (auto& s : rendererSeeking()) {
        uint32_t c = 0;
        if (SUCCEEDED(s->getCapabilities(&c))) {
            all = any ? (all & c) : c;
            any = true;
        }
    }
    *caps = all;
    return any ? S_OK : E_NOTIMPL;
}

HRESULT FilterGraph::setTimeFormat(const GUID& format) {
    return format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT FilterGraph::getDuration(RefTime* duration) {
    if (!duration)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    bool any = false;
    RefTime longest = 0;
    for (auto& s : rendererSeeking()) {
        RefTime d = 0;
        if (SUCCEEDED(s->getDuration(&d))) {
            longest = any ? std::max(longest, d) : d;
            any = true;
        }
    }
    *duration = longest;
    return any ? S_OK : E_NOTIMPL;
}

HRESULT FilterGraph::getStopPosition(RefTime* stop) {
    if (!stop)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    bool any = false;
    RefTime latest = 0;
    for (auto& s : rendererSeeking()) {
        RefTime t = 0;
        if (SUCCEEDED(s->getStopPosition(&t))) {
            latest = any ? std::max(latest, t) : t;
            any = true;
        }
    }
    *stop = latest;
    return any ? S_OK : E_NOTIMPL;
}

HRESULT FilterGraph::getCurrentPosition(RefTime* current) {
    if (!current)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    RefTime position = m_seekStart;
    if (m_clock && m_state != FilterState::Stopped) {
        position = m_seekStart + streamTimeNow();
    } else if (m_state != FilterState::Stopped) {
        // Without a clock the renderers know how far they got; the slowest one counts.
        bool any = false;
        for (auto& s : rendererSeeking()) {
            RefTime t = 0;
            if (SUCCEEDED(s->getCurrentPosition(&t))) {
                position = any ? std::min(position, t) : t;
                any = true;
            }
        }
    }
    // Never beyond the end.
    RefTime stop = 0;
    bool haveStop = false;
    for (auto& s : rendererSeeking()) {
        RefTime t = 0;
        if (SUCCEEDED(s->getStopPosition(&t))) {
            stop = haveStop ? std::max(stop, t) : t;
            haveStop = true;
        }
    }
    if (haveStop && position > stop)
        position = stop;
    *current = position;
    return S_OK;
}

HRESULT FilterGraph::setPositions(const RefTime* current, uint32_t currentFlags, const RefTime* stop,
                                  uint32_t stopFlags) {
    std::lock_guard lock(m_mutex);
    const uint32_t currentMode = current ? (currentFlags & kSeekPositioningMask) : 0;
    RefTime absolute = 0;
    if (currentMode == kSeekRelative) {
        RefTime now = 0;
        getCurrentPosition(&now);
        absolute = now + *current;
    } else if (currentMode == kSeekAbsolute) {
        absolute = *current;
    }
    if (currentMode && absolute < 0)
        return E_INVALIDARG;

    const bool wasRunning = m_state == FilterState::Running;
    if (wasRunning) {
        m_pausedStreamTime = streamTimeNow();
        changeState(FilterState::Paused);
        m_state = FilterState::Paused;
    }
    HRESULT result = E_NOTIMPL;
    const uint32_t flagsOut = currentMode ? (kSeekAbsolute | (currentFlags & kSeekToKeyFrame)) : kSeekNoPositioning;
    for (auto& s : rendererSeeking()) {
        const HRESULT hr = s->setPositions(currentMode ? &absolute : nullptr, flagsOut, stop, stopFlags);
        if (SUCCEEDED(hr))
            result = S_OK;
        else if (result == E_NOTIMPL)
            result = hr;
    }
    if (currentMode) {
        // The sources start a new segment at stream time 0.
        m_seekStart = absolute;
        m_pausedStreamTime = 0;
        m_stepper = nullptr;
        if (m_state != FilterState::Stopped) {
            // A renderer with no connected input completed when it first ran and receives nothing
            // that could make it complete again: only the others are waited for.
            int renderers = 0;
            for (const Entry& e : m_filters)
                renderers += e.filter->isRenderer() && hasConnectedInput(e.filter.get()) ? 1 : 0;
            resetCompletion(renderers);
            std::lock_guard eventLock(m_eventMutex);
            std::erase_if(m_events, [](const GraphEvent& e) { return e.code == EC_COMPLETE; });
        }
    }
    if (wasRunning) {
        m_runStart = m_clock ? m_clock->getTime() - m_pausedStreamTime : 0;
        changeState(FilterState::Running);
        m_state = FilterState::Running;
    }
    return result;
}

HRESULT FilterGraph::setRate(double rate) {
    if (!(rate > 0))
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    HRESULT result = E_NOTIMPL;
    for (auto& s : rendererSeeking()) {
        const HRESULT hr = s->setRate(rate);
        if (SUCCEEDED(hr))
            result = S_OK;
    }
    m_rate = rate;
    m_defaultClock->setRate(rate);
    return result == E_NOTIMPL && rendererSeeking().empty() ? S_OK : result;
}

HRESULT FilterGraph::getRate(double* rate) {
    if (!rate)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    *rate = m_rate;
    return S_OK;
}

} // namespace pt
